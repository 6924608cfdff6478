// The cut of shape style 3 with its figure pieces beside the plain artistic
// cut (style 0) of the same photo (1600 x 1000), at level 0 (the most
// pieces) and level 6. The goal: style 3 within 1.5 times style 0. Also the
// figure placement's own parts: reading the figure file and playing one
// drawing into a cut map.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/figures.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"

namespace {

const char* const FIGURE_FILE = VELOR_SOURCE_DIR "/data/pic_velor.dat";

const TMyBmp& Photo()
{
    static TMyBmp photo = [] {
        TMyBmp b;
        ImageLoadJpeg(b, VELOR_SOURCE_DIR "/tests/data/aqua.jpg", nullptr);
        return b;
    }();
    return photo;
}

bool SetUpGame(TGame& g, int32_t style, int32_t level)
{
    const TMyBmp& photo = Photo();
    // Fails without the photo (width 0 after a failed load), without the knob profiles, or when
    // ApplyLevel rejects the level.
    if (photo.width == 0 || !LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", g.KnobProfiles))
        return false;
    BmpCopyFromBitmap(g.PicBmp[0], photo);
    JIG_P p;
    p.ImageW = photo.width;
    p.ImageH = photo.height;
    p.Level = level;
    p.ShapeStyle = static_cast<uint8_t>(style);
    LEVEL_P table[LEVEL_COUNT];
    if (!ApplyLevel(p, table))
        return false;
    // A fixed seed, so every run cuts the same layout.
    p.GameSeed = 20240611;
    g.CurJigP = p;
    // The figure file is set for every style; the benchmark arguments differ only in style and
    // level.
    g.Files.sPicDat = FIGURE_FILE;
    return true;
}

// Args: shape style, level.
void BM_FigureCut(benchmark::State& state)
{
    TGame g;
    TSilentFrontEnd fe;
    g.FrontEnd = &fe;
    if (!SetUpGame(g, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)))) {
        state.SkipWithError("no picture or no such level");
        return;
    }
    const JIG_P start = g.CurJigP;
    TCutStats stats;
    for (auto _ : state) {
        // Untimed reset: parameters restored, the generator reseeded with the game seed,
        // TotalTileNum + 1 pieces allocated and the cut map freed, so every timed cut starts from
        // the same state.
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
    // Counters are read after the last iteration; the ms_ counters appear only for stages that
    // recorded a positive time, converted to milliseconds.
    state.counters["pieces"] = g.CurJigP.TotalTileNum;
    state.counters["figures"] = stats.figures;
    state.counters["attempts"] = stats.attempts;
    for (int32_t s = 0; s < CUT_STAGE_COUNT; ++s)
        if (stats.seconds[s] > 0)
            state.counters[std::string("ms_") + CutStageName(s)] = stats.seconds[s] * 1000;
}
// Style 3 beside style 0 at level 0 and level 6, so the 1.5 times goal is checked at each level.
BENCHMARK(BM_FigureCut)
    ->ArgNames({"style", "level"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({0, 6})
    ->Args({3, 6})
    ->Unit(benchmark::kMillisecond);

void BM_FigureFileRead(benchmark::State& state)
{
    std::vector<uint8_t> data;
    // The file is read once, capped at FIGURE_FILE_MAX, so only ReadFigureData is timed, into a
    // fresh table each iteration.
    if (!ReadWholeFile(FIGURE_FILE, FIGURE_FILE_MAX, data, nullptr)) {
        state.SkipWithError("no figure file");
        return;
    }
    for (auto _ : state) {
        TFigureTable table;
        benchmark::DoNotOptimize(ReadFigureData(data.data(), data.size(), table));
    }
}
BENCHMARK(BM_FigureFileRead)->Unit(benchmark::kMicrosecond);

// Every figure turned, recoloured and played at 120 pixels into a cut map.
void BM_FigurePlay(benchmark::State& state)
{
    std::vector<uint8_t> data;
    TFigureTable table;
    if (!ReadWholeFile(FIGURE_FILE, FIGURE_FILE_MAX, data, nullptr) ||
        ReadFigureData(data.data(), data.size(), table) != FIG_LOADED) {
        state.SkipWithError("no figure file");
        return;
    }
    // A canvas that only counts span pixels, x0 to x1 inclusive: a span from 10 to 19 adds 10.
    struct TCount : IMetaCanvas {
        int64_t pixels = 0;
        void Span(int32_t, int32_t x0, int32_t x1, int32_t) override { pixels += x1 - x0 + 1; }
    } canvas;
    for (auto _ : state) {
        for (const TMetafile& d : table.Drawings) {
            // FigRotate and FigRecolour get a copy, so the table's drawings are the same in every
            // iteration.
            TMetafile work = d;
            int32_t w, h;
            FigRotate(work, 17, w, h);
            FigRecolour(work, 0x7F0080);
            TMetaTarget t;
            // The size FigRotate returns is scaled by 120 / 150 in integer division: w = 200 gives
            // 160, h = 149 gives 119.
            t.width = w * 120 / 150;
            t.height = h * 120 / 150;
            // The clip edges are the last pixels inside, width - 1 and height - 1.
            t.clipRight = t.width - 1;
            t.clipBottom = t.height - 1;
            MetaPlay(work, t, canvas);
        }
    }
    // canvas.pixels has summed every iteration's spans.
    benchmark::DoNotOptimize(canvas.pixels);
    state.counters["figures"] = table.Count();
}
BENCHMARK(BM_FigurePlay)->Unit(benchmark::kMicrosecond);

// How often the edges cannot be fitted around the figures, and how often
// the cut needs another attempt or ends with a paint error, beside the same
// cuts without figures: synthetic-sized jigsaws of three shapes at every
// level, with and without a border, twelve seeds each. Arg: 1 with figures.
// One pass is the measurement; the counters are its totals.
void BM_FigureAdaptationRates(benchmark::State& state)
{
    const bool withFigures = state.range(0) != 0;
    // Three sizes, every level, border 0 and 1, seeds 1 to 12: at most 3 x LEVEL_COUNT x 2 x 12
    // cuts per pass.
    const int32_t sizes[][2] = {{1600, 1000}, {1024, 768}, {800, 1200}};
    TMyBmp profiles;
    // Loaded once and copied into each new game below, rather than read from disk for every cut.
    LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", profiles);
    double cuts = 0, attempts = 0, failed100 = 0, failed101 = 0, dropped = 0, paint = 0,
           fillFailed = 0, figures = 0;
    for (auto _ : state) {
        for (const auto& sz : sizes)
            for (int32_t level = 0; level < LEVEL_COUNT; ++level)
                for (int32_t border = 0; border <= 1; ++border)
                    for (uint32_t seed = 1; seed <= 12; ++seed) {
                        TGame g;
                        JIG_P p;
                        p.ImageW = sz[0];
                        p.ImageH = sz[1];
                        p.Level = level;
                        p.BorderStyle = static_cast<uint8_t>(border);
                        p.ShapeStyle = 3;
                        LEVEL_P table[LEVEL_COUNT];
                        // Levels ApplyLevel rejects, or that give no tiles, are skipped and not
                        // counted in cuts.
                        if (!ApplyLevel(p, table) || p.TileNum <= 0)
                            continue;
                        // The seed mixes run seed and level: seed 2 at level 3 gives 2 * 7919 + 3
                        // = 15841. Both arguments use the same seeds, so the runs with and without
                        // figures cut the same jigsaws.
                        const uint32_t s = seed * 7919u + uint32_t(level);
                        p.GameSeed = static_cast<int32_t>(s);
                        g.CurJigP = p;
                        g.Rnd.Seed(s);
                        // The figure file is the only difference between the two arguments.
                        if (withFigures)
                            g.Files.sPicDat = FIGURE_FILE;
                        BmpCopyFromBitmap(g.KnobProfiles, profiles);
                        AllocPieces(g, p.TotalTileNum + 1);
                        TCutStats stats;
                        const TCutResult r = CutJigsaw(CutJobOf(g), &stats);
                        ++cuts;
                        attempts += stats.attempts;
                        failed100 += stats.adaptNoFigure;
                        failed101 += stats.adaptNoOutline;
                        fillFailed += stats.figureFillFailures;
                        dropped += stats.figuresDropped;
                        // Adds 1 for each cut ending in CUT_PAINT_ERROR.
                        paint += r == CUT_PAINT_ERROR;
                        figures += stats.figures;
                    }
    }
    state.counters["cuts"] = cuts;
    state.counters["attempts"] = attempts;
    state.counters["adapt_fail_100"] = failed100;
    state.counters["adapt_fail_101"] = failed101;
    state.counters["fill_failed_with_figures"] = fillFailed;
    state.counters["figures_dropped"] = dropped;
    state.counters["paint_errors"] = paint;
    state.counters["figures"] = figures;
}
// One iteration, so each counter is the total of a single pass; Arg(1) is the run with figures,
// Arg(0) the one without.
BENCHMARK(BM_FigureAdaptationRates)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
