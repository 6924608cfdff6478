// Painting the play field into the view: windows from the skin, pieces with
// their looks, the selection band, and the back buffer that keeps the still
// scene while something moves.
#pragma once

#include <cstdint>

#include "base/mybmp.h"

struct TPlayGame;
struct TMyWin;
struct TMyWinButton;

// Kinds of DrawArea.
enum : int32_t {
    AREA_ALL = 0,           // every visible window with its pieces
    AREA_STILL = 1,         // the same without the dragged Jig and selected pieces
    AREA_MOVING = 2,        // only the dragged Jig and selected pieces
    AREA_NOT_CURRENT = 3,   // every window except the current one
    AREA_CURRENT = 4,       // only the current window
    AREA_NO_BAND = 5,       // everything but the selection band
    AREA_BAND = 6,          // only the selection band
    AREA_BACK_BUFFER = 100, // a copy of the back buffer
};

// PrepareDrag's subjects.
enum : int32_t {
    PREPARE_STILL = 0, // weight or nothing moves
    PREPARE_PIECES = 1,
    PREPARE_WINDOW = 3,
    PREPARE_BAND = 5,
};

void Redraw(TPlayGame& g);
void DrawArea(TPlayGame& g, TMyBmp& target, const TMyRect& clip, int32_t kind);
void DrawWindow(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w);
void DrawWinButton(TMyBmp& target, const TMyBmp& skin, const TMyRect& clip, const TMyWinButton& b);
void DrawPiece(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t index);
void PrepareDrag(TPlayGame& g, int32_t what);
// Lifts the dragged Jig (no selection) for a drag when the view shows the
// whole scene and the press changed nothing else: the back buffer becomes the
// view with the still scene redrawn where the Jig lies, and only that part
// is shown. False, with nothing done, when the full PrepareDrag is needed.
bool PrepareLift(TPlayGame& g);
// Where the dragged Jig (and the selection moving with it) is drawn, on the
// field, within its window; empty when nothing is dragged.
TMyRect MovingBounds(TPlayGame& g);
void RedrawDrag(TPlayGame& g);
// Marks a field area for repainting on screen (through the front end).
void ShowArea(TPlayGame& g, int32_t left, int32_t top, int32_t width, int32_t height);
// Requests a redraw of the whole field at the next Redraw.
void RequestFullRedraw(TPlayGame& g);
