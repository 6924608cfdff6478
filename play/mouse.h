// Mouse and keyboard play on the field: windows are moved, resized, scrolled
// and closed; pieces are picked by their exact shape, dragged, turned, sent
// to the other side and selected. Every handler ends with Redraw.
#pragma once

#include <cstdint>

struct TPlayGame;

// Mouse buttons.
enum : int32_t {
    MB_LEFT = 0,
    MB_RIGHT = 1,
    MB_MIDDLE = 2,
};

void FieldMouseDown(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y,
                    bool fromWheel);
void FieldMouseMove(TPlayGame& g, int32_t shift, int32_t x, int32_t y);
void FieldMouseUp(TPlayGame& g, int32_t button, int32_t shift, int32_t x, int32_t y);
// One wheel step at field point (x, y): up turns counter-clockwise.
void FieldWheel(TPlayGame& g, bool up, int32_t x, int32_t y);
// Keys: a key counts when it is released after being pressed.
void FormKeyDown(TPlayGame& g, int32_t key, int32_t shift);
void FormKeyUp(TPlayGame& g, int32_t key, int32_t shift);
// Ends whatever the mouse is doing, from any mode, without finishing it: a
// held window button comes up without acting, dragged pieces stay where
// they are and join nothing, the band selects nothing, a carried weight is
// put away unused. Asks for a full redraw; the caller shows it. A game that
// replaces the one in play runs it too.
void FieldMouseCancel(TPlayGame& g);

// The mouse mode (TField::mode) changes only through the handlers above and
// the functions below; StartDrag starts a drag.
//
// Lets go of the dragged pieces where they are, or closes the band without
// selecting, also under a window action; a carried weight stays.
void StopDragging(TPlayGame& g);
// The weight follows the pointer from where f.weight places it; a band
// being pulled closes without selecting.
void StartCarryingWeight(TPlayGame& g);
void StopCarryingWeight(TPlayGame& g);

int32_t WinHitTest(TPlayGame& g, int32_t ref, int32_t x, int32_t y, bool press);
bool WinFrameHit(TPlayGame& g, int32_t ref, int32_t x, int32_t y);
bool WinBarsHit(TPlayGame& g, int32_t ref, int32_t x, int32_t y);
int32_t DropTarget(TPlayGame& g, int32_t x, int32_t y);
int32_t HitPiece(TPlayGame& g, int32_t x, int32_t y);
void StartDrag(TPlayGame& g, int32_t x, int32_t y, bool withSelection);
void MovePieces(TPlayGame& g, int32_t x, int32_t y, int32_t target, bool withSelection);
void RotateJig(TPlayGame& g, int32_t x, int32_t y, bool clockwise);
void SendToOtherSide(TPlayGame& g, int32_t x, int32_t y, bool withSelection);
void SelectInBand(TPlayGame& g);
void SelectAll(TPlayGame& g);
void DeselectAll(TPlayGame& g);
void BringJigToFront(TPlayGame& g);
void BringSelectionToFront(TPlayGame& g);
void WinScroll(TPlayGame& g, int32_t ref, int32_t a, int32_t b);
bool KeepJigsOnField(TPlayGame& g, int32_t ref, bool thorough);
// The field point seen through the glass lens at (x, y); (x, y) itself when
// the glass is hidden or the point is outside the lens.
bool GlassMapPoint(const TPlayGame& g, int32_t& x, int32_t& y);
