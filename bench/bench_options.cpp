// The options dialog's looks change on the bench game (1600 x 1000 at level
// 0, turned, so four cut maps): the emboss and band styles switched and
// every piece's looks rebuilt, as OK does it, beside a copy of the four cut
// maps' bytes in the same run. The budget is 0.4 s.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/options.h"
#include "bench/bench_game.h"

namespace {

TGame* Game()
{
    static std::unique_ptr<TGame> g = MakeBenchGame();
    return g.get();
}

void BM_OptionsLooksChange(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        ChangeLooks(*g, flip ? 3 : 1, flip ? 1 : 2);
        benchmark::DoNotOptimize(g->WoodBmp[3].bits);
    }
    ChangeLooks(*g, 1, 2);
    state.counters["pieces"] = g->CurJigP.TotalTileNum;
}
BENCHMARK(BM_OptionsLooksChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the four cut maps copied once.
void BM_CopyCutMaps(benchmark::State& state)
{
    TGame* g = Game();
    if (!g) {
        state.SkipWithError("no game");
        return;
    }
    std::vector<uint8_t> to;
    size_t bytes = 0;
    for (const TMyBmp& m : g->MaskBmp)
        bytes += static_cast<size_t>(m.size);
    to.resize(bytes);
    for (auto _ : state) {
        uint8_t* d = to.data();
        for (const TMyBmp& m : g->MaskBmp) {
            std::memcpy(d, m.bits, static_cast<size_t>(m.size));
            d += m.size;
        }
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CopyCutMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
