// Undo and redo of the player's moves: drags, turns, sends to the other side
// or a pocket, Arrange and Gather. A step keeps only what it changed: the
// placements of the pieces that moved and the stacking ranks that changed.
// Joins are never undone: a step is replayed on whole Jigs, so a Jig made
// after the step moves as one body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct TPlayGame;

// Steps kept; the oldest goes when a new one would make more.
inline constexpr int32_t UNDO_STEPS = 200;

// Where a piece lies: content position, window and quarter turns.
struct TUndoPlace {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t window = 0;
    uint8_t rotation = 0;
};

struct TUndoMove {
    int32_t piece = 0;
    TUndoPlace before;
    TUndoPlace after;
};

// A stacking rank (TILE_P::group) that the step changed.
struct TUndoRank {
    int32_t piece = 0;
    int32_t before = 0;
    int32_t after = 0;
};

struct TUndoStep {
    std::vector<TUndoMove> moves;
    std::vector<TUndoRank> ranks;
    // A piece of the Jig the player dragged, -1 none: when pieces that moved
    // differently in the step are one Jig now, the whole Jig follows this
    // piece.
    int32_t lead = -1;
    // Pockets shown (bit p for pocket p) and the side on show, around the
    // step: Gather hides the pockets and shows the first side.
    uint8_t pocketsBefore = 0, pocketsAfter = 0;
    uint8_t sideBefore = 0, sideAfter = 0;
};

// What the piece was at the start of the action under way.
struct TUndoMark {
    int32_t x = 0;
    int32_t y = 0;
    int32_t group = 0;
    uint8_t window = 0;
    uint8_t rotation = 0;
};

struct TUndoHistory {
    std::deque<TUndoStep> steps; // oldest first
    size_t done = 0;             // steps[0, done) can be undone, the rest redone

    // The action being recorded. It stays open across mouse events while
    // pieces are dragged, so a drag from press to drop is one step.
    bool open = false;
    int32_t depth = 0;            // UndoBegin calls not yet committed
    int32_t lead = -1;            // a piece of the Jig it drags, -1 none
    std::vector<TUndoMark> start; // every piece at its start
    uint8_t pocketsStart = 0;
    uint8_t sideStart = 0;
};

// Empties the history; a game that starts or is loaded begins with none.
void UndoClear(TPlayGame& g);

// An action that may move pieces runs between UndoBegin and UndoCommit
// (nested pairs count as one). The commit records a step when a piece
// moved, dropping the steps that could be redone; while pieces are still
// dragged the action goes on until a later commit finds them let go.
void UndoBegin(TPlayGame& g);
void UndoCommit(TPlayGame& g);

// One player action, from construction to destruction.
class TUndoAction {
  public:
    explicit TUndoAction(TPlayGame& g) : g_(g) { UndoBegin(g_); }
    ~TUndoAction() { UndoCommit(g_); }
    TUndoAction(const TUndoAction&) = delete;
    TUndoAction& operator=(const TUndoAction&) = delete;

  private:
    TPlayGame& g_;
};

// Nothing to undo or redo after the finish: the solved picture stays.
bool CanUndo(const TPlayGame& g);
bool CanRedo(const TPlayGame& g);

// Whatever the mouse is doing ends first (a drag under way becomes a step of
// its own). Then the last step is taken back, or the next one done again,
// and the field redrawn. False when there is nothing to do.
bool UndoMove(TPlayGame& g);
bool RedoMove(TPlayGame& g);
