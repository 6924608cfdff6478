// Reading the largest shipped jigsaw: examining it (header and thumbnail, as
// the open dialog does on every click) and opening it for play (info and
// picture blocks unscrambled into the scratch file, then the picture
// decoded). Beside them a plain copy of the same file through the same
// buffer size, so the unscrambling cost reads as a ratio within one run.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/game.h"
#include "files/jigfile.h"
#include "platform/picture.h"
#include "tools/toolmessage.h"

namespace fs = std::filesystem;

namespace {

// Shared fixture: the largest .vlr file under data/jigsaws with its byte size, a scratch directory
// for this process, and a game whose temporary bitmap path points into that directory.
struct TBenchJig {
    std::string path;
    int64_t size = 0;
    fs::path dir;
    TGame g;

    // Keeps the biggest file found; if the directory cannot be read, path stays empty and size
    // stays 0, and Examine then skips every benchmark that needs the file.
    TBenchJig()
    {
        const fs::path jigDir = fs::path(VELOR_SOURCE_DIR) / "data" / "jigsaws";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(jigDir, ec)) {
            if (e.path().extension() != ".vlr")
                continue;
            const auto n = static_cast<int64_t>(e.file_size(ec));
            if (n > size) {
                size = n;
                path = e.path().string();
            }
        }
        // The process id in the name keeps two runs at once from writing the same scratch file.
        dir = fs::temp_directory_path() / ("velor-bench-jig-" + std::to_string(::getpid()));
        fs::create_directories(dir, ec);
        g.Files.sTempBmp = (dir / "~vjtemp.bmp").string();
        g.FitAreaW = 1900;
        g.FitAreaH = 1000;
    }
    ~TBenchJig()
    {
        std::error_code ec;
        // Runs when the static fixture is destroyed at exit, taking the scratch file with it;
        // errors are ignored.
        fs::remove_all(dir, ec);
    }
};

TBenchJig& Jig()
{
    // Built on first use and then shared, so the directory scan and setup are not timed and happen
    // once per run.
    static TBenchJig jig;
    return jig;
}

bool Examine(benchmark::State& state, TBenchJig& j)
{
    TJigRead r;
    // The empty-path test comes first, so ReadJigsaw is never called with no file; on a skip the
    // message holds the path and the read's error.
    if (j.path.empty() || !ReadJigsaw(j.g, j.path, JIG_EXAMINE, r)) {
        state.SkipWithError(
            ("examining failed: " + j.path + " " + ToolMessageText(r.Error)).c_str());
        return false;
    }
    return true;
}

void BM_JigExamine(benchmark::State& state)
{
    TBenchJig& j = Jig();
    for (auto _ : state) {
        if (!Examine(state, j))
            break;
    }
    state.SetLabel(fs::path(j.path).filename().string());
}
BENCHMARK(BM_JigExamine)->Unit(benchmark::kMicrosecond);

void BM_JigOpen(benchmark::State& state)
{
    TBenchJig& j = Jig();
    // One untimed examine first, so a missing or broken file skips the benchmark before the timed
    // opens.
    if (!Examine(state, j))
        return;
    for (auto _ : state) {
        TJigRead r;
        if (!ReadJigsaw(j.g, j.path, JIG_OPEN, r)) {
            state.SkipWithError(ToolMessageText(r.Error).c_str());
            break;
        }
    }
    // Counts the whole file size per iteration, as the plain copy does, so the two throughputs
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * j.size);
}
BENCHMARK(BM_JigOpen)->Unit(benchmark::kMicrosecond);

void BM_JigOpenAndDecode(benchmark::State& state)
{
    TBenchJig& j = Jig();
    if (!Examine(state, j))
        return;
    for (auto _ : state) {
        TJigRead r;
        TMessage error;
        if (!ReadJigsaw(j.g, j.path, JIG_OPEN, r) ||
            !DecodePictureFile(j.g.Files.sTempBmp, j.g.LoadBmp, &error)) {
            // Prefers the read's error; when that is empty, the failure came from decoding, so the
            // decoder's message is shown.
            state.SkipWithError(ToolMessageText(r.Error.Empty() ? error : r.Error).c_str());
            break;
        }
        benchmark::DoNotOptimize(j.g.LoadBmp.bits);
    }
    state.SetLabel(std::to_string(j.g.LoadBmp.width) + " x " + std::to_string(j.g.LoadBmp.height));
}
BENCHMARK(BM_JigOpenAndDecode)->Unit(benchmark::kMillisecond);

// The baseline: the whole file read and written again in BLOCK_CHUNK pieces.
void BM_PlainFileCopy(benchmark::State& state)
{
    TBenchJig& j = Jig();
    // The same BLOCK_CHUNK buffer size as the jigsaw reader, so only the unscrambling separates
    // the two figures.
    std::vector<uint8_t> chunk(BLOCK_CHUNK);
    for (auto _ : state) {
        std::FILE* in = std::fopen(j.path.c_str(), "rb");
        // Writes to the scratch file the open also writes, so both copies land on the same disk.
        std::FILE* out = std::fopen(j.g.Files.sTempBmp.c_str(), "wb");
        if (!in || !out) {
            state.SkipWithError("cannot open the files");
            if (in)
                std::fclose(in);
            if (out)
                std::fclose(out);
            break;
        }
        size_t n = 0;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            std::fwrite(chunk.data(), 1, n, out);
        std::fclose(in);
        std::fclose(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * j.size);
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMicrosecond);

// Unscrambling alone, in memory, with key rotation.
void BM_JigUnscramble(benchmark::State& state)
{
    // Sized like the jigsaw file, or 1 << 20 = 1048576 bytes when none was found; the buffer is
    // unscrambled in place again every round.
    std::vector<uint8_t> data(static_cast<size_t>(Jig().size > 0 ? Jig().size : 1 << 20), 0x33);
    for (auto _ : state) {
        ScrambleBytes(data.data(), data.size(), JIG_PICTURE_KEY, true);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_JigUnscramble)->Unit(benchmark::kMicrosecond);

} // namespace
