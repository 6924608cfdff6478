// Mouse and keyboard play on the field: windows are moved, resized, scrolled
// and closed; pieces are picked by their exact shape, dragged, turned, sent
// to the other side and selected. Every handler ends with Redraw.
#pragma once

#include <cstdint>

struct TGame;

// Mouse buttons.
enum : int32_t {
    MB_LEFT = 0,
    MB_RIGHT = 1,
    MB_MIDDLE = 2,
};

void FieldMouseDown(TGame& g, int32_t button, int32_t shift, int32_t x, int32_t y, bool fromWheel);
void FieldMouseMove(TGame& g, int32_t shift, int32_t x, int32_t y);
void FieldMouseUp(TGame& g, int32_t button, int32_t shift, int32_t x, int32_t y);
// One wheel step at field point (x, y): up turns counter-clockwise.
void FieldWheel(TGame& g, bool up, int32_t x, int32_t y);
// Keys: a key counts when it is released after being pressed.
void FormKeyDown(TGame& g, int32_t key, int32_t shift);
void FormKeyUp(TGame& g, int32_t key, int32_t shift);

int32_t WinHitTest(TGame& g, int32_t ref, int32_t x, int32_t y, bool press);
bool WinFrameHit(TGame& g, int32_t ref, int32_t x, int32_t y);
bool WinBarsHit(TGame& g, int32_t ref, int32_t x, int32_t y);
int32_t DropTarget(TGame& g, int32_t x, int32_t y);
int32_t HitPiece(TGame& g, int32_t x, int32_t y);
void StartDrag(TGame& g, int32_t x, int32_t y, bool withSelection);
void MovePieces(TGame& g, int32_t x, int32_t y, int32_t target, bool withSelection);
void RotateJig(TGame& g, int32_t x, int32_t y, bool clockwise);
void SendToOtherSide(TGame& g, int32_t x, int32_t y, bool withSelection);
void SelectInBand(TGame& g);
void SelectAll(TGame& g);
void DeselectAll(TGame& g);
void BringJigToFront(TGame& g);
void BringSelectionToFront(TGame& g);
void WinScroll(TGame& g, int32_t ref, int32_t a, int32_t b);
bool KeepJigsOnField(TGame& g, int32_t ref, bool thorough);
// The field point seen through the glass lens at (x, y); (x, y) itself when
// the glass is hidden or the point is outside the lens.
bool GlassMapPoint(const TGame& g, int32_t& x, int32_t& y);
