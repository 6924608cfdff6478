// The drawing order must equal the plain exchange sort exactly, equal
// groups included, whatever the groups look like and however often they
// change between sorts.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "play/field.h"

namespace {

void SetGroups(TGame& g, const std::vector<int32_t>& groups)
{
    const int32_t n = static_cast<int32_t>(groups.size());
    if (static_cast<int32_t>(g.Pieces.size()) != n + 1) {
        AllocPieces(g, n + 1);
    }
    g.CurJigP.TotalTileNum = n;
    for (int32_t i = 0; i < n; ++i)
        g.Pieces[static_cast<size_t>(i)].group = groups[static_cast<size_t>(i)];
}

void ExpectSameAsPlain(TGame& g, bool descending)
{
    const int32_t n = g.CurJigP.TotalTileNum;
    std::vector<ORDER_P> plain(g.Order.size());
    SortPiecesPlain(plain, g.Pieces, n, descending);
    SortPieces(g, descending);
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(g.Order[static_cast<size_t>(i)].index, plain[static_cast<size_t>(i)].index)
            << "position " << i << (descending ? " descending" : " ascending");
        ASSERT_EQ(g.Order[static_cast<size_t>(i)].group, plain[static_cast<size_t>(i)].group);
    }
}

std::vector<int32_t> Pattern(int kind, int32_t n, std::mt19937& rng)
{
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0:
            v[static_cast<size_t>(i)] = i;
            break; // a fresh game
        case 1:
            v[static_cast<size_t>(i)] = n - 1 - i;
            break; // reversed
        case 2:
            v[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % 7);
            break; // few Jigs
        case 3:
            v[static_cast<size_t>(i)] = static_cast<int32_t>(rng() % n);
            break; // mixed
        case 4:
            v[static_cast<size_t>(i)] = i / 3;
            break; // runs of equal groups
        default:
            v[static_cast<size_t>(i)] = (i % 5 == 0) ? 1000 : i;
            break; // one big Jig
        }
    }
    return v;
}

} // namespace

TEST(SortPieces, EqualsThePlainProcedureOnManyShapes)
{
    std::mt19937 rng(7);
    for (int32_t n : {0, 1, 2, 3, 17, 64, 257}) {
        for (int kind = 0; kind < 6; ++kind) {
            SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);
            TGame g;
            SetGroups(g, Pattern(kind, n, rng));
            ExpectSameAsPlain(g, false);
            ExpectSameAsPlain(g, true);
        }
    }
}

TEST(SortPieces, StaysExactWhileGroupsChangeBetweenSorts)
{
    // Play-like changes: a Jig brought to front, two Jigs merged, a piece
    // moved to the bottom; each followed by both sorts.
    std::mt19937 rng(11);
    const int32_t n = 300;
    TGame g;
    SetGroups(g, Pattern(0, n, rng));
    for (int step = 0; step < 60; ++step) {
        std::vector<int32_t> groups(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            groups[static_cast<size_t>(i)] = g.Pieces[static_cast<size_t>(i)].group;
        const int32_t a = groups[rng() % n], b = groups[rng() % n];
        switch (step % 3) {
        case 0: // to front: a becomes the highest, those above drop by one
            for (int32_t& x : groups)
                x = x == a ? n - 1 : (x > a ? x - 1 : x);
            break;
        case 1: // merge b into a
            for (int32_t& x : groups)
                if (x == b)
                    x = a;
            break;
        default: // a to the bottom
            for (int32_t& x : groups)
                x = x == a ? 0 : (x < a ? x + 1 : x);
            break;
        }
        SetGroups(g, groups);
        ExpectSameAsPlain(g, step % 2 == 0);
        ExpectSameAsPlain(g, step % 2 != 0);
        // Sorting again without a change gives the same again.
        ExpectSameAsPlain(g, false);
    }
}

TEST(SortPieces, CountJigsCountsGroupsOfOneWindow)
{
    TGame g;
    SetGroups(g, {4, 4, 9, 4, 9, 2, 2});
    for (int32_t i = 0; i < 5; ++i)
        g.Pieces[static_cast<size_t>(i)].window = MW_POCKET0;
    g.Pieces[5].window = MW_SIDE0;
    g.Pieces[6].window = MW_SIDE0;
    EXPECT_EQ(CountJigs(g, MW_POCKET0), 2); // five pieces, two Jigs
    EXPECT_EQ(CountJigs(g, MW_SIDE0), 1);
    EXPECT_EQ(CountJigs(g, MW_POCKET1), 0);
}
