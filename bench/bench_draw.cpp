// Field drawing on the game the goals name: a 1600 x 1000 picture at level
// 0 (about 3900 pieces) with rotation and shadows, every piece on the side
// on show, a 1920 x 1080 field. A full redraw paints the whole scene into
// the view (goal: under 30 ms); a drag step copies the back buffer and
// paints the moving pieces (goals: under 2 ms for one piece, under 8 ms for
// a Jig of 500). A copy of the field's bytes is measured beside them as the
// machine's baseline.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "bench/bench_game.h"
#include "cutting/rotate.h"
#include "play/draw.h"
#include "play/field.h"
#include "tests/support/fieldgame.h"

namespace {

TGame* Game()
{
    static std::unique_ptr<TGame> game = MakeBenchGame();
    return game.get();
}

int32_t TopGroup(const TGame& g)
{
    int32_t top = 0;
    for (int32_t k = 0; k < PieceCount(g); ++k)
        top = std::max(top, g.Pieces[static_cast<size_t>(k)].group);
    return top;
}

// The pieces of the drag on top of the others, as StartDrag leaves them.
// count pieces from index first form one Jig laid out as in the picture.
void StartDragOf(TGame& g, int32_t first, int32_t count)
{
    const int32_t top = TopGroup(g) + 1;
    for (int32_t k = first; k < first + count; ++k) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        t.group = top;
        if (count > 1) {
            t.rotation = 0;
            PieceRecalc(CutJobOf(g), k);
            t.x = t.pieceLeft + 120;
            t.y = t.pieceTop + 200;
        }
    }
    g.Field.dragged = first;
    g.Field.mode = TMouseMode::DraggingPieces;
    g.Field.hasSelection = false;
    PrepareDrag(g, PREPARE_PIECES);
}

void EndDrag(TGame& g)
{
    g.Field.dragged = -1;
    g.Field.mode = TMouseMode::Idle;
}

void BM_FullRedraw(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state)
        DrawArea(*g, g->Field.view, g->Field.fieldRect, AREA_ALL);
    // Pixels the piece transfers cover, their bands included.
    int64_t pixels = 0;
    for (int32_t k = 0; k < PieceCount(*g); ++k) {
        const TILE_P& t = g->Pieces[static_cast<size_t>(k)];
        pixels += int64_t{t.curW + g->Opt.WoodLen} * (t.curH + g->Opt.WoodLen);
    }
    state.counters["pieces"] = PieceCount(*g);
    state.counters["piecePixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void DragSteps(benchmark::State& state, int32_t count)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    StartDragOf(*g, 0, count);
    TILE_P& t = g->Pieces[0];
    int32_t step = 0;
    for (auto _ : state) {
        // Each step moves the Jig by one pixel, as a pointer movement does.
        const int32_t d = (step++ & 1) ? 1 : -1;
        for (int32_t k = 0; k < count; ++k)
            g->Pieces[static_cast<size_t>(k)].x += d;
        DrawArea(*g, g->Field.view, g->Field.fieldRect, AREA_BACK_BUFFER);
        DrawArea(*g, g->Field.view, g->Field.fieldRect, AREA_MOVING);
    }
    benchmark::DoNotOptimize(t.x);
    EndDrag(*g);
}

void BM_DragStepOnePiece(benchmark::State& state)
{
    DragSteps(state, 1);
}
BENCHMARK(BM_DragStepOnePiece)->Unit(benchmark::kMillisecond);

void BM_DragStepJig500(benchmark::State& state)
{
    DragSteps(state, 500);
}
BENCHMARK(BM_DragStepJig500)->Unit(benchmark::kMillisecond);

// Press-to-drag's drawing share: the back buffer without the moving piece,
// then the view from it.
void BM_PrepareDragPieces(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    g->Field.dragged = 7;
    g->Field.mode = TMouseMode::DraggingPieces;
    for (auto _ : state)
        PrepareDrag(*g, PREPARE_PIECES);
    EndDrag(*g);
}
BENCHMARK(BM_PrepareDragPieces)->Unit(benchmark::kMillisecond);

// The machine's baseline: one copy of the field's bytes.
void BM_CopyFieldBaseline(benchmark::State& state)
{
    const size_t bytes = size_t{1920} * 1080 * 3;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CopyFieldBaseline)->Unit(benchmark::kMillisecond);

} // namespace
