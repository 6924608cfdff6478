// Joining dropped Jigs to their neighbours, the seams of joined pieces, the
// star at the joint and the finish.
#pragma once

#include <cstdint>

struct TPlayGame;

// Snap distance of the current jigsaw with the player's option.
int32_t JoinTolerance(const TPlayGame& g);
// After a drop of the dragged Jig in the current window.
void JoinDropped(TPlayGame& g);
void SeamUpdate(TPlayGame& g, int32_t piece, int32_t group, int32_t otherGroup);
void CheckFinish(TPlayGame& g);
// Unsolved count and percent for the info dialog; false (-1, -1) without a
// jigsaw.
bool SolvedFigures(TPlayGame& g, int32_t& unsolved, int32_t& percent);
void DrawStar(TPlayGame& g);
