// The edge pieces of the bench game (1600 x 1000 at level 0, turned): found
// over the cut map, and the loose ones gathered into a pocket, beside a copy
// of the piece array in the same run. The budget for gathering is 100 ms.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_game.h"
#include "play/edges.h"

namespace {

TGame* Game()
{
    static std::unique_ptr<TGame> g = MakeBenchGame();
    return g.get();
}

void BM_FindEdgePieces(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EdgePieces(*g).data());
    state.counters["pieces"] = g->CurJigP.TotalTileNum;
}
BENCHMARK(BM_FindEdgePieces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GatherEdgePieces(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    const std::vector<TILE_P> start = g->Pieces;
    for (auto _ : state) {
        state.PauseTiming();
        g->Pieces = start;
        state.ResumeTiming();
        if (GatherEdgePieces(*g) < 0) {
            state.SkipWithError("nothing gathered");
            break;
        }
    }
    g->Pieces = start;
}
BENCHMARK(BM_GatherEdgePieces)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the piece array copied once.
void BM_CopyPieces(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    std::vector<TILE_P> to;
    for (auto _ : state) {
        to = g->Pieces;
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_CopyPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
