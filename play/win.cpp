// The play windows' geometry: kinds, buttons, layout, scroll bars, captions,
// the window set with its stacking and activation, and the pockets.
#include "play/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "play/commands.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/playgame.h"
#include "ui/lang.h"

namespace {

// Offsets into the window skin and the glass skin.
constexpr int32_t CLOSE_SKIN_X = 2, CLOSE_SKIN_Y = 110, CLOSE_SIZE = 20;
// Column of the scroll skin that holds the six scroll bar images, one above the other at the rows
// listed in WinInit.
constexpr int32_t SCROLL_SKIN_X = 211;
// The glass close button's three images start at (196, 2) in the glass skin, 14 pixels square.
constexpr int32_t GLASS_CLOSE_SKIN_X = 196, GLASS_CLOSE_SKIN_Y = 2, GLASS_CLOSE_SIZE = 14;
constexpr int32_t GLASS_ZOOM_SKIN_X = 196, GLASS_ZOOMUP_SKIN_Y = 25, GLASS_ZOOMDOWN_SKIN_Y = 55;
constexpr int32_t GLASS_ZOOM_SIZE = 27;
// The glass's button anchors centre them in the 46 x 44 notches of its rim.
constexpr int32_t GLASS_NOTCH_W = 46, GLASS_NOTCH_H = 44;
// The four glass corner images are 93 pixels square and lie in a two by two grid 96 pixels apart
// in the skin.
constexpr int32_t GLASS_CORNER = 93;
constexpr int32_t GLASS_CORNER_PITCH = 96;
// Margin in pixels of the glass frame that WinKeepInField holds on the field at each edge.
constexpr int32_t GLASS_KEEP_VISIBLE = 38;
// Client size limits of the glass, set as both its minimum and maximum in WinInitAll.
constexpr int32_t GLASS_MIN = 240, GLASS_MAX = 480;
// Shortest thumb, in pixels along its track, for both horizontal and vertical bars.
constexpr int32_t MIN_THUMB_HEIGHT = 12;
constexpr int32_t CAPTION_FONT_POINTS = 8;

// True for indices into the field's window array; the glass lives outside it, so IsRef adds
// WIN_GLASS.
bool IsArrayRef(int32_t ref)
{
    return ref >= 0 && ref < WIN_COUNT;
}

bool IsRef(int32_t ref)
{
    return IsArrayRef(ref) || ref == WIN_GLASS;
}

// A button's images from a skin position: with five images normal, hot,
// active, active hot and pressed lie in a row; otherwise normal, hot and
// pressed, the active pair repeating the inactive one.
void SetupButton(TMyWinButton& b, int32_t x, int32_t y, int32_t width, int32_t height, bool five)
{
    // Images in a row are 3 pixels apart. For the 20-pixel close button at x 2: normal 2, hot 25,
    // active 48, active hot 71, pressed 94.
    const int32_t d = width + 3;
    b.width = width;
    b.height = height;
    RectSetLTWH(b.skinNormal, x, y, width, height);
    RectSetLTWH(b.skinHot, x + d, y, width, height);
    if (five) {
        RectSetLTWH(b.skinActive, x + 2 * d, y, width, height);
        RectSetLTWH(b.skinActiveHot, x + 3 * d, y, width, height);
        RectSetLTWH(b.skinPressed, x + 4 * d, y, width, height);
    } else {
        b.skinActive = b.skinNormal;
        b.skinActiveHot = b.skinHot;
        RectSetLTWH(b.skinPressed, x + 2 * d, y, width, height);
    }
}

void SetAnchor(TMyWinButton& b, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    b.anchor.Left = left;
    b.anchor.Top = top;
    b.anchor.Right = right;
    b.anchor.Bottom = bottom;
}

void PlaceButton(TMyWinButton& b, const TMyRect& frame)
{
    const TMyRect& an = b.anchor;
    // A left anchor measures from the frame's left edge, a right anchor from its inclusive right
    // edge. A 20-wide button with right anchor 0 in a frame whose Right is 199 gets x = 199 - 20 -
    // 0 + 1 = 180, filling 180..199. With neither set it sits at the frame's edge.
    const int32_t x = an.Left != RECT_UNSET    ? frame.Left + an.Left
                      : an.Right != RECT_UNSET ? frame.Right - b.width - an.Right + 1
                                               : frame.Left;
    const int32_t y = an.Top != RECT_UNSET      ? frame.Top + an.Top
                      : an.Bottom != RECT_UNSET ? frame.Bottom - b.height - an.Bottom + 1
                                                : frame.Top;
    RectSetLTWH(b.rect, x, y, b.width, b.height);
}

// The thumb's place along a track: its length shows the visible share of
// the content, its start the scroll position.
void PlaceThumb(TMyWinButton& thumb, const TMyRect& track, bool horizontal, int32_t visible,
                int32_t extent, int32_t scroll)
{
    // Example: a track of 100 pixels, 50 visible of an extent of 200, scrolled by 100, gives a
    // thumb 25 long starting 50 into the track. A zero extent makes the thumb fill the track.
    const int32_t span = horizontal ? track.Width : track.Height;
    const int32_t first = horizontal ? track.Left : track.Top;
    const int32_t last = horizontal ? track.Right : track.Bottom;
    int64_t length = extent > 0 ? int64_t{span} * visible / extent : span;
    length = std::max<int64_t>(length, MIN_THUMB_HEIGHT);
    int64_t start = (extent > 0 ? int64_t{span} * scroll / extent : 0) + first;
    // Keeps the thumb's end on the track, which the minimum length or a large scroll could push
    // past it.
    if (start + length - 1 > last)
        start = last - length + 1;
    const int32_t s = static_cast<int32_t>(start), n = static_cast<int32_t>(length);
    if (horizontal) {
        thumb.width = n;
        RectSetLTWH(thumb.rect, s, track.Top, n, track.Height);
    } else {
        thumb.height = n;
        RectSetLTWH(thumb.rect, track.Left, s, track.Width, n);
    }
}

// Steps 4 to 7 of setting the client size, for a client of cw x ch.
void DecideBars(TMyWin& w, int32_t cw, int32_t ch)
{
    // Each bar is chosen by comparing the client size with the content extent, then the visible
    // area loses the other bar's width. An extent width of 0 means no content, so no bars and no
    // scroll.
    const bool hadH = w.hBarShown, hadV = w.vBarShown;
    int32_t visW = cw, visH = ch;
    if (w.hasScrollBars && w.extentW != 0) {
        w.hBarShown = cw < w.extentW;
        w.vBarShown = ch < w.extentH;
        if (w.hBarShown)
            visH -= SCROLL_BAR;
        if (w.vBarShown)
            visW -= SCROLL_BAR;
    } else {
        w.hBarShown = w.vBarShown = false;
        w.scrollX = w.scrollY = 0;
    }
    // The frame takes the client size plus border and caption; the bars are carved out of the
    // client later by WinLayout.
    RectSetLTWH(w.frame, w.frame.Left, w.frame.Top, cw + w.frameExtraW, ch + w.frameExtraH);
    if (w.hasScrollBars) {
        // A bar that appears or goes away restarts its scroll at 0.
        if (w.hBarShown != hadH)
            w.scrollX = 0;
        if (w.vBarShown != hadV)
            w.scrollY = 0;
        // Never negative: content narrower than the client starts at its
        // left edge.
        if (w.scrollX > 0 && w.extentW < visW + w.scrollX)
            w.scrollX = std::max(0, w.extentW - visW);
        if (w.scrollY > 0 && w.extentH < visH + w.scrollY)
            w.scrollY = std::max(0, w.extentH - visH);
    }
    // Chained assignment: a bar's two arrows and thumb are shown exactly when the bar is.
    w.buttons[WB_SCROLLLEFT].visible = w.buttons[WB_SCROLLRIGHT].visible =
        w.buttons[WB_HTHUMB].visible = w.hBarShown;
    w.buttons[WB_SCROLLUP].visible = w.buttons[WB_SCROLLDOWN].visible =
        w.buttons[WB_VTHUMB].visible = w.vBarShown;
    // Rebuilds every rectangle from the new frame, so it must follow the bar decisions above.
    WinLayout(w);
}

// The field's rectangle read as a size; a negative size counts as 0.
int32_t FieldWidth(const TPlayGame& g)
{
    return std::max(g.Field.fieldRect.Width, 0);
}

int32_t FieldHeight(const TPlayGame& g)
{
    return std::max(g.Field.fieldRect.Height, 0);
}

// Removes UTF-8 code points from the end until text plus the ellipsis fits.
std::string Ellipsize(const TCanvas& canvas, const std::string& text, int32_t width)
{
    // Text that already fits comes back unchanged, with no ellipsis.
    if (canvas.TextWidth(text) <= width)
        return text;
    static const std::string dots = "\xE2\x80\xA6"; // U+2026
    std::string s = text;
    while (!s.empty()) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so each pass
        // removes one whole code point. If nothing fits, only the ellipsis is returned.
        size_t cut = s.size() - 1;
        while (cut > 0 && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.erase(cut);
        if (canvas.TextWidth(s + dots) <= width)
            break;
    }
    return s + dots;
}

} // namespace

TMyRect RectMarker()
{
    // Edges at -1 like the original marker, but with no size, so it
    // overlaps nothing and draws nothing.
    TMyRect r;
    r.Left = r.Top = r.Right = r.Bottom = -1;
    r.Width = r.Height = 0;
    return r;
}

void WinInit(TMyWin& w, int32_t left, int32_t top, int32_t width, int32_t height, uint8_t kind)
{
    // Resets every field first, so only the kind's settings below survive; a kind past WK_GLASS is
    // treated as a side.
    w = TMyWin{};
    w.kind = kind <= WK_GLASS ? kind : static_cast<uint8_t>(WK_SIDE);
    switch (w.kind) {
    case WK_SIDE:
        w.hasScrollBars = true;
        // Sides have no caption and no border, so their frame equals their client.
        w.minClientW = w.minClientH = 78;
        break;
    case WK_POCKET:
        w.captionHeight = 18;
        w.border = 4;
        w.hasScrollBars = true;
        w.minClientW = w.minClientH = 78;
        w.resizable = true;
        break;
    case WK_THUMB:
        w.captionHeight = 18;
        w.border = 4;
        w.minClientW = w.minClientH = 20;
        w.resizable = true;
        w.dragByClient = true;
        w.keepAspect = true;
        break;
    default: // glass
        w.minClientW = w.minClientH = 20;
        break;
    }
    // Border on both sides, caption once at the top: a pocket with border 4 and caption 18 has
    // frame extras 8 wide and 26 high.
    w.frameExtraW = 2 * w.border;
    w.frameExtraH = 2 * w.border + w.captionHeight;
    RectSetLTWH(w.frame, left, top, width, height);
    WinUpdateFrameLimits(w);
    // No button is hot at the start.
    w.hotButton = -1;
    w.corner = RectMarker();
    w.grip = RectMarker();
    w.captionArea = RectMarker();

    // Hit codes by button index; the order must follow the WB_ button numbering.
    static constexpr uint8_t CODES[WB_COUNT] = {HIT_CLOSE,      HIT_ZOOMUP,      HIT_ZOOMDOWN,
                                                HIT_SCROLLLEFT, HIT_SCROLLRIGHT, HIT_HTHUMB,
                                                HIT_SCROLLUP,   HIT_SCROLLDOWN,  HIT_VTHUMB};
    for (int32_t i = 0; i < WB_COUNT; ++i) {
        w.buttons[i].index = i;
        w.buttons[i].code = CODES[i];
    }
    const int32_t e = w.border, c = w.captionHeight;
    // Pockets and the thumbnail use the five-image close button anchored 0 from the frame's top
    // and right, its top-right corner.
    if (w.kind == WK_POCKET || w.kind == WK_THUMB) {
        TMyWinButton& close = w.buttons[WB_CLOSE];
        SetupButton(close, CLOSE_SKIN_X, CLOSE_SKIN_Y, CLOSE_SIZE, CLOSE_SIZE, true);
        SetAnchor(close, RECT_UNSET, 0, 0, RECT_UNSET);
        close.visible = true;
    } else if (w.kind == WK_GLASS) {
        TMyWinButton& close = w.buttons[WB_CLOSE];
        SetupButton(close, GLASS_CLOSE_SKIN_X, GLASS_CLOSE_SKIN_Y, GLASS_CLOSE_SIZE,
                    GLASS_CLOSE_SIZE, false);
        // Centres the 14-pixel close button in the top-right notch: 15 from the top ((44 - 14) /
        // 2) and 16 from the right ((46 - 14) / 2).
        SetAnchor(close, RECT_UNSET, (GLASS_NOTCH_H - GLASS_CLOSE_SIZE) / 2,
                  (GLASS_NOTCH_W - GLASS_CLOSE_SIZE) / 2, RECT_UNSET);
        close.visible = true;
        TMyWinButton& up = w.buttons[WB_ZOOMUP];
        TMyWinButton& down = w.buttons[WB_ZOOMDOWN];
        SetupButton(up, GLASS_ZOOM_SKIN_X, GLASS_ZOOMUP_SKIN_Y, GLASS_ZOOM_SIZE, GLASS_ZOOM_SIZE,
                    false);
        SetupButton(down, GLASS_ZOOM_SKIN_X, GLASS_ZOOMDOWN_SKIN_Y, GLASS_ZOOM_SIZE,
                    GLASS_ZOOM_SIZE, false);
        // Both zoom buttons share the top-left notch at (9, 8); only zoom up is shown here.
        const int32_t ax = (GLASS_NOTCH_W - GLASS_ZOOM_SIZE) / 2;
        const int32_t ay = (GLASS_NOTCH_H - GLASS_ZOOM_SIZE) / 2;
        SetAnchor(up, ax, ay, RECT_UNSET, RECT_UNSET);
        SetAnchor(down, ax, ay, RECT_UNSET, RECT_UNSET);
        // The glass starts at zoom 2, where zooming up is what is offered.
        up.visible = true;
        w.cornerSize = GLASS_CORNER;
        w.keepVisible = GLASS_KEEP_VISIBLE;
        // Corner skins in order: (0, 0), (96, 0), (0, 96), (96, 96).
        for (int32_t i = 0; i < 4; ++i)
            RectSetLTWH(w.cornerSkin[i], (i % 2) * GLASS_CORNER_PITCH, (i / 2) * GLASS_CORNER_PITCH,
                        GLASS_CORNER, GLASS_CORNER);
    }
    if (w.hasScrollBars) {
        // The six scroll images lie 20 pixels apart in WB_SCROLLLEFT..WB_VTHUMB order, so those
        // indices must be consecutive.
        static constexpr int32_t ROWS[6] = {1, 21, 41, 61, 81, 101};
        for (int32_t i = WB_SCROLLLEFT; i <= WB_VTHUMB; ++i)
            SetupButton(w.buttons[i], SCROLL_SKIN_X, ROWS[i - WB_SCROLLLEFT], SCROLL_BAR,
                        SCROLL_BAR, false);
        w.buttons[WB_HTHUMB].stretchH = true;
        w.buttons[WB_VTHUMB].stretchV = true;
        // Left arrow at the bottom-left inside the border. Right arrow at the bottom, one bar
        // width in from the right so the corner square stays free. Up arrow at the right below the
        // caption. Down arrow above the corner square.
        SetAnchor(w.buttons[WB_SCROLLLEFT], e, RECT_UNSET, RECT_UNSET, e);
        SetAnchor(w.buttons[WB_SCROLLRIGHT], RECT_UNSET, RECT_UNSET, e + SCROLL_BAR, e);
        SetAnchor(w.buttons[WB_SCROLLUP], RECT_UNSET, e + c, e, RECT_UNSET);
        SetAnchor(w.buttons[WB_SCROLLDOWN], RECT_UNSET, RECT_UNSET, e, e + SCROLL_BAR);
    }
    // The client is derived from the frame given above; the caption bitmap is created afterwards
    // because WinLayout sets the caption area's height.
    WinSetClientSize(w, false);
    if (w.captionHeight > 0 && w.captionArea.Height > 0)
        BmpCreate32(w.captionBmp, CAPTION_BMP_W, w.captionArea.Height);
}

void WinSetClientSize(TMyWin& w, bool useGiven, int32_t width, int32_t height)
{
    int32_t cw = width, ch = height;
    if (!useGiven) {
        cw = w.frame.Width - w.frameExtraW;
        ch = w.frame.Height - w.frameExtraH;
    }
    // Aspect comes first, then the minimum and maximum clamps. A thumbnail with maximum 200 x 150
    // and width 100 gets height 75.
    if (w.keepAspect && w.maxClientW > 0)
        ch = static_cast<int32_t>(int64_t{cw} * w.maxClientH / w.maxClientW);
    cw = std::max(cw, w.minClientW);
    ch = std::max(ch, w.minClientH);
    if (w.maxClientW != 0)
        cw = std::min(cw, w.maxClientW);
    if (w.maxClientH != 0)
        ch = std::min(ch, w.maxClientH);
    DecideBars(w, cw, ch);
}

// Reapplies bars and layout to the current frame size without the client size clamps.
void WinRelayout(TMyWin& w)
{
    DecideBars(w, w.frame.Width - w.frameExtraW, w.frame.Height - w.frameExtraH);
}

void WinLayout(TMyWin& w)
{
    const TMyRect& f = w.frame;
    const int32_t a = f.Left, t = f.Top, r = f.Right, b = f.Bottom;
    const int32_t e = w.border, c = w.captionHeight;
    // The client lies inside the border and under the caption, less the width of each bar that
    // shows.
    RectSetLTRB(w.client, a + e, t + e + c, w.vBarShown ? r - e - SCROLL_BAR : r - e,
                w.hBarShown ? b - e - SCROLL_BAR : b - e);

    TMyWinButton& close = w.buttons[WB_CLOSE];
    if (c > 0) {
        // The caption area runs 8 pixels in from the border to 7 before the close button's width,
        // from the frame top through the caption.
        RectSetLTRB(w.captionArea, a + e + 8, t, r - close.width - 7, t + e + c - 1);
        PlaceButton(close, f);
    } else {
        w.captionArea = RectMarker();
    }

    TMyWinButton& left = w.buttons[WB_SCROLLLEFT];
    TMyWinButton& right = w.buttons[WB_SCROLLRIGHT];
    TMyWinButton& hThumb = w.buttons[WB_HTHUMB];
    if (w.hBarShown) {
        PlaceButton(left, f);
        PlaceButton(right, f);
        // The track is the span between the two arrows.
        RectSetLTRB(w.hTrack, left.rect.Right + 1, left.rect.Top, right.rect.Left - 1,
                    left.rect.Bottom);
        PlaceThumb(hThumb, w.hTrack, true, w.client.Width, w.extentW, w.scrollX);
    } else {
        RectClear(left.rect);
        RectClear(right.rect);
        RectClear(hThumb.rect);
        RectClear(w.hTrack);
    }
    TMyWinButton& up = w.buttons[WB_SCROLLUP];
    TMyWinButton& down = w.buttons[WB_SCROLLDOWN];
    TMyWinButton& vThumb = w.buttons[WB_VTHUMB];
    if (w.vBarShown) {
        PlaceButton(up, f);
        PlaceButton(down, f);
        RectSetLTRB(w.vTrack, up.rect.Left, up.rect.Bottom + 1, up.rect.Right, down.rect.Top - 1);
        PlaceThumb(vThumb, w.vTrack, false, w.client.Height, w.extentH, w.scrollY);
    } else {
        RectClear(up.rect);
        RectClear(down.rect);
        RectClear(vThumb.rect);
        RectClear(w.vTrack);
    }

    // The square where the bars meet, at the bottom-right inside the border; without bars it is
    // the empty marker.
    if (w.hBarShown || w.vBarShown)
        RectSetLTWH(w.corner, r - e - 16, b - e - 16, SCROLL_BAR, SCROLL_BAR);
    else
        w.corner = RectMarker();

    // Hit rectangles for resizing. The top edge stops short of the close button, and the right
    // edge starts below it.
    if (w.resizable) {
        RectSetLTRB(w.grip, r - e - 16, b - e - 16, r, b);
        RectSetLTRB(w.leftEdge, a, t + e, a + e - 1, b - e);
        RectSetLTRB(w.topEdge, a + e, t, close.rect.Left - 1, t + e - 1);
        RectSetLTRB(w.rightEdge, r - e + 1, close.rect.Bottom + 1, r, b - e);
        RectSetLTRB(w.bottomEdge, a + e, b - e + 1, r - e, b);
        RectSetLTRB(w.topLeftCorner, a, t, a + e - 1, t + e - 1);
        RectSetLTRB(w.bottomLeftCorner, a, b - e + 1, a + e - 1, b);
        RectSetLTRB(w.bottomRightCorner, r - e + 1, b - e + 1, r, b);
    } else {
        w.grip = RectMarker();
    }

    // The glass has no caption or bars: its corners sit in the frame corners, its buttons on the
    // notches, and its fixed 21 x 21 grip near the bottom-right.
    if (w.kind == WK_GLASS) {
        const int32_t s = w.cornerSize;
        RectSetLTWH(w.cornerPlace[0], a, t, s, s);
        RectSetLTWH(w.cornerPlace[1], r - s + 1, t, s, s);
        RectSetLTWH(w.cornerPlace[2], a, b - s + 1, s, s);
        RectSetLTWH(w.cornerPlace[3], r - s + 1, b - s + 1, s, s);
        PlaceButton(close, f);
        PlaceButton(w.buttons[WB_ZOOMUP], f);
        PlaceButton(w.buttons[WB_ZOOMDOWN], f);
        RectSetLTWH(w.grip, r - 25, b - 24, 21, 21);
    }
}

// Unlike WinSetClientSize, this clamps first and fixes the aspect last, and widthLeads picks which
// side follows the other. Frame sizes are turned into client sizes and back. With a 200 x 150
// maximum and height leading, a client height of 60 gives width 80.
void WinClampClientSize(const TMyWin& w, int32_t& width, int32_t& height, bool widthLeads,
                        bool sizesAreClient)
{
    int32_t cw = width, ch = height;
    if (!sizesAreClient) {
        cw -= w.frameExtraW;
        ch -= w.frameExtraH;
    }
    cw = std::max(cw, w.minClientW);
    ch = std::max(ch, w.minClientH);
    if (w.maxClientW != 0)
        cw = std::min(cw, w.maxClientW);
    if (w.maxClientH != 0)
        ch = std::min(ch, w.maxClientH);
    if (w.keepAspect && w.maxClientW > 0) {
        if (widthLeads)
            ch = static_cast<int32_t>(int64_t{cw} * w.maxClientH / w.maxClientW);
        else if (w.maxClientH > 0)
            cw = static_cast<int32_t>(int64_t{ch} * w.maxClientW / w.maxClientH);
    }
    if (!sizesAreClient) {
        cw += w.frameExtraW;
        ch += w.frameExtraH;
    }
    width = cw;
    height = ch;
}

void WinUpdateFrameLimits(TMyWin& w)
{
    // Frame limits are client limits plus the border and caption extras, so they must be
    // recomputed after either changes.
    w.minFrameW = w.minClientW + w.frameExtraW;
    w.minFrameH = w.minClientH + w.frameExtraH;
    // No client limit stays no frame limit.
    w.maxFrameW = w.maxClientW != 0 ? w.maxClientW + w.frameExtraW : 0;
    w.maxFrameH = w.maxClientH != 0 ? w.maxClientH + w.frameExtraH : 0;
}

void WinSetCaption(TMyWin& w, const std::string& text)
{
    // Without a 32-bit caption bitmap only the text is kept, and the ink box stays empty.
    w.caption = text;
    TMyBmp& bmp = w.captionBmp;
    RectClear(w.captionInk);
    if (bmp.width <= 0 || bmp.height <= 0 || !bmp.bits || bmp.bytesPerPixel != 4)
        return;
    // Drawn white on opaque black so that the blue byte of each pixel is the
    // text's coverage, which then becomes its alpha.
    for (int32_t y = 0; y < bmp.height; ++y) {
        // Every pixel is made black with full alpha before the text is drawn.
        uint8_t* p = BmpRowPtr(bmp, y);
        std::memset(p, 0, static_cast<size_t>(bmp.width) * 4);
        for (int32_t x = 0; x < bmp.width; ++x)
            p[4 * x + 3] = 255;
    }
    {
        TCanvas canvas(bmp);
        canvas.SetFont("Tahoma", FontPointsToPixels(CAPTION_FONT_POINTS), true);
        canvas.SetAntialias(true);
        // The text is cut to the caption bitmap's fixed width, with an ellipsis.
        canvas.TextOut(0, 0, Ellipsize(canvas, text, CAPTION_BMP_W), 0xFFFFFF);
    }
    for (int32_t y = 0; y < bmp.height; ++y) {
        uint8_t* p = BmpRowPtr(bmp, y);
        for (int32_t x = 0; x < bmp.width; ++x, p += 4) {
            // After this loop captionInk is the bounding box of every pixel the text covered.
            p[3] = p[0];
            if (p[0] != 0)
                RectUnion(w.captionInk, x, y, x, y);
        }
    }
}

void WinFreeCaption(TMyWin& w)
{
    BmpFree(w.captionBmp);
    RectClear(w.captionInk);
}

// Copies layout, scroll state and the six scroll bar buttons, but each of those buttons keeps the
// target's own windowActive flag. Kind, caption, visibility and the close and zoom buttons are
// left alone.
void WinCopyGeometry(TMyWin& to, const TMyWin& from)
{
    to.frame = from.frame;
    to.client = from.client;
    to.captionHeight = from.captionHeight;
    to.border = from.border;
    to.minClientW = from.minClientW;
    to.minClientH = from.minClientH;
    to.maxClientW = from.maxClientW;
    to.maxClientH = from.maxClientH;
    to.minFrameW = from.minFrameW;
    to.minFrameH = from.minFrameH;
    to.maxFrameW = from.maxFrameW;
    to.maxFrameH = from.maxFrameH;
    to.frameExtraW = from.frameExtraW;
    to.frameExtraH = from.frameExtraH;
    to.scrollX = from.scrollX;
    to.scrollY = from.scrollY;
    to.extentW = from.extentW;
    to.extentH = from.extentH;
    to.hTrack = from.hTrack;
    to.vTrack = from.vTrack;
    to.corner = from.corner;
    to.grip = from.grip;
    for (int32_t i = WB_SCROLLLEFT; i <= WB_VTHUMB; ++i) {
        const bool active = to.buttons[i].windowActive;
        to.buttons[i] = from.buttons[i];
        to.buttons[i].windowActive = active;
    }
    to.hBarShown = from.hBarShown;
    to.vBarShown = from.vBarShown;
}

// Drops hover and press state, for example when a window loses the mouse.
void WinResetButtons(TMyWin& w)
{
    for (TMyWinButton& b : w.buttons)
        b.hot = b.pressed = false;
    w.hotButton = -1;
}

void WinSetButtonsActive(TMyWin& w, bool on)
{
    for (TMyWinButton& b : w.buttons)
        b.windowActive = on;
}

// Keeps the size and relays out at the new place.
void WinMoveTo(TMyWin& w, int32_t left, int32_t top)
{
    RectMoveTo(w.frame, left, top);
    WinLayout(w);
}

// ------------------------------------------------------------ the window set

TMyWin& WinRef(TPlayGame& g, int32_t ref)
{
    // Any ref that is neither the glass nor an array index resolves to window 0.
    if (ref == WIN_GLASS)
        return g.Field.glass.win;
    return g.Field.win[IsArrayRef(ref) ? ref : 0];
}

void WinInitAll(TPlayGame& g)
{
    TField& f = g.Field;
    // Side captions are fixed strings that TranslateWindows never changes.
    static const char* const SIDE_CAPTIONS[2] = {"First Side", "Second Side"};
    for (int32_t s = MW_SIDE0; s <= MW_SIDE1; ++s) {
        TMyWin& w = f.win[s];
        WinInit(w, 0, 0, 100, 100, WK_SIDE);
        w.visible = true;
        w.fillBackground = true;
        w.background = DEFAULT_BKG;
        w.toolbarButton = BI_Win1 + s;
        w.menuItem = MI_GameWin1 + s;
        WinSetCaption(w, SIDE_CAPTIONS[s]);
    }
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t id = MW_POCKET0 + k;
        TMyWin& w = f.win[id];
        // Pockets start 50 pixels apart on the diagonal, 100 pixels square, until PocketShow sizes
        // an empty one.
        WinInit(w, 50 * k, 50 * k, 100, 100, WK_POCKET);
        w.id = static_cast<uint8_t>(id);
        w.fillBackground = true;
        w.background = DEFAULT_BKG;
        w.toolbarButton = BI_Pocket1 + k;
        w.menuItem = MI_PocketsPocket1 + k;
        PocketCaption(g, id);
    }
    TMyWin& thumb = f.win[MW_THUMB];
    WinInit(thumb, 0, 0, 100, 100, WK_THUMB);
    thumb.toolbarButton = BI_Thumb;
    thumb.menuItem = MI_GameThumb;
    WinSetCaption(thumb, LangText(g.Lang, LS_THUMBNAIL, "FormCaption"));

    TMyWin& glass = f.glass.win;
    WinInit(glass, 0, 0, GLASS_MIN, GLASS_MIN, WK_GLASS);
    // The glass's limits are set after WinInit, so its frame limits and size are applied again.
    glass.minClientW = glass.minClientH = GLASS_MIN;
    glass.maxClientW = glass.maxClientH = GLASS_MAX;
    glass.menuItem = MI_GameGlass;
    WinUpdateFrameLimits(glass);
    WinSetClientSize(glass, false);
    WinSetCaption(glass, "Glass");

    // Stacking starts in window id order, with the last entry on top.
    for (int32_t i = 0; i < WIN_COUNT; ++i) {
        f.win[i].id = static_cast<uint8_t>(i);
        f.stack[i] = i;
    }
    f.current = WIN_NONE;
    f.sideShown = 0;
    ShowSide(g, 0);
}

void WinSetVisible(TPlayGame& g, int32_t ref, bool shown)
{
    if (!IsRef(ref))
        return;
    TMyWin& w = WinRef(g, ref);
    const bool was = w.visible;
    w.visible = shown;
    if (!shown) {
        w.active = false;
        WinSetButtonsActive(w, false);
    }
    // Hiding the active window passes activation on. Because its own flag is already cleared,
    // CurrentPlayWindow finds another active play window or falls back to a side.
    if (was && !shown)
        WinActivate(g, CurrentPlayWindow(g));
}

void WinActivate(TPlayGame& g, int32_t ref)
{
    TField& f = g.Field;
    // At most one window, glass included, is active afterwards; a ref that is not a window leaves
    // none and skips the caption refresh.
    for (TMyWin& w : f.win) {
        w.active = false;
        WinSetButtonsActive(w, false);
    }
    f.glass.win.active = false;
    WinSetButtonsActive(f.glass.win, false);
    f.current = IsRef(ref) ? ref : WIN_NONE;
    if (f.current == WIN_NONE)
        return;
    TMyWin& w = WinRef(g, ref);
    w.active = true;
    WinSetButtonsActive(w, true);
    UpdateWindowCaptions(g);
}

void WinBringToFront(TPlayGame& g, int32_t ref)
{
    TField& f = g.Field;
    // The search starts at stack index 2, so the first two entries never move. A ref not found
    // there is neither raised nor activated.
    for (int32_t i = 2; i < WIN_COUNT; ++i) {
        if (f.stack[i] != ref)
            continue;
        // Entries above the window shift down one, and the window goes to the top.
        for (int32_t j = i; j + 1 < WIN_COUNT; ++j)
            f.stack[j] = f.stack[j + 1];
        f.stack[WIN_COUNT - 1] = ref;
        WinActivate(g, ref);
        return;
    }
}

int32_t CurrentPlayWindow(const TPlayGame& g)
{
    const TField& f = g.Field;
    for (int32_t id = MW_SIDE0; id <= MW_POCKET3; ++id) {
        const TMyWin& w = f.win[id];
        // Only sides and pockets count, and the first active one in id order wins.
        if (w.active && (w.kind == WK_SIDE || w.kind == WK_POCKET))
            return id;
    }
    return f.win[MW_SIDE0].visible ? MW_SIDE0 : MW_SIDE1;
}

void ShowSide(TPlayGame& g, int32_t which)
{
    // Uses which directly as the window index, so the sides are win[0] and win[1]; anything else
    // is ignored.
    if (which != 0 && which != 1)
        return;
    TField& f = g.Field;
    const int32_t other = 1 - which;
    TMyWin& hide = f.win[other];
    TMyWin& show = f.win[which];
    hide.visible = false;
    hide.active = false;
    WinSetButtonsActive(hide, false);
    show.visible = true;
    WinActivate(g, which);
    if (hide.menuItem >= 0)
        MenuSetChecked(g, hide.menuItem, false);
    if (hide.toolbarButton >= 0)
        ToolbarSetPressed(g, hide.toolbarButton, false);
    if (show.menuItem >= 0)
        MenuSetChecked(g, show.menuItem, true);
    if (show.toolbarButton >= 0)
        ToolbarSetPressed(g, show.toolbarButton, true);
    f.sideShown = which;

    // Pieces held while the sides switch come along to the side on show.
    const int32_t n = PieceCount(g);
    // Only a drag under way, whose dragged piece is valid and lies on a side, moves pieces.
    if (!PiecesDragged(f) || f.dragged < 0 || f.dragged >= n)
        return;
    const TILE_P& d = g.Pieces[static_cast<size_t>(f.dragged)];
    if (d.window != MW_SIDE0 && d.window != MW_SIDE1)
        return;
    const int32_t group = d.group;
    // Every selected piece and every piece sharing the dragged piece's group is moved to the side
    // on show.
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        if (t.selected || t.group == group)
            t.window = static_cast<uint8_t>(which);
    }
}

void WinKeepInField(TPlayGame& g)
{
    TField& f = g.Field;
    const int32_t fw = FieldWidth(g), fh = FieldHeight(g);

    TMyWin& glass = f.glass.win;
    const int32_t m = glass.keepVisible;
    TMyRect gf = glass.frame;
    // Keeps about m pixels of the glass on the field at each edge. With a field 800 wide and m 38,
    // a left edge of 780 becomes 762.
    if (m >= gf.Right)
        gf.Left = m - gf.Width;
    if (gf.Left >= fw - m)
        gf.Left = fw - m;
    if (m >= gf.Bottom)
        gf.Top = m - gf.Height;
    if (gf.Top >= fh - m)
        gf.Top = fh - m;
    WinMoveTo(glass, gf.Left, gf.Top);
    // The glass's own contents are laid out again after the move.
    GlassLayout(g);

    for (TMyWin& w : f.win) {
        // Sides have no caption, so only pockets and the thumbnail are kept in.
        if (!w.visible || w.captionHeight <= 0)
            continue;
        // With border 4 and caption 18, s is 22 and d 44: 44 pixels stay visible across, and the
        // caption never goes above the field or below its bottom.
        const int32_t s = w.border + w.captionHeight;
        const int32_t d = 2 * s;
        TMyRect r = w.frame;
        if (d >= r.Right)
            r.Left = d - r.Width;
        if (r.Left >= fw - d)
            r.Left = fw - d;
        if (r.Top < 0)
            r.Top = 0;
        if (r.Top >= fh - s)
            r.Top = fh - s;
        WinMoveTo(w, r.Left, r.Top);
    }
}

void WinUpdateExtent(TPlayGame& g, int32_t ref)
{
    if (!IsArrayRef(ref) || g.Field.win[ref].kind != WK_POCKET)
        return;
    TMyWin& w = g.Field.win[ref];
    const int32_t n = PieceCount(g);
    // The extent reaches from the content origin to the furthest right and bottom edges of the
    // pocket's pieces at their current sizes. An empty pocket gets 0, which WinSetClientSize reads
    // as no scroll bars.
    int64_t right = 0, bottom = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        if (t.window != ref)
            continue;
        right = std::max(right, int64_t{t.x} + t.curW);
        bottom = std::max(bottom, int64_t{t.y} + t.curH);
    }
    // A maximum of 0 is "no limit", not a limit of nothing.
    if (w.maxClientW != 0)
        right = std::min<int64_t>(right, w.maxClientW);
    if (w.maxClientH != 0)
        bottom = std::min<int64_t>(bottom, w.maxClientH);
    w.extentW = static_cast<int32_t>(std::clamp<int64_t>(right, 0, INT32_MAX));
    w.extentH = static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, INT32_MAX));
    // Reapplies the client size so the bars and thumbs follow the new extent.
    WinSetClientSize(w, false);
}

void PocketUpdate(TPlayGame& g, int32_t ref)
{
    if (!IsArrayRef(ref) || g.Field.win[ref].kind != WK_POCKET)
        return;
    TMyWin& w = g.Field.win[ref];
    // The Jig count drives the toolbar skin, the caption and PocketShow's choice to place the
    // pocket anew.
    w.jigCount = CountJigs(g, ref);
    if (w.toolbarButton >= 0) {
        ToolbarSetSkin(g, w.toolbarButton, w.jigCount > 0 ? 10 : 9);
        ToolbarSetPressed(g, w.toolbarButton, w.visible);
    }
    if (w.menuItem >= 0)
        MenuSetChecked(g, w.menuItem, w.visible);
    PocketCaption(g, ref);
}

void TranslateWindows(TPlayGame& g)
{
    // Only the thumbnail and pocket captions come from the language; the sides and glass keep
    // their fixed captions.
    WinSetCaption(g.Field.win[MW_THUMB], LangText(g.Lang, LS_THUMBNAIL, "FormCaption"));
    for (int32_t w = MW_POCKET0; w <= MW_POCKET3; ++w)
        PocketCaption(g, w);
}

void PocketCaption(TPlayGame& g, int32_t ref)
{
    if (!IsArrayRef(ref) || g.Field.win[ref].kind != WK_POCKET)
        return;
    TMyWin& w = g.Field.win[ref];
    const std::string format = LangText(g.Lang, LS_POCKET, "PocketCaption");
    // The format receives ref - 1 and the Jig count as its two arguments.
    WinSetCaption(w, LangFormat(format, {std::to_string(ref - 1), std::to_string(w.jigCount)}));
}

void PocketShow(TPlayGame& g, int32_t ref, bool shown)
{
    if (!IsArrayRef(ref) || g.Field.win[ref].kind != WK_POCKET)
        return;
    TField& f = g.Field;
    TMyWin& w = f.win[ref];
    WinSetVisible(g, ref, shown);
    if (shown)
        WinBringToFront(g, ref);
    PocketUpdate(g, ref);

    // An empty pocket that is shown is placed and sized anew, a quarter of the field each way.
    if (shown && w.jigCount == 0) {
        int32_t bestLeft = 10000, bestTop = -10000;
        const TMyWin* found = nullptr;
        for (int32_t id = MW_POCKET0; id <= MW_POCKET3; ++id) {
            const TMyWin& p = f.win[id];
            if (id == ref || !p.visible)
                continue;
            // A pocket is taken only when it is both further left and lower than the best so far,
            // so the result depends on the order the pockets are visited.
            if (p.frame.Left < bestLeft && p.frame.Top > bestTop) {
                bestLeft = p.frame.Left;
                bestTop = p.frame.Top;
                found = &p;
            }
        }
        const int32_t fw = FieldWidth(g), fh = FieldHeight(g);
        const int32_t width = fw / 4, height = fh / 4;
        // Example on an 800 x 600 field: size 200 x 150 at (600, 0) with no other pocket. Beside
        // one at (600, 0) it goes 40 left and 40 down, to (560, 40). Near the bottom it is pinned
        // to fh - height.
        int32_t x = fw - width, y = 0;
        if (found) {
            if (fw >= width + found->frame.Left - 40)
                x = found->frame.Left - 40;
            y = fh < height + found->frame.Top + 40 ? fh - height : found->frame.Top + 40;
        }
        // Negative places are clamped to 0 before the client size is applied.
        RectSetLTWH(w.frame, std::max(x, 0), std::max(y, 0), width, height);
        WinSetClientSize(w, false);
    }
    // Showing or hiding a pocket changes what covers the field, so everything is redrawn.
    f.redrawMode = REDRAW_ALL;
}
