/*
 * Turns a decoded picture into the bytes of a one-sided jigsaw file. First, the size is fitted to
 * a longest side; if it differs, or the pixels are not 24-bit, the picture is area-averaged into a
 * scaled copy. That copy is then encoded as JPEG or BMP, a thumbnail is shrunk from it, and the
 * info text gets a UTF-8 byte-order mark. BuildJigsaw assembles all of this. An optional progress
 * callback runs between the steps and can cancel the work; a cancel returns false with an empty
 * error. MakeJigsawFromFile does the decoding first and supplies a default info text.
 */
#include "files/jigmaker.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/errorkeys.h"
#include "files/jigfile.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"

namespace {

// Which source pixels one target pixel covers along one axis, and how much
// of each (the weights of a span sum to 1).
struct TSpan {
    int32_t first = 0;
    int32_t count = 0;
    size_t at = 0; // first weight in the weight table
};

// Target pixel i covers the source interval [i·scale, (i+1)·scale), and each source pixel is
// weighted by its overlap. For example, src 5 and dst 2 give scale 2.5: pixel 0 spans sources 0–2
// with weights 0.4, 0.4, 0.2, and pixel 1 spans sources 2–4 with weights 0.2, 0.4, 0.4. When
// enlarging, each span holds a single source pixel with weight 1.
void BuildSpans(int32_t src, int32_t dst, std::vector<TSpan>& spans, std::vector<float>& weights)
{
    spans.resize(static_cast<size_t>(dst));
    weights.clear();
    const double scale = static_cast<double>(src) / dst;
    for (int32_t i = 0; i < dst; i++) {
        const double a = i * scale;
        const double b = (i + 1) * scale;
        // The clamps keep spans inside the source even when floating-point rounding pushes an edge
        // past it.
        const auto first = std::clamp(static_cast<int32_t>(std::floor(a)), 0, src - 1);
        const auto last = std::clamp(static_cast<int32_t>(std::ceil(b)) - 1, first, src - 1);
        TSpan& s = spans[static_cast<size_t>(i)];
        s.first = first;
        s.count = last - first + 1;
        s.at = weights.size();
        double total = 0;
        for (int32_t k = first; k <= last; k++) {
            const double cover = std::max(0.0, std::min(b, k + 1.0) - std::max(a, double(k)));
            weights.push_back(static_cast<float>(cover));
            total += cover;
        }
        for (int32_t k = 0; k < s.count; k++) {
            float& w = weights[s.at + static_cast<size_t>(k)];
            // A span with no overlap at all falls back to equal weights, so every span still sums
            // to 1.
            w = total > 0 ? static_cast<float>(w / total) : 1.0f / static_cast<float>(s.count);
        }
    }
}

// Writes three floats per target pixel. Stepping by bpp lets a 4-byte source skip its fourth byte.
void ShrinkRow(const uint8_t* src, int32_t bpp, const std::vector<TSpan>& spans,
               const std::vector<float>& weights, float* out)
{
    for (const TSpan& s : spans) {
        float c0 = 0, c1 = 0, c2 = 0;
        const uint8_t* p = src + static_cast<size_t>(s.first) * static_cast<size_t>(bpp);
        const float* w = weights.data() + s.at;
        for (int32_t k = 0; k < s.count; k++, p += bpp) {
            c0 += w[k] * p[0];
            c1 += w[k] * p[1];
            c2 += w[k] * p[2];
        }
        *out++ = c0;
        *out++ = c1;
        *out++ = c2;
    }
}

} // namespace

void JigThumbSize(int32_t w, int32_t h, int32_t& tw, int32_t& th)
{
    tw = w;
    th = h;
    // Empty sizes, and pictures that already fit the thumbnail box, keep their own size.
    if (w <= 0 || h <= 0 || (w <= JIG_THUMB_MAX_W && h <= JIG_THUMB_MAX_H))
        return;
    // The height is fitted first, and the width is fitted instead if the result is too wide. If
    // the box were 240 x 180, 1000 x 500 would first give 360 x 180, which is too wide, so 240 x
    // 120.
    int64_t nw = int64_t{JIG_THUMB_MAX_H} * w / h;
    int64_t nh = JIG_THUMB_MAX_H;
    if (nw > JIG_THUMB_MAX_W) {
        nw = JIG_THUMB_MAX_W;
        nh = int64_t{JIG_THUMB_MAX_W} * h / w;
    }
    tw = static_cast<int32_t>(std::max<int64_t>(1, nw));
    th = static_cast<int32_t>(std::max<int64_t>(1, nh));
}

void ScaleToMaxSide(int32_t w, int32_t h, int32_t maxSide, int32_t& sw, int32_t& sh)
{
    sw = w;
    sh = h;
    if (maxSide <= 0 || (w <= maxSide && h <= maxSide))
        return;
    const int64_t longer = std::max(w, h);
    auto scaled = [&](int64_t side) {
        return static_cast<int32_t>(
            std::max<int64_t>(1, (2 * side * maxSide + longer) / (2 * longer)));
    };
    sw = w >= h ? maxSide : scaled(w);
    sh = w >= h ? scaled(h) : maxSide;
}

void ShrinkInto(TMyBmp& d, const TMyBmp& s)
{
    // The function returns without writing anything for an empty bitmap or fewer than three bytes
    // per pixel, leaving d as it was.
    if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0 || d.bytesPerPixel < 3 ||
        s.bytesPerPixel < 3)
        return;
    std::vector<TSpan> columns;
    std::vector<TSpan> rows;
    std::vector<float> columnWeights;
    std::vector<float> rowWeights;
    BuildSpans(s.width, d.width, columns, columnWeights);
    BuildSpans(s.height, d.height, rows, rowWeights);
    const size_t rowFloats = static_cast<size_t>(d.width) * 3;
    std::vector<float> line(rowFloats);
    std::vector<float> sum(rowFloats);
    for (int32_t y = 0; y < d.height; y++) {
        const TSpan& r = rows[static_cast<size_t>(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        // Each source row in the row span is shrunk horizontally and then added with its row
        // weight. Rows shared by neighbouring spans are shrunk once for each span.
        for (int32_t k = 0; k < r.count; k++) {
            ShrinkRow(BmpRowPtr(s, r.first + k), s.bytesPerPixel, columns, columnWeights,
                      line.data());
            const float w = rowWeights[r.at + static_cast<size_t>(k)];
            for (size_t i = 0; i < rowFloats; i++)
                sum[i] += w * line[i];
        }
        uint8_t* out = BmpRowPtr(d, y);
        for (int32_t x = 0; x < d.width; x++, out += d.bytesPerPixel) {
            for (int c = 0; c < 3; c++) {
                // Adding 0.5 before truncation rounds to the nearest value, and the clamp keeps
                // float error within a byte.
                const float v = sum[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] + 0.5f;
                out[c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
        }
    }
}

bool MakeJigsaw(const TMyBmp& picture, const TJigMakeOptions& o, TJigMade& out, TMessage* error)
{
    if (picture.width <= 0 || picture.height <= 0 || picture.bytesPerPixel < 3)
        return Fail(error, MS_NoPicture);
    if (o.Code.size() > static_cast<size_t>(JIG_CODE_MAX))
        return Fail(error, MS_CodeTooLong, JIG_CODE_MAX);
    // The size is based on FullW x FullH when both are given, otherwise on the picture's own size.
    const bool full = o.FullW > 0 && o.FullH > 0;
    const int32_t sourceW = full ? o.FullW : picture.width;
    const int32_t sourceH = full ? o.FullH : picture.height;
    int32_t w = 0;
    int32_t h = 0;
    ScaleToMaxSide(sourceW, sourceH, o.MaxSide, w, h);
    if (w < JIG_MIN_SIDE || h < JIG_MIN_SIDE)
        return Fail(error, MS_PictureTooSmall, w, h, JIG_MIN_SIDE, JIG_MIN_SIDE);
    if (w > JIG_MAX_SIDE || h > JIG_MAX_SIDE || int64_t{w} * h > PICTURE_MAX_PIXELS)
        return Fail(error, MS_PictureTooLarge, w, h, JIG_MAX_SIDE, PICTURE_MAX_PIXELS);

    TMyBmp scaled;
    const TMyBmp* stored = &picture;
    // After this step, stored is always a 24-bit bitmap of exactly w x h, which is what the header
    // will claim.
    if (w != picture.width || h != picture.height || picture.bytesPerPixel != 3) {
        if (!BmpCreate24(scaled, w, h))
            return Fail(error, MS_PictureNoMemory, w, h);
        ShrinkInto(scaled, picture);
        stored = &scaled;
    }
    // A progress callback that returns false cancels the work. The error is cleared so a caller
    // can tell a cancel from a failure.
    auto stopped = [&](int32_t done) {
        if (!o.Progress || o.Progress(done))
            return false;
        if (error)
            *error = TMessage{};
        return true;
    };
    if (stopped(1))
        return false;

    TJigContent c;
    c.Width = w;
    c.Height = h;
    c.Code = o.Code;
    if (o.StoreBmp) {
        if (!BmpWriteMemory(*stored, c.Picture))
            return Fail(error, MS_PictureNotBmp);
        // The reader refuses picture blocks above BMP_MAX_FILE_SIZE, so a larger file could never
        // be opened.
        if (c.Picture.size() > BMP_MAX_FILE_SIZE)
            return Fail(error, MS_PictureTooLargeForBmp);
    } else {
        if (!JpegEncodeMemory(*stored, o.Quality, c.Picture, error))
            return false;
        // The game decodes only pictures that start with this exact header.
        if (!IsJfifMemory(c.Picture.data(), c.Picture.size()))
            return Fail(error, MS_EncoderNoJfif);
        if (c.Picture.size() > BMP_MAX_FILE_SIZE)
            return Fail(error, MS_EncodedTooLarge);
    }
    if (stopped(2))
        return false;

    int32_t tw = 0;
    int32_t th = 0;
    JigThumbSize(w, h, tw, th);
    TMyBmp thumb;
    if (!BmpCreate24(thumb, tw, th))
        return Fail(error, MS_ThumbNoMemory);
    // The thumbnail is shrunk from the already scaled picture, not from the source.
    ShrinkInto(thumb, *stored);
    if (!JpegEncodeMemory(thumb, o.Quality, c.Thumb, error))
        return false;
    if (stopped(3))
        return false;

    static const char BOM[3] = {'\xEF', '\xBB', '\xBF'};
    // The byte-order mark tells the reader's text decoding that the info is UTF-8.
    c.Info.assign(BOM, BOM + 3);
    c.Info.insert(c.Info.end(), o.Info.begin(), o.Info.end());

    TJigMade made;
    if (!BuildJigsaw(c, made.File, error))
        return false;
    made.Thumb = std::move(c.Thumb);
    made.Width = w;
    made.Height = h;
    made.ThumbW = tw;
    made.ThumbH = th;
    made.SourceW = sourceW;
    made.SourceH = sourceH;
    // out is replaced only at the end, so any failure or cancel leaves it unchanged.
    out = std::move(made);
    return true;
}

bool MakeJigsawFromFile(const std::string& picturePath, const TJigMakeOptions& o, TJigMade& out,
                        TMessage* error)
{
    TMyBmp picture;
    TJigMakeOptions withInfo = o;
    {
        std::vector<uint8_t> data;
        if (!ReadWholeFile(picturePath, BMP_MAX_FILE_SIZE, data, error))
            return false;
        // MaxSide is passed to the decoder, which reports the source's full size in withInfo.FullW
        // and FullH; MakeJigsaw then bases its sizes on them.
        if (!DecodeAnyPicture(data.data(), data.size(), picture, error, o.MaxSide, &withInfo.FullW,
                              &withInfo.FullH))
            return false;
    }
    if (withInfo.Info.empty())
        withInfo.Info = std::filesystem::path(picturePath).stem().string();
    return MakeJigsaw(picture, withInfo, out, error);
}
