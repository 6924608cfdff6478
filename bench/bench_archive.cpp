// Unpacking a downloaded jigsaw archive: a jigsaw of about 1 MB (the sample
// photo with grain, re-encoded, so its picture block is as incompressible as
// a real one) in a deflated and in a stored ZIP, unpacked
// from memory into memory, beside a memcpy of the same bytes; and the whole
// install into a folder (unpack, check, fsync, rename) beside an atomic save
// of the same bytes, so the figures read as ratios within one run. Real time
// for the installs: they wait on the disk.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "files/jigfile.h"
#include "library/dninstall.h"
#include "platform/archive.h"
#include "platform/jpeg.h"
#include "platform/savefile.h"
#include "tests/support/archives.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> BigJigsaw()
{
    std::ifstream f(std::string(VELOR_SOURCE_DIR) + "/tests/data/aqua.jpg", std::ios::binary);
    const std::vector<uint8_t> photo((std::istreambuf_iterator<char>(f)), {});
    TMyBmp pixels;
    TJigContent c;
    if (!JpegDecodeMemory(photo.data(), photo.size(), pixels, nullptr))
        return {};
    // A thumbnail of the size the open dialog shows, by nearest pixels.
    TMyBmp thumb;
    if (!BmpCreate24(thumb, 240, 150))
        return {};
    for (int32_t y = 0; y < thumb.height; y++)
        for (int32_t x = 0; x < thumb.width; x++)
            std::memcpy(BmpPixelPtr(thumb, x, y),
                        BmpPixelPtr(pixels, x * pixels.width / thumb.width,
                                    y * pixels.height / thumb.height),
                        3);
    if (!JpegEncodeMemory(thumb, 85, c.Thumb, nullptr))
        return {};
    // Film grain brings the picture block to the size of a large download
    // (about 1 MB) without making it any more compressible.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < pixels.height; y++) {
        uint8_t* p = BmpRowPtr(pixels, y);
        for (int32_t x = 0; x < pixels.width * 3; x++) {
            seed = seed * 1664525u + 1013904223u;
            p[x] = static_cast<uint8_t>(std::clamp(int(p[x]) + int(seed >> 26) - 32, 0, 255));
        }
    }
    if (!JpegEncodeMemory(pixels, 95, c.Picture, nullptr))
        return {};
    c.Width = pixels.width;
    c.Height = pixels.height;
    std::vector<uint8_t> out;
    BuildJigsaw(c, out, nullptr);
    return out;
}

const std::vector<uint8_t>& Jig()
{
    static const std::vector<uint8_t> bytes = BigJigsaw();
    return bytes;
}

const std::vector<uint8_t>& Zip(TTestArchive kind)
{
    static const std::vector<uint8_t> deflated =
        MakeArchive(TTestArchive::Zip, {{"big.vlr", Jig()}});
    static const std::vector<uint8_t> stored =
        MakeArchive(TTestArchive::ZipStored, {{"big.vlr", Jig()}});
    return kind == TTestArchive::ZipStored ? stored : deflated;
}

// Copies every file into one buffer, as a memcpy would.
class TCopySink : public IArchiveSink {
  public:
    explicit TCopySink(size_t capacity) : bytes_(capacity) {}
    bool Begin(const std::string&, int64_t, TMessage*) override
    {
        at_ = 0;
        return true;
    }
    bool Write(const uint8_t* data, size_t n, TMessage*) override
    {
        if (n > bytes_.size() - at_)
            return false;
        std::memcpy(bytes_.data() + at_, data, n);
        at_ += n;
        return true;
    }
    bool End(TMessage*) override { return true; }
    size_t Size() const { return at_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

void SetJigBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Jig().size()));
    state.counters["jigsaw_bytes"] = double(Jig().size());
}

void BM_UnpackZipMemory(benchmark::State& state)
{
    const auto kind = static_cast<TTestArchive>(state.range(0));
    const std::vector<uint8_t>& zip = Zip(kind);
    TCopySink sink(Jig().size());
    for (auto _ : state) {
        if (!UnpackArchiveMemory(zip.data(), zip.size(), sink).Ok() ||
            sink.Size() != Jig().size()) {
            state.SkipWithError("unpacking failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["archive_bytes"] = double(zip.size());
    SetJigBytes(state);
}
BENCHMARK(BM_UnpackZipMemory)
    ->Arg(int(TTestArchive::Zip))
    ->Arg(int(TTestArchive::ZipStored))
    ->Unit(benchmark::kMicrosecond);

void BM_CopyJigsawMemory(benchmark::State& state)
{
    std::vector<uint8_t> copy(Jig().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), Jig().data(), copy.size());
        benchmark::ClobberMemory();
    }
    SetJigBytes(state);
}
BENCHMARK(BM_CopyJigsawMemory)->Unit(benchmark::kMicrosecond);

struct TBenchFolder {
    fs::path root =
        fs::temp_directory_path() / ("velor-bench-archive-" + std::to_string(::getpid()));
    TBenchFolder()
    {
        fs::remove_all(root);
        fs::create_directories(root / "Jigsaws");
    }
    ~TBenchFolder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_InstallZip(benchmark::State& state)
{
    TBenchFolder folder;
    const std::string archive = (folder.root / "download.zip").string();
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(Zip(TTestArchive::Zip).data()),
               std::streamsize(Zip(TTestArchive::Zip).size()));
    for (auto _ : state) {
        TInstallResult r;
        if (ExtractRar(archive, (folder.root / "Jigsaws").string(), ".vlr", r) != 0) {
            state.SkipWithError("install failed");
            break;
        }
    }
    SetJigBytes(state);
}
BENCHMARK(BM_InstallZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveJigsawFile(benchmark::State& state)
{
    TBenchFolder folder;
    const std::string target = (folder.root / "Jigsaws" / "big.vlr").string();
    for (auto _ : state) {
        if (!SaveFileAtomic(target, Jig().data(), Jig().size())) {
            state.SkipWithError("save failed");
            break;
        }
    }
    SetJigBytes(state);
}
BENCHMARK(BM_SaveJigsawFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
