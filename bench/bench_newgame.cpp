// A whole new game from the largest sample jigsaw file: read, decode, cut at
// level 0 with rotation, turn, spread, looks, start of play, on a
// 1920 x 1080 field. The goal is under 1.5 s.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app/newgame.h"
#include "files/jigfile.h"
#include "tests/support/fieldgame.h"

namespace {

void BM_OpenJigsawLevel0(benchmark::State& state)
{
    const std::string path = std::string(VELOR_SOURCE_DIR) + "/data/jigsaws/aqua.vlr";
    TGame g;
    TFieldGameSetup setup;
    setup.fieldW = 1920;
    setup.fieldH = 1080;
    setup.wood = static_cast<uint8_t>(state.range(1));
    if (!MakeFieldGame(g, setup)) {
        state.SkipWithError("no field");
        return;
    }
    const auto temp = std::filesystem::temp_directory_path() / "velor-bench-open.tmp";
    g.Files.sTempBmp = temp.string();
    g.FitAreaW = 1920;
    g.FitAreaH = 1000;
    TJigRead read;
    if (!ReadJigsaw(g, path, JIG_EXAMINE, read)) {
        state.SkipWithError("sample jigsaw missing");
        return;
    }
    g.DlgJigP.Level = 0;
    g.DlgJigP.Rotate = state.range(0) != 0 ? 1 : 0;
    LEVEL_P table[LEVEL_COUNT];
    ApplyLevel(g.DlgJigP, table);
    for (auto _ : state) {
        if (!StartGame(g, path, "20261215")) {
            state.SkipWithError("open failed");
            break;
        }
    }
    state.counters["pieces"] = g.CurJigP.TotalTileNum;
}
BENCHMARK(BM_OpenJigsawLevel0)
    ->ArgNames({"rotate", "wood"})
    ->Args({1, 2})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
