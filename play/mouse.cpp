// Mouse and keyboard play on the field: window actions, picking pieces by
// their cut-map pixels, dragging, turning and sending Jigs, the selection
// band, scrolling and keeping Jigs within reach.
#include "play/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "base/busy.h"
#include "cutting/rotate.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/join.h"
#include "play/menu.h"
#include "play/playgame.h"
#include "play/undo.h"
#include "play/win.h"

namespace {

bool IsPlayWin(int32_t ref)
{
    return ref >= MW_SIDE0 && ref <= MW_POCKET3;
}

bool IsWinRef(int32_t ref)
{
    return (ref >= 0 && ref < WIN_COUNT) || ref == WIN_GLASS;
}

TILE_P& Piece(TPlayGame& g, int32_t i)
{
    return g.Pieces[static_cast<size_t>(i)];
}

bool ValidPiece(const TPlayGame& g, int32_t i)
{
    return i >= 0 && i < PieceCount(g);
}

// The shape is kept in Field.cursor, so the front end hears only of a change; with no FrontEnd the
// field still records the shape, and later calls with that same shape do nothing.
void SetCursor(TPlayGame& g, int32_t shape)
{
    if (g.Field.cursor == shape)
        return;
    g.Field.cursor = shape;
    if (g.FrontEnd)
        g.FrontEnd->SetFieldCursor(shape);
}

int32_t SizingCursor(int32_t code)
{
    // Top-left and bottom-right, like any code not listed, fall to the default NW-SE arrow, so
    // callers test IsSizingCode before asking for a sizing cursor.
    switch (code) {
    case HIT_LEFT:
    case HIT_RIGHT:
        return CURSOR_SIZE_WE;
    case HIT_TOP:
    case HIT_BOTTOM:
        return CURSOR_SIZE_NS;
    case HIT_BOTTOMLEFT:
        return CURSOR_SIZE_NESW;
    default:
        return CURSOR_SIZE_NWSE;
    }
}

bool IsSizingCode(int32_t code)
{
    // The edge and corner codes form one numeric range from HIT_LEFT to HIT_BOTTOMRIGHT, so a
    // single range test covers every sizing part.
    return code >= HIT_LEFT && code <= HIT_BOTTOMRIGHT;
}

// The group of the weighted Jig, or false when none is weighted.
bool WeightedGroup(const TPlayGame& g, int32_t& group)
{
    // weighted may hold -1 or any stale index; ValidPiece turns both into "no weight" before the
    // Pieces vector is indexed.
    const int32_t w = g.Field.weight.weighted;
    if (!ValidPiece(g, w))
        return false;
    group = g.Pieces[static_cast<size_t>(w)].group;
    return true;
}

bool InWeightedJig(const TPlayGame& g, int32_t i)
{
    int32_t group;
    // i must already be a valid piece index; the whole Jig counts because every piece sharing the
    // weighted piece's group matches.
    return WeightedGroup(g, group) && g.Pieces[static_cast<size_t>(i)].group == group;
}

// True when the point lies inside the lens ellipse of a shown glass.
bool InLens(const GLASS_P& glass, int32_t x, int32_t y)
{
    const TMyWin& w = glass.win;
    // The radius guard keeps the divisions below away from zero; the point must also lie inside
    // the client rectangle that bounds the ellipse.
    if (!w.visible || !RectContains(w.client, x, y) || glass.radiusX <= 0 || glass.radiusY <= 0)
        return false;
    // The ellipse is centred at client.Left + radiusX, client.Top + radiusY; e.g. radiusX 50,
    // radiusY 30 and a point 100 right and 30 down of the client corner give ex 50, ey 0, sum 1.0,
    // which counts as inside.
    const double ex = x - w.client.Left - glass.radiusX;
    const double ey = y - w.client.Top - glass.radiusY;
    return ex * ex / (glass.radiusX * glass.radiusX) + ey * ey / (glass.radiusY * glass.radiusY) <=
           1.0;
}

// The hit code of a window part and the button under the point, without
// touching any state.
int32_t PartAt(const TMyWin& w, bool isGlass, int32_t x, int32_t y, int32_t& button)
{
    // Order matters: the frame test goes first, then a non-glass client press returns none unless
    // it is on a resizable window's grip, then the edges before the corners, then the bar tracks,
    // then the buttons.
    button = -1;
    if (!w.visible || !RectContains(w.frame, x, y))
        return HIT_NONE;
    if (!isGlass && RectContains(w.client, x, y) && !(w.resizable && RectContains(w.grip, x, y)))
        return HIT_NONE;
    if (w.resizable) {
        if (RectContains(w.leftEdge, x, y))
            return HIT_LEFT;
        if (RectContains(w.rightEdge, x, y))
            return HIT_RIGHT;
        if (RectContains(w.topEdge, x, y))
            return HIT_TOP;
        if (RectContains(w.bottomEdge, x, y))
            return HIT_BOTTOM;
        if (RectContains(w.topLeftCorner, x, y))
            return HIT_TOPLEFT;
        if (RectContains(w.bottomLeftCorner, x, y))
            return HIT_BOTTOMLEFT;
        if (RectContains(w.bottomRightCorner, x, y) || RectContains(w.grip, x, y))
            return HIT_BOTTOMRIGHT;
    }
    // The glass grip takes only its lower-right triangle: with a 16-wide grip at (0,0), point
    // (10,5) gives 15 and misses, while (10,8) gives 18 and counts.
    if (isGlass && RectContains(w.grip, x, y) && x + y - w.grip.Left - w.grip.Top >= w.grip.Width)
        return HIT_BOTTOMRIGHT;
    // On a side window the box where the two bars meet acts as a bottom-right sizer whenever
    // either bar shows.
    if (w.kind == WK_SIDE && (w.hBarShown || w.vBarShown) && RectContains(w.corner, x, y))
        return HIT_BOTTOMRIGHT;
    // A press on the track beside the thumb picks a paging direction; a press on the thumb itself
    // falls through to the button loop below.
    if (w.hBarShown && RectContains(w.hTrack, x, y)) {
        const TMyRect& t = w.buttons[WB_HTHUMB].rect;
        if (x > t.Right)
            return HIT_SCROLLRIGHT;
        if (x < t.Left)
            return HIT_SCROLLLEFT;
    }
    if (w.vBarShown && RectContains(w.vTrack, x, y)) {
        const TMyRect& t = w.buttons[WB_VTHUMB].rect;
        if (y > t.Bottom)
            return HIT_SCROLLDOWN;
        if (y < t.Top)
            return HIT_SCROLLUP;
    }
    // The first visible button in index order whose rectangle holds the point wins, and its index
    // goes back through button.
    for (int32_t i = 0; i < WB_COUNT; ++i) {
        const TMyWinButton& b = w.buttons[i];
        if (b.visible && RectContains(b.rect, x, y)) {
            button = i;
            return b.code;
        }
    }
    return HIT_NONE;
}

// The cut map of the piece's rotation holds its region code at content
// offset (dx, dy) of its rectangle.
bool PiecePixelHit(const TPlayGame& g, const TILE_P& t, int32_t dx, int32_t dy)
{
    // Only rotations 0 to 3 have a cut map; any other value, a map with no bits or fewer than
    // three bytes per pixel counts as a miss.
    if (t.rotation > 3)
        return false;
    const TMyBmp& map = g.MaskBmp[t.rotation];
    if (!map.bits || map.bytesPerPixel < 3)
        return false;
    // srcX and srcY place the piece inside the map of its rotation; 64-bit sums keep large offsets
    // from wrapping before the bounds test.
    const int64_t mx = int64_t{t.srcX} + dx, my = int64_t{t.srcY} + dy;
    if (mx < 0 || my < 0 || mx >= map.width || my >= map.height)
        return false;
    // Only the first byte of the pixel is compared, so the hit belongs to the piece whose
    // regionCode matches that byte.
    return BmpPixelPtr(map, static_cast<int32_t>(mx), static_cast<int32_t>(my))[0] == t.regionCode;
}

bool PieceHitAt(const TPlayGame& g, const TILE_P& t, int32_t cx, int32_t cy)
{
    // cx, cy are content coordinates; the cheap box test against the current size runs first, and
    // only a point inside the box reaches the pixel test.
    const int64_t dx = int64_t{cx} - t.x, dy = int64_t{cy} - t.y;
    if (dx < 0 || dy < 0 || dx >= t.curW || dy >= t.curH)
        return false;
    return PiecePixelHit(g, t, static_cast<int32_t>(dx), static_cast<int32_t>(dy));
}

// The window that holds the dragged piece; the drag belongs to it even when
// a press in between made another window current.
int32_t DragWindow(const TPlayGame& g)
{
    const TField& f = g.Field;
    // The dragged piece's own window wins over f.current; without a valid dragged piece in a play
    // window the current play window is used, else WIN_NONE.
    if (ValidPiece(g, f.dragged)) {
        const int32_t w = g.Pieces[static_cast<size_t>(f.dragged)].window;
        if (IsPlayWin(w))
            return w;
    }
    return IsPlayWin(f.current) ? f.current : WIN_NONE;
}

void AfterSelection(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t n = PieceCount(g);
    // The scan stops at the first selected piece it finds.
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i)
        any = g.Pieces[static_cast<size_t>(i)].selected;
    if (any) {
        BringSelectionToFront(g);
        f.hasSelection = true;
        MenuSetEnabled(g, MI_GameArrange, true);
        ToolbarSetEnabled(g, BI_Arrange, true);
    } else {
        // With nothing selected only the drawing order is refreshed; hasSelection and the Arrange
        // items are left as they were.
        SortPieces(g, false);
    }
}

void RepaintWindowAction(TPlayGame& g, const TMyWin& w)
{
    TField& f = g.Field;
    // Sides are redrawn whole; any other window redraws the prepared back buffer and then the
    // current window over it.
    f.redrawMode = REDRAW_SHOWN;
    if (w.kind == WK_SIDE) {
        DrawArea(g, f.view, f.fieldRect, AREA_ALL);
    } else {
        DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
        DrawArea(g, f.view, f.fieldRect, AREA_CURRENT);
    }
}

// A frame edge follows the pointer at the distance it had at the press.
void ResizeByEdge(TPlayGame& g, int32_t ref, int32_t code, int32_t x, int32_t y)
{
    TField& f = g.Field;
    TMyWin& w = WinRef(g, ref);
    const TWinAction& a = f.winAction;
    // The press stored offX and offY as the pointer's distance from the edges it grabbed: e.g. a
    // left edge at 100 pressed at 103 gives offX 3, so a pointer at 90 puts the left edge at 87.
    int32_t left = w.frame.Left, top = w.frame.Top;
    int32_t right = w.frame.Right, bottom = w.frame.Bottom;
    const bool moveLeft = code == HIT_LEFT || code == HIT_TOPLEFT || code == HIT_BOTTOMLEFT;
    const bool moveTop = code == HIT_TOP || code == HIT_TOPLEFT;
    const bool moveRight = code == HIT_RIGHT || code == HIT_BOTTOMRIGHT;
    const bool moveBottom = code == HIT_BOTTOM || code == HIT_BOTTOMLEFT || code == HIT_BOTTOMRIGHT;
    if (moveLeft)
        left = x - a.offX;
    if (moveRight)
        right = x + a.offX;
    if (moveTop)
        top = y - a.offY;
    if (moveBottom)
        bottom = y + a.offY;
    int32_t width = right - left + 1, height = bottom - top + 1;
    // Only a pure top or bottom drag lets the height lead the clamp; every other edge or corner
    // lets the width lead.
    const bool widthLeads = code != HIT_TOP && code != HIT_BOTTOM;
    // The clamp may shrink or grow width and height, so the moved edges are recomputed from the
    // fixed ones afterwards: with right 300 and a clamped width of 150, left becomes 151.
    WinClampClientSize(w, width, height, widthLeads, false);
    // A moved left or top edge keeps the opposite edge in place.
    if (moveLeft)
        left = right - width + 1;
    if (moveTop)
        top = bottom - height + 1;
    RectSetLTWH(w.frame, left, top, width, height);
    WinRelayout(w);
    // The thumb view is rendered again and the glass laid out again at its new size; other windows
    // need only the relayout.
    if (ref == MW_THUMB)
        RenderThumb(g);
    else if (ref == WIN_GLASS)
        GlassLayout(g);
}

// Sets the thumb of one bar to start at pos and the scroll position from
// it; horizontal when h.
void ScrollByThumb(TMyWin& w, bool h, int32_t pos)
{
    TMyWinButton& thumb = w.buttons[h ? WB_HTHUMB : WB_VTHUMB];
    const TMyRect& track = h ? w.hTrack : w.vTrack;
    const int32_t extent = h ? w.extentW : w.extentH;
    // A zero or negative extent or span would divide by zero below, so the thumb and scroll stay
    // as they are.
    const int32_t span = h ? track.Width : track.Height;
    if (extent <= 0 || span <= 0)
        return;
    const int32_t first = h ? track.Left : track.Top;
    const int32_t last = h ? track.Right : track.Bottom;
    const int32_t length = h ? thumb.rect.Width : thumb.rect.Height;
    // The thumb is held inside the track: its start lies between first and last - length + 1.
    pos = std::max(std::min(pos, last - length + 1), first);
    // The scroll is proportional to the thumb's place in the track: a track at 20 that is 200
    // wide, extent 1000 and pos 70 give 50 * 1000 / 200 = 250.
    int64_t scroll = int64_t{pos - first} * extent / span;
    const int32_t visible = h ? w.client.Width : w.client.Height;
    // The scroll never shows past the content's end and never goes below zero, even when the
    // client is wider than the extent.
    if (scroll + visible > extent)
        scroll = int64_t{extent} - visible;
    scroll = std::max<int64_t>(scroll, 0);
    if (h) {
        RectMoveTo(thumb.rect, pos, thumb.rect.Top);
        w.scrollX = static_cast<int32_t>(scroll);
    } else {
        RectMoveTo(thumb.rect, thumb.rect.Left, pos);
        w.scrollY = static_cast<int32_t>(scroll);
    }
}

// One arrow step of a tenth of the content; forward when fwd.
void ScrollByStep(TMyWin& w, bool h, bool fwd)
{
    TMyWinButton& thumb = w.buttons[h ? WB_HTHUMB : WB_VTHUMB];
    const TMyRect& track = h ? w.hTrack : w.vTrack;
    const int32_t extent = h ? w.extentW : w.extentH;
    const int32_t span = h ? track.Width : track.Height;
    // Guards the division by extent when the thumb is placed below.
    if (extent <= 0 || span <= 0)
        return;
    const int32_t visible = h ? w.client.Width : w.client.Height;
    int64_t scroll = h ? w.scrollX : w.scrollY;
    // A step is a tenth of the extent, so an extent below 10 gives a zero step; forward stops at
    // extent - visible, backward at 0. For example, extent 1000, visible 300 and scroll 650
    // stepping forward give min(750, 700) = 700.
    if (fwd)
        scroll = std::min<int64_t>(scroll + extent / 10, std::max(extent - visible, 0));
    else
        scroll = std::max<int64_t>(scroll - extent / 10, 0);
    const int32_t first = h ? track.Left : track.Top;
    const int32_t last = h ? track.Right : track.Bottom;
    const int32_t length = h ? thumb.rect.Width : thumb.rect.Height;
    // The thumb is placed by the inverse of ScrollByThumb and capped so its far end stays in the
    // track: scroll 700, span 200 and first 20 give 160, which is also the cap when last is 219
    // and length 60.
    const int64_t pos =
        std::min<int64_t>(scroll * span / extent + first, int64_t{last} + 1 - length);
    if (h) {
        w.scrollX = static_cast<int32_t>(scroll);
        RectMoveTo(thumb.rect, static_cast<int32_t>(pos), thumb.rect.Top);
    } else {
        w.scrollY = static_cast<int32_t>(scroll);
        RectMoveTo(thumb.rect, thumb.rect.Left, static_cast<int32_t>(pos));
    }
}

// The shift that brings a span [lo, hi] within 0..limit.
int64_t SpanShift(int64_t lo, int64_t hi, int64_t limit)
{
    // lo is tested first: lo -30 gives +30, which moves lo to 0; otherwise hi 1050 against a limit
    // of 1000 gives -50.
    if (lo <= 0)
        return -lo;
    if (hi > limit)
        return limit - hi;
    return 0;
}

bool SamePair(int32_t button, int32_t shift, uint8_t pairButton, uint8_t pairShift)
{
    // The configured pair is stored as bytes and compared with the raw button and with modifiers
    // already masked by the caller.
    return button == pairButton && shift == pairShift;
}

// ------------------------------------------------------------------ modes
// Each mode is entered and left in one place: the functions below, StartDrag
// and the public ones at the end of the file.

// The mode under way, or the one a window action interrupted and will go
// back to.
void SetUnderlyingMode(TField& f, TMouseMode m)
{
    // During a window action only the mode to come back to changes, so the action goes on and ends
    // in the new mode.
    if (f.mode == TMouseMode::WindowAction)
        f.winAction.resume = m;
    else
        f.mode = m;
}

// a holds the part, its button and the pointer's offsets; the mode under way
// goes on beneath the action.
void EnterWindowAction(TPlayGame& g, const TWinAction& a)
{
    TField& f = g.Field;
    // Read before f.winAction is overwritten, because a replaces the stored resume.
    const TMouseMode interrupted = UnderlyingMouseMode(f);
    f.winAction = a;
    f.winAction.resume = interrupted;
    f.mode = TMouseMode::WindowAction;
}

// The caller has done what the release or the cancel asks of the action's
// button and pointer.
void LeaveWindowAction(TPlayGame& g)
{
    TField& f = g.Field;
    // winAction goes back to its defaults, so later code sees no part, button or offsets left from
    // the action.
    f.mode = f.winAction.resume;
    f.winAction = TWinAction{};
}

// The held button comes up without acting; a content drag gives the pointer
// back.
void CancelWindowAction(TPlayGame& g)
{
    TField& f = g.Field;
    const TWinAction& a = f.winAction;
    // The pressed look is cleared only for a valid window and button index; a content drag carries
    // button -1.
    if (IsWinRef(a.win) && a.button >= 0 && a.button < WB_COUNT)
        WinRef(g, a.win).buttons[a.button].pressed = false;
    if (a.code == HIT_CONTENTDRAG)
        SetCursor(g, CURSOR_ARROW);
    LeaveWindowAction(g);
    // The whole field is drawn again, since the view may still show the pressed button or the
    // action's partial drawing.
    f.redrawMode = REDRAW_ALL;
}

// Click-to-drag: the press that picked the pieces waits for its release to
// tell a click from a drag.
void EnterPendingClick(TPlayGame& g, int32_t x, int32_t y, bool withSelection)
{
    TField& f = g.Field;
    // The press point is kept for the click-or-drag distance test in ReleasePendingClick.
    f.pressX = x;
    f.pressY = y;
    StartDrag(g, x, y, withSelection);
    // StartDrag leaves the mode alone when no valid piece is dragged, so PendingClick is set only
    // for a drag that really began.
    if (f.mode == TMouseMode::DraggingPieces)
        f.mode = TMouseMode::PendingClick;
}

// It was a click: the pieces follow the pointer with no button held, and
// the next release drops them.
void CarryAfterClick(TPlayGame& g)
{
    // The mode alone changes; the grab offsets and prepared drawing from the press stay in use.
    g.Field.mode = TMouseMode::DraggingPieces;
}

// The band starts as one content pixel under the pointer in the current
// play window.
void EnterSelectionBand(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // Only PressPick calls this, after PressContent has made sure f.current is a play window;
    // content coordinates let the band follow scrolling.
    const TMyWin& w = f.win[f.current];
    RectSetLTWH(f.band, FieldToContentX(w, x), FieldToContentY(w, y), 1, 1);
    f.mode = TMouseMode::SelectionBand;
    PrepareDrag(g, PREPARE_BAND);
    f.redrawMode = REDRAW_SHOWN;
}

// Pulled up or left the band's edges are crossed; the selection wants them
// in order.
void LeaveSelectionBand(TPlayGame& g)
{
    TField& f = g.Field;
    const TMyRect& b = f.band;
    TMyRect n;
    // MoveBand sets only the right and bottom, so a band pulled up from (50,40) to (20,10) has
    // Left 50 and Right 20; this rebuilds it as 20..50 by 10..40.
    RectSetLTRB(n, std::min(b.Left, b.Right), std::min(b.Top, b.Bottom), std::max(b.Left, b.Right),
                std::max(b.Top, b.Bottom));
    f.band = n;
    f.mode = TMouseMode::Idle;
}

// ------------------------------------------------------------------ press

// What the view showed before the press: when the press changes no window,
// a picked Jig can be lifted without redrawing the whole field.
struct TPressScene {
    // The view held a finished scene with no redraw pending.
    bool scene = false;
    // The window that was current before the press.
    int32_t current = WIN_NONE;
    // The window order before the press, compared whole in PressPick.
    int32_t stack[WIN_COUNT] = {};
};

// Every press starts here: the window under the pointer becomes the current
// one, the glass's frame before the stack from the top. False when there is
// none.
bool PressTarget(TPlayGame& g, int32_t x, int32_t y, TPressScene& before)
{
    TField& f = g.Field;
    // The scene is recorded first; the resets that follow request a full redraw, clear any action
    // and leave no window current until a hit is found.
    before.scene = f.viewIsScene && f.redrawMode == REDRAW_NONE;
    before.current = f.current;
    std::copy(std::begin(f.stack), std::end(f.stack), before.stack);
    f.liftFromScene = false;
    f.redrawMode = REDRAW_ALL;
    f.winAction = TWinAction{};
    WinActivate(g, WIN_NONE);

    const GLASS_P& glass = f.glass;
    // The glass floats above the stack, but only its opaque frame takes the press; a press in its
    // lens falls through to the window beneath, the point already mapped by FieldMouseDown.
    if (glass.win.visible && !InLens(glass, x, y) && WinFrameHit(g, WIN_GLASS, x, y)) {
        WinActivate(g, WIN_GLASS);
    } else {
        // The stack is walked from its top entry down, and the first visible frame holding the
        // point becomes current.
        for (int32_t i = WIN_COUNT - 1; i >= 0; --i) {
            const int32_t ref = f.stack[i];
            const TMyWin& w = f.win[ref];
            if (w.visible && RectContains(w.frame, x, y)) {
                WinActivate(g, ref);
                break;
            }
        }
    }
    return f.current != WIN_NONE;
}

// A press on a part of the current window starts a window action. True
// when the pointer is on a part, whether an action started or not.
bool PressWindowPart(TPlayGame& g, int32_t x, int32_t y, bool fromWheel)
{
    TField& f = g.Field;
    const int32_t cur = f.current;
    TMyWin& w = WinRef(g, cur);
    // Passing true makes WinHitTest mark the hot button pressed; a frame press off any part moves
    // the window, as does a client press on a window that is dragged by its client.
    int32_t code = WinHitTest(g, cur, x, y, true);
    if (code == HIT_NONE && WinFrameHit(g, cur, x, y))
        code = HIT_MOVE;
    if (code == HIT_NONE && w.dragByClient && RectContains(w.client, x, y))
        code = HIT_MOVE;
    if (code == HIT_NONE)
        return false;
    // A wheel step comes as a press with no release, so the pressed looks are cleared at once.
    if (fromWheel) {
        // A wheel step brings no release, so it never starts a window
        // action.
        WinResetButtons(w);
        return true;
    }
    TWinAction a;
    a.win = cur;
    a.button = w.hotButton;
    a.code = code;
    // The offsets are taken against the main window's size: main width 800 and a press at 790 give
    // offX 10, so the pointer at 850 asks for width 860.
    if (w.kind == WK_SIDE && code == HIT_BOTTOMRIGHT) {
        // A side's corner box sizes the main window.
        a.offX = f.mainW - x;
        a.offY = f.mainH - y;
        EnterWindowAction(g, a);
        return true;
    }
    // Left and top parts keep the pointer's distance from the frame's left and top; right and
    // bottom parts keep it from the frame's right and bottom; thumbs keep it from the thumb's
    // corner.
    switch (code) {
    case HIT_MOVE:
    case HIT_LEFT:
    case HIT_TOP:
    case HIT_TOPLEFT:
        a.offX = x - w.frame.Left;
        a.offY = y - w.frame.Top;
        break;
    case HIT_RIGHT:
    case HIT_BOTTOM:
    case HIT_BOTTOMRIGHT:
        a.offX = w.frame.Right - x;
        a.offY = w.frame.Bottom - y;
        break;
    case HIT_BOTTOMLEFT:
        a.offX = x - w.frame.Left;
        a.offY = w.frame.Bottom - y;
        break;
    case HIT_HTHUMB:
        a.offX = x - w.buttons[WB_HTHUMB].rect.Left;
        a.offY = y - w.buttons[WB_HTHUMB].rect.Top;
        break;
    case HIT_VTHUMB:
        a.offX = x - w.buttons[WB_VTHUMB].rect.Left;
        a.offY = y - w.buttons[WB_VTHUMB].rect.Top;
        break;
    default:
        break;
    }
    // The action must be stored first, because WinScroll chooses its work from f.winAction.code.
    EnterWindowAction(g, a);
    if (code == HIT_SCROLLLEFT || code == HIT_SCROLLRIGHT || code == HIT_SCROLLUP ||
        code == HIT_SCROLLDOWN)
        WinScroll(g, cur, 0, 0);
    if (w.kind == WK_POCKET || w.kind == WK_THUMB)
        WinBringToFront(g, cur);
    // Non-side windows prepare the back buffer once and then only show changes over it.
    if (w.kind != WK_SIDE) {
        PrepareDrag(g, PREPARE_WINDOW);
        f.redrawMode = REDRAW_SHOWN;
    }
    // A side is drawn whole (it never uses the back buffer), so the full
    // redraw already requested shows the press at once.
    return true;
}

// Off the window parts only a play window's content takes a press. False
// when the press ends here.
bool PressContent(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    const int32_t cur = f.current;
    const TMyWin& w = WinRef(g, cur);
    // Any press that reaches the content of a non-play window, or lies outside the client, ends
    // here with no current window.
    if (!IsPlayWin(cur) || !RectContains(w.client, x, y)) {
        WinActivate(g, WIN_NONE);
        return false;
    }
    if (w.kind == WK_POCKET)
        WinBringToFront(g, cur);
    return true;
}

// The right button on empty content of a window with bars drags the
// content.
void PressContentDrag(TPlayGame& g, int32_t button, int32_t x, int32_t y, bool fromWheel)
{
    TField& f = g.Field;
    const TMyWin& w = f.win[f.current];
    // Only a plain right press off any piece, not from the wheel, in a window showing a bar starts
    // a content drag.
    if (button != MB_RIGHT || fromWheel || !(w.hBarShown || w.vBarShown) || HitPiece(g, x, y) >= 0)
        return;
    TWinAction a;
    a.win = f.current;
    a.button = -1;
    a.code = HIT_CONTENTDRAG;
    // The offsets store thumb position plus pointer, so WinScroll later gets offX - x: thumb Left
    // 40 and press at 300 give 340, and the pointer at 280 puts the thumb at 60, moving content
    // with the pointer.
    if (w.hBarShown)
        a.offX = w.buttons[WB_HTHUMB].rect.Left + x;
    if (w.vBarShown)
        a.offY = w.buttons[WB_VTHUMB].rect.Top + y;
    EnterWindowAction(g, a);
    SetCursor(g, CURSOR_DRAG_CONTENT);
    PrepareDrag(g, PREPARE_WINDOW);
    f.redrawMode = REDRAW_SHOWN;
}

void PressTurn(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    const PLAY_SCHEME& s = g.Play;
    // The anticlockwise pair is tested first, so it wins when both pairs are the same; neither
    // turns anything when the Jig rules forbid rotation.
    if (SamePair(button, shift, s.RotCCW_Button, s.RotCCW_Shift) && g.CurJigP.Rotate)
        RotateJig(g, x, y, false);
    else if (SamePair(button, shift, s.RotCW_Button, s.RotCW_Shift) && g.CurJigP.Rotate)
        RotateJig(g, x, y, true);
}

// A plain left press picks the Jig under the pointer, with the selection
// when it is part of it, or starts a band on empty content.
void PressPick(TPlayGame& g, int32_t x, int32_t y, const TPressScene& before)
{
    TField& f = g.Field;
    // The index is kept in f.dragged for StartDrag, even when negative.
    f.dragged = HitPiece(g, x, y);
    if (f.dragged < 0) {
        if (f.hasSelection)
            DeselectAll(g);
        EnterSelectionBand(g, x, y);
        return;
    }
    const bool selected = Piece(g, f.dragged).selected;
    // The cheap lift is allowed only when nothing about the view changed: a finished scene before,
    // no selection, the same current window and the same window order.
    f.liftFromScene = before.scene && !f.hasSelection && f.current == before.current &&
                      std::equal(std::begin(f.stack), std::end(f.stack), before.stack);
    // The whole selection moves only when the picked piece belongs to it; picking outside the
    // selection drops it.
    const bool withSelection = f.hasSelection && selected;
    if (f.hasSelection && !selected)
        DeselectAll(g);
    if (g.Play.bClickToDrag)
        EnterPendingClick(g, x, y, withSelection);
    else
        StartDrag(g, x, y, withSelection);
}

// Idle, or a band or a held drag that another press comes into: the whole
// press.
void PressAnew(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y, bool fromWheel)
{
    TPressScene before;
    // A press stops at the first step that takes it: no window, a window part, or a point outside
    // any play window's content.
    if (!PressTarget(g, x, y, before) || PressWindowPart(g, x, y, fromWheel) ||
        !PressContent(g, x, y))
        return;
    PressContentDrag(g, button, x, y, fromWheel);
    PressTurn(g, button, shift, x, y);
    // A wheel step only turns: it brings no release to end a drag.
    if (fromWheel || button != MB_LEFT || shift != 0)
        return;
    PressPick(g, x, y, before);
}

// Click-to-drag carries the pieces with no button held: a press then works
// no window part and picks nothing new; the release after it drops them.
void PressDragging(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y,
                   bool fromWheel)
{
    // Without click-to-drag the pieces follow a held button, so any further press is handled as a
    // new one.
    if (!g.Play.bClickToDrag) {
        PressAnew(g, button, shift, x, y, fromWheel);
        return;
    }
    TPressScene before;
    // Window parts are skipped, so a press on one while carrying pieces still only activates the
    // window; the carried Jig can still be turned or the content dragged.
    if (!PressTarget(g, x, y, before) || !PressContent(g, x, y))
        return;
    PressContentDrag(g, button, x, y, fromWheel);
    PressTurn(g, button, shift, x, y);
}

// While the weight is carried the window parts still work; on content a
// press waits for its release, which puts the weight down.
void PressCarryingWeight(TPlayGame& g, int32_t x, int32_t y, bool fromWheel)
{
    TPressScene before;
    if (!PressTarget(g, x, y, before) || PressWindowPart(g, x, y, fromWheel))
        return;
    // A content press only makes the window current; the release that follows drops the weight.
    PressContent(g, x, y);
}

void Press(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y, bool fromWheel);

// Another press during a window action ends it without its click and
// counts as a press in the mode the action interrupted.
void PressDuringWindowAction(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y,
                             bool fromWheel)
{
    // The mode goes back first so Press dispatches on the interrupted one; no release work such as
    // close, zoom or keeping in the field runs for the abandoned action.
    LeaveWindowAction(g);
    Press(g, button, shift, x, y, fromWheel);
}

void Press(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y, bool fromWheel)
{
    // Only modifier bits remain, so the pairs compare against keys without held-button bits.
    shift &= SS_MODIFIERS;
    switch (g.Field.mode) {
    case TMouseMode::Idle:
    case TMouseMode::SelectionBand:
        PressAnew(g, button, shift, x, y, fromWheel);
        return;
    case TMouseMode::WindowAction:
        PressDuringWindowAction(g, button, shift, x, y, fromWheel);
        return;
    case TMouseMode::DraggingPieces:
    case TMouseMode::PendingClick:
        PressDragging(g, button, shift, x, y, fromWheel);
        return;
    case TMouseMode::CarryingWeight:
        PressCarryingWeight(g, x, y, fromWheel);
        return;
    }
}

void Hover(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    TMyRect before;
    int32_t beforeWin = WIN_NONE, beforeButton = -1;
    // Records the first window, sides and pockets by index and then the glass, that had a hot
    // button, with that button's rectangle, before every button is reset.
    auto note = [&](int32_t ref) {
        const TMyWin& w = WinRef(g, ref);
        if (beforeWin == WIN_NONE && w.hotButton >= 0 && w.hotButton < WB_COUNT) {
            beforeWin = ref;
            beforeButton = w.hotButton;
            before = w.buttons[w.hotButton].rect;
        }
    };
    for (int32_t ref = 0; ref < WIN_COUNT; ++ref)
        note(ref);
    note(WIN_GLASS);
    for (TMyWin& w : f.win)
        WinResetButtons(w);
    WinResetButtons(f.glass.win);

    int32_t code = HIT_NONE, hotWin = WIN_NONE;
    // The stack is tested from the top down; WinHitTest marks the new hot button and sets a sizing
    // cursor when one applies.
    for (int32_t i = WIN_COUNT - 1; i >= 0 && code == HIT_NONE; --i) {
        code = WinHitTest(g, f.stack[i], x, y, false);
        if (code != HIT_NONE)
            hotWin = f.stack[i];
    }
    if (code == HIT_NONE) {
        code = WinHitTest(g, WIN_GLASS, x, y, false);
        if (code != HIT_NONE)
            hotWin = WIN_GLASS;
    }
    // The hover code is kept even when nothing is hit.
    f.winAction.hover = code;
    if (!IsSizingCode(code))
        SetCursor(g, CURSOR_ARROW);

    TMyRect dirty;
    int32_t hotButton = hotWin != WIN_NONE ? WinRef(g, hotWin).hotButton : -1;
    // The old hot button is repainted only when the hot window or button changed; the new one
    // always is, and the whole glass frame is added whenever the glass shows.
    if (beforeWin != WIN_NONE && (beforeWin != hotWin || beforeButton != hotButton) &&
        !RectIsEmpty(before))
        RectUnion(dirty, before.Left, before.Top, before.Right, before.Bottom);
    if (hotButton >= 0) {
        const TMyRect& r = WinRef(g, hotWin).buttons[hotButton].rect;
        if (!RectIsEmpty(r))
            RectUnion(dirty, r.Left, r.Top, r.Right, r.Bottom);
    }
    if (f.glass.win.visible) {
        const TMyRect& r = f.glass.win.frame;
        RectUnion(dirty, r.Left, r.Top, r.Right, r.Bottom);
    }
    if (RectIsEmpty(dirty))
        return;
    // A region is only started or grown; a larger redraw already pending covers it and is left
    // alone.
    if (f.redrawMode == REDRAW_NONE) {
        f.redrawMode = REDRAW_DIRTY;
        f.dirtyRect = dirty;
    } else if (f.redrawMode == REDRAW_DIRTY) {
        RectUnion(f.dirtyRect, dirty.Left, dirty.Top, dirty.Right, dirty.Bottom);
    }
}

// ------------------------------------------------------------------- move

void MoveIdle(TPlayGame& g, bool held, int32_t x, int32_t y)
{
    // With a button held and nothing under way the move does nothing, not even hover.
    if (!held)
        Hover(g, x, y);
}

void MoveWeight(TPlayGame& g, int32_t x, int32_t y)
{
    WeightMoveTo(g, x, y);
    // The weight's new place is drawn over the prepared buffer.
    g.Field.redrawMode = REDRAW_SHOWN;
}

void MoveWindowAction(TPlayGame& g, bool held, int32_t x, int32_t y)
{
    TField& f = g.Field;
    const TWinAction& a = f.winAction;
    // A part pressed while the weight is carried acts at the press and the
    // release only; the weight goes on following the pointer.
    if (a.resume == TMouseMode::CarryingWeight) {
        MoveWeight(g, x, y);
        return;
    }
    if (!IsWinRef(a.win))
        return;
    const int32_t ref = a.win;
    TMyWin& w = WinRef(g, ref);
    if (a.code == HIT_MOVE) {
        // The stored offsets keep the grab point fixed inside the frame; the glass must also
        // re-lay out its lens after moving.
        WinMoveTo(w, x - a.offX, y - a.offY);
        if (ref == WIN_GLASS)
            GlassLayout(g);
    } else if (IsSizingCode(a.code)) {
        if (w.kind == WK_SIDE && a.code == HIT_BOTTOMRIGHT) {
            if (g.FrontEnd)
                g.FrontEnd->SetMainWindowSize(x + a.offX, y + a.offY);
        } else {
            ResizeByEdge(g, ref, a.code, x, y);
        }
    } else if (a.code == HIT_HTHUMB || a.code == HIT_VTHUMB) {
        // The pointer minus the grab offset is the thumb's new start.
        WinScroll(g, ref, x - a.offX, y - a.offY);
    } else if (a.code == HIT_CONTENTDRAG) {
        if (held) {
            // The content moves with the pointer, as the offsets in PressContentDrag make this a
            // thumb position.
            WinScroll(g, ref, a.offX - x, a.offY - y);
        } else {
            // The button came up where the field did not see it.
            SetCursor(g, CURSOR_ARROW);
            LeaveWindowAction(g);
        }
    }
    // Runs even after the content drag was left, so the view always shows the window's latest
    // state.
    RepaintWindowAction(g, w);
}

void MoveDragging(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // A plain step repaints only where the Jig was and is; anything
    // already waiting to be shown in full keeps the whole field.
    if (f.redrawMode == REDRAW_NONE) {
        f.redrawMode = REDRAW_SHOWN_PART;
        f.dirtyRect = TMyRect{};
    } else if (f.redrawMode != REDRAW_SHOWN_PART) {
        f.redrawMode = REDRAW_SHOWN;
    }
    // DropTarget names another window when the pieces cross into one; MovePieces then moves them
    // there.
    MovePieces(g, x, y, DropTarget(g, x, y), f.hasSelection);
}

void MoveBand(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // The band's far corner follows the pointer in content coordinates only while a play window is
    // current; it is drawn over the back buffer each time.
    if (IsPlayWin(f.current)) {
        const TMyWin& w = f.win[f.current];
        RectSetRightBottom(f.band, FieldToContentX(w, x), FieldToContentY(w, y));
    }
    f.redrawMode = REDRAW_SHOWN;
    DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
    DrawArea(g, f.view, f.fieldRect, AREA_BAND);
}

void Move(TPlayGame& g, int32_t shift, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // Any held button bit counts as held.
    const bool held = (shift & (SS_LEFT | SS_RIGHT | SS_MIDDLE)) != 0;
    // The pointer is stored before any lens mapping.
    f.pointerX = x;
    f.pointerY = y;
    // While the glass is current with a button held, it is being moved or sized and needs field
    // coordinates; otherwise a point in the lens is mapped to what the lens shows.
    if (f.current != WIN_GLASS || !held)
        GlassMapPoint(g, x, y);
    switch (f.mode) {
    case TMouseMode::Idle:
        MoveIdle(g, held, x, y);
        return;
    case TMouseMode::WindowAction:
        MoveWindowAction(g, held, x, y);
        return;
    case TMouseMode::DraggingPieces:
    case TMouseMode::PendingClick:
        MoveDragging(g, x, y);
        return;
    case TMouseMode::SelectionBand:
        MoveBand(g, x, y);
        return;
    case TMouseMode::CarryingWeight:
        MoveWeight(g, x, y);
        return;
    }
}

// ---------------------------------------------------------------- release

void ReleaseWindowAction(TPlayGame& g)
{
    TField& f = g.Field;
    const TWinAction& a = f.winAction;
    if (IsWinRef(a.win)) {
        TMyWin& w = WinRef(g, a.win);
        // The pressed look ends, and only now does the pressed part act.
        if (a.button >= 0 && a.button < WB_COUNT)
            w.buttons[a.button].pressed = false;
        switch (a.code) {
        case HIT_CLOSE:
            if (w.kind == WK_POCKET) {
                PocketShow(g, a.win, false);
            } else if (a.win == MW_THUMB || a.win == WIN_GLASS) {
                WinSetVisible(g, a.win, false);
                MenuSetChecked(g, a.win == MW_THUMB ? MI_GameThumb : MI_GameGlass, false);
                ToolbarSetPressed(g, a.win == MW_THUMB ? BI_Thumb : BI_Glass, false);
            }
            break;
        case HIT_ZOOMUP:
            // Each zoom button sets a fixed zoom of 3 or 2 rather than stepping.
            GlassSetZoom(g, 3);
            break;
        case HIT_ZOOMDOWN:
            GlassSetZoom(g, 2);
            break;
        case HIT_MOVE:
            // A moved window is kept within the field once the move ends.
            WinKeepInField(g);
            break;
        case HIT_CONTENTDRAG:
            SetCursor(g, CURSOR_ARROW);
            break;
        default:
            break;
        }
    }
    LeaveWindowAction(g);
}

// The send pair sends the Jig under the pointer, or the selection it is in,
// to the other side. False when the pair or the window rules it out.
bool SendOnRelease(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    TField& f = g.Field;
    const PLAY_SCHEME& s = g.Play;
    const int32_t cur = f.current;
    // A send needs the configured pair, two-window play and a current side; a press anywhere else
    // is declined.
    if (!SamePair(button, shift, s.MoveOW_Button, s.MoveOW_Shift) || s.bSingleWin ||
        (cur != MW_SIDE0 && cur != MW_SIDE1))
        return false;
    // f.dragged is replaced by the Jig under the pointer, which may differ from one being dragged.
    f.dragged = HitPiece(g, x, y);
    if (f.dragged >= 0) {
        const bool selected = Piece(g, f.dragged).selected;
        // A selected Jig sends the whole selection, which is then let go; an unselected one drops
        // any selection and goes alone.
        if (f.hasSelection && selected) {
            SendToOtherSide(g, x, y, true);
            DeselectAll(g);
        } else {
            if (f.hasSelection)
                DeselectAll(g);
            SendToOtherSide(g, x, y, false);
        }
    }
    // True even when no piece lay under the pointer, so a release with the pair still ends the
    // drag.
    return true;
}

// The drop belongs to the window holding the dragged Jig, even when a press
// in between (or none, with click-to-drag) changed the current window.
// False when no window is current.
bool ActivateDragWindow(TPlayGame& g)
{
    TField& f = g.Field;
    // With the dragged piece in a play window that is not current, that window is activated before
    // the drop.
    const int32_t dw = DragWindow(g);
    if (dw != WIN_NONE && dw != f.current)
        WinActivate(g, dw);
    return f.current != WIN_NONE;
}

void DropPieces(TPlayGame& g, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // The window is read before the join, which ends the drag and may change it.
    const int32_t cur = f.current;
    if (f.hasSelection) {
        // A selection is moved, never joined.
        MovePieces(g, x, y, WIN_NONE, true);
        StopDragging(g);
    } else {
        MovePieces(g, x, y, WIN_NONE, false);
        JoinDropped(g); // ends the drag
        // A joined Jig that went off the field is brought back by the lenient rule.
        KeepJigsOnField(g, cur, false);
    }
    // A pocket's extent follows its pieces.
    if (IsPlayWin(cur) && f.win[cur].kind == WK_POCKET)
        WinUpdateExtent(g, cur);
}

void ReleasePieces(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    // A left release drops; any other button only sends, and a release that sends nothing leaves
    // the drag running.
    if (button == MB_LEFT) {
        DropPieces(g, x, y);
        return;
    }
    // Sending a Jig, the dragged one or another, ends the drag.
    if (SendOnRelease(g, button, shift, x, y))
        StopDragging(g);
}

void ReleaseDragging(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    // With no window to take the drop the release is ignored and the mode stays.
    if (ActivateDragWindow(g))
        ReleasePieces(g, button, shift, x, y);
}

void ReleasePendingClick(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    const TField& f = g.Field;
    if (!ActivateDragWindow(g))
        return;
    // Within 1 x 2 pixels of its press the release makes a click.
    if (button == MB_LEFT && g.Play.bClickToDrag && std::abs(x - f.pressX) <= 1 &&
        std::abs(y - f.pressY) <= 2) {
        CarryAfterClick(g);
        return;
    }
    ReleasePieces(g, button, shift, x, y);
}

void ReleaseBand(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    // With no current window the band stays and the release is ignored.
    if (g.Field.current == WIN_NONE)
        return;
    if (button == MB_LEFT) {
        // The band is put in order before SelectInBand reads its edges.
        LeaveSelectionBand(g);
        SelectInBand(g);
        return;
    }
    // Any other button only tries the send pair; the band remains.
    SendOnRelease(g, button, shift, x, y);
}

void ReleaseCarryingWeight(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    if (g.Field.current == WIN_NONE)
        return;
    if (button == MB_LEFT) {
        // Any other button only tries the send pair while the weight stays carried.
        WeightDrop(g); // ends the carrying
        return;
    }
    SendOnRelease(g, button, shift, x, y);
}

void ReleaseIdle(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    // Outside every mode a release can only send.
    if (g.Field.current != WIN_NONE)
        SendOnRelease(g, button, shift, x, y);
}

void Release(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    TField& f = g.Field;
    // Every release asks for a full redraw, whatever its mode does.
    f.redrawMode = REDRAW_ALL;
    shift &= SS_MODIFIERS;
    // Unlike Move, the point is always mapped through the lens.
    GlassMapPoint(g, x, y);
    switch (f.mode) {
    case TMouseMode::Idle:
        ReleaseIdle(g, button, shift, x, y);
        return;
    case TMouseMode::WindowAction:
        ReleaseWindowAction(g);
        return;
    case TMouseMode::DraggingPieces:
        ReleaseDragging(g, button, shift, x, y);
        return;
    case TMouseMode::PendingClick:
        ReleasePendingClick(g, button, shift, x, y);
        return;
    case TMouseMode::SelectionBand:
        ReleaseBand(g, button, shift, x, y);
        return;
    case TMouseMode::CarryingWeight:
        ReleaseCarryingWeight(g, button, shift, x, y);
        return;
    }
}

bool Playing(const TPlayGame& g)
{
    // The field takes mouse input only with the main window ready, a Jig loaded and no progress
    // running.
    return g.bMainReady && g.Files.bJigLoaded && !g.bProgress;
}

} // namespace

void FieldMouseDown(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y,
                    bool fromWheel)
{
    if (!Playing(g))
        return;
    // The busy flag and the undo action live for the whole press, so everything the press changes
    // happens within their lifetime.
    TBusyGuard busy(g.bBusy);
    const TUndoAction action(g);
    // A press inside the lens acts on what the lens shows, unless it is on
    // one of the glass's own parts.
    int32_t part = -1;
    // PartAt leaves buttons and cursor untouched, so the test does not disturb the glass's state.
    if (InLens(g.Field.glass, x, y) && PartAt(g.Field.glass.win, true, x, y, part) == HIT_NONE)
        GlassMapPoint(g, x, y);
    Press(g, button, shift, x, y, fromWheel);
    // Shows whatever the press asked for in redrawMode.
    Redraw(g);
}

void FieldMouseMove(TPlayGame& g, int32_t shift, int32_t x, int32_t y)
{
    // Moves are ignored with no current window, so no hover highlight shows until a window becomes
    // current.
    if (!Playing(g) || g.Field.current == WIN_NONE)
        return;
    TBusyGuard busy(g.bBusy);
    Move(g, shift, x, y);
    Redraw(g);
}

void FieldMouseUp(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y)
{
    if (!Playing(g))
        return;
    TBusyGuard busy(g.bBusy);
    const TUndoAction action(g);
    Release(g, button, shift, x, y);
    Redraw(g);
}

void FieldWheel(TPlayGame& g, bool up, int32_t x, int32_t y)
{
    // The wheel acts only over the field; FieldMouseDown still checks that play is running.
    if (!g.Files.bJigLoaded || g.bProgress || !RectContains(g.Field.fieldRect, x, y))
        return;
    const PLAY_SCHEME& s = g.Play;
    // Up uses the anticlockwise pair and down the clockwise one, sent as a wheel press so it only
    // turns.
    if (up)
        FieldMouseDown(g, s.RotCCW_Button, s.RotCCW_Shift, x, y, true);
    else
        FieldMouseDown(g, s.RotCW_Button, s.RotCW_Shift, x, y, true);
    Redraw(g);
}

void FormKeyDown(TPlayGame& g, int32_t key, int32_t /*shift*/)
{
    if (g.bProgress)
        return;
    // The shift state is ignored on the way down; the key is matched at its release.
    g.Field.lastKey = key;
}

void FormKeyUp(TPlayGame& g, int32_t key, int32_t shift)
{
    if (g.bProgress)
        return;
    TField& f = g.Field;
    // Only the release of the last key pressed acts: a key held from before, or one released after
    // another went down, does nothing, and lastKey is cleared either way.
    if (key == 0 || key != f.lastKey) {
        f.lastKey = 0;
        return;
    }
    f.lastKey = 0;
    if (key != KEY_SPACE) {
        // Any key other than space is tried as a menu shortcut with its modifiers, and only an
        // enabled item runs.
        const int32_t item = MenuFindShortcut(g, key, shift & SS_MODIFIERS);
        if (item >= 0 && g.Menu.items[item].enabled)
            RunCommand(g, item);
        return;
    }
    // Space swaps sides only when the Game menu is enabled in two-window play.
    if (!g.bMainReady || !g.Menu.items[MI_Game].enabled || g.Play.bSingleWin)
        return;
    TBusyGuard busy(g.bBusy);
    const TUndoAction action(g);
    // Dragged pieces go along to the other side; a selection stays behind
    // and is let go.
    if (!PiecesDragged(f) && f.hasSelection)
        DeselectAll(g);
    // ShowSide is handed the other side's number.
    ShowSide(g, 1 - f.sideShown);
    f.redrawMode = REDRAW_ALL;
    // The drag buffer is rebuilt for the side now shown before the full redraw.
    RedrawDrag(g);
    Redraw(g);
}

void FieldMouseCancel(TPlayGame& g)
{
    const TUndoAction action(g);
    TField& f = g.Field;
    switch (f.mode) {
    case TMouseMode::Idle:
        return;
    case TMouseMode::WindowAction:
        // Leaving the action restores the mode it interrupted.
        CancelWindowAction(g);
        // The mode the action interrupted ends too.
        FieldMouseCancel(g);
        return;
    case TMouseMode::DraggingPieces:
    case TMouseMode::PendingClick:
    case TMouseMode::SelectionBand:
        // A band, a pending click and a drag all end through StopDragging.
        StopDragging(g);
        break;
    case TMouseMode::CarryingWeight:
        StopCarryingWeight(g);
        break;
    }
    // The view still shows the lifted pieces, the band or the weight.
    f.redrawMode = REDRAW_ALL;
}

void StopDragging(TPlayGame& g)
{
    TField& f = g.Field;
    // dragged is cleared in any mode; the mode goes to Idle only when PiecesDragged or BandPulled
    // reports so, and through SetUnderlyingMode a running window action keeps going and returns to
    // Idle.
    f.dragged = -1;
    if (PiecesDragged(f) || BandPulled(f))
        SetUnderlyingMode(f, TMouseMode::Idle);
}

void StartCarryingWeight(TPlayGame& g)
{
    // During a window action the weight is taken up beneath it and the action goes on.
    SetUnderlyingMode(g.Field, TMouseMode::CarryingWeight);
}

void StopCarryingWeight(TPlayGame& g)
{
    TField& f = g.Field;
    // Nothing changes unless WeightCarried reports so; a running window action goes on and returns
    // to Idle.
    if (WeightCarried(f))
        SetUnderlyingMode(f, TMouseMode::Idle);
}

int32_t WinHitTest(TPlayGame& g, int32_t ref, int32_t x, int32_t y, bool press)
{
    if (!IsWinRef(ref))
        return HIT_NONE;
    TMyWin& w = WinRef(g, ref);
    // Unlike PartAt this changes state: the buttons are reset, the hit one becomes hot (and
    // pressed on a press), and a sizing part sets its cursor.
    WinResetButtons(w);
    int32_t button;
    const int32_t code = PartAt(w, ref == WIN_GLASS, x, y, button);
    if (button >= 0) {
        w.buttons[button].hot = true;
        w.buttons[button].pressed = press;
        w.hotButton = button;
    }
    if (IsSizingCode(code))
        SetCursor(g, SizingCursor(code));
    return code;
}

bool WinFrameHit(TPlayGame& g, int32_t ref, int32_t x, int32_t y)
{
    if (!IsWinRef(ref))
        return false;
    if (ref != WIN_GLASS) {
        const TMyWin& w = g.Field.win[ref];
        // An ordinary window's frame is its border only, without the client.
        return RectContains(w.frame, x, y) && !RectContains(w.client, x, y);
    }
    const GLASS_P& glass = g.Field.glass;
    const TMyWin& w = glass.win;
    // The glass frame is made only of its four corner skins; a point counts only where the skin's
    // alpha is above 200, so clear parts of the skin let the press through.
    if (!w.visible || InLens(glass, x, y))
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        const TMyRect& place = w.cornerPlace[i];
        if (!RectContains(place, x, y))
            continue;
        // The field point is moved from the corner's place into the skin bitmap.
        const int32_t sx = w.cornerSkin[i].Left + x - place.Left;
        const int32_t sy = w.cornerSkin[i].Top + y - place.Top;
        if (BmpGetAlpha(glass.skin, sx, sy) > 200)
            return true;
    }
    return false;
}

bool WinBarsHit(TPlayGame& g, int32_t ref, int32_t x, int32_t y)
{
    if (!IsWinRef(ref))
        return false;
    const TMyWin& w = WinRef(g, ref);
    // A shown bar covers its track and both arrow buttons; the corner box counts when either bar
    // shows.
    if (w.hBarShown &&
        (RectContains(w.hTrack, x, y) || RectContains(w.buttons[WB_SCROLLLEFT].rect, x, y) ||
         RectContains(w.buttons[WB_SCROLLRIGHT].rect, x, y)))
        return true;
    if (w.vBarShown &&
        (RectContains(w.vTrack, x, y) || RectContains(w.buttons[WB_SCROLLUP].rect, x, y) ||
         RectContains(w.buttons[WB_SCROLLDOWN].rect, x, y)))
        return true;
    return (w.hBarShown || w.vBarShown) && RectContains(w.corner, x, y);
}

int32_t DropTarget(TPlayGame& g, int32_t x, int32_t y)
{
    const TField& f = g.Field;
    int32_t found = WIN_NONE;
    // The topmost visible side or pocket holding the point wins; for the current window its bars
    // count too, so dragging over its own bars does not reach a window beneath.
    for (int32_t i = WIN_COUNT - 1; i >= 0; --i) {
        const int32_t ref = f.stack[i];
        const TMyWin& w = f.win[ref];
        if (!w.visible || (w.kind != WK_SIDE && w.kind != WK_POCKET))
            continue;
        if (RectContains(w.client, x, y) || (ref == f.current && WinBarsHit(g, ref, x, y))) {
            found = ref;
            break;
        }
    }
    // The current window is no target, and side to side is none either: pieces change sides only
    // by sending or by space.
    if (found == WIN_NONE || found == f.current)
        return WIN_NONE;
    const auto isSide = [](int32_t r) { return r == MW_SIDE0 || r == MW_SIDE1; };
    if (isSide(found) && isSide(f.current))
        return WIN_NONE;
    return found;
}

int32_t HitPiece(TPlayGame& g, int32_t x, int32_t y)
{
    const TField& f = g.Field;
    const int32_t cur = f.current;
    const int32_t n = PieceCount(g);
    int32_t result = -1;
    // With no current play window or no pieces the result is -1.
    if (IsPlayWin(cur) && n > 0) {
        const TMyWin& w = f.win[cur];
        const int32_t cx = FieldToContentX(w, x), cy = FieldToContentY(w, y);
        // One pass finds the highest group among the pieces hit; only when
        // two hit pieces share it does the drawing order decide.
        int32_t best = -1;
        bool tie = false;
        for (int32_t i = 0; i < n; ++i) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
            if (t.window != cur || !PieceHitAt(g, t, cx, cy))
                continue;
            // The highest group is the front Jig, as BringJigToFront gives the raised group n - 1.
            if (best < 0 || t.group > g.Pieces[static_cast<size_t>(best)].group) {
                best = i;
                tie = false;
            } else if (t.group == g.Pieces[static_cast<size_t>(best)].group) {
                tie = true;
            }
        }
        result = best;
        // Only a tie sorts pieces by SortPieces(g, true); the first hit piece in that order wins.
        if (tie) {
            SortPieces(g, true);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t i = g.Order[static_cast<size_t>(k)].index;
                const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
                if (t.window == cur && PieceHitAt(g, t, cx, cy)) {
                    result = i;
                    break;
                }
            }
        }
    }
    // Every call leaves the normal drawing order, whether it sorted for a tie or not.
    SortPieces(g, false);
    return result;
}

void StartDrag(TPlayGame& g, int32_t x, int32_t y, bool withSelection)
{
    TField& f = g.Field;
    // With no valid dragged piece nothing starts and the mode stays.
    if (!ValidPiece(g, f.dragged))
        return;
    BringJigToFront(g);
    const TILE_P& t = Piece(g, f.dragged);
    if (IsPlayWin(t.window)) {
        const TMyWin& w = f.win[t.window];
        // The grab offset is the piece's field position minus the pointer: a piece at 200 pressed
        // at 230 gives -30, so the piece then stays 30 left of the pointer.
        f.grabX = ContentToFieldX(w, t.x) - x;
        f.grabY = ContentToFieldY(w, t.y) - y;
    }
    f.mode = TMouseMode::DraggingPieces;
    // Set to what the caller chose; PressPick has already dropped a selection that the picked
    // piece is not in.
    f.hasSelection = withSelection;
    // When PrepareLift returns false the whole drag buffer is prepared and the full view is shown.
    if (!PrepareLift(g)) {
        PrepareDrag(g, PREPARE_PIECES);
        f.redrawMode = REDRAW_SHOWN;
    }
}

void MovePieces(TPlayGame& g, int32_t x, int32_t y, int32_t target, bool withSelection)
{
    TField& f = g.Field;
    if (!ValidPiece(g, f.dragged))
        return;
    const int32_t from = DragWindow(g);
    // Only a play window can take the pieces; otherwise they stay in their drag window.
    if (!IsPlayWin(target))
        target = WIN_NONE;
    const int32_t into = target != WIN_NONE ? target : from;
    if (into == WIN_NONE)
        return;
    const TMyWin& w = f.win[into];
    const TILE_P& d = Piece(g, f.dragged);
    // The new content x is x + grabX + scrollX - client.Left of the window the pieces go into: x
    // 300, grabX -30, scrollX 100 and client.Left 10 give 360, and a piece at 340 moves by 20.
    const int32_t dx = x + f.grabX + w.scrollX - w.client.Left - d.x;
    const int32_t dy = y + f.grabY + w.scrollY - w.client.Top - d.y;
    const int32_t group = d.group;
    const int32_t n = PieceCount(g);
    const bool dragging = PiecesDragged(f);
    const bool partial = f.redrawMode == REDRAW_SHOWN_PART && dragging;
    // The old moving bounds are needed only for a partial repaint.
    const TMyRect before = partial ? MovingBounds(g) : TMyRect{};
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        // Either every selected piece moves or the dragged Jig's whole group does.
        if (withSelection ? !t.selected : t.group != group)
            continue;
        t.x += dx;
        t.y += dy;
        if (target != WIN_NONE)
            t.window = static_cast<uint8_t>(target);
    }
    // Marked modified even when the shift is zero.
    MarkModified(g);
    const bool repaint = (f.redrawMode == REDRAW_SHOWN || partial) && dragging;
    // Crossing into another window upgrades a partial repaint to a full one, refreshes the pockets
    // on both ends, raises or activates the target and rebuilds the drag buffer.
    if (target != WIN_NONE && target != from) {
        if (partial)
            f.redrawMode = REDRAW_SHOWN;
        for (int32_t ref : {from, target}) {
            if (IsPlayWin(ref) && f.win[ref].kind == WK_POCKET) {
                PocketUpdate(g, ref);
                WinUpdateExtent(g, ref);
            }
        }
        if (f.win[target].kind == WK_POCKET)
            WinBringToFront(g, target);
        else
            WinActivate(g, target);
        if (repaint)
            PrepareDrag(g, PREPARE_PIECES);
        return;
    }
    // A partial repaint draws the union of the old and new moving bounds and adds it to dirtyRect
    // for showing.
    if (partial) {
        TMyRect area = before;
        const TMyRect after = MovingBounds(g);
        if (!RectIsEmpty(after))
            RectUnion(area, after.Left, after.Top, after.Right, after.Bottom);
        if (RectIsEmpty(area))
            return;
        DrawArea(g, f.view, area, AREA_BACK_BUFFER);
        DrawArea(g, f.view, area, AREA_MOVING);
        RectUnion(f.dirtyRect, area.Left, area.Top, area.Right, area.Bottom);
    } else if (repaint) {
        DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
        DrawArea(g, f.view, f.fieldRect, AREA_MOVING);
    }
}

void RotateJig(TPlayGame& g, int32_t x, int32_t y, bool clockwise)
{
    TField& f = g.Field;
    const bool dragging = PiecesDragged(f);
    // A selection never turns; it is dropped, and a carried Jig has its drag buffer rebuilt
    // without it.
    if (f.hasSelection) {
        DeselectAll(g);
        if (dragging) {
            PrepareDrag(g, PREPARE_PIECES);
            f.redrawMode = REDRAW_SHOWN;
        }
    }
    // Without a drag the Jig under the pointer turns.
    if (!dragging)
        f.dragged = HitPiece(g, x, y);
    if (!ValidPiece(g, f.dragged))
        return;
    const int32_t frame = FramePiece(g);
    // The Jig holding the frame piece never turns.
    if (frame >= 0 && Piece(g, frame).group == Piece(g, f.dragged).group)
        return;
    if (!dragging)
        BringJigToFront(g);

    const int32_t ref = dragging ? DragWindow(g) : f.current;
    if (!IsPlayWin(ref))
        return;
    const TMyWin& w = f.win[ref];
    // The turn is about the pointer in content coordinates of the drag window or the current one.
    const int32_t fx = FieldToContentX(w, x), fy = FieldToContentY(w, y);
    const int32_t group = Piece(g, f.dragged).group;
    const int32_t n = PieceCount(g);
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        if (t.group != group)
            continue;
        const int32_t x0 = t.x, y0 = t.y;
        if (clockwise) {
            // The formulas use the old height and width, so they must run before PieceRecalc:
            // pointer (100,100) and a 30 x 20 piece at (120,100) turn clockwise to (81,120),
            // covering x 81..100 and y 120..149.
            t.x = fx + fy - y0 - t.curH + 1;
            t.y = fy + x0 - fx;
            // Clockwise adds one quarter turn and anticlockwise three, both modulo 4.
            t.rotation = static_cast<uint8_t>((t.rotation + 1) & 3);
        } else {
            t.x = fx + y0 - fy;
            t.y = fy + fx - x0 - t.curW + 1;
            t.rotation = static_cast<uint8_t>((t.rotation + 3) & 3);
        }
        // Each turned piece is recalculated from its new place and rotation.
        PieceRecalc(MakeCutJob(g), i);
    }
    if (dragging) {
        const TILE_P& d = Piece(g, f.dragged);
        // The grab offset is renewed so the turned Jig keeps its place under the pointer; content
        // and field offsets differ by the same scroll and origin, so the difference is the same.
        f.grabX = d.x - fx;
        f.grabY = d.y - fy;
        // The moving Jig is shown turned at once, not at the next movement.
        if (f.redrawMode == REDRAW_SHOWN) {
            DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
            DrawArea(g, f.view, f.fieldRect, AREA_MOVING);
        }
    }
    // A turn can finish the puzzle, so the finish is checked here.
    CheckFinish(g);
    MarkModified(g);
}

void SendToOtherSide(TPlayGame& g, int32_t /*x*/, int32_t /*y*/, bool withSelection)
{
    TField& f = g.Field;
    // Any window other than side 0 sends to side 0.
    const int32_t other = f.current == MW_SIDE0 ? MW_SIDE1 : MW_SIDE0;
    const int32_t n = PieceCount(g);
    if (!withSelection) {
        // With no valid dragged piece nothing is sent.
        if (!ValidPiece(g, f.dragged))
            return;
        BringJigToFront(g);
        const int32_t group = Piece(g, f.dragged).group;
        for (int32_t i = 0; i < n; ++i)
            if (Piece(g, i).group == group)
                Piece(g, i).window = static_cast<uint8_t>(other);
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (Piece(g, i).selected)
                Piece(g, i).window = static_cast<uint8_t>(other);
    }
    // The sent Jig is no longer under the pointer's window, so nothing counts as dragged.
    f.dragged = -1;
    MarkModified(g);
}

void SelectInBand(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t cur = f.current;
    const int32_t n = PieceCount(g);
    if (IsPlayWin(cur) && n > 0) {
        // The sorted Order keeps each group's pieces together, so each run from s to e is one Jig.
        SortPieces(g, false);
        const int32_t frame = FramePiece(g);
        const TMyRect& b = f.band;
        int32_t weighted = 0;
        const bool hasWeight = WeightedGroup(g, weighted);
        for (int32_t s = 0; s < n;) {
            const int32_t group = g.Order[static_cast<size_t>(s)].group;
            int32_t e = s + 1;
            while (e < n && g.Order[static_cast<size_t>(e)].group == group)
                ++e;
            // The weighted Jig is never selected.
            bool take = !(hasWeight && group == weighted);
            for (int32_t k = s; k < e && take; ++k) {
                const int32_t i = g.Order[static_cast<size_t>(k)].index;
                const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
                // Each piece must lie in the band up to a slack of a third of its size per side,
                // or 20 for the frame piece: a piece at x 100 and 60 wide needs band Left at most
                // 120 and Left + Width at least 140.
                const int64_t fw = i == frame ? 20 : t.curW / 3;
                const int64_t fh = i == frame ? 20 : t.curH / 3;
                // A piece in another window fails the test, which keeps its whole Jig out.
                take = t.window == cur && t.x + fw >= b.Left && t.y + fh >= b.Top &&
                       int64_t{b.Left} + b.Width >= t.x + t.curW - fw &&
                       int64_t{b.Top} + b.Height >= t.y + t.curH - fh;
            }
            if (take)
                for (int32_t k = s; k < e; ++k)
                    Piece(g, g.Order[static_cast<size_t>(k)].index).selected = true;
            s = e;
        }
    }
    AfterSelection(g);
}

void SelectAll(TPlayGame& g)
{
    TField& f = g.Field;
    // A non-play current window is first replaced by the play window CurrentPlayWindow names.
    if (!IsPlayWin(f.current))
        WinActivate(g, CurrentPlayWindow(g));
    const int32_t cur = f.current;
    const int32_t n = PieceCount(g);
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        if (t.window == cur && !InWeightedJig(g, i))
            t.selected = true;
    }
    AfterSelection(g);
}

void DeselectAll(TPlayGame& g)
{
    TField& f = g.Field;
    // The view shows selection marks, so the whole field is drawn again.
    f.redrawMode = REDRAW_ALL;
    const int32_t n = PieceCount(g);
    for (int32_t i = 0; i < n; ++i)
        Piece(g, i).selected = false;
    // A moved selection is never kept on the field while it moves, so its Jigs are brought back
    // now by the lenient rule.
    if (IsPlayWin(f.current))
        KeepJigsOnField(g, f.current, false);
    f.hasSelection = false;
    MenuSetEnabled(g, MI_GameArrange, false);
    ToolbarSetEnabled(g, BI_Arrange, false);
}

void BringJigToFront(TPlayGame& g)
{
    TField& f = g.Field;
    // The weighted Jig keeps its place in the order.
    if (!ValidPiece(g, f.dragged) || InWeightedJig(g, f.dragged))
        return;
    const int32_t group = Piece(g, f.dragged).group;
    const int32_t n = PieceCount(g);
    // The raised group becomes n - 1 and the groups above it move down one: with groups 0..4 and
    // group 2 raised, 2 becomes 4, 3 becomes 2 and 4 becomes 3.
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = Piece(g, i);
        if (t.group == group)
            t.group = n - 1;
        else if (t.group > group)
            --t.group;
    }
    SortPieces(g, false);
}

void BringSelectionToFront(TPlayGame& g)
{
    const int32_t n = PieceCount(g);
    if (n <= 0)
        return;
    // Selected Jigs are lifted above every other one, then all groups are
    // renumbered from 0 in drawing order. Wide keys keep the lift from
    // overflowing whatever groups a saved game brought.
    int64_t top = g.Pieces[0].group;
    for (int32_t i = 1; i < n; ++i)
        top = std::max<int64_t>(top, g.Pieces[static_cast<size_t>(i)].group);
    std::vector<int64_t> keys(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        // Adding top + 1000 puts every selected key above every unselected one: groups 0, 1, 2
        // with 1 selected and top 2 give keys 0, 1003, 2.
        keys[static_cast<size_t>(i)] = t.selected ? t.group + top + 1000 : t.group;
    }
    std::vector<int64_t> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Each key becomes its rank among the distinct keys, so the example becomes 0, 2, 1; pieces
    // sharing a group share a rank.
    for (int32_t i = 0; i < n; ++i) {
        const auto at =
            std::lower_bound(distinct.begin(), distinct.end(), keys[static_cast<size_t>(i)]);
        Piece(g, i).group = static_cast<int32_t>(at - distinct.begin());
    }
    SortPieces(g, false);
}

void WinScroll(TPlayGame& g, int32_t ref, int32_t a, int32_t b)
{
    if (!IsWinRef(ref))
        return;
    TMyWin& w = WinRef(g, ref);
    // The code of the action under way decides: thumbs and content drag read a and b as thumb
    // positions, while arrows ignore them and take one step.
    switch (g.Field.winAction.code) {
    case HIT_HTHUMB:
        ScrollByThumb(w, true, a);
        break;
    case HIT_VTHUMB:
        ScrollByThumb(w, false, b);
        break;
    case HIT_SCROLLLEFT:
    case HIT_SCROLLRIGHT:
        ScrollByStep(w, true, g.Field.winAction.code == HIT_SCROLLRIGHT);
        break;
    case HIT_SCROLLUP:
    case HIT_SCROLLDOWN:
        ScrollByStep(w, false, g.Field.winAction.code == HIT_SCROLLDOWN);
        break;
    case HIT_CONTENTDRAG:
        if (w.hBarShown)
            ScrollByThumb(w, true, a);
        if (w.vBarShown)
            ScrollByThumb(w, false, b);
        break;
    default:
        // Any other code leaves the window alone.
        return;
    }
    // Both sides keep the same scroll geometry, so the other side takes a copy.
    if (ref == MW_SIDE0 || ref == MW_SIDE1)
        WinCopyGeometry(g.Field.win[1 - ref], w);
}

bool KeepJigsOnField(TPlayGame& g, int32_t ref, bool thorough)
{
    if (!IsPlayWin(ref))
        return false;
    TField& f = g.Field;
    const TMyWin& w = f.win[ref];
    const bool pocket = w.kind == WK_POCKET;
    // A pocket is held to the field's size and a side to side 0's extent.
    const int64_t limW = pocket ? FieldW(g) : f.win[MW_SIDE0].extentW;
    const int64_t limH = pocket ? FieldH(g) : f.win[MW_SIDE0].extentH;
    // The lenient rule keeps at least 40 pixels of a piece in view, or the tile size when that is
    // smaller.
    const int64_t c = std::min<int32_t>(40, g.CurJigP.TileS);
    const int32_t n = PieceCount(g);
    const int32_t frame = FramePiece(g);
    bool moved = false;
    // The sort groups each Jig's pieces into one run of Order, and the run's first piece decides
    // its window.
    SortPieces(g, false);

    auto moveRun = [&](int32_t s, int32_t e, int64_t dx, int64_t dy) {
        for (int32_t k = s; k < e; ++k) {
            TILE_P& t = Piece(g, g.Order[static_cast<size_t>(k)].index);
            t.x = static_cast<int32_t>(t.x + dx);
            t.y = static_cast<int32_t>(t.y + dy);
        }
        moved = true;
    };

    for (int32_t s = 0; s < n;) {
        const int32_t group = g.Order[static_cast<size_t>(s)].group;
        int32_t e = s + 1;
        while (e < n && g.Order[static_cast<size_t>(e)].group == group)
            ++e;
        const TILE_P& first = Piece(g, g.Order[static_cast<size_t>(s)].index);
        if (first.window != ref) {
            s = e;
            continue;
        }
        // Coordinates that ran away (a damaged saved game) are reset first.
        const int32_t fx = first.x, fy = first.y;
        // A coordinate beyond 100000 either way is set back to 0 for the whole Jig before the
        // limits apply.
        if (fx < -100000 || fx > 100000)
            moveRun(s, e, -int64_t{fx}, 0);
        if (fy < -100000 || fy > 100000)
            moveRun(s, e, 0, -int64_t{fy});

        bool hasFrame = false;
        for (int32_t k = s; k < e && !hasFrame; ++k)
            hasFrame = g.Order[static_cast<size_t>(k)].index == frame;
        if (hasFrame) {
            const TILE_P& t = Piece(g, frame);
            const int64_t x0 = t.x, y0 = t.y;
            // The frame Jig keeps 40-pixel margins: thorough keeps its inner span within the
            // limit, while lenient passes the span reversed and moves it only when less than 40
            // pixels show, e.g. limit 1000 and a 500-wide frame at -470 give -10 and a shift of
            // 10.
            const int64_t sx = thorough ? SpanShift(x0 + 40, x0 + t.curW - 40, limW)
                                        : SpanShift(x0 + t.curW - 40, x0 + 40, limW);
            const int64_t sy = thorough ? SpanShift(y0 + 40, y0 + t.curH - 40, limH)
                                        : SpanShift(y0 + t.curH - 40, y0 + 40, limH);
            if (sx != 0 || sy != 0)
                moveRun(s, e, sx, sy);
            s = e;
            continue;
        }

        int64_t bestX = 0, bestY = 0;
        bool found = false, all = true;
        for (int32_t k = s; k < e; ++k) {
            const TILE_P& t = Piece(g, g.Order[static_cast<size_t>(k)].index);
            const int64_t x0 = t.x, y0 = t.y, cw = t.curW, ch = t.curH;
            int64_t sx, sy;
            // Thorough wants each piece's middle half inside the limit; lenient wants vx of it
            // showing, e.g. a piece 60 wide gives vx 45, so x -20 is moved by 5 to -15.
            if (thorough) {
                sx = SpanShift(x0 + cw / 4, x0 + cw - cw / 4, limW);
                sy = SpanShift(y0 + ch / 4, y0 + ch - ch / 4, limH);
            } else {
                const int64_t vx = std::max(c, cw * 3 / 4), vy = std::max(c, ch * 3 / 4);
                sx = SpanShift(x0 + cw - vx, x0 + vx, limW);
                sy = SpanShift(y0 + ch - vy, y0 + vy, limH);
            }
            if (sx == 0 && sy == 0) {
                all = false;
                continue;
            }
            // The smallest shift, by squared length, among the pieces that need one moves the
            // whole Jig.
            if (!found || sx * sx + sy * sy < bestX * bestX + bestY * bestY) {
                bestX = sx;
                bestY = sy;
                found = true;
            }
        }
        // Thorough moves the Jig when any piece needs it; lenient only when every piece does.
        if (found && (thorough || all))
            moveRun(s, e, bestX, bestY);
        s = e;
    }
    if (moved) {
        if (pocket)
            WinUpdateExtent(g, ref);
        f.redrawMode = REDRAW_ALL;
    }
    // Marked modified even when nothing moved.
    MarkModified(g);
    return moved;
}

bool GlassMapPoint(const TPlayGame& g, int32_t& x, int32_t& y)
{
    const GLASS_P& glass = g.Field.glass;
    if (!InLens(glass, x, y))
        return false;
    const TMyRect& c = glass.win.client;
    // A zoom below 1 counts as 1.
    const int32_t zoom = std::max(glass.zoom, 1);
    const int32_t d = c.Width / 2, e = c.Height / 2;
    // The lens centre stays fixed and distances from the client's left shrink by the zoom: client
    // Left 100, Width 200, zoom 2 and x 150 give 100 + 100 + 25 - 50 = 175, while x 200 stays at
    // 200.
    x = c.Left + d + (x - c.Left) / zoom - d / zoom;
    y = c.Top + e + (y - c.Top) / zoom - e / zoom;
    return true;
}
