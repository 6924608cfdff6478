// Undo and redo on the game the goals name: a 1600 x 1000 picture at level 0
// (about 3900 pieces) with rotation and shadows on a 1920 x 1080 field. One
// step is taken back and done again in turn, each with the full redraw that
// ends a command (goal: under 16 ms a step, so a pair under 32 ms), beside
// that redraw alone and a memcpy of the piece array.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "bench/bench_game.h"
#include "play/commands.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/undo.h"
#include "tests/support/fieldgame.h"

namespace {

TGame* Game()
{
    static std::unique_ptr<TGame> game = MakeBenchGame();
    return game.get();
}

// The step to replay. Arg 0: a drag of one piece, which also renumbers the
// ranks above it; arg 1: Select all and Arrange, which moves every loose
// piece.
bool MakeStep(TGame& g, int64_t kind)
{
    UndoClear(g);
    if (kind == 0) {
        for (int32_t k = 0; k < PieceCount(g); k += 97) {
            int32_t x, y;
            if (g.Pieces[static_cast<size_t>(k)].window != MW_SIDE0 || !PointOnPiece(g, k, x, y))
                continue;
            WinActivate(g, MW_SIDE0);
            if (HitPiece(g, x, y) != k)
                continue;
            FieldMouseDown(g, MB_LEFT, SS_LEFT, x, y, false);
            FieldMouseMove(g, SS_LEFT, x + 60, y + 40);
            FieldMouseUp(g, MB_LEFT, 0, x + 60, y + 40);
            break;
        }
    } else {
        RunFieldCommand(g, MI_GameSelectAll);
        RunFieldCommand(g, MI_GameArrange);
    }
    return CanUndo(g);
}

void BM_UndoRedoPair(benchmark::State& state)
{
    TGame* g = Game();
    if (!g || !MakeStep(*g, state.range(0))) {
        state.SkipWithError("no step to undo");
        return;
    }
    const size_t moved = g->Undo.steps.back().moves.size();
    for (auto _ : state) {
        if (!UndoMove(*g) || !RedoMove(*g))
            state.SkipWithError("the step did not replay");
    }
    state.counters["pieces"] = PieceCount(*g);
    state.counters["moved"] = static_cast<double>(moved);
}
BENCHMARK(BM_UndoRedoPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The full redraw that ends every command, which each replay ends with too:
// the rest of a step's time is the undo's own.
void BM_CommandRedraw(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state)
        FinishCommand(*g);
}
BENCHMARK(BM_CommandRedraw)->Unit(benchmark::kMillisecond);

void BM_MemcpyPieceArray(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    const size_t bytes = g->Pieces.size() * sizeof(TILE_P);
    std::vector<TILE_P> copy(g->Pieces.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), g->Pieces.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyPieceArray)->Unit(benchmark::kMicrosecond);

} // namespace
