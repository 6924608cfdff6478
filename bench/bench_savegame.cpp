// Saved games of the largest game: the 1600 x 1000 photo at level 0 with
// rotation on a 1920 x 1080 field. Goals: a Save As to a new file under
// 150 ms, a save into the same file (state only) under 10 ms, opening the
// saved game until it is playable under 400 ms. Every save is flushed to
// disk, so the figures include the file system's fsync.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/newgame.h"
#include "files/savegame.h"
#include "tests/support/fieldgame.h"

namespace fs = std::filesystem;

namespace {

struct TBenchGame {
    TGame g;
    fs::path dir;
    std::string saved;
    bool ok = false;

    TBenchGame()
    {
        dir = fs::temp_directory_path() / ("velor-bench-save-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        TFieldGameSetup setup;
        setup.photo = std::string(VELOR_SOURCE_DIR) + "/tests/data/aqua.jpg";
        setup.level = 0;
        setup.rotate = true;
        setup.fieldW = 1920;
        setup.fieldH = 1080;
        if (!MakeFieldGame(g, setup))
            return;
        Prepare(g);
        saved = (dir / "game.sv1").string();
        ok = SaveGame(g, saved, true);
    }
    ~TBenchGame()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Prepare(TGame& game) const
    {
        game.Files.sSolveDir = dir.string() + "/";
        game.Files.sTempSolve = (dir / "velor.svt").string();
        game.Files.sAutoSave = (dir / "autosaved.sv1").string();
        game.Files.sJigName = "aqua";
        game.InfoText = "Aqua";
    }
};

TBenchGame& Game()
{
    static TBenchGame game;
    return game;
}

void BM_SaveAsNewFile(benchmark::State& state)
{
    TBenchGame& b = Game();
    if (!b.ok) {
        state.SkipWithError("no game");
        return;
    }
    // The autosave file holds the game: a Save As writes the new file and
    // updates the autosave file in place, as in play.
    SaveGame(b.g, b.g.Files.sAutoSave, true);
    const std::string target = (b.dir / "new.sv1").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        if (!SaveGame(b.g, target, false)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
    state.counters["pieces"] = b.g.CurJigP.TotalTileNum;
}
BENCHMARK(BM_SaveAsNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveInPlace(benchmark::State& state)
{
    TBenchGame& b = Game();
    if (!b.ok) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state) {
        MarkModified(b.g);
        if (!SaveGame(b.g, b.saved, false)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any crash-safe state update costs on this disk: the state written
// and flushed, then a 4-byte pointer written and flushed. The in-place save
// is this plus its own work.
void BM_DiskFlushBaseline(benchmark::State& state)
{
    TBenchGame& b = Game();
    if (!b.ok) {
        state.SkipWithError("no game");
        return;
    }
    const std::vector<uint8_t> bytes = WriteState(b.g);
    const std::string path = (b.dir / "baseline.bin").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        state.SkipWithError("no file");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        const uint8_t pointer[4] = {1, 2, 3, 4};
        ok = ok &&
             ::pwrite(fd, bytes.data(), bytes.size(), 4096) == static_cast<ssize_t>(bytes.size());
        ok = ok && ::fdatasync(fd) == 0;
        ok = ok && ::pwrite(fd, pointer, sizeof pointer, 15) == 4;
        ok = ok && ::fdatasync(fd) == 0;
    }
    ::close(fd);
    if (!ok)
        state.SkipWithError("write failed");
}
BENCHMARK(BM_DiskFlushBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSavedGame(benchmark::State& state)
{
    TBenchGame& b = Game();
    if (!b.ok) {
        state.SkipWithError("no game");
        return;
    }
    auto g = std::make_unique<TGame>();
    TFieldGameSetup setup;
    setup.fieldW = 1920;
    setup.fieldH = 1080;
    if (!MakeFieldGame(*g, setup)) {
        state.SkipWithError("no field");
        return;
    }
    b.Prepare(*g);
    for (auto _ : state) {
        if (!StartGame(*g, b.saved)) {
            state.SkipWithError("open failed");
            break;
        }
    }
    state.counters["pieces"] = g->CurJigP.TotalTileNum;
}
BENCHMARK(BM_OpenSavedGame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
