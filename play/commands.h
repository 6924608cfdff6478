// The Game and Pockets menu commands that act on the play field, the glass
// and the weight. Each raises bBusy while it runs and ends with a redraw.
#pragma once

#include <cstdint>

struct TGame;

// Runs a menu command of the field (MI_Game*, MI_Pockets*, MI_FullScreen);
// false when the id is not one of them.
bool RunFieldCommand(TGame& g, int32_t item);
// Runs any menu command: the field's here, the rest through the front end's
// MenuCommand. Disabled items run nothing.
void RunCommand(TGame& g, int32_t item);

void Arrange(TGame& g);
void Gather(TGame& g);
void WeightCommand(TGame& g);
void WeightDrop(TGame& g);
void WeightMoveTo(TGame& g, int32_t x, int32_t y);
void MoveWeightedToBottom(TGame& g);
void RefreshWeightState(TGame& g);
void GlassToggle(TGame& g);
void GlassLayout(TGame& g); // lens mask and radii after the glass was laid out
void GlassSetZoom(TGame& g, int32_t zoom);
void DrawGlass(TGame& g);
void DrawWeight(TGame& g);
void PocketsTile(TGame& g);
void PocketsCascade(TGame& g);
void ThumbToggle(TGame& g);
// Backgrounds: one window (0..5) or all (-1); a texture number that cannot
// be loaded becomes the fallback grey.
void SetWindowBackground(TGame& g, int32_t window, int32_t value);
void NormaliseBackgrounds(TGame& g);
// Full screen as state: the front end resizes the window, then calls
// FullScreenApply with the old and new field sizes.
void FullScreenToggle(TGame& g);
void FullScreenApply(TGame& g, int32_t oldW, int32_t oldH, int32_t newW, int32_t newH);
