// Voronoi cells of the artistic cut on the grids the game makes at level 0
// (the most cells): the whole cell stage of a cut, single builds, and the
// plain reference search on a smaller grid for comparison.
#include <benchmark/benchmark.h>

#include "app/game.h"
#include "cutting/level.h"
#include "cutting/voronoi.h"

namespace {

bool SetUpGame(TGame& g, int32_t W, int32_t H, int32_t level)
{
    JIG_P p;
    p.ImageW = W;
    p.ImageH = H;
    p.Level = level;
    LEVEL_P table[LEVEL_COUNT];
    ApplyLevel(p, table);
    g.CurJigP = p;
    AllocPieces(g, p.TotalTileNum + 1);
    g.Rnd.Seed(20240601);
    return LayoutCells(CutJobOf(g));
}

// PlaceSites, BuildCells, RelaxCells (two more builds) and one PrepareCells:
// everything the artistic cut spends on cells before its first attempt.
void BM_VoronoiCellStage(benchmark::State& state)
{
    TGame g;
    if (!SetUpGame(g, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                   0)) {
        state.SkipWithError("no grid");
        return;
    }
    TVoronoi v;
    for (auto _ : state) {
        g.Rnd.Seed(20240601);
        bool ok = PlaceSites(CutJobOf(g), v) && BuildCells(CutJobOf(g), v) &&
                  RelaxCells(CutJobOf(g), v) && PrepareCells(CutJobOf(g), v);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("build failed");
            return;
        }
    }
    state.counters["cells"] = g.CurJigP.TileNum;
    state.counters["tileS"] = g.CurJigP.TileS;
}
BENCHMARK(BM_VoronoiCellStage)
    ->Args({1600, 1200})
    ->Args({3000, 2000})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);

// One BuildCells from placed sites, fast or plain search.
void BuildOnce(benchmark::State& state, TVorSearch search)
{
    TGame g;
    if (!SetUpGame(g, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                   0)) {
        state.SkipWithError("no grid");
        return;
    }
    TVoronoi v;
    v.Search = search;
    if (!PlaceSites(CutJobOf(g), v)) {
        state.SkipWithError("no sites");
        return;
    }
    for (auto _ : state) {
        const bool ok = BuildCells(CutJobOf(g), v);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["cells"] = g.CurJigP.TileNum;
}

void BM_VoronoiBuildCells(benchmark::State& state)
{
    BuildOnce(state, TVorSearch::Fast);
}
BENCHMARK(BM_VoronoiBuildCells)
    ->Args({1600, 1200})
    ->Args({3000, 2000})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);

void BM_VoronoiBuildCellsReference(benchmark::State& state)
{
    BuildOnce(state, TVorSearch::Reference);
}
BENCHMARK(BM_VoronoiBuildCellsReference)->Args({640, 480})->Unit(benchmark::kMillisecond);

void BM_VoronoiPrepareCells(benchmark::State& state)
{
    TGame g;
    if (!SetUpGame(g, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                   0)) {
        state.SkipWithError("no grid");
        return;
    }
    TVoronoi v;
    if (!(PlaceSites(CutJobOf(g), v) && BuildCells(CutJobOf(g), v) && RelaxCells(CutJobOf(g), v))) {
        state.SkipWithError("build failed");
        return;
    }
    for (auto _ : state) {
        const bool ok = PrepareCells(CutJobOf(g), v);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["cells"] = g.CurJigP.TileNum;
}
BENCHMARK(BM_VoronoiPrepareCells)->Args({1600, 1200})->Unit(benchmark::kMillisecond);

} // namespace
