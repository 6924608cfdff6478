// The play field's state: the view and back buffer, the window set, the
// glass, the weight, the join star and the interaction under way. One
// TField lives in the play context (play/playgame.h); the functions that
// work on it take that context.
#pragma once

#include <cstdint>
#include <vector>

#include "base/mybmp.h"
#include "base/types.h"
#include "play/win.h"

struct TPlayGame;

// Redraw modes.
enum : uint8_t {
    REDRAW_NONE = 0,
    REDRAW_ALL = 1,
    REDRAW_DIRTY = 2,
    REDRAW_SHOWN = 3,      // the caller has painted already; only show it
    REDRAW_SHOWN_PART = 4, // the caller has painted dirtyRect only; show that
};

// What the mouse is doing on the field: one mode at a time, each with its
// data in TField (the dragged piece and grab offsets, the press point, the
// band, the window action, the weight). play/mouse.cpp enters and leaves
// the modes, so that none starts without its data or ends without its
// clean-up.
enum class TMouseMode : uint8_t {
    Idle,
    WindowAction,   // a window part is held; winAction says which
    DraggingPieces, // the dragged Jig or the selection follows the pointer
    PendingClick,   // click-to-drag: the press that picked them is still down
    SelectionBand,  // the band is being pulled
    CarryingWeight, // the weight follows the pointer until it is put down
};

// The magnifying glass.
struct GLASS_P {
    TMyBmp skin;     // 290 x 189 with alpha
    TMyBmp zoomBuf;  // 24-bit 490 x 490
    TMyBmp lensMask; // 24-bit 490 x 490
    int32_t zoom = 2;
    double radiusX = 0;
    double radiusY = 0;
    TMyWin win;
};
inline constexpr int32_t GLASS_BUF_SIDE = 490;

// The window interaction from a press on a window part to the release.
struct TWinAction {
    int32_t win = WIN_NONE; // window reference
    int32_t button = -1;    // pressed button index, -1 none
    int32_t code = 0;       // hit code
    int32_t offX = 0;
    int32_t offY = 0;
    int32_t hover = 0; // hit code under the pointer while idle
    // A part pressed with a second button during a drag or a band, or while
    // the weight is carried, interrupts that mode; the release goes back to
    // it.
    TMouseMode resume = TMouseMode::Idle;
};

struct TWeightState {
    TMyBmp picture;     // with alpha
    int32_t window = 0; // id of the window the carried weight is over
    int32_t pointerX = 0, pointerY = 0;
    int32_t drawX = 0, drawY = 0;
    int32_t width = 0, height = 0;
    int32_t weighted = -1; // a piece of the weighted Jig, -1 none
};

// The star shown where two Jigs joined.
inline constexpr int32_t STAR_SIZE = 23;
inline constexpr int32_t STAR_PITCH = 24;
inline constexpr int32_t STAR_FRAMES = 5;
struct TStarState {
    TMyBmp sprite; // 24-bit, five frames side by side, white transparent
    int32_t window = WIN_NONE;
    int32_t x = 0, y = 0; // field position of the frame's top-left
    int32_t step = -1;    // -1 idle
};

// Pointer shapes the front end shows over the field.
enum : int32_t {
    CURSOR_ARROW = 0,
    CURSOR_SIZE_WE,
    CURSOR_SIZE_NS,
    CURSOR_SIZE_NWSE,
    CURSOR_SIZE_NESW,
    CURSOR_DRAG_PIECE,   // "DRAGAAA"
    CURSOR_DRAG_CONTENT, // "DRAGBBB"
};

struct TField {
    // Screen-sized bitmaps, made once (FieldSetup).
    TMyBmp view;
    TMyBmp backBuffer;
    TMyRect fieldRect; // (0, 0) to the field size
    uint8_t redrawMode = REDRAW_NONE;
    // The pieces' loops: the processor's vector instructions or the portable
    // ones, which the tests compare them with.
    TBmpLoops drawLoops = TBmpLoops::Fastest;
    // The view shows the scene exactly as a full redraw would: no overlay,
    // band or lifted pieces on it. A press can then lift a Jig by redrawing
    // only where it lies.
    bool viewIsScene = false;
    // Set by a press that changed nothing on the field before picking a Jig.
    bool liftFromScene = false;
    TMyRect dirtyRect;

    TMyBmp windowSkin;
    TMyBmp texture;         // current background texture at the field size
    int32_t textureNum = 0; // its number 10..17, 0 none
    TMyBmp bkgButtons[8];   // the colour picker's texture buttons, 24-bit

    TMyWin win[WIN_COUNT];
    int32_t stack[WIN_COUNT] = {0, 1, 2, 3, 4, 5, 6}; // last entry topmost
    int32_t current = WIN_NONE;
    int32_t sideShown = 0;
    GLASS_P glass;

    // Content size of the sides (the picture or the field, the larger).
    int32_t SideW = 0;
    int32_t SideH = 0;

    // Interaction.
    TMouseMode mode = TMouseMode::Idle;
    int32_t dragged = -1;
    bool hasSelection = false;
    int32_t grabX = 0, grabY = 0;
    int32_t pressX = 0, pressY = 0; // where a pending click was pressed
    TMyRect band;
    TWinAction winAction;
    TWeightState weight;
    TStarState star;
    int32_t lastKey = 0;     // key of the last press, for the release rule
    int32_t pointerX = -100; // last pointer position on the field
    int32_t pointerY = -100;
    int32_t cursor = CURSOR_ARROW; // pointer shape wanted over the field
    // Main window size (a side's corner box resizes the main window).
    int32_t mainW = 0, mainH = 0;

    // SortPieces keeps its last results; they stay valid while the groups
    // they were made from are unchanged.
    std::vector<int32_t> sortedGroups[2];
    std::vector<ORDER_P> sortedOrder[2];

    // A passing view of some pieces only (the edge pieces): while not empty,
    // a piece whose entry is 0 is not drawn.
    std::vector<uint8_t> onlyShown;
    // The place a hint marks on the thumbnail: the picture rectangle of the
    // pieces asked about; empty for none.
    TMyRect hintPlace{};
    // Hints asked for in this game (kept with the game's time).
    int32_t hintsUsed = 0;
};

// A mode that a window action interrupted goes on beneath it: the drawing
// and the commands ask about that one.
inline TMouseMode UnderlyingMouseMode(const TField& f)
{
    return f.mode == TMouseMode::WindowAction ? f.winAction.resume : f.mode;
}
inline bool PiecesDragged(const TField& f)
{
    const TMouseMode m = UnderlyingMouseMode(f);
    return m == TMouseMode::DraggingPieces || m == TMouseMode::PendingClick;
}
inline bool BandPulled(const TField& f)
{
    return UnderlyingMouseMode(f) == TMouseMode::SelectionBand;
}
inline bool WeightCarried(const TField& f)
{
    return UnderlyingMouseMode(f) == TMouseMode::CarryingWeight;
}

// The field's bitmaps at the screen size and the field rectangle; loads the
// skins from g.Files.sExeDir + "resources/" once. False when memory or a
// skin is missing.
bool FieldSetup(TPlayGame& g, int32_t screenW, int32_t screenH, int32_t fieldW, int32_t fieldH);
// Only the field size changes (window resize); bitmaps stay.
void FieldResize(TPlayGame& g, int32_t fieldW, int32_t fieldH);
int32_t FieldW(const TPlayGame& g);
int32_t FieldH(const TPlayGame& g);

// The drawing order: refilled in piece order, then sorted by group with the
// exchange sort whose order among equal groups is part of the behaviour.
void SortPieces(TPlayGame& g, bool descending);
// The plain procedure, for tests and benchmarks.
void SortPiecesPlain(std::vector<ORDER_P>& order, const std::vector<TILE_P>& pieces, int32_t count,
                     bool descending);
int32_t CountJigs(TPlayGame& g, int32_t windowId);
// Pieces in play (the frame piece included).
int32_t PieceCount(const TPlayGame& g);
// The frame piece's index when the jigsaw has a border, else -1.
int32_t FramePiece(const TPlayGame& g);

// Sides and thumbnail sized for a picture of w x h, and the thumbnail picture.
void SetSideSize(TPlayGame& g, int32_t w, int32_t h);
void SetThumbSize(TPlayGame& g, int32_t w, int32_t h);
void RenderThumb(TPlayGame& g);
