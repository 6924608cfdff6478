/*
 * Recognises pictures by their first bytes, decodes them through the JPEG, PNG, BMP and WebP
 * decoders into 24-bit bitmaps, and sizes or draws them for the game's screen and dialogs.
 * ReadHead feeds the path-based sniffers, and JFIF_START is the only pattern IsJfifMemory accepts.
 * DecodeAnyPicture takes every TPictureFormat, while DecodePictureFile takes only JFIF JPEG or
 * BMP. ComputeFitSize sets the FitW x FitH that FitPicture later scales to. Halve and ShrinkSmooth
 * serve only DrawFitted's thumbnails.
 */
#include "platform/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errorkeys.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/png.h"
#include "platform/webp.h"

namespace {

const uint8_t JFIF_START[12] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01};

// Up to n first bytes of a file; the count read, 0 when it cannot be read.
size_t ReadHead(const std::string& path, uint8_t* out, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    // A short file gives fewer than n bytes, and the callers pass that count on, so a file shorter
    // than the pattern never matches.
    const size_t got = std::fread(out, 1, n, f);
    std::fclose(f);
    return got;
}

// 2 x 2 box average into a new 24-bit bitmap of half the size.
bool Halve(TMyBmp& d, const TMyBmp& s)
{
    // Integer halving drops an odd last row or column: a 5 x 3 source gives 2 x 1, so rows 2y and
    // 2y + 1 always exist.
    if (!BmpCreate24(d, s.width / 2, s.height / 2))
        return false;
    const int32_t bpp = s.bytesPerPixel;
    for (int32_t y = 0; y < d.height; y++) {
        const uint8_t* a = BmpRowPtr(s, 2 * y);
        const uint8_t* b = BmpRowPtr(s, 2 * y + 1);
        uint8_t* o = BmpRowPtr(d, y);
        // Stepping by the source's bytesPerPixel but reading three channels drops a 32-bit
        // source's fourth byte.
        for (int32_t x = 0; x < d.width; x++, a += 2 * bpp, b += 2 * bpp, o += 3) {
            // Adding 2 rounds to nearest: 1 + 2 + 2 + 2 = 7, plus 2 is 9, shifted gives 2 (1.75
            // rounded).
            for (int c = 0; c < 3; c++)
                o[c] = static_cast<uint8_t>((a[c] + a[bpp + c] + b[c] + b[bpp + c] + 2) >> 2);
        }
    }
    return true;
}

// Shrinks s into all of d without the aliasing of plain bilinear sampling
// at large factors: box halving while at least twice too big, bilinear for
// the rest.
bool ShrinkSmooth(TMyBmp& d, const TMyBmp& s)
{
    // The two buffers alternate through k ^= 1, so each halving reads the buffer the previous one
    // wrote and writes the other.
    TMyBmp halves[2];
    const TMyBmp* cur = &s;
    // For a 1600 x 1200 source and a 180 x 135 target this halves to 800 x 600, then 400 x 300,
    // then 200 x 150; 200 is below 360, so bilinear stretching does the last step.
    for (int k = 0; cur->width >= 2 * d.width && cur->height >= 2 * d.height; k ^= 1) {
        if (!Halve(halves[k], *cur))
            return false;
        cur = &halves[k];
    }
    // Reached only when nothing was halved, since Halve's output is 24-bit, so halves[0] is still
    // free here; BmpStretch always gets a 24-bit source.
    if (cur->bytesPerPixel != 3) {
        if (!BmpCopyFromBitmap(halves[0], *cur))
            return false;
        cur = &halves[0];
    }
    BmpStretch(d, *cur);
    return true;
}

} // namespace

TPictureKind SniffPictureMemory(const uint8_t* data, size_t size)
{
    // Fewer than 3 bytes, or no data, is PIC_NONE.
    if (!data || size < 3)
        return PIC_NONE;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return PIC_JPEG;
    if (data[0] == 'B' && data[1] == 'M')
        return PIC_BMP;
    return PIC_NONE;
}

TPictureKind SniffPicture(const std::string& path)
{
    uint8_t head[3];
    // An unreadable file gives a count of 0, which sniffs as PIC_NONE.
    return SniffPictureMemory(head, ReadHead(path, head, sizeof head));
}

TPictureFormat SniffPictureFormat(const uint8_t* data, size_t size)
{
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // JPEG and BMP come from SniffPictureMemory first, then the PNG signature, then WebP.
    switch (SniffPictureMemory(data, size)) {
    case PIC_JPEG:
        return PICFMT_JPEG;
    case PIC_BMP:
        return PICFMT_BMP;
    default:
        break;
    }
    if (data && size >= sizeof PNG_SIGNATURE &&
        std::memcmp(data, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0)
        return PICFMT_PNG;
    if (IsWebpMemory(data, size))
        return PICFMT_WEBP;
    return PICFMT_NONE;
}

bool DecodeAnyPicture(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int32_t reduceTo, int32_t* fullW, int32_t* fullH)
{
    TMyBmp decoded;
    int32_t w = 0;
    int32_t h = 0;
    bool ok = false;
    switch (SniffPictureFormat(data, size)) {
    case PICFMT_JPEG:
        // Only the JPEG path fills w and h, with the upright size before any reduction; the others
        // leave 0 for the fallback below.
        ok = JpegDecodeUpright(data, size, decoded, error, reduceTo, &w, &h);
        break;
    case PICFMT_PNG:
        ok = BmpLoadPng(decoded, data, size, error);
        break;
    case PICFMT_BMP:
        ok = BmpReadMemory(data, size, decoded, error);
        break;
    case PICFMT_WEBP:
        ok = WebpDecodeMemory(data, size, decoded, error);
        break;
    default:
        return Fail(error, MS_NotAPicture);
    }
    if (!ok)
        return false;
    if (w == 0) {
        w = decoded.width;
        h = decoded.height;
    }
    // Other layouts are read as 4 bytes per pixel and laid over white: with a = 128 and s = 0, (0
    // + 255 * 127 + 127) / 255 gives 127; a = 255 gives s back exactly.
    if (decoded.bytesPerPixel != 3) {
        TMyBmp opaque;
        if (!BmpCreate24(opaque, decoded.width, decoded.height))
            return Fail(error, MS_PictureNoMemory, decoded.width, decoded.height);
        for (int32_t y = 0; y < decoded.height; y++) {
            const uint8_t* s = BmpRowPtr(decoded, y);
            uint8_t* d = BmpRowPtr(opaque, y);
            for (int32_t x = 0; x < decoded.width; x++, s += 4, d += 3) {
                const int a = decoded.hasAlpha ? s[3] : 255;
                for (int c = 0; c < 3; c++)
                    d[c] = static_cast<uint8_t>((s[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
        decoded = std::move(opaque);
    }
    // out is assigned only here, after every step has worked, so a failure leaves it as it was.
    out = std::move(decoded);
    if (fullW)
        *fullW = w;
    if (fullH)
        *fullH = h;
    return true;
}

bool IsJfifMemory(const uint8_t* data, size_t size)
{
    return data && size >= sizeof JFIF_START &&
           std::memcmp(data, JFIF_START, sizeof JFIF_START) == 0;
}

bool IsJfif(const std::string& path)
{
    uint8_t head[sizeof JFIF_START];
    return IsJfifMemory(head, ReadHead(path, head, sizeof head));
}

bool DecodePictureFile(const std::string& path, TMyBmp& out, TMessage* error)
{
    TMyBmp decoded;
    {
        // The file's bytes go as soon as they are decoded: pictures are large.
        std::vector<uint8_t> data;
        if (!ReadWholeFile(path, BMP_MAX_FILE_SIZE, data, error))
            return false;
        bool ok = false;
        // A JPEG without the JFIF start, such as a camera's Exif file, is refused rather than
        // tried as BMP.
        if (IsJfifMemory(data.data(), data.size()))
            ok = JpegDecodeMemory(data.data(), data.size(), decoded, error);
        else if (SniffPictureMemory(data.data(), data.size()) == PIC_JPEG)
            return Fail(error, MS_PictureNotJfif);
        else
            ok = BmpReadMemory(data.data(), data.size(), decoded, error);
        if (!ok)
            return false;
    }
    if (decoded.bytesPerPixel != 3) {
        TMyBmp opaque;
        if (!BmpCopyFromBitmap(opaque, decoded))
            return Fail(error, MS_NoMemoryForPicture);
        decoded = std::move(opaque);
    }
    out = std::move(decoded);
    return true;
}

void ComputeFitSize(JIG_P& p, int32_t availW, int32_t availH)
{
    const int64_t w = p.ImageW;
    const int64_t h = p.ImageH;
    p.FitW = p.ImageW;
    p.FitH = p.ImageH;
    // Unknown or empty sizes, and pictures that already fit, keep FitW x FitH equal to the
    // picture, so it is never enlarged.
    if (w <= 0 || h <= 0 || availW <= 0 || availH <= 0 || (w <= availW && h <= availH))
        return;
    // availW / availH > w / h, compared exactly.
    if (int64_t{availW} * h > w * availH) {
        p.FitH = availH;
        p.FitW = static_cast<int32_t>(std::max<int64_t>(1, availH * w / h));
    } else {
        p.FitW = availW;
        p.FitH = static_cast<int32_t>(std::max<int64_t>(1, availW * h / w));
    }
}

bool FitPicture(TMyBmp& picture, const JIG_P& d, JIG_P& cur)
{
    if (!d.FitToScreen || (d.FitW == d.ImageW && d.FitH == d.ImageH))
        return true;
    // An empty picture cannot be scaled to a size that differs.
    if (picture.width <= 0)
        return false;
    TMyBmp fitted;
    if (!BmpCreate24(fitted, d.FitW, d.FitH))
        return false;
    // A plain stretch, without ShrinkSmooth's box halving.
    BmpStretch(fitted, picture);
    picture = std::move(fitted);
    cur.ImageW = d.FitW;
    cur.ImageH = d.FitH;
    return true;
}

bool DrawFitted(TMyBmp& target, int32_t boxW, int32_t boxH, const TMyBmp* overlay,
                TMyBmp* copyTarget, int32_t bkgColour, bool recreate, const TMyBmp& source)
{
    const int64_t w = source.width;
    const int64_t h = source.height;
    int64_t dw = w;
    int64_t dh = h;
    // For 800 x 600 into a 200 x 200 box: dh = 200 and dw = 266, which is too wide, so dw = 200
    // and dh = 150; the picture then sits at left 0, top 25.
    if (w > 0 && h > 0 && (boxW < w || boxH < h)) {
        dh = boxH;
        dw = boxH * w / h;
        if (boxW < dw) {
            dw = boxW;
            dh = boxW * h / w;
        }
        // An extreme aspect ratio would round a side to nothing.
        dw = std::max<int64_t>(1, dw);
        dh = std::max<int64_t>(1, dh);
    }
    if (recreate && !BmpCreate24(target, boxW, boxH))
        return false;
    BmpFillRect(target, 0, 0, boxW, boxH, bkgColour);
    // An empty source leaves only the background.
    if (w <= 0 || h <= 0)
        return true;

    const auto left = static_cast<int32_t>((boxW - dw) / 2);
    const auto top = static_cast<int32_t>((boxH - dh) / 2);
    // Thumbnails up to 180 x 135 always fit the dialogs' boxes and are shown
    // at their own size; so is any picture that fits as it is.
    if ((w > 180 || h > 135) && (dw != w || dh != h)) {
        TMyBmp scaled;
        if (!BmpCreate24(scaled, static_cast<int32_t>(dw), static_cast<int32_t>(dh)) ||
            !ShrinkSmooth(scaled, source))
            return false;
        BmpCopyBlt(target, left, top, scaled.width, scaled.height, scaled, 0, 0);
    } else {
        BmpCopyBlt(target, left, top, static_cast<int32_t>(dw), static_cast<int32_t>(dh), source, 0,
                   0);
    }

    if (overlay && overlay->width > 0 && overlay->height > 0) {
        const int32_t ow = std::min(16, overlay->width);
        const int32_t oh = std::min(16, overlay->height);
        TMyRect all;
        RectSetLTWH(all, 0, 0, target.width, target.height);
        // One pixel up and left of the picture, but not past the box edge when the picture touches
        // it, and clipped to the whole target.
        BmpBlendBlt(target, left > 0 ? left - 1 : left, top > 0 ? top - 1 : top, ow, oh, *overlay,
                    0, 0, ow, oh, all);
    }
    // The copy is of the full-size source, whatever was drawn; its failure returns false after the
    // box is already drawn.
    if (copyTarget && !BmpCopyFromBitmap(*copyTarget, source))
        return false;
    return true;
}
