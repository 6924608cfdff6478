// Mouse play on the game the goals name: a 1600 x 1000 picture at level 0
// (about 3900 pieces) with rotation and shadows on a 1920 x 1080 field.
// Picking the piece under a press (against the plain walk of the drawing
// order it replaces), a press that starts a drag with its back buffer
// (goal: under 16 ms), a drop that joins two pieces, and a drag step.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "bench/bench_game.h"
#include "cutting/rotate.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/join.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "tests/support/fieldgame.h"

namespace {

TGame* Game()
{
    static std::unique_ptr<TGame> game = MakeBenchGame();
    return game.get();
}

// Press points on pieces (their own pixels), spread over the field.
std::vector<std::pair<int32_t, int32_t>> PressPoints(TGame& g, int32_t count)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    std::mt19937 rng(11);
    const int32_t n = PieceCount(g);
    while (static_cast<int32_t>(points.size()) < count) {
        const int32_t k = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        int32_t x, y;
        if (PointOnPiece(g, k, x, y))
            points.emplace_back(x, y);
    }
    return points;
}

void BM_HitPiece(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    WinActivate(*g, MW_SIDE0);
    const auto points = PressPoints(*g, 256);
    size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ % points.size()];
        benchmark::DoNotOptimize(HitPiece(*g, x, y));
    }
    state.counters["pieces"] = PieceCount(*g);
}
BENCHMARK(BM_HitPiece)->Unit(benchmark::kMicrosecond);

// The plain procedure: sort the order descending with the exchange sort,
// walk it to the first piece whose pixel is hit, sort ascending again.
void BM_HitPiecePlainWalk(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    WinActivate(*g, MW_SIDE0);
    const auto points = PressPoints(*g, 16);
    const int32_t n = PieceCount(*g);
    std::vector<ORDER_P> order(static_cast<size_t>(n));
    const TMyWin& w = g->Field.win[MW_SIDE0];
    size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ % points.size()];
        SortPiecesPlain(order, g->Pieces, n, true);
        int32_t hit = -1;
        const int32_t cx = FieldToContentX(w, x), cy = FieldToContentY(w, y);
        for (const ORDER_P& o : order) {
            const TILE_P& t = g->Pieces[static_cast<size_t>(o.index)];
            if (t.window == MW_SIDE0 && t.x <= cx && cx < t.x + t.curW && t.y <= cy &&
                cy < t.y + t.curH &&
                BmpPixelPtr(g->MaskBmp[t.rotation], cx - t.x + t.srcX, cy - t.y + t.srcY)[0] ==
                    t.regionCode) {
                hit = o.index;
                break;
            }
        }
        SortPiecesPlain(order, g->Pieces, n, false);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitPiecePlainWalk)->Unit(benchmark::kMillisecond)->Iterations(8);

// A press on a piece: picking, bringing its Jig to the top (the drawing
// order sorted anew) and the back buffer without it. The release is not
// timed. Arg 0: the view does not show the plain scene (the previous drag
// was abandoned), so the whole still scene is drawn; arg 1: the previous
// drag was released as in play, so only where the Jig lay is redrawn.
void BM_PressToDrag(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    const bool released = state.range(0) != 0;
    const auto points = PressPoints(*g, 64);
    size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ % points.size()];
        FieldMouseDown(*g, MB_LEFT, SS_LEFT, x, y, false);
        state.PauseTiming();
        if (g->Field.mode != TMouseMode::DraggingPieces)
            state.SkipWithError("the press started no drag");
        if (released) {
            FieldMouseUp(*g, MB_LEFT, 0, x, y);
        } else {
            g->Field.mode = TMouseMode::Idle;
            g->Field.dragged = -1;
            g->Field.redrawMode = REDRAW_NONE;
            g->Field.viewIsScene = false;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PressToDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One pointer step of a one-piece drag, through the mouse handler.
void BM_DragStep(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    const auto points = PressPoints(*g, 1);
    const auto [x, y] = points[0];
    FieldMouseDown(*g, MB_LEFT, SS_LEFT, x, y, false);
    int32_t d = 0;
    for (auto _ : state) {
        d = (d + 7) % 200;
        FieldMouseMove(*g, SS_LEFT, x + d, y + d / 2);
    }
    g->Field.mode = TMouseMode::Idle;
    g->Field.dragged = -1;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

// A release that joins a dropped piece to its neighbour: the move, the join
// test over the pieces, the seam of the band, the full redraw and the star's
// six steps after it. The pieces are put back between iterations.
void BM_DropWithJoin(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    TGame& game = *g;
    const int32_t k = 1000;
    const int32_t p = game.Pieces[k].neighbours[0];
    if (p < 0) {
        state.SkipWithError("no neighbour");
        return;
    }
    for (int32_t i : {k, p}) {
        TILE_P& t = game.Pieces[static_cast<size_t>(i)];
        t.rotation = 0;
        PieceRecalc(CutJobOf(game), i);
        t.x = 600 + t.pieceLeft - game.Pieces[static_cast<size_t>(k)].pieceLeft;
        t.y = 400 + t.pieceTop - game.Pieces[static_cast<size_t>(k)].pieceTop;
        t.window = MW_SIDE0;
        // Above every other Jig, so the press picks it.
        t.group = PieceCount(game) + 10 + (i == p);
    }
    const std::vector<TILE_P> saved(game.Pieces.begin(), game.Pieces.end());
    game.bShowConj = state.range(0) != 0;
    int32_t joins = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(saved.begin(), saved.end(), game.Pieces.begin());
        int32_t fx = 0, fy = 0;
        if (!PointOnPiece(game, k, fx, fy))
            state.SkipWithError("the piece shows no pixel");
        WinActivate(game, MW_SIDE0);
        // Picked up and carried 40 pixels away, then brought back 2 off.
        FieldMouseDown(game, MB_LEFT, SS_LEFT, fx, fy, false);
        FieldMouseMove(game, SS_LEFT, fx + 40, fy + 40);
        state.ResumeTiming();
        FieldMouseUp(game, MB_LEFT, 0, fx + 2, fy + 1);
        state.PauseTiming();
        joins +=
            game.Pieces[static_cast<size_t>(k)].group == game.Pieces[static_cast<size_t>(p)].group;
        state.ResumeTiming();
    }
    std::copy(saved.begin(), saved.end(), game.Pieces.begin());
    game.bShowConj = true;
    state.counters["joined"] = benchmark::Counter(joins, benchmark::Counter::kAvgIterations);
}
// Argument: the star shown at the joint (six steps of redrawing its square).
BENCHMARK(BM_DropWithJoin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
