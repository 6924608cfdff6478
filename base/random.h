// The game's one random generator. A game's cut, rotations and spread depend
// only on its state when the seed is fixed, so the formula is part of the
// saved-game contract: changing it changes every seeded game.
#pragma once

#include <cstdint>

struct TRandom {
    uint32_t state = 0;

    // Advances the state (state * 134775813 + 1 mod 2^32) and returns the upper
    // 32 bits of state * n: a value in 0..n-1. For n <= 0 the state still
    // advances and the result is 0.
    int32_t Random(int32_t n);

    void Seed(uint32_t seed) { state = seed; }
    // Seeds from the clock; every game later fixes its own seed.
    void SeedFromClock();
};
