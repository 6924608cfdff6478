#include "platform/png.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "base/errorkeys.h"
#include "platform/bmpfile.h"
#include "platform/savefile.h"

namespace {

// libpng reports through these C callbacks and leaves by longjmp. Only plain
// data lives in the frames it jumps over: the functions below that call
// setjmp hold no object with a destructor.
struct TPngReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    char message[160] = {}; // libpng's text, in English
    bool cutShort = false;  // the data ran out: our finding, not libpng's
};

void PngError(png_structp png, png_const_charp text)
{
    auto* r = static_cast<TPngReader*>(png_get_error_ptr(png));
    if (r && r->message[0] == 0)
        std::snprintf(r->message, sizeof r->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp)
{
    // Warnings (bad ancillary chunks, odd sRGB data) do not stop a picture.
}

void PngReadData(png_structp png, png_bytep out, size_t count)
{
    auto* r = static_cast<TPngReader*>(png_get_io_ptr(png));
    if (count > r->size - r->pos) {
        r->cutShort = true;
        png_error(png, "the data ends early");
    }
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

struct TPngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;         // after the transformations: 3 or 4
    size_t rowBytes = 0;      // after the transformations
    uint64_t minRawBytes = 0; // the pixel bytes the compressed stream must hold
};

// Reads the header and sets the transformations that turn every kind of PNG
// into 8-bit B, G, R (, A) rows.
bool PngReadHeader(png_structp png, png_infop info, TPngHeader& h)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const int inChannels = png_get_channels(png, info);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    h.width = width;
    h.height = height;
    h.channels = png_get_channels(png, info);
    h.rowBytes = png_get_rowbytes(png, info);
    h.minRawBytes = (uint64_t{width} * inChannels * bitDepth + 7) / 8 * height;
    return true;
}

bool PngReadRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// The message of a reader that gave up inside libpng.
TMessage ReadFailure(const TPngReader& r)
{
    return r.cutShort ? ErrorMessage(MS_PngCutShort) : ErrorMessage(MS_PngInvalid, r.message);
}

// Deflate packs at most 1032 bytes into one, so a stream shorter than this
// cannot hold the picture it announces; checked before the pixels are had.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

// libpng structures, destroyed on every way out.
struct TPngGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TPngGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

bool BmpLoadPng(TMyBmp& b, const uint8_t* data, size_t size, TMessage* error)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < 8 || std::memcmp(data, signature, 8) != 0)
        return Fail(error, MS_NotPng);

    TPngReader reader;
    reader.data = data;
    reader.size = size;
    TPngGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
    if (!guard.png)
        return Fail(error, MS_PngStart);
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        return Fail(error, MS_PngStart);
    png_set_read_fn(guard.png, &reader, PngReadData);
    png_set_user_limits(guard.png, BMP_MAX_SIDE, BMP_MAX_SIDE);
    png_set_chunk_cache_max(guard.png, 1000);
    png_set_chunk_malloc_max(guard.png, 8u << 20);

    TPngHeader h;
    if (!PngReadHeader(guard.png, guard.info, h))
        return Fail(error, ReadFailure(reader));
    const uint64_t pixels = uint64_t{h.width} * h.height;
    if (h.width == 0 || h.height == 0 || h.width > uint32_t(BMP_MAX_SIDE) ||
        h.height > uint32_t(BMP_MAX_SIDE) || pixels > uint64_t(PICTURE_MAX_PIXELS))
        return Fail(error, MS_PngTooLarge, h.width, h.height);
    if (h.minRawBytes > DEFLATE_MAX_RATIO * (size - reader.pos))
        return Fail(error, MS_PngTooShort, h.width, h.height);
    if ((h.channels != 3 && h.channels != 4) || h.rowBytes != size_t(h.channels) * h.width)
        return Fail(error, MS_PngPixelFormat);

    const auto w = static_cast<int32_t>(h.width);
    const auto ht = static_cast<int32_t>(h.height);
    TMyBmp bmp;
    if (!(h.channels == 4 ? BmpCreate32(bmp, w, ht) : BmpCreate24(bmp, w, ht)))
        return Fail(error, MS_PictureNoMemory, w, ht);
    std::vector<png_bytep> rows(static_cast<size_t>(ht));
    for (int32_t y = 0; y < ht; y++)
        rows[size_t(y)] = BmpRowPtr(bmp, y);
    if (!PngReadRows(guard.png, rows.data()))
        return Fail(error, ReadFailure(reader));
    b = std::move(bmp);
    return true;
}

bool BmpLoadPngResource(TMyBmp& b, const std::string& resourceDir, int id, TMessage* error)
{
    BmpClear(b);
    std::string path = resourceDir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += std::to_string(id) + ".png";
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, size_t{64} << 20, data, error))
        return false;
    TMessage why;
    if (!BmpLoadPng(b, data.data(), data.size(), &why))
        return Fail(error, ErrorMessageWith(MS_InFile, std::move(why), path));
    return true;
}

bool PngWriteRgbFile(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb,
                     TMessage* error, ISaveFaults* faults)
{
    if (w <= 0 || h <= 0 || rgb.size() < size_t(w) * size_t(h) * 3)
        return Fail(error, MS_PngNoPicture, path);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    TSaveFile file(path, faults);
    std::FILE* out = file.Open() ? file.Stream() : nullptr;
    if (!out)
        return Fail(error, MS_CantWriteFile, path, std::strerror(file.Error()));
    if (!png_image_write_to_stdio(&image, out, 0, rgb.data(), w * 3, nullptr)) {
        file.Discard();
        return Fail(error, MS_CantWriteFile, path, image.message);
    }
    if (!file.Commit())
        return Fail(error, MS_CantWriteFile, path, std::strerror(file.Error()));
    return true;
}
