// The game shell's shared helpers: messages, the progress display, the
// modified flags and the piece arrays.
#include <algorithm>
#include <stdexcept>

#include "app/game.h"

namespace {

// Used only before the front end is attached, so a message never crashes.
IFrontEnd& FrontEndOf(TGame& g)
{
    static TSilentFrontEnd silent;
    return g.FrontEnd ? *g.FrontEnd : silent;
}

// Piece indices are stored as 16-bit neighbours and in saved games, so more
// pieces than that can never be addressed; a larger request is a bad file.
constexpr int32_t MAX_PIECE_RECORDS = 32768;

} // namespace

int ShowMsg(TGame& g, const std::string& text, int flags)
{
    // Texts mark line breaks with "$D"; the front end takes "\n".
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == 'D') {
            shown += '\n';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return FrontEndOf(g).ShowMsg(shown, flags);
}

void ProgressStart(TGame& g, const std::string& caption, int32_t steps)
{
    IFrontEnd& fe = FrontEndOf(g);
    g.iProgressMax = std::max(steps, 1);
    g.iProgressPos = 0;
    fe.ProgressShow(caption);
    fe.ProgressUpdate(g.iProgressPos, g.iProgressMax);
    g.bProgress = true;
    fe.ProcessEvents();
}

void ProgressSet(TGame& g, int32_t pos)
{
    IFrontEnd& fe = FrontEndOf(g);
    g.iProgressMax = std::max(g.iProgressMax, 1);
    g.iProgressPos = std::clamp(pos, 0, g.iProgressMax);
    fe.ProgressUpdate(g.iProgressPos, g.iProgressMax);
    fe.ProcessEvents();
}

void ProgressStep(TGame& g)
{
    // The clamp in ProgressSet keeps the increment from overflowing.
    ProgressSet(g, g.iProgressPos < g.iProgressMax ? g.iProgressPos + 1 : g.iProgressMax);
}

void ProgressEnd(TGame& g)
{
    IFrontEnd& fe = FrontEndOf(g);
    fe.ProgressHide();
    g.bProgress = false;
    fe.ProcessEvents();
}

void MarkModified(TGame& g)
{
    g.bModified = true;
    g.bAutoSaveDue = true;
}

void AllocPieces(TGame& g, int32_t n)
{
    FreePieces(g);
    if (n <= 0)
        return;
    if (n > MAX_PIECE_RECORDS)
        throw std::length_error("too many pieces: " + std::to_string(n));
    g.Pieces.assign(static_cast<size_t>(n), TILE_P{});
    g.Order.assign(static_cast<size_t>(n), ORDER_P{});
}

void FreePieces(TGame& g)
{
    // Swap with empty vectors so the memory is returned, not just cleared.
    std::vector<TILE_P>().swap(g.Pieces);
    std::vector<ORDER_P>().swap(g.Order);
}
