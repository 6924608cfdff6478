// The Game menu's commands that ask the player before they act on the
// field. The field's other commands run in play/ (RunFieldCommand).
#pragma once

struct TGame;

// Asks "Q_Gather"; on Yes puts every piece on the first side and redraws.
// Returns whether the pieces were gathered.
bool GatherCommand(TGame& g);
