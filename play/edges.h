// Help for building the frame first, and a hint: which pieces lie on the
// picture's edge (or, with a border frame, next to the frame), gathering the
// loose ones into a pocket, showing only them for a moment, and marking
// where the selected pieces belong on the thumbnail.
#pragma once

#include <cstdint>
#include <vector>

struct TPlayGame;

// One entry per piece: 1 for a piece with a straight edge on the picture's
// outline, or, when the jigsaw has a border frame, for a piece touching the
// frame; 0 otherwise (the frame itself is 0).
std::vector<uint8_t> EdgePieces(const TPlayGame& g);

// Moves every loose edge piece on the two sides into a pocket (the first
// empty one, else the first), arranged in rows, and shows that pocket.
// Returns the pocket, or -1 when there was no loose edge piece to move.
int32_t GatherEdgePieces(TPlayGame& g);

// Shows only the edge pieces (and the frame) while on; off shows all again.
void ShowOnlyEdgePieces(TPlayGame& g, bool on);

// Marks on the thumbnail where the selected pieces belong, opening the
// thumbnail when it is hidden, and counts the hint. False (and nothing
// marked) when no piece is selected. HintEnd takes the mark away.
bool HintSelected(TPlayGame& g);
void HintEnd(TPlayGame& g);
