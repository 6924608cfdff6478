// The drawing order at a level-0 piece count: the plain exchange sort, our
// exact simulation of it after a change of groups, and a cached sort.
#include <random>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "play/field.h"

namespace {

constexpr int32_t kPieces = 3900;

void SetUp(TGame& g, int kind)
{
    AllocPieces(g, kPieces + 1);
    g.CurJigP.TotalTileNum = kPieces;
    std::mt19937 rng(5);
    for (int32_t i = 0; i < kPieces; ++i)
        g.Pieces[static_cast<size_t>(i)].group =
            kind == 0 ? i : static_cast<int32_t>(rng() % (kPieces / 4));
}

void BM_SortPlain(benchmark::State& state)
{
    TGame g;
    SetUp(g, static_cast<int>(state.range(0)));
    const bool descending = state.range(1) != 0;
    for (auto _ : state) {
        SortPiecesPlain(g.Order, g.Pieces, kPieces, descending);
        benchmark::DoNotOptimize(g.Order.data());
    }
}
BENCHMARK(BM_SortPlain)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Every iteration changes one group, as bringing a Jig to front does, so the
// kept result never applies.
void BM_SortAfterChange(benchmark::State& state)
{
    TGame g;
    SetUp(g, static_cast<int>(state.range(0)));
    const bool descending = state.range(1) != 0;
    int32_t k = 0;
    for (auto _ : state) {
        g.Pieces[static_cast<size_t>(k)].group += 1;
        k = (k + 37) % kPieces;
        SortPieces(g, descending);
        benchmark::DoNotOptimize(g.Order.data());
    }
}
BENCHMARK(BM_SortAfterChange)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SortCached(benchmark::State& state)
{
    TGame g;
    SetUp(g, 1);
    SortPieces(g, false);
    for (auto _ : state) {
        SortPieces(g, false);
        benchmark::DoNotOptimize(g.Order.data());
    }
}
BENCHMARK(BM_SortCached)->Unit(benchmark::kMicrosecond);

} // namespace
