/*
 * A linear congruential generator scaled into a range, and a clock seed.
 */
#include "base/random.h"

#include <chrono>

int32_t TRandom::Random(int32_t n)
{
    state = state * 134775813u + 1u;
    if (n <= 0)
        return 0;
    // For n = 6 and state 2^31, (2^31 * 6) >> 32 gives 3.
    return static_cast<int32_t>((static_cast<uint64_t>(state) * static_cast<uint64_t>(n)) >> 32);
}

void TRandom::SeedFromClock()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    state =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
