#include "platform/webp.h"

#include <cstring>

#include <webp/decode.h>

#include "base/errorkeys.h"

namespace {

TMessage StatusMessage(VP8StatusCode status, int64_t w, int64_t h)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return ErrorMessage(MS_PictureNoMemory, w, h);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return ErrorMessage(MS_WebpUnsupported);
    // The plain decoder gets all the data at once, so "suspended" means the
    // same as "not enough data": the file ends early.
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
        return ErrorMessage(MS_WebpCutShort);
    default:
        return ErrorMessage(MS_WebpInvalid);
    }
}

} // namespace

bool IsWebpMemory(const uint8_t* data, size_t size)
{
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 &&
           std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool WebpDecodeMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int64_t maxPixels)
{
    if (!IsWebpMemory(data, size))
        return Fail(error, MS_NotWebp);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Fail(error, MS_WebpUnsupported); // a libwebp of another ABI
    const VP8StatusCode features = WebPGetFeatures(data, size, &config.input);
    if (features != VP8_STATUS_OK)
        return Fail(error, StatusMessage(features, 0, 0));
    if (config.input.has_animation)
        return Fail(error, MS_WebpAnimated);
    const int64_t w = config.input.width;
    const int64_t h = config.input.height;
    if (w <= 0 || h <= 0 || w > BMP_MAX_SIDE || h > BMP_MAX_SIDE || w * h > maxPixels)
        return Fail(error, MS_WebpTooLarge, w, h);

    const bool alpha = config.input.has_alpha != 0;
    TMyBmp bmp;
    const bool made = alpha ? BmpCreate32(bmp, static_cast<int32_t>(w), static_cast<int32_t>(h))
                            : BmpCreate24(bmp, static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!made)
        return Fail(error, MS_PictureNoMemory, w, h);
    // Straight into the bitmap: B, G, R (, A) bytes as ours are, and turned
    // over by libwebp itself, since our rows run bottom-up.
    config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bmp.bits;
    config.output.u.RGBA.stride = bmp.stride;
    config.output.u.RGBA.size = static_cast<size_t>(bmp.size);
    config.options.flip = 1;
    const VP8StatusCode decoded = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output); // frees nothing of ours: the memory is external
    if (decoded != VP8_STATUS_OK)
        return Fail(error, StatusMessage(decoded, w, h));
    bmp.hasAlpha = alpha;
    out = std::move(bmp);
    return true;
}
