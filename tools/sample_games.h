// The sample saved games the game ships in its jigsaws/ folder and copies
// into a new player's Saved Games folder on the first run: what each holds,
// as gen-sample-games plays it and the tests find it again in the files.
#pragma once

#include <cstdint>

// For joined: half of the jigsaw's pieces, rounded down.
inline constexpr int32_t SAMPLE_HALF = -1;

struct TSampleGame {
    const char* file;   // in data/jigsaws/
    const char* jigsaw; // the sample jigsaw it is played from
    int32_t level;      // the open dialog's piece size
    uint8_t shapeStyle; // 3: figure pieces
    uint32_t seed;
    // The picture is fitted into this area, as a screen's work area would
    // fit it: small, so that the file stays a few hundred kilobytes.
    int32_t fitW, fitH;
    int32_t joined;       // pieces joined into one Jig on the first side, or SAMPLE_HALF
    int32_t inPockets[4]; // loose pieces in each pocket
    int32_t onSecondSide; // loose pieces on the second side
};

inline constexpr TSampleGame SAMPLE_GAMES[] = {
    // A small jigsaw, half done.
    {"aqua-half-done.sv1", "aqua.vlr", 12, 0, 4711, 320, 240, SAMPLE_HALF, {0, 0, 0, 0}, 0},
    // Figure pieces, sorted into pockets and onto the second side.
    {"garden-figures.sv1", "garden.vlr", 11, 3, 2024, 360, 270, 6, {4, 3, 0, 0}, 4},
};
