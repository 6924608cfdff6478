// Bitmap engine speed beside the matching Qt operation and a memcpy of the
// same bytes, so the figures read as ratios within one run. Real time is
// measured because Qt may spread its work over threads.
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/mybmp.h"

namespace {

// One xorshift step on 32 bits: three shift-and-xor rounds update state in place and return it, so
// a given seed repeats the same sequence in every run. A state of zero stays zero forever, so
// seeds must be nonzero.
uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void FillRandom(uint8_t* p, size_t n, uint32_t seed)
{
    uint32_t state = seed;
    // Each byte is the top 8 bits of the next step, and the bytes depend only on seed, so two
    // calls with the same seed write the same bytes.
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(NextRandom(state) >> 24);
}

// Smooth content (a gradient with noise) rather than white noise, closer to
// a photograph; alpha, when present, is random in every pixel.
void FillPicture(TMyBmp& b, uint32_t seed)
{
    uint32_t state = seed;
    for (int32_t y = 0; y < b.height; ++y) {
        // Rows are reached through BmpRowPtr and pixels by stepping bytesPerPixel, so the same
        // loop serves 24-bit and 32-bit bitmaps.
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t x = 0; x < b.width; ++x, p += b.bytesPerPixel) {
            const uint32_t n = NextRandom(state);
            // Each channel is a coordinate plus up to 15 of noise from its own 4-bit field of n,
            // cut to a byte so the gradient wraps every 256 pixels: x = 300 with n & 15 = 5 gives
            // 305, stored as 49.
            p[0] = static_cast<uint8_t>(x + (n & 15));
            p[1] = static_cast<uint8_t>(y + ((n >> 4) & 15));
            p[2] = static_cast<uint8_t>(x + y + ((n >> 8) & 15));
            // Only 32-bit bitmaps get the alpha byte, the top 8 bits of n, which no colour channel
            // uses.
            if (b.bytesPerPixel == 4)
                p[3] = static_cast<uint8_t>(n >> 24);
        }
    }
}

QImage QtPicture(int w, int h, QImage::Format format, uint32_t seed)
{
    // A new QImage's pixel memory is not initialised, so every scanline is filled below.
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        FillRandom(img.scanLine(y), static_cast<size_t>(img.bytesPerLine()), seed + y);
    return img;
}

void MemcpyBytes(benchmark::State& state, size_t bytes)
{
    // Two separate buffers so the copy never overlaps; a is filled once, with seed 7, before
    // timing.
    std::vector<uint8_t> a(bytes), b(bytes);
    FillRandom(a.data(), bytes, 7);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        // Nothing ever reads b, so DoNotOptimize and ClobberMemory keep the compiler from dropping
        // or merging the copies.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // Bytes per iteration times iterations, so the rate is the copy bandwidth the other benches
    // are read against.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

constexpr int BIG_W = 4000, BIG_H = 3000;
// 4000 x 3000 x 3 = 36,000,000 bytes, one 24-bit image of the big size, computed in size_t.
constexpr size_t BIG_BYTES = size_t{BIG_W} * BIG_H * 3;

// ---------------------------------------------------------------- resampling

void BM_BmpStretch_4000x3000_to_1920x1080(benchmark::State& state)
{
    TMyBmp s, d;
    BmpCreate24(s, BIG_W, BIG_H);
    BmpCreate24(d, 1920, 1080);
    FillPicture(s, 1);
    for (auto _ : state) {
        // d is created at the target size once, outside the loop; QImage::scaled below returns a
        // new image each call, so the Qt figure includes that allocation.
        BmpStretch(d, s);
        benchmark::DoNotOptimize(d.bits);
    }
    // The rate counts source bytes, 36,000,000 per iteration, as the Qt and memcpy benches do, so
    // the three rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_BYTES));
}
BENCHMARK(BM_BmpStretch_4000x3000_to_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtScaledSmooth_4000x3000_to_1920x1080(benchmark::State& state)
{
    // Format_BGR888 has three bytes per pixel, the same size as the 24-bit source above, but its
    // content is QtPicture's noise rather than FillPicture's gradient.
    const QImage s = QtPicture(BIG_W, BIG_H, QImage::Format_BGR888, 1);
    for (auto _ : state) {
        QImage d = s.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(d.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_BYTES));
}
BENCHMARK(BM_QtScaledSmooth_4000x3000_to_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy_4000x3000x3(benchmark::State& state)
{
    MemcpyBytes(state, BIG_BYTES);
}
BENCHMARK(BM_Memcpy_4000x3000x3)->Unit(benchmark::kMillisecond)->UseRealTime();

// -------------------------------------------------------------- quarter turns

void BM_BmpRotateCW_4000x3000(benchmark::State& state)
{
    TMyBmp s, d;
    BmpCreate24(s, BIG_W, BIG_H);
    FillPicture(s, 2);
    for (auto _ : state) {
        // d is never created here; it is handed to BmpRotateCW as constructed on the first
        // iteration and reused after.
        BmpRotateCW(d, s);
        benchmark::DoNotOptimize(d.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_BYTES));
}
BENCHMARK(BM_BmpRotateCW_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpRotateCWMargin5_4000x3000(benchmark::State& state)
{
    TMyBmp s, d;
    BmpCreate24(s, BIG_W, BIG_H);
    FillPicture(s, 3);
    for (auto _ : state) {
        // Same picture size and byte count as the plain turn, so the gap between the two figures
        // is the cost of passing 5 to BmpRotateCWMargin.
        BmpRotateCWMargin(d, s, 5);
        benchmark::DoNotOptimize(d.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_BYTES));
}
BENCHMARK(BM_BmpRotateCWMargin5_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtRotate90_4000x3000(benchmark::State& state)
{
    const QImage s = QtPicture(BIG_W, BIG_H, QImage::Format_BGR888, 2);
    for (auto _ : state) {
        // QTransform().rotate(90) is a quarter turn; transformed returns a newly allocated image
        // on every call.
        QImage d = s.transformed(QTransform().rotate(90));
        benchmark::DoNotOptimize(d.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_BYTES));
}
BENCHMARK(BM_QtRotate90_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----------------------------------------------------------------- seed fill

void BM_BmpFloodFill_2000x2000(benchmark::State& state)
{
    TMyBmp b;
    BmpCreate24(b, 2200, 2200);
    // The whole bitmap first takes the frame colour 0x0000FF, into which the black region is then
    // painted at (100, 100).
    BmpFillRect(b, 0, 0, 2200, 2200, 0x0000FF);
    // A 2000 x 2000 region with a few islands, inside a red frame.
    BmpFillRect(b, 100, 100, 2000, 2000, 0x000000);
    // Islands are 20 x 20 squares in the frame colour; the largest x is 150 + 39 * 48 = 2022 and
    // the largest y 150 + 39 * 37 = 1593, so with their 20 pixels all stay inside the region,
    // which ends at 2100.
    for (int i = 0; i < 40; ++i)
        BmpFillRect(b, 150 + i * 48, 150 + (i * 37) % 1800, 20, 20, 0x0000FF);
    int32_t colour = 0x00FF00;
    for (auto _ : state) {
        // The colour alternates: 0x00FF00 XOR (0x00FF00 ^ 0xFF0000) gives 0xFF0000 on the first
        // iteration and 0x00FF00 on the second, so each fill recolours a region the previous one
        // left in the other colour, and neither equals the frame and island colour.
        colour ^= 0x00FF00 ^ 0xFF0000;
        // (120, 120) lies in the black region above and left of every island, since islands start
        // at 150.
        BmpFloodFill(b, 120, 120, colour, nullptr);
        benchmark::DoNotOptimize(b.bits);
    }
    // Counts the 2000 x 2000 region at 3 bytes, 12,000,000 bytes, the 40 islands' 16,000 pixels
    // included.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2000 * 2000 * 3));
}
BENCHMARK(BM_BmpFloodFill_2000x2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----------------------------------------------------------------- blending

constexpr int SPRITE = 512;

void BM_BmpBlendBlt_32on24_512(benchmark::State& state)
{
    TMyBmp s, d;
    // Seeds 4 and 5 in both 32-bit source benches give the same colour bytes per pixel;
    // FillPicture leaves a random alpha in every source pixel.
    BmpCreate32(s, SPRITE, SPRITE);
    BmpCreate24(d, SPRITE, SPRITE);
    FillPicture(s, 4);
    FillPicture(d, 5);
    TMyRect clip;
    // The clip is the whole 512 x 512 destination.
    RectSetLTWH(clip, 0, 0, SPRITE, SPRITE);
    for (auto _ : state) {
        BmpBlendBlt(d, 0, 0, SPRITE, SPRITE, s, 0, 0, SPRITE, SPRITE, clip);
        benchmark::DoNotOptimize(d.bits);
    }
    // Counts 512 x 512 x 4 = 1,048,576 bytes, the 32-bit source size, also for the 24-bit
    // destination, matching the memcpy bench of that size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SPRITE * SPRITE * 4));
}
BENCHMARK(BM_BmpBlendBlt_32on24_512)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BmpBlendBlt_32on32_512(benchmark::State& state)
{
    TMyBmp s, d;
    BmpCreate32(s, SPRITE, SPRITE);
    BmpCreate32(d, SPRITE, SPRITE);
    FillPicture(s, 4);
    FillPicture(d, 5);
    TMyRect clip;
    RectSetLTWH(clip, 0, 0, SPRITE, SPRITE);
    for (auto _ : state) {
        BmpBlendBlt(d, 0, 0, SPRITE, SPRITE, s, 0, 0, SPRITE, SPRITE, clip);
        benchmark::DoNotOptimize(d.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SPRITE * SPRITE * 4));
}
BENCHMARK(BM_BmpBlendBlt_32on32_512)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The alpha of a real sprite: an opaque disc with a soft 3-pixel rim on a
// transparent ground.
uint8_t SpriteAlpha(int x, int y)
{
    const int dx = x - SPRITE / 2, dy = y - SPRITE / 2;
    const double r = std::sqrt(double(dx * dx + dy * dy));
    // edge = 512 * 0.45 = 230.4 from the centre at 256: radius up to 227.4 is opaque, 230.4 and
    // beyond transparent, and between them alpha falls by 85 per pixel, so r = 229 gives 1.4 * 85
    // = 119 and the inner edge of the rim reaches 3 * 85 = 255.
    const double edge = SPRITE * 0.45;
    if (r <= edge - 3)
        return 255;
    if (r >= edge)
        return 0;
    return static_cast<uint8_t>((edge - r) * 85);
}

void BM_BmpBlendBlt_32on24_512_Sprite(benchmark::State& state)
{
    TMyBmp s, d;
    BmpCreate32(s, SPRITE, SPRITE);
    BmpCreate24(d, SPRITE, SPRITE);
    FillPicture(s, 4);
    FillPicture(d, 5);
    // Replaces only the alpha byte of the FillPicture source, keeping its colours, so unlike the
    // benches above most pixels are fully opaque or fully transparent and only the thin rim is
    // partial.
    for (int y = 0; y < SPRITE; ++y)
        for (int x = 0; x < SPRITE; ++x)
            BmpPixelPtr(s, x, y)[3] = SpriteAlpha(x, y);
    TMyRect clip;
    RectSetLTWH(clip, 0, 0, SPRITE, SPRITE);
    for (auto _ : state) {
        BmpBlendBlt(d, 0, 0, SPRITE, SPRITE, s, 0, 0, SPRITE, SPRITE, clip);
        benchmark::DoNotOptimize(d.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SPRITE * SPRITE * 4));
}
BENCHMARK(BM_BmpBlendBlt_32on24_512_Sprite)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QtDrawImage_ARGB32PM_on_RGB32_512_Sprite(benchmark::State& state)
{
    // Format_ARGB32 holds 32-bit values 0xAARRGGBB, so on a little-endian machine byte 4x+3 of a
    // row is the alpha the loop below replaces.
    QImage argb = QtPicture(SPRITE, SPRITE, QImage::Format_ARGB32, 4);
    for (int y = 0; y < SPRITE; ++y)
        for (int x = 0; x < SPRITE; ++x)
            argb.scanLine(y)[4 * x + 3] = SpriteAlpha(x, y);
    // The conversion to premultiplied alpha runs once, before timing, so only the draw is
    // measured.
    const QImage s = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage d = QtPicture(SPRITE, SPRITE, QImage::Format_RGB32, 5);
    for (auto _ : state) {
        // The painter is opened and ended every iteration, so its setup and end() are inside the
        // timing.
        QPainter p(&d);
        p.drawImage(0, 0, s);
        p.end();
        benchmark::DoNotOptimize(d.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SPRITE * SPRITE * 4));
}
BENCHMARK(BM_QtDrawImage_ARGB32PM_on_RGB32_512_Sprite)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_QtDrawImage_ARGB32PM_on_RGB32_512(benchmark::State& state)
{
    // Same noise with random alpha in every pixel as the 32-bit blend benches, premultiplied once
    // before timing.
    QImage s = QtPicture(SPRITE, SPRITE, QImage::Format_ARGB32, 4)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage d = QtPicture(SPRITE, SPRITE, QImage::Format_RGB32, 5);
    for (auto _ : state) {
        QPainter p(&d);
        p.drawImage(0, 0, s);
        p.end();
        benchmark::DoNotOptimize(d.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SPRITE * SPRITE * 4));
}
BENCHMARK(BM_QtDrawImage_ARGB32PM_on_RGB32_512)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Memcpy_512x512x4(benchmark::State& state)
{
    // 512 x 512 x 4 = 1,048,576 bytes, the count the 512 blend benches report.
    MemcpyBytes(state, size_t{SPRITE} * SPRITE * 4);
}
BENCHMARK(BM_Memcpy_512x512x4)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int VIEW_W = 1920, VIEW_H = 1080;

void BM_BmpBlendBlt_24on24_1920x1080(benchmark::State& state)
{
    TMyBmp s, d;
    // FillPicture writes no alpha byte into a 24-bit bitmap, so the source has colour only; the
    // destination is never filled.
    BmpCreate24(s, VIEW_W, VIEW_H);
    BmpCreate24(d, VIEW_W, VIEW_H);
    FillPicture(s, 6);
    TMyRect clip;
    RectSetLTWH(clip, 0, 0, VIEW_W, VIEW_H);
    for (auto _ : state) {
        BmpBlendBlt(d, 0, 0, VIEW_W, VIEW_H, s, 0, 0, VIEW_W, VIEW_H, clip);
        benchmark::DoNotOptimize(d.bits);
    }
    // 1920 x 1080 x 3 = 6,220,800 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * VIEW_W * VIEW_H * 3));
}
BENCHMARK(BM_BmpBlendBlt_24on24_1920x1080)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QtDrawImage_RGB888_on_RGB888_1920x1080(benchmark::State& state)
{
    const QImage s = QtPicture(VIEW_W, VIEW_H, QImage::Format_BGR888, 6);
    // Both images are 24-bit BGR888, the Qt counterpart of the 24-bit blend above; d is never
    // filled before drawing.
    QImage d(VIEW_W, VIEW_H, QImage::Format_BGR888);
    for (auto _ : state) {
        QPainter p(&d);
        p.drawImage(0, 0, s);
        p.end();
        benchmark::DoNotOptimize(d.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * VIEW_W * VIEW_H * 3));
}
BENCHMARK(BM_QtDrawImage_RGB888_on_RGB888_1920x1080)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Memcpy_1920x1080x3(benchmark::State& state)
{
    MemcpyBytes(state, size_t{VIEW_W} * VIEW_H * 3);
}
BENCHMARK(BM_Memcpy_1920x1080x3)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
