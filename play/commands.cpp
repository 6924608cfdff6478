// The Game and Pockets menu commands that act on the play field: sides,
// thumbnail, backgrounds, selection, Arrange and Gather, the glass, the
// weight, the pockets' layouts and full screen.
#include "play/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/busy.h"
#include "platform/canvas.h"
#include "play/background.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/playgame.h"
#include "play/undo.h"
#include "play/win.h"
#include "ui/lang.h"

namespace {

// The key colour for BmpKeyBlt in DrawGlass. Mask pixels outside the lens are painted in it so the
// blit leaves them out.
constexpr int32_t MAGENTA = 0xFF00FF;
constexpr int32_t LENS_LIGHT = 0xF2F2F2;
constexpr int32_t LENS_DARK = 0x0D0D0D;
constexpr int32_t WEIGHT_SKIN_ON = 15;
constexpr int32_t WEIGHT_SKIN_OFF = 14;

// Relies on the side and pocket window numbers forming one contiguous range. The loops from
// MW_SIDE0 or MW_POCKET0 to MW_POCKET3 in this file rely on the same thing.
bool IsPlayWin(int32_t ref)
{
    return ref >= MW_SIDE0 && ref <= MW_POCKET3;
}

// Loading is the test, so a true result also leaves this texture in the field.
bool TextureLoadable(TPlayGame& g, int32_t value)
{
    return LoadBkgTexture(g, value);
}

TILE_P& Piece(TPlayGame& g, int32_t i)
{
    return g.Pieces[static_cast<size_t>(i)];
}

std::string MainText(const TPlayGame& g, const char* key)
{
    return LangText(g.Lang, LS_MAIN_FORM, key);
}

// A Jig's pieces take the lowest stacking rank; every Jig below moves up.
void MoveJigToBottom(TPlayGame& g, int32_t group)
{
    // Example: with ranks 0..3 and group 2, the pieces of 2 become 0, 0 becomes 1, 1 becomes 2,
    // and 3 stays. Ranks stay distinct and those above the moved Jig keep their order. The re-sort
    // brings g.Order in line with the new ranks.
    const int32_t n = PieceCount(g);
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        if (t.group == group)
            t.group = 0;
        else if (t.group < group)
            ++t.group;
    }
    SortPieces(g, false);
}

// The runs of equal groups of the ascending order: [start, end) pairs.
std::vector<std::pair<int32_t, int32_t>> JigRuns(TPlayGame& g)
{
    // The pairs index into g.Order as sorted here, so any later SortPieces makes them stale.
    // Example: groups 0,0,1,2,2 in order give (0,2), (2,3), (3,5).
    SortPieces(g, false);
    const int32_t n = PieceCount(g);
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t s = 0; s < n;) {
        int32_t e = s + 1;
        while (e < n &&
               g.Order[static_cast<size_t>(e)].group == g.Order[static_cast<size_t>(s)].group)
            ++e;
        runs.emplace_back(s, e);
        s = e;
    }
    return runs;
}

void ClearSelection(TPlayGame& g)
{
    if (g.Field.hasSelection)
        DeselectAll(g);
}

void ShowWindowState(TPlayGame& g, int32_t item, int32_t button, bool on)
{
    MenuSetChecked(g, item, on);
    ToolbarSetPressed(g, button, on);
}

// window is -1 when the choice is for all windows. On cancel, or with no front end, lBkg and the
// six per-window values saved here are put back and re-applied through NormaliseBackgrounds, so
// the backgrounds are as before the dialog. Both paths end with a full redraw.
void PickBackground(TPlayGame& g, bool all)
{
    TField& f = g.Field;
    ClearSelection(g);
    const int32_t savedAll = g.lBkg;
    int32_t saved[6];
    std::copy(g.WinBkg, g.WinBkg + 6, saved);
    const int32_t window = all ? -1 : CurrentPlayWindow(g);
    int value = all ? g.lBkg : g.WinBkg[window];
    const std::string title =
        MenuTextPlain(g.Menu.items[all ? MI_GameBkgAll : MI_GameBkgCur].caption);
    const bool ok = g.FrontEnd && g.FrontEnd->PickBackground(title, value, window);
    if (ok) {
        SetWindowBackground(g, window, value);
        MarkModified(g);
    } else {
        g.lBkg = savedAll;
        std::copy(saved, saved + 6, g.WinBkg);
        NormaliseBackgrounds(g);
    }
    f.redrawMode = REDRAW_ALL;
}

// Round(num / den) with halves to the even neighbour; den > 0.
int64_t DivRoundEven(int64_t num, int64_t den)
{
    // C++ division truncates toward zero, so a negative remainder is moved into [0, den) by
    // lowering q. Example: -7/2 gives q -3, r -1, which becomes q -4, r 1. Then 2r equals den and
    // q is even, so the result stays -4. For 7/2, q is 3 and odd, so it rounds to 4.
    int64_t q = num / den, r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return q;
}

// The centre c = (lo + hi) / 2 of a Jig's box scales with the field: it
// moves by Round(new * c / old - c), worked out exactly as
// (lo + hi) * (new - old) / (2 * old).
int64_t ScaledShift(int64_t lo, int64_t hi, int32_t oldSize, int32_t newSize)
{
    if (oldSize <= 0)
        return 0;
    // Example: lo 100, hi 199, old 800, new 1000 gives 299 * 200 / 1600 = 37.375, so 37. The
    // centre 149.5 becomes 186.875.
    return DivRoundEven((lo + hi) * (int64_t{newSize} - oldSize), 2 * int64_t{oldSize});
}

} // namespace

void FinishCommand(TPlayGame& g)
{
    g.Field.redrawMode = REDRAW_ALL;
    RedrawDrag(g);
    Redraw(g);
}

bool RunFieldCommand(TPlayGame& g, int32_t item)
{
    TField& f = g.Field;
    // Minimise returns before the busy guard and undo action below are made, so neither applies to
    // it.
    if (item == MI_Min) {
        if (g.FrontEnd)
            g.FrontEnd->Minimize();
        return true;
    }
    // The guard and the undo action last until return, including the default case that hands the
    // item back with false.
    TBusyGuard busy(g.bBusy);
    const TUndoAction action(g);
    switch (item) {
    case MI_GameWin1:
    case MI_GameWin2:
        ClearSelection(g);
        ShowSide(g, item == MI_GameWin1 ? 0 : 1);
        break;
    case MI_GameThumb:
        ThumbToggle(g);
        break;
    case MI_GameBkgAll:
    case MI_GameBkgCur:
        PickBackground(g, item == MI_GameBkgAll);
        break;
    case MI_GameSelectAll:
        ClearSelection(g);
        SelectAll(g);
        break;
    case MI_GameArrange:
        Arrange(g);
        break;
    case MI_GameGlass:
        GlassToggle(g);
        break;
    case MI_GameWeight:
        WeightCommand(g);
        break;
    case MI_PocketsPocket1:
    case MI_PocketsPocket2:
    case MI_PocketsPocket3:
    case MI_PocketsPocket4: {
        // Clamping keeps the window within MW_POCKET0..MW_POCKET3 whatever tag the menu item
        // carries.
        const int32_t tag = std::clamp(g.Menu.items[item].tag, 0, 3);
        const int32_t ref = MW_POCKET0 + tag;
        PocketShow(g, ref, !f.win[ref].visible);
        break;
    }
    case MI_PocketsTile:
        PocketsTile(g);
        break;
    case MI_PocketsCascade:
        PocketsCascade(g);
        break;
    case MI_FullScreen:
        FullScreenToggle(g);
        break;
    default:
        return false;
    }
    FinishCommand(g);
    return true;
}

void RunCommand(TPlayGame& g, int32_t item)
{
    // Out-of-range and disabled items do nothing. Items the field does not handle go to the front
    // end, when there is one.
    if (item < 0 || item >= MI_COUNT || !g.Menu.items[item].enabled)
        return;
    if (item == MI_Menu) {
        if (g.FrontEnd)
            g.FrontEnd->ShowMenu();
        return;
    }
    if (!RunFieldCommand(g, item) && g.FrontEnd)
        g.FrontEnd->MenuCommand(item);
}

// Lays the selected loose pieces out in a grid, in random order, starting at the top-left corner
// of all selected pieces. A loose piece is a Jig of one piece that is not the frame piece. The
// grid area is the field for a pocket and side 0's extent otherwise.
void Arrange(TPlayGame& g)
{
    const TUndoAction action(g);
    TField& f = g.Field;
    if (!f.hasSelection)
        return;
    const bool pocket = IsPlayWin(f.current) && f.win[f.current].kind == WK_POCKET;
    const int64_t w = pocket ? FieldW(g) : f.win[MW_SIDE0].extentW;
    const int64_t h = pocket ? FieldH(g) : f.win[MW_SIDE0].extentH;
    const int32_t frame = FramePiece(g);

    std::vector<int32_t> loose;
    int32_t ox = 0, oy = 0;
    bool any = false;
    for (const auto& [s, e] : JigRuns(g)) {
        for (int32_t k = s; k < e; ++k) {
            const int32_t i = g.Order[static_cast<size_t>(k)].index;
            const TILE_P& t = Piece(g, i);
            if (!t.selected)
                continue;
            // Selected pieces of larger Jigs also set the origin, though they do not move.
            ox = any ? std::min(ox, t.x) : t.x;
            oy = any ? std::min(oy, t.y) : t.y;
            any = true;
            // A run of length 1 means the group holds a single piece.
            if (e - s == 1 && i != frame)
                loose.push_back(i);
        }
    }
    const int32_t n = static_cast<int32_t>(loose.size());
    if (n == 0 || w <= 0 || h <= 0)
        return;
    // Each slot in turn is swapped with a slot picked by g.Rnd.Random(n).
    for (int32_t j = 0; j < n; ++j)
        std::swap(loose[static_cast<size_t>(j)], loose[static_cast<size_t>(g.Rnd.Random(n))]);

    // Columns and rows are picked so that c/r is close to w/h and c*r is close to n. Example: w
    // 800, h 600, n 10 gives c = round(3.65) = 4 and r = round(2.74) = 3, which is 12 cells.
    int64_t c = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(w) * n / h)));
    int64_t r = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(h) * n / w)));
    // A very flat area can round one count to nothing.
    c = std::max<int64_t>(c, 1);
    r = std::max<int64_t>(r, 1);
    if (c * r < n) {
        // c*(r+1) < r*(c+1) reduces to c < r. Example: w = h with n 5 gives c = r = 2; since 4 < 5
        // and c is not below r, c becomes 3.
        if (c * (r + 1) < r * (c + 1))
            ++r;
        else
            ++c;
    }
    // The pitch is tile size plus margin, cut to w/c or h/r when the full grid would not fit.
    // Example: w 800, c 4, pitch 250 gives 200-pixel columns.
    const int64_t p = int64_t{g.CurJigP.TileS} + g.CurJigP.MarginS;
    const int64_t colW = w < c * p ? w / c : p;
    const int64_t rowH = h < r * p ? h / r : p;
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = Piece(g, loose[static_cast<size_t>(k)]);
        // Pieces fill the grid row by row, c to a row.
        t.x = static_cast<int32_t>(ox + colW * (k % c));
        t.y = static_cast<int32_t>(oy + rowH * (k / c));
    }
    if (pocket)
        WinUpdateExtent(g, f.current);
    MarkModified(g);
}

// Every piece goes to side 0 and every pocket is hidden and emptied. When no valid piece is
// weighted, the largest Jig is sent to the bottom if it holds at least half of TotalTileNum; with
// 101 tiles, integer halving makes 50 enough.
void Gather(TPlayGame& g)
{
    const TUndoAction action(g);
    TField& f = g.Field;
    ClearSelection(g);
    StopDragging(g);
    const int32_t n = PieceCount(g);
    for (int32_t i = 0; i < n; ++i)
        Piece(g, i).window = MW_SIDE0;
    // Runs are taken after the window change so they reflect the new sort.
    const auto runs = JigRuns(g);

    if (f.weight.weighted < 0 || f.weight.weighted >= n) {
        int32_t best = -1, bestCount = 0;
        for (const auto& [s, e] : runs) {
            if (e - s > bestCount) {
                bestCount = e - s;
                best = g.Order[static_cast<size_t>(s)].group;
            }
        }
        if (best >= 0 && bestCount >= g.CurJigP.TotalTileNum / 2)
            MoveJigToBottom(g, best);
    }

    WinActivate(g, MW_SIDE0);
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        // No piece is left in any pocket, so its count is set to zero before the pocket is
        // refreshed.
        f.win[ref].jigCount = 0;
        WinSetVisible(g, ref, false);
        PocketUpdate(g, ref);
        WinUpdateExtent(g, ref);
    }
    ShowSide(g, 0);
    KeepJigsOnField(g, MW_SIDE0, true);
}

// Checks four cases in order. While dragging, the dragged piece becomes weighted. Otherwise a
// weighted piece is released, or else a carried weight is put down without weighting anything.
// Failing all of those, carrying starts at the pointer. Only the carrying case skips
// RefreshWeightState.
void WeightCommand(TPlayGame& g)
{
    TField& f = g.Field;
    TWeightState& wt = f.weight;
    const int32_t n = PieceCount(g);
    if (PiecesDragged(f) && f.dragged >= 0 && f.dragged < n) {
        wt.weighted = f.dragged;
    } else if (wt.weighted >= 0) {
        wt.weighted = -1;
        StopCarryingWeight(g);
    } else if (WeightCarried(f)) {
        StopCarryingWeight(g);
    } else {
        // With the pointer off the field, the weight starts at -100, -100, out of sight.
        const bool off = f.pointerX < 0 || f.pointerY < 0;
        const int32_t x = off ? -100 : f.pointerX, y = off ? -100 : f.pointerY;
        wt.pointerX = x;
        wt.pointerY = y;
        // Centred on the pointer, with its bottom edge 4 pixels below it. For example, height 40
        // and y 100 give drawY 64, so it spans rows 64..103.
        wt.drawX = x - wt.width / 2;
        wt.drawY = y - wt.height + 4;
        wt.window = IsPlayWin(f.current) ? f.current : 0;
        StartCarryingWeight(g);
        PrepareDrag(g, PREPARE_STILL);
        f.redrawMode = REDRAW_SHOWN;
        return;
    }
    RefreshWeightState(g);
}

void WeightDrop(TPlayGame& g)
{
    TWeightState& wt = g.Field.weight;
    // The piece under the weight becomes weighted, and RefreshWeightState treats a negative index
    // as no weight.
    wt.weighted = HitPiece(g, wt.pointerX, wt.pointerY);
    StopCarryingWeight(g);
    RefreshWeightState(g);
}

void WeightMoveTo(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    TWeightState& wt = f.weight;
    wt.pointerX = x;
    wt.pointerY = y;
    wt.drawX = x - wt.width / 2;
    wt.drawY = y - wt.height + 4;
    // Entering another window brings it forward and re-prepares the drag. Moving within the same
    // window only redraws the back buffer.
    const int32_t target = DropTarget(g, x, y);
    if (target != WIN_NONE && target != wt.window) {
        wt.window = target;
        if (f.win[target].kind == WK_POCKET)
            WinBringToFront(g, target);
        else
            WinActivate(g, target);
        PrepareDrag(g, PREPARE_STILL);
    } else {
        DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
    }
}

void MoveWeightedToBottom(TPlayGame& g)
{
    const int32_t w = g.Field.weight.weighted;
    // With no valid weighted piece, the order is only re-sorted.
    if (w < 0 || w >= PieceCount(g)) {
        SortPieces(g, false);
        return;
    }
    MoveJigToBottom(g, Piece(g, w).group);
}

void RefreshWeightState(TPlayGame& g)
{
    const bool on = g.Field.weight.weighted >= 0;
    // The check mark shows only while a puzzle is loaded, though the caption and skin follow the
    // weight alone.
    MenuSetChecked(g, MI_GameWeight, on && g.Files.bJigLoaded);
    MenuSetCaption(g, MI_GameWeight, MainText(g, on ? "MI_GameWeightOn" : "MI_GameWeightOff"));
    ToolbarSetSkin(g, BI_Weight, on ? WEIGHT_SKIN_ON : WEIGHT_SKIN_OFF);
    MoveWeightedToBottom(g);
}

void GlassToggle(TPlayGame& g)
{
    TMyWin& w = g.Field.glass.win;
    if (w.visible) {
        WinSetVisible(g, WIN_GLASS, false);
    } else {
        WinSetVisible(g, WIN_GLASS, true);
        // Shown at the top-left. Re-applying the current zoom also sets the buttons and redoes the
        // lens layout.
        WinMoveTo(w, 0, 0);
        GlassSetZoom(g, g.Field.glass.zoom);
        GlassLayout(g);
    }
    ShowWindowState(g, MI_GameGlass, BI_Glass, w.visible);
}

// Mask byte values drive DrawGlass: 0 outside the ellipse becomes the key colour, 255 inside shows
// magnified field, and any other value is copied as it is. The rim colours use bytes 0xF2 and
// 0x0D, which are neither 0 nor 255, so they draw as rim rather than hole or lens. The mask is
// made once at GLASS_BUF_SIDE and reused; if it cannot be made it stays absent, which DrawGlass
// checks for.
void GlassLayout(TPlayGame& g)
{
    GLASS_P& glass = g.Field.glass;
    const TMyRect& c = glass.win.client;
    glass.radiusX = c.Width / 2.0;
    glass.radiusY = c.Height / 2.0;
    TMyBmp& mask = glass.lensMask;
    if (!mask.bits && !BmpCreate24(mask, GLASS_BUF_SIDE, GLASS_BUF_SIDE))
        return;
    BmpFillRect(mask, 0, 0, mask.width, mask.height, 0);
    const int32_t w = std::min(c.Width, mask.width), h = std::min(c.Height, mask.height);
    if (w <= 0 || h <= 0)
        return;
    TCanvas canvas(mask);
    canvas.FillEllipse(0, 0, w, h, 0xFFFFFF);
    // Light on the upper-left half of the rim, dark on the lower-right.
    canvas.Arc(0, 0, w, h, 45.0, 180.0, LENS_LIGHT);
    canvas.Arc(0, 0, w, h, 225.0, 180.0, LENS_DARK);
}

void GlassSetZoom(TPlayGame& g, int32_t zoom)
{
    GLASS_P& glass = g.Field.glass;
    // Any zoom other than 3 becomes 2. Only the button that switches to the other zoom is shown.
    glass.zoom = zoom == 3 ? 3 : 2;
    glass.win.buttons[WB_ZOOMUP].visible = glass.zoom == 2;
    glass.win.buttons[WB_ZOOMDOWN].visible = glass.zoom == 3;
    WinLayout(glass.win);
    GlassLayout(g);
}

// Magnifies the view around the glass's own client centre. Example: W 200 with zoom 2 gives sw 100
// and sx0 = Left + 50, so view columns Left+50..Left+149 each fill two columns. Bounds are
// compared inclusively, and the view may have 3 or 4 bytes per pixel, of which only the first
// three are read.
void DrawGlass(TPlayGame& g)
{
    TField& f = g.Field;
    GLASS_P& glass = f.glass;
    const TMyWin& w = glass.win;
    if (!w.visible)
        return;
    DrawWindow(g, f.view, f.fieldRect, w);
    TMyBmp& buf = glass.zoomBuf;
    const TMyBmp& mask = glass.lensMask;
    const TMyBmp& view = f.view;
    if (!buf.bits || !mask.bits || !view.bits || buf.bytesPerPixel != 3 ||
        mask.bytesPerPixel != 3 || view.bytesPerPixel < 3)
        return;
    const int32_t W = std::min({w.client.Width, buf.width, mask.width});
    const int32_t H = std::min({w.client.Height, buf.height, mask.height});
    if (W <= 0 || H <= 0)
        return;
    const int32_t z = std::max(glass.zoom, 1);
    const int32_t sw = W / z, sh = H / z;
    const int32_t sx0 = w.client.Left + W / 2 - sw / 2;
    const int32_t sy0 = w.client.Top + H / 2 - sh / 2;
    TMyRect src0, src;
    RectSetLTWH(src0, sx0, sy0, sw, sh);
    // Source pixels beyond the field show black.
    RectIntersect(src0, f.fieldRect, &src);
    const int32_t vbpp = view.bytesPerPixel;
    for (int32_t j = 0; j < H; ++j) {
        const uint8_t* m = BmpRowPtr(mask, j);
        uint8_t* d = BmpRowPtr(buf, j);
        const int32_t vy = sy0 + j / z;
        const bool rowIn = !RectIsEmpty(src) && vy >= src.Top && vy <= src.Bottom;
        const uint8_t* vrow = rowIn ? BmpRowPtr(view, vy) : nullptr;
        for (int32_t i = 0; i < W; ++i, m += 3, d += 3) {
            if (m[0] == 0) {
                d[0] = 0xFF;
                d[1] = 0x00;
                d[2] = 0xFF;
            } else if (m[0] == 255) {
                const int32_t vx = sx0 + i / z;
                if (vrow && vx >= src.Left && vx <= src.Right) {
                    const uint8_t* v = vrow + static_cast<ptrdiff_t>(vx) * vbpp;
                    d[0] = v[0];
                    d[1] = v[1];
                    d[2] = v[2];
                } else {
                    d[0] = d[1] = d[2] = 0;
                }
            } else {
                d[0] = m[0];
                d[1] = m[1];
                d[2] = m[2];
            }
        }
    }
    // Key-colour pixels are skipped, so the field stays visible around the round lens.
    BmpKeyBlt(f.view, w.client.Left, w.client.Top, W, H, buf, 0, 0, W, H, f.fieldRect, MAGENTA);
}

void DrawWeight(TPlayGame& g)
{
    TField& f = g.Field;
    const TWeightState& wt = f.weight;
    if (!WeightCarried(f) || !wt.picture.bits)
        return;
    // An unset width or height falls back to the picture's own, and neither ever exceeds the
    // picture.
    const int32_t w = std::min(wt.width > 0 ? wt.width : wt.picture.width, wt.picture.width);
    const int32_t h = std::min(wt.height > 0 ? wt.height : wt.picture.height, wt.picture.height);
    BmpBlendBlt(f.view, wt.drawX, wt.drawY, w, h, wt.picture, 0, 0, w, h, f.fieldRect);
}

// Hidden pockets that hold Jigs are shown first, then the visible ones are stacked in the right
// quarter. Example: fw 1000, fh 800 with three pockets gives x 750, width 250, height 266 at y 0,
// 266 and 532, leaving the last 2 rows unused.
void PocketsTile(TPlayGame& g)
{
    TField& f = g.Field;
    int32_t j = 0;
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        if (!f.win[ref].visible && CountJigs(g, ref) > 0)
            PocketShow(g, ref, true);
        j += f.win[ref].visible ? 1 : 0;
    }
    if (j == 0)
        return;
    const int32_t fw = FieldW(g), fh = FieldH(g);
    int32_t y = 0;
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        TMyWin& w = f.win[ref];
        if (!w.visible)
            continue;
        RectSetLTWH(w.frame, fw - fw / 4, y, fw / 4, fh / j);
        y += fh / j;
        WinSetClientSize(w, false);
        WinBringToFront(g, ref);
        WinUpdateExtent(g, ref);
    }
}

void PocketsCascade(TPlayGame& g)
{
    TField& f = g.Field;
    int32_t j = 0;
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        if (!f.win[ref].visible && CountJigs(g, ref) > 0)
            PocketShow(g, ref, true);
        j += f.win[ref].visible ? 1 : 0;
    }
    if (j == 0)
        return;
    const int32_t fw = FieldW(g), fh = FieldH(g);
    const int32_t a = fw / 4;
    // The start is chosen so the last pocket's left edge lands at fw - a, flush right. Example: fw
    // 1000 with three pockets gives x 690, 720, 750. Each pocket is fh - 34j high, so the last one
    // ends 34 pixels above the bottom.
    int32_t x = fw - a - 30 * j + 30, y = 0;
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        TMyWin& w = f.win[ref];
        if (!w.visible)
            continue;
        RectSetLTWH(w.frame, x, y, a, fh - 34 * j);
        x += 30;
        y += 34;
        WinSetClientSize(w, false);
        WinBringToFront(g, ref);
        WinUpdateExtent(g, ref);
    }
}

void ThumbToggle(TPlayGame& g)
{
    TMyWin& w = g.Field.win[MW_THUMB];
    if (w.visible) {
        WinSetVisible(g, MW_THUMB, false);
    } else {
        WinSetVisible(g, MW_THUMB, true);
        WinMoveTo(w, 0, 0);
        WinBringToFront(g, MW_THUMB);
    }
    ShowWindowState(g, MI_GameThumb, BI_Thumb, w.visible);
}

// -1 applies the value to every play window and records it as lBkg. A texture that fails to load
// becomes DEFAULT_BKG. Since the field holds a single texture, each load replaces the previous
// one.
void SetWindowBackground(TPlayGame& g, int32_t window, int32_t value)
{
    if (IsTextureNo(value) && !TextureLoadable(g, value))
        value = DEFAULT_BKG;
    if (window == -1) {
        for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3; ++ref)
            SetWindowBackground(g, ref, value);
        g.lBkg = value;
        return;
    }
    if (!IsPlayWin(window))
        return;
    g.WinBkg[window] = value;
    g.Field.win[window].background = value;
    g.Field.redrawMode = REDRAW_ALL;
}

void NormaliseBackgrounds(TPlayGame& g)
{
    // The field can hold only one texture, so the first textured window's number wins and every
    // other textured window goes to DEFAULT_BKG. If the winner will not load, all of them do.
    // Re-applying the winner is cheap because LoadBkgTexture returns early when the number and
    // size match.
    int32_t winner = 0;
    for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3 && winner == 0; ++ref)
        if (IsTextureNo(g.WinBkg[ref]))
            winner = g.WinBkg[ref];
    const bool loadable = winner != 0 && TextureLoadable(g, winner);
    for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3; ++ref) {
        int32_t v = g.WinBkg[ref];
        if (IsTextureNo(v) && (v != winner || !loadable))
            v = DEFAULT_BKG;
        SetWindowBackground(g, ref, v);
    }
}

void FullScreenToggle(TPlayGame& g)
{
    // Only the flag, menu, toolbar and front end are updated here. Resizing and moving the pieces
    // happen in FullScreenApply.
    g.bFullScreen = !g.bFullScreen;
    MenuSetChecked(g, MI_FullScreen, g.bFullScreen);
    ToolbarSetPressed(g, BI_FullScreen, g.bFullScreen);
    g.Menu.buttons[BI_Min].visible = g.bFullScreen;
    g.Menu.buttons[BI_Close].visible = g.bFullScreen;
    if (g.FrontEnd) {
        g.FrontEnd->UiChanged();
        g.FrontEnd->FullScreenChanged();
    }
}

// After resizing, each Jig is moved so that its box centre scales with the field, keeping its
// shape. Every piece of a Jig moves by the same amount, and each window's Jigs are then kept on
// the field. A Jig's window is taken from its first piece in the order.
void FullScreenApply(TPlayGame& g, int32_t oldW, int32_t oldH, int32_t newW, int32_t newH)
{
    FieldResize(g, newW, newH);
    if (!g.Files.bJigLoaded)
        return;
    SetSideSize(g, g.CurJigP.ImageW, g.CurJigP.ImageH);
    const auto runs = JigRuns(g);
    for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3; ++ref) {
        for (const auto& [s, e] : runs) {
            const TILE_P& first = Piece(g, g.Order[static_cast<size_t>(s)].index);
            if (first.window != ref)
                continue;
            int64_t l = first.x, t = first.y;
            // Right and bottom are inclusive edges, worked in 64 bits so that position plus size
            // cannot overflow.
            int64_t r = int64_t{first.x} + first.curW - 1, b = int64_t{first.y} + first.curH - 1;
            for (int32_t k = s + 1; k < e; ++k) {
                const TILE_P& p = Piece(g, g.Order[static_cast<size_t>(k)].index);
                l = std::min<int64_t>(l, p.x);
                t = std::min<int64_t>(t, p.y);
                r = std::max<int64_t>(r, int64_t{p.x} + p.curW - 1);
                b = std::max<int64_t>(b, int64_t{p.y} + p.curH - 1);
            }
            const int64_t dx = ScaledShift(l, r, oldW, newW);
            const int64_t dy = ScaledShift(t, b, oldH, newH);
            if (dx == 0 && dy == 0)
                continue;
            for (int32_t k = s; k < e; ++k) {
                TILE_P& p = Piece(g, g.Order[static_cast<size_t>(k)].index);
                p.x = static_cast<int32_t>(p.x + dx);
                p.y = static_cast<int32_t>(p.y + dy);
            }
        }
        KeepJigsOnField(g, ref, true);
    }
    g.Field.redrawMode = REDRAW_ALL;
}
