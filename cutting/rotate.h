// The quarter-turned copies of the picture and the cut map, and where a piece
// lies in the copy of its rotation.
#pragma once

#include <cstdint>

#include "cutting/cutjob.h"

// Margin of black the turned cut maps keep at the right and the bottom, as
// the unturned one has from the cut.
inline constexpr int32_t ROTATION_MARGIN = 5;

// With Rotate set: PicBmp[1..3] and MaskBmp[1..3], each turned a quarter
// clockwise from the one before, with a ProgressStep after each of the six.
// Without Rotate the copies are freed. False (copies freed) when a copy
// cannot be made or there is nothing to turn.
bool MakeRotations(const TCutJob& job);

// The piece rectangle in the picture and cut map of one rotation.
struct TPieceBox {
    int32_t srcX = 0;
    int32_t srcY = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// For rotation r (taken mod 4) of piece index, from the size of MaskBmp[r];
// a rotation whose map is absent takes the size that map would have. A zero
// box for an index outside the pieces.
TPieceBox PieceRotatedBox(const TCutJob& job, int32_t index, int32_t rotation);

// Stores PieceRotatedBox of the piece's own rotation in srcX, srcY, curW,
// curH.
void PieceRecalc(const TCutJob& job, int32_t index);
