// The game's random generator is part of the saved-game contract: the same
// seed must give the same draws on every machine, so the values are pinned.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/random.h"

namespace {

struct Draws {
    uint32_t seed;
    std::vector<int32_t> n;
    std::vector<int32_t> want;
    uint32_t finalState;
};

// Worked from state := state * 134775813 + 1 (mod 2^32), result := (state * n) >> 32.
// From seed 0: state 1 gives 100 >> 32 = 0; state 134775814 gives
// 13477581400 >> 32 = 3.
const Draws kDraws[] = {
    {0, {100, 100, 100, 1000, INT32_MAX}, {0, 3, 86, 202, 586093958}, 1172187917u},
    {12345, {10, 10, 10, 10, 10, 6, 4}, {3, 2, 0, 5, 6, 2, 1}, 1889648464u},
    // The state wraps: -134775813 + 1 = 4160191484 (mod 2^32); 968.6 -> 968.
    {0xFFFFFFFFu, {1000}, {968}, 4160191484u},
};

} // namespace

TEST(Random, PinnedSequences)
{
    for (const Draws& d : kDraws) {
        TRandom r;
        r.Seed(d.seed);
        for (size_t i = 0; i < d.n.size(); ++i)
            EXPECT_EQ(r.Random(d.n[i]), d.want[i]) << "seed " << d.seed << " draw " << i;
        EXPECT_EQ(r.state, d.finalState) << "seed " << d.seed;
    }
}

TEST(Random, NonPositiveRangeGivesZeroAndStillAdvances)
{
    TRandom a, b;
    a.Seed(7);
    b.Seed(7);
    EXPECT_EQ(a.Random(0), 0);
    EXPECT_EQ(a.Random(-5), 0);
    EXPECT_EQ(a.Random(INT32_MIN), 0);
    b.Random(5);
    b.Random(5);
    b.Random(5);
    EXPECT_EQ(a.state, b.state); // the draw is consumed either way
    EXPECT_EQ(a.Random(100), b.Random(100));
}

TEST(Random, ResultsStayBelowTheRange)
{
    TRandom r;
    r.Seed(99);
    for (int32_t n : {1, 2, 3, 7, 1000, INT32_MAX}) {
        for (int i = 0; i < 2000; ++i) {
            int32_t v = r.Random(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
        }
    }
}
