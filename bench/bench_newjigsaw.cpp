// New Jigsaw from Picture on a 24-megapixel photo (6000 x 4000, made here
// once and stored as a camera stores it: a JPEG with an Exif segment and no
// JFIF header). Beside the making, the same picture decoded once and encoded
// once at full size by libjpeg-turbo, so the figures read as a ratio within
// one run: the making should take at most twice that pair.
//
//   NewJigsaw24Mp/Make   decode (at the size the jigsaw needs) + scale +
//                        picture and thumbnail encoded + file built, in memory
//   NewJigsaw24Mp/Flow   the player's command: file read, the making, the
//                        jigsaw written beside its name, synced and renamed
//   Jpeg24Mp/Decode, Jpeg24Mp/Encode, Jpeg24Mp/DecodeEncode   the baseline
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/game.h"
#include "app/newjigsaw.h"
#include "files/jigmaker.h"
#include "platform/jpeg.h"
#include "platform/picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t PHOTO_W = 6000;
constexpr int32_t PHOTO_H = 4000;
constexpr int PHOTO_QUALITY = 90;

// Smooth light and shade with fine grain, so the JPEG holds about as much
// as a camera's photo of that size (several megabytes), not a flat field
// that costs the decoder nothing.
TMyBmp SyntheticPhoto()
{
    TMyBmp b;
    BmpCreate24(b, PHOTO_W, PHOTO_H);
    uint32_t grain = 12345;
    for (int32_t y = 0; y < PHOTO_H; y++) {
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t x = 0; x < PHOTO_W; x++, p += 3) {
            grain = grain * 1664525u + 1013904223u;
            const int noise = int(grain >> 28) - 8;
            const int wave = ((x / 37 + y / 23) % 7) * 9;
            p[0] = ClampByte(60 + x * 120 / PHOTO_W + wave + noise);
            p[1] = ClampByte(90 + y * 100 / PHOTO_H - wave / 2 + noise);
            p[2] = ClampByte(140 + ((x ^ y) & 63) - wave + noise);
        }
    }
    return b;
}

// The photo as a camera stores it: Exif in APP1, upright (orientation 1),
// no JFIF header.
const std::vector<uint8_t>& PhotoJpeg()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> jfif;
        JpegEncodeMemory(SyntheticPhoto(), PHOTO_QUALITY, jfif, nullptr);
        // The start of the file, then Exif with one entry: orientation 1.
        static const uint8_t HEAD[] = {
            0xFF, 0xD8, 0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0,
            0,    1,    0,    0x12, 1, 3,  0,   1,   0,   0,   0, 1, 0,   0,   0,  0, 0, 0, 0};
        const size_t app0End = 4 + (size_t(jfif[4]) << 8 | jfif[5]);
        std::vector<uint8_t> out;
        out.reserve(sizeof HEAD + jfif.size());
        out.assign(std::begin(HEAD), std::end(HEAD));
        out.insert(out.end(), jfif.begin() + long(app0End), jfif.end());
        return out;
    }();
    return bytes;
}

void ReportPhoto(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["MB"] = double(PhotoJpeg().size()) / 1e6;
}

void BM_NewJigsaw24MpMake(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PhotoJpeg();
    for (auto _ : state) {
        TMyBmp picture;
        TJigMakeOptions o;
        TJigMade made;
        TMessage error;
        if (!DecodeAnyPicture(file.data(), file.size(), picture, &error, o.MaxSide, &o.FullW,
                              &o.FullH) ||
            !MakeJigsaw(picture, o, made, &error)) {
            state.SkipWithError("making failed");
            break;
        }
        benchmark::DoNotOptimize(made.File.data());
    }
    ReportPhoto(state);
}
BENCHMARK(BM_NewJigsaw24MpMake)->Name("NewJigsaw24Mp/Make")->Unit(benchmark::kMillisecond);

void BM_NewJigsaw24MpFlow(benchmark::State& state)
{
    const fs::path dir =
        fs::temp_directory_path() / ("velor-bench-newjig-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Jigsaws");
    const std::string picture = (dir / "photo.jpg").string();
    {
        const std::vector<uint8_t>& file = PhotoJpeg();
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    TGame g;
    TSilentFrontEnd fe;
    g.FrontEnd = &fe;
    g.Files.sUserJigDir = (dir / "Jigsaws").string() + "/";
    for (auto _ : state) {
        std::string made;
        if (!NewJigsawFromPicture(g, picture, "Photo", "A photo", made)) {
            state.SkipWithError("the flow failed");
            break;
        }
        // The next round makes it anew rather than being asked to replace it.
        fs::remove(made);
    }
    fs::remove_all(dir);
    ReportPhoto(state);
}
BENCHMARK(BM_NewJigsaw24MpFlow)
    ->Name("NewJigsaw24Mp/Flow")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const TMyBmp& PhotoPixels()
{
    static const TMyBmp bmp = [] {
        TMyBmp b;
        JpegDecodeMemory(PhotoJpeg().data(), PhotoJpeg().size(), b, nullptr);
        return b;
    }();
    return bmp;
}

void BM_Jpeg24MpDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PhotoJpeg();
    for (auto _ : state) {
        TMyBmp out;
        if (!JpegDecodeMemory(file.data(), file.size(), out, nullptr)) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.bits);
    }
    ReportPhoto(state);
}
BENCHMARK(BM_Jpeg24MpDecode)->Name("Jpeg24Mp/Decode")->Unit(benchmark::kMillisecond);

void BM_Jpeg24MpEncode(benchmark::State& state)
{
    const TMyBmp& pixels = PhotoPixels();
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!JpegEncodeMemory(pixels, JIG_DEFAULT_QUALITY, out, nullptr)) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    ReportPhoto(state);
}
BENCHMARK(BM_Jpeg24MpEncode)->Name("Jpeg24Mp/Encode")->Unit(benchmark::kMillisecond);

void BM_Jpeg24MpDecodeEncode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PhotoJpeg();
    for (auto _ : state) {
        TMyBmp pixels;
        std::vector<uint8_t> out;
        if (!JpegDecodeMemory(file.data(), file.size(), pixels, nullptr) ||
            !JpegEncodeMemory(pixels, JIG_DEFAULT_QUALITY, out, nullptr)) {
            state.SkipWithError("decoding or encoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    ReportPhoto(state);
}
BENCHMARK(BM_Jpeg24MpDecodeEncode)->Name("Jpeg24Mp/DecodeEncode")->Unit(benchmark::kMillisecond);

} // namespace
