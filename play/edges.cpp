/*
 * Finds the pieces on the picture's outline, or beside a border frame, by reading region codes
 * from byte 0 of the first mask bitmap. Three uses follow from that list: gathering loose edge
 * pieces into a pocket, showing only the edge pieces, and marking a hint on the thumbnail.
 * Gathering reuses the selection machinery: it selects the moved pieces, calls Arrange in the
 * activated pocket, then deselects them. Each change ends with a full redraw request.
 */
#include "play/edges.h"

#include <algorithm>
#include <unordered_map>

#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/mouse.h"
#include "play/playgame.h"
#include "play/win.h"

namespace {

// The map must hold at least three bytes per pixel and cover the whole picture, because the scan
// reads pixels up to (w - 1, h - 1).
bool ValidMap(const TMyBmp& map, int32_t w, int32_t h)
{
    return map.bits && map.bytesPerPixel >= 3 && map.width >= w && map.height >= h && w > 0 &&
           h > 0;
}

} // namespace

std::vector<uint8_t> EdgePieces(const TPlayGame& g)
{
    const int32_t n = PieceCount(g);
    // One entry per piece, all 0; returned unchanged when there are no pieces or the map is
    // unusable.
    std::vector<uint8_t> edge(static_cast<size_t>(std::max(n, 0)), 0);
    const int32_t w = g.CurJigP.ImageW, h = g.CurJigP.ImageH;
    const TMyBmp& map = g.MaskBmp[0];
    if (n <= 0 || !ValidMap(map, w, h))
        return edge;
    const int32_t frame = FramePiece(g);
    // A frameCode of -1 switches the test below from "touches the frame" to "touches the picture's
    // border".
    const int32_t frameCode = frame >= 0 ? g.Pieces[static_cast<size_t>(frame)].regionCode : -1;
    auto code = [&map](int32_t x, int32_t y) { return BmpPixelPtr(map, x, y)[0]; };

    for (int32_t k = 0; k < n; ++k) {
        if (k == frame)
            continue;
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // Clamps the piece's box to the picture: pieceLeft -3 with width 10 scans x from 0 to 6.
        const int32_t x0 = std::max(t.pieceLeft, 0), y0 = std::max(t.pieceTop, 0);
        const int32_t x1 = std::min(t.pieceLeft + t.pieceWidth, w);
        const int32_t y1 = std::min(t.pieceTop + t.pieceHeight, h);
        bool found = false;
        for (int32_t y = y0; y < y1 && !found; ++y)
            for (int32_t x = x0; x < x1 && !found; ++x) {
                // Other pieces' pixels inside this box are skipped; only the piece's own region
                // counts.
                if (code(x, y) != t.regionCode)
                    continue;
                if (frameCode < 0) {
                    found = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                } else {
                    // Next to the frame: a pixel of the frame beside this one.
                    found = (x > 0 && code(x - 1, y) == frameCode) ||
                            (y > 0 && code(x, y - 1) == frameCode) ||
                            (x + 1 < w && code(x + 1, y) == frameCode) ||
                            (y + 1 < h && code(x, y + 1) == frameCode);
                }
            }
        edge[static_cast<size_t>(k)] = found ? 1 : 0;
    }
    return edge;
}

int32_t GatherEdgePieces(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t n = PieceCount(g);
    if (!g.Files.bJigLoaded || n <= 0)
        return -1;
    const std::vector<uint8_t> edge = EdgePieces(g);
    std::unordered_map<int32_t, int32_t> jigSize;
    // A group counted once is a piece joined to nothing, which is what "loose" requires below.
    for (int32_t k = 0; k < n; ++k)
        ++jigSize[g.Pieces[static_cast<size_t>(k)].group];
    const int32_t weighted = f.weight.weighted >= 0 && f.weight.weighted < n
                                 ? g.Pieces[static_cast<size_t>(f.weight.weighted)].group
                                 : -1;
    std::vector<int32_t> loose;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // Loose means an edge piece, alone in its Jig, not the weighted Jig, and lying on one of
        // the two sides.
        if (edge[static_cast<size_t>(k)] && jigSize[t.group] == 1 && t.group != weighted &&
            (t.window == MW_SIDE0 || t.window == MW_SIDE1))
            loose.push_back(k);
    }
    if (loose.empty())
        return -1;

    // Falls back to MW_POCKET0 when every pocket already holds Jigs.
    int32_t pocket = MW_POCKET0;
    for (int32_t p = MW_POCKET0; p <= MW_POCKET3; ++p)
        if (CountJigs(g, p) == 0) {
            pocket = p;
            break;
        }
    // Only a selection the player made is dropped (which keeps its Jigs on
    // the field as any deselection does); the other pieces stay put.
    if (f.hasSelection)
        DeselectAll(g);
    for (int32_t k : loose) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // Marking them selected, with hasSelection set below, is what makes Arrange lay out
        // exactly these pieces.
        t.window = static_cast<uint8_t>(pocket);
        t.selected = true;
    }
    f.hasSelection = true;
    PocketShow(g, pocket, true);
    WinActivate(g, pocket);
    // Arrange lays the selection out in rows in the current window.
    Arrange(g);
    DeselectAll(g);
    for (int32_t w = MW_SIDE0; w <= MW_POCKET3; ++w) {
        WinUpdateExtent(g, w);
        PocketUpdate(g, w);
    }
    MarkModified(g);
    RequestFullRedraw(g);
    return pocket;
}

void ShowOnlyEdgePieces(TPlayGame& g, bool on)
{
    TField& f = g.Field;
    f.onlyShown.clear();
    if (on && g.Files.bJigLoaded) {
        f.onlyShown = EdgePieces(g);
        const int32_t frame = FramePiece(g);
        // The frame stays visible with its edge pieces, though EdgePieces gives it 0.
        if (frame >= 0 && static_cast<size_t>(frame) < f.onlyShown.size())
            f.onlyShown[static_cast<size_t>(frame)] = 1;
    }
    RequestFullRedraw(g);
}

bool HintSelected(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t n = PieceCount(g);
    TMyRect place;
    bool any = false;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (!t.selected)
            continue;
        // r and b are inclusive: pieceLeft 10 with width 5 gives r = 14.
        const int32_t r = t.pieceLeft + t.pieceWidth - 1, b = t.pieceTop + t.pieceHeight - 1;
        if (!any)
            RectSetLTRB(place, t.pieceLeft, t.pieceTop, r, b);
        else
            RectUnion(place, t.pieceLeft, t.pieceTop, r, b);
        any = true;
    }
    // Checked after the loop, so with no jigsaw loaded neither hintPlace nor hintsUsed changes.
    if (!any || !g.Files.bJigLoaded)
        return false;
    f.hintPlace = place;
    ++f.hintsUsed;
    if (!f.win[MW_THUMB].visible)
        ThumbToggle(g);
    RequestFullRedraw(g);
    return true;
}

void HintEnd(TPlayGame& g)
{
    // With no mark shown, nothing is cleared and no redraw is requested.
    if (RectIsEmpty(g.Field.hintPlace))
        return;
    RectClear(g.Field.hintPlace);
    RequestFullRedraw(g);
}
