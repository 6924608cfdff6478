// Picture decoding speed on the sample photo (1600 x 1000), beside Qt's
// decoder of the same bytes and a memcpy of the decoded pixels, so the
// figures read as ratios within one run. The file is read once; every
// iteration decodes from memory. Real time because Qt may use threads.
#include <QByteArray>
#include <QImage>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/bmpfile.h"
#include "platform/jpeg.h"

namespace {

const std::vector<uint8_t>& AquaJpeg()
{
    // A function-local static, so the file is read once, on the first call from any bench, and
    // later calls return the same bytes; a missing file gives an empty vector.
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream f(std::string(VELOR_SOURCE_DIR) + "/tests/data/aqua.jpg", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }();
    return bytes;
}

const TMyBmp& AquaPixels()
{
    // Decoded once from AquaJpeg; the encode, BMP and memcpy benches work from this bitmap, and
    // SetPixelBytes takes its size.
    static const TMyBmp bmp = [] {
        TMyBmp b;
        JpegDecodeMemory(AquaJpeg().data(), AquaJpeg().size(), b, nullptr);
        return b;
    }();
    return bmp;
}

void SetPixelBytes(benchmark::State& state)
{
    const TMyBmp& b = AquaPixels();
    // Every bench here reports decoded pixel bytes, width x height x 3, 4,800,000 for 1600 x 1000,
    // whether it decodes, encodes or copies, so the rates share one basis; it also runs after a
    // bench stopped with an error.
    state.SetBytesProcessed(int64_t(state.iterations()) * b.width * b.height * 3);
}

void BM_JpegDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = AquaJpeg();
    for (auto _ : state) {
        // A new bitmap each iteration, so each decode builds its result from nothing, as the
        // QImage does in the Qt bench.
        TMyBmp out;
        if (!JpegDecodeMemory(file.data(), file.size(), out, nullptr)) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.bits);
    }
    SetPixelBytes(state);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecodeQt(benchmark::State& state)
{
    const std::vector<uint8_t>& file = AquaJpeg();
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    for (auto _ : state) {
        QImage image;
        if (!image.loadFromData(bytes, "JPEG")) {
            state.SkipWithError("Qt could not decode the photo");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    SetPixelBytes(state);
}
BENCHMARK(BM_JpegDecodeQt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode(benchmark::State& state)
{
    const TMyBmp& b = AquaPixels();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!JpegEncodeMemory(b, 90, out, nullptr)) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPixelBytes(state);
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpRead24(benchmark::State& state)
{
    std::vector<uint8_t> file;
    // The BMP file is built once, before timing, from the decoded photo, so only BmpReadMemory is
    // measured.
    BmpWriteMemory(AquaPixels(), file);
    for (auto _ : state) {
        TMyBmp out;
        if (!BmpReadMemory(file.data(), file.size(), out, nullptr)) {
            state.SkipWithError("reading failed");
            break;
        }
        benchmark::DoNotOptimize(out.bits);
    }
    SetPixelBytes(state);
}
BENCHMARK(BM_BmpRead24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for any decoder: copying the decoded pixels once.
void BM_DecodedMemcpy(benchmark::State& state)
{
    const TMyBmp& b = AquaPixels();
    std::vector<uint8_t> target(size_t(b.size));
    for (auto _ : state) {
        // Copies b.size bytes, the bitmap's whole buffer, while SetPixelBytes reports width x
        // height x 3.
        std::memcpy(target.data(), b.bits, target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetPixelBytes(state);
}
BENCHMARK(BM_DecodedMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
