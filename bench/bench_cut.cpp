// The whole cut as a new game runs it, from the allocated pieces to the cut
// map in MaskBmp[0]: the artistic cut (cells, knobs, fills, PieceExtent,
// Despeckle) and the grid cut, on the test photo (1600 x 1000) and on a
// 3000 x 2000 enlargement, at level 0 (the most pieces) and level 6. Filling
// a cut map white is the machine's baseline.
#include <string>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "platform/jpeg.h"

namespace {

const TMyBmp& Photo()
{
    static TMyBmp photo = [] {
        TMyBmp b;
        ImageLoadJpeg(b, VELOR_SOURCE_DIR "/tests/data/aqua.jpg", nullptr);
        return b;
    }();
    return photo;
}

// The picture at the size asked for (the photo itself or a scaled copy);
// the cut only reads its size, but the game has it in PicBmp[0].
bool SetUpGame(TGame& g, int32_t W, int32_t H, int32_t style, int32_t level)
{
    const TMyBmp& photo = Photo();
    if (photo.width == 0 || !LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", g.KnobProfiles))
        return false;
    if (W == photo.width && H == photo.height) {
        BmpCopyFromBitmap(g.PicBmp[0], photo);
    } else {
        if (!BmpCreate24(g.PicBmp[0], W, H))
            return false;
        BmpStretchTo(g.PicBmp[0], W, H, photo, photo.width, photo.height);
    }
    JIG_P p;
    p.ImageW = W;
    p.ImageH = H;
    p.Level = level;
    p.ShapeStyle = static_cast<uint8_t>(style);
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(p, table))
        return false;
    p.GameSeed = 20240611;
    g.CurJigP = p;
    return true;
}

// Args: width, height, shape style, level.
void BM_Cut(benchmark::State& state)
{
    TGame g;
    if (!SetUpGame(g, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                   static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(3)))) {
        state.SkipWithError("no picture or no such level");
        return;
    }
    const JIG_P start = g.CurJigP;
    TCutStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        g.CurJigP = start;
        g.Rnd.Seed(static_cast<uint32_t>(start.GameSeed));
        AllocPieces(g, start.TotalTileNum + 1);
        BmpFree(g.MaskBmp[0]);
        state.ResumeTiming();
        const TCutResult r = CutJigsaw(CutJobOf(g), &stats);
        benchmark::DoNotOptimize(r);
        if (r != CUT_OK) {
            state.SkipWithError("the cut failed");
            return;
        }
    }
    state.counters["pieces"] = g.CurJigP.TotalTileNum;
    state.counters["attempts"] = stats.attempts;
    for (int32_t s = 0; s < CUT_STAGE_COUNT; ++s)
        if (stats.seconds[s] > 0)
            state.counters[std::string("ms_") + CutStageName(s)] = stats.seconds[s] * 1000;
}
BENCHMARK(BM_Cut)
    ->ArgNames({"w", "h", "style", "level"})
    ->Args({1600, 1000, 0, 0})
    ->Args({1600, 1000, 0, 6})
    ->Args({1600, 1000, 2, 0})
    ->Args({1600, 1000, 4, 0})
    ->Args({1600, 1000, 4, 6})
    ->Args({1600, 1000, 6, 0})
    ->Args({3000, 2000, 0, 0})
    ->Args({3000, 2000, 4, 0})
    ->Unit(benchmark::kMillisecond);

// Baseline: one fill of a 1600 x 1000 cut map.
void BM_CutMapFillBaseline(benchmark::State& state)
{
    TMyBmp map;
    BmpCreate24(map, 1605, 1005);
    for (auto _ : state) {
        BmpFillRect(map, 0, 0, 1600, 1000, CUT_WHITE);
        benchmark::DoNotOptimize(map.bits[0]);
    }
}
BENCHMARK(BM_CutMapFillBaseline)->Unit(benchmark::kMillisecond);

} // namespace
