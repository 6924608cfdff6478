// The play state's shared helpers: the modified flags and the piece arrays.
#include "play/playgame.h"

#include <stdexcept>

namespace {

// Piece indices are stored as 16-bit neighbours and in saved games, so more
// pieces than that can never be addressed; a larger request is a bad file.
constexpr int32_t MAX_PIECE_RECORDS = 32768;

} // namespace

void MarkModified(TPlayGame& g)
{
    g.bModified = true;
    g.bAutoSaveDue = true;
}

void AllocPieces(TPlayGame& g, int32_t n)
{
    FreePieces(g);
    if (n <= 0)
        return;
    if (n > MAX_PIECE_RECORDS)
        throw std::length_error("too many pieces: " + std::to_string(n));
    g.Pieces.assign(static_cast<size_t>(n), TILE_P{});
    g.Order.assign(static_cast<size_t>(n), ORDER_P{});
}

void FreePieces(TPlayGame& g)
{
    // Swap with empty vectors so the memory is returned, not just cleared.
    std::vector<TILE_P>().swap(g.Pieces);
    std::vector<ORDER_P>().swap(g.Order);
}

TCutJob MakeCutJob(TPlayGame& g, const TMyBmp* knobProfiles, TFigureTable* figures,
                   const std::string& picDat, TMessages* messages)
{
    return TCutJob{g.CurJigP,    g.Pieces, g.PicBmp, g.MaskBmp, g.WoodBmp, g.Rnd,
                   knobProfiles, figures,  g.Opt,    picDat,    &g,        messages};
}
