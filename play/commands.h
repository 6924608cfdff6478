// The Game and Pockets menu commands that act on the play field, the glass
// and the weight. Each raises bBusy while it runs and ends with a redraw.
#pragma once

#include <cstdint>

struct TPlayGame;

// Runs a menu command of the field (MI_Game*, MI_Pockets*, MI_FullScreen)
// that needs no question to the player; false for any other id. Gather asks
// first, so the command layer (app/) runs it.
bool RunFieldCommand(TPlayGame& g, int32_t item);
// Runs any menu command: the field's here, the rest through the front end's
// MenuCommand. Disabled items run nothing.
void RunCommand(TPlayGame& g, int32_t item);

// Redraws the whole field and the dragged pieces after a command.
void FinishCommand(TPlayGame& g);

void Arrange(TPlayGame& g);
// Puts every piece on the first side, the largest Jig at the bottom.
void Gather(TPlayGame& g);
void WeightCommand(TPlayGame& g);
void WeightDrop(TPlayGame& g);
void WeightMoveTo(TPlayGame& g, int32_t x, int32_t y);
void MoveWeightedToBottom(TPlayGame& g);
void RefreshWeightState(TPlayGame& g);
void GlassToggle(TPlayGame& g);
void GlassLayout(TPlayGame& g); // lens mask and radii after the glass was laid out
void GlassSetZoom(TPlayGame& g, int32_t zoom);
void DrawGlass(TPlayGame& g);
void DrawWeight(TPlayGame& g);
void PocketsTile(TPlayGame& g);
void PocketsCascade(TPlayGame& g);
void ThumbToggle(TPlayGame& g);
// Backgrounds: one window (0..5) or all (-1); a texture number that cannot
// be loaded becomes the fallback grey.
void SetWindowBackground(TPlayGame& g, int32_t window, int32_t value);
void NormaliseBackgrounds(TPlayGame& g);
// Full screen as state: the front end resizes the window, then calls
// FullScreenApply with the old and new field sizes.
void FullScreenToggle(TPlayGame& g);
void FullScreenApply(TPlayGame& g, int32_t oldW, int32_t oldH, int32_t newW, int32_t newH);
