/*
 * Builds the three quarter-turned copies of the picture and the cut map from the unturned ones
 * (index 0, which is never freed here), and maps a piece's rectangle in the unturned map onto any
 * turned copy. PieceRotatedBox reads only sizes, so it gives the same answer before or after
 * MakeRotations has run. PieceRecalc writes that box into the piece's current source fields.
 */
#include "cutting/rotate.h"

#include "cutting/cut.h"

bool MakeRotations(const TCutJob& job)
{
    auto freeCopies = [&job]() {
        for (int32_t r = 1; r < 4; ++r) {
            BmpFree(job.PicBmp[r]);
            BmpFree(job.MaskBmp[r]);
        }
    };
    if (!job.CurJigP.Rotate) {
        freeCopies();
        return true;
    }
    // Each picture copy is turned from the one before, so copy 3 is three quarter turns. A failure
    // part-way also frees the copies already made.
    for (int32_t r = 1; r < 4; ++r) {
        if (!BmpRotateCW(job.PicBmp[r], job.PicBmp[r - 1])) {
            freeCopies();
            return false;
        }
        CutProgressStep(job);
    }
    for (int32_t r = 1; r < 4; ++r) {
        if (!BmpRotateCWMargin(job.MaskBmp[r], job.MaskBmp[r - 1], ROTATION_MARGIN)) {
            freeCopies();
            return false;
        }
        CutProgressStep(job);
    }
    return true;
}

TPieceBox PieceRotatedBox(const TCutJob& job, int32_t index, int32_t rotation)
{
    TPieceBox box;
    if (index < 0 || static_cast<size_t>(index) >= job.Pieces.size())
        return box;
    const TILE_P& t = job.Pieces[static_cast<size_t>(index)];
    // The & 3 takes any rotation mod 4, negatives included: -1 gives 3.
    const int32_t r = rotation & 3;
    // Size of MaskBmp[r]; turned sizes follow from the unturned map, or from
    // the picture when no map exists yet.
    int32_t w0 = job.CurJigP.ImageW + CUT_BAND, h0 = job.CurJigP.ImageH + CUT_BAND;
    if (job.MaskBmp[0].width > 0) {
        w0 = job.MaskBmp[0].width;
        h0 = job.MaskBmp[0].height;
    }
    int32_t mw = (r & 1) ? h0 : w0, mh = (r & 1) ? w0 : h0;
    if (job.MaskBmp[r].width > 0) {
        mw = job.MaskBmp[r].width;
        mh = job.MaskBmp[r].height;
    }
    switch (r) {
    case 0:
        box = {t.pieceLeft, t.pieceTop, t.pieceWidth, t.pieceHeight};
        break;
    case 1:
        // Example: an unturned map of 100 by 80 and no turned map give mw 80 for r 1. A piece at
        // 10, 20 of 30 by 40 then lands at 15, 10 as 40 by 30.
        box = {mw - t.pieceHeight - t.pieceTop - ROTATION_MARGIN, t.pieceLeft, t.pieceHeight,
               t.pieceWidth};
        break;
    case 2:
        box = {mw - t.pieceWidth - t.pieceLeft - ROTATION_MARGIN,
               mh - t.pieceHeight - t.pieceTop - ROTATION_MARGIN, t.pieceWidth, t.pieceHeight};
        break;
    default:
        box = {t.pieceTop, mh - t.pieceWidth - t.pieceLeft - ROTATION_MARGIN, t.pieceHeight,
               t.pieceWidth};
        break;
    }
    return box;
}

void PieceRecalc(const TCutJob& job, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= job.Pieces.size())
        return;
    TILE_P& t = job.Pieces[static_cast<size_t>(index)];
    const TPieceBox box = PieceRotatedBox(job, index, t.rotation);
    t.srcX = box.srcX;
    t.srcY = box.srcY;
    t.curW = box.w;
    t.curH = box.h;
}
