// The play field's own windows: the two sides, four pockets, the thumbnail
// and the magnifying glass, with their frames, captions, buttons and scroll
// bars. Geometry only; drawing is play/draw.h, the mouse play/mouse.h.
#pragma once

#include <cstdint>
#include <string>

#include "base/mybmp.h"

struct TPlayGame;

// Window kinds.
enum : uint8_t {
    WK_SIDE = 0,
    WK_POCKET = 1,
    WK_THUMB = 2,
    WK_GLASS = 3,
};

// The nine buttons of a window, by their index in TMyWin::buttons.
enum : int32_t {
    WB_CLOSE = 0,
    WB_ZOOMUP,
    WB_ZOOMDOWN,
    WB_SCROLLLEFT,
    WB_SCROLLRIGHT,
    WB_HTHUMB,
    WB_SCROLLUP,
    WB_SCROLLDOWN,
    WB_VTHUMB,
    WB_COUNT
};

// Hit codes of window parts (the window hit test and the window action).
enum : int32_t {
    HIT_NONE = 0,
    HIT_MOVE = 1,
    HIT_LEFT = 10,
    HIT_TOP = 11,
    HIT_RIGHT = 12,
    HIT_BOTTOM = 13,
    HIT_TOPLEFT = 14,
    HIT_BOTTOMLEFT = 16,
    HIT_BOTTOMRIGHT = 17,
    HIT_HTHUMB = 20,
    HIT_SCROLLLEFT = 21,
    HIT_SCROLLRIGHT = 22,
    HIT_VTHUMB = 23,
    HIT_SCROLLUP = 24,
    HIT_SCROLLDOWN = 25,
    HIT_CLOSE = 26,
    HIT_ZOOMUP = 27,
    HIT_ZOOMDOWN = 28,
    HIT_CONTENTDRAG = 29,
};

// References to windows: the ids 0..6 index TField::win; the glass, which is
// not in that array, and "none" get their own values.
inline constexpr int32_t WIN_NONE = -1;
inline constexpr int32_t WIN_GLASS = 7;
inline constexpr int32_t WIN_COUNT = 7;

// Width of a scroll bar and size of the corner box between two bars.
inline constexpr int32_t SCROLL_BAR = 17;
// Skin picture sizes.
inline constexpr int32_t WINDOW_SKIN_W = 390;
inline constexpr int32_t WINDOW_SKIN_H = 170;
inline constexpr int32_t GLASS_SKIN_W = 290;
inline constexpr int32_t GLASS_SKIN_H = 189;
// Resource ids of the skin pictures (resources/<id>.png).
inline constexpr int RES_WEIGHT = 2;
inline constexpr int RES_GLASS_SKIN = 3;
inline constexpr int RES_WINDOW_SKIN = 4;
// Width of a caption bitmap.
inline constexpr int32_t CAPTION_BMP_W = 300;

struct TMyWinButton {
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    TMyRect rect;          // place on the field
    TMyRect skinNormal;    // inactive window
    TMyRect skinHot;       // inactive window, under the pointer
    TMyRect skinActive;    // active window
    TMyRect skinActiveHot; // active window, under the pointer
    TMyRect skinPressed;   // held (active window)
    // Offsets from the frame's matching edges; RECT_UNSET when unset.
    TMyRect anchor;
    bool visible = false;
    bool windowActive = false;
    bool hot = false;
    bool pressed = false;
    bool stretchH = false;
    bool stretchV = false;
    uint8_t code = 0; // hit code it reports
};

struct TMyWin {
    uint8_t id = 0;
    uint8_t kind = WK_SIDE;
    TMyRect frame;  // outer rectangle, field coordinates
    TMyRect client; // content area
    int32_t captionHeight = 0;
    int32_t border = 0;
    int32_t minClientW = 0, minClientH = 0;
    int32_t maxClientW = 0, maxClientH = 0; // 0: no limit
    int32_t minFrameW = 0, minFrameH = 0, maxFrameW = 0, maxFrameH = 0;
    int32_t frameExtraW = 0; // 2 * border
    int32_t frameExtraH = 0; // 2 * border + captionHeight
    bool hasScrollBars = false;
    int32_t scrollX = 0, scrollY = 0;
    int32_t extentW = 0, extentH = 0; // 0: no scrolling
    TMyRect hTrack, vTrack;
    TMyRect corner; // RECT marker (-1, -1, -1, -1) when no bar shows
    TMyRect grip;
    TMyRect leftEdge, topEdge, rightEdge, bottomEdge;
    TMyRect topLeftCorner, bottomLeftCorner, bottomRightCorner;
    bool hBarShown = false, vBarShown = false;
    TMyRect captionArea;
    // Glass only.
    int32_t cornerSize = 0;
    int32_t keepVisible = 0;
    TMyRect cornerSkin[4];
    TMyRect cornerPlace[4];
    TMyWinButton buttons[WB_COUNT];
    int32_t hotButton = -1; // index into buttons, -1 none
    bool visible = false;
    bool active = false;
    bool dragByClient = false;
    bool resizable = false;
    std::string caption; // UTF-8
    TMyBmp captionBmp;   // 32-bit, CAPTION_BMP_W wide, the caption area's height
    TMyRect captionInk;
    bool fillBackground = false;
    int32_t background = 0x989898; // colour, or a texture number 10..17
    int32_t menuItem = -1;         // command id shown checked while visible
    int32_t toolbarButton = -1;    // toolbar index shown pressed while visible
    int32_t jigCount = 0;          // pockets
    bool keepAspect = false;       // thumbnail
};

// The marker rectangle (-1, -1, -1, -1) some parts use for "not there".
TMyRect RectMarker();

// Window operations on one record.
void WinInit(TMyWin& w, int32_t left, int32_t top, int32_t width, int32_t height, uint8_t kind);
void WinSetClientSize(TMyWin& w, bool useGiven, int32_t width = 0, int32_t height = 0);
void WinRelayout(TMyWin& w);
void WinLayout(TMyWin& w);
void WinClampClientSize(const TMyWin& w, int32_t& width, int32_t& height, bool widthLeads,
                        bool sizesAreClient);
void WinUpdateFrameLimits(TMyWin& w);
void WinSetCaption(TMyWin& w, const std::string& text);
void WinFreeCaption(TMyWin& w);
void WinCopyGeometry(TMyWin& to, const TMyWin& from);
void WinResetButtons(TMyWin& w);
void WinSetButtonsActive(TMyWin& w, bool on);
// Moves the frame's top-left, keeping its size, and lays the window out.
void WinMoveTo(TMyWin& w, int32_t left, int32_t top);

// Window operations on the game's window set (g.Field).
TMyWin& WinRef(TPlayGame& g, int32_t ref); // ref 0..6 or WIN_GLASS
void WinInitAll(TPlayGame& g);             // every window at its start state
void WinSetVisible(TPlayGame& g, int32_t ref, bool shown);
void WinActivate(TPlayGame& g, int32_t ref); // WIN_NONE deactivates all
void WinBringToFront(TPlayGame& g, int32_t ref);
int32_t CurrentPlayWindow(const TPlayGame& g);
void ShowSide(TPlayGame& g, int32_t which);
void WinKeepInField(TPlayGame& g);
void WinUpdateExtent(TPlayGame& g, int32_t ref);
void PocketUpdate(TPlayGame& g, int32_t ref);
void PocketCaption(TPlayGame& g, int32_t ref);
// The captions of the thumbnail and the pockets in the loaded language.
void TranslateWindows(TPlayGame& g);
void PocketShow(TPlayGame& g, int32_t ref, bool shown);

// Content and field coordinates of a window.
inline int32_t ContentToFieldX(const TMyWin& w, int32_t x)
{
    return w.client.Left + x - w.scrollX;
}
inline int32_t ContentToFieldY(const TMyWin& w, int32_t y)
{
    return w.client.Top + y - w.scrollY;
}
inline int32_t FieldToContentX(const TMyWin& w, int32_t x)
{
    return x - w.client.Left + w.scrollX;
}
inline int32_t FieldToContentY(const TMyWin& w, int32_t y)
{
    return y - w.client.Top + w.scrollY;
}
