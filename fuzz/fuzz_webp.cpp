// The WebP reader: any input decodes without a fault or gives a message and
// leaves the target as it was; a decoded picture also goes through the
// dispatch a new jigsaw uses, to the same size in 24 bits. The pixel limit
// is lowered to keep runs fast; it is checked before anything is allocated
// either way.
#include <cstdint>
#include <cstdlib>

#include "platform/picture.h"
#include "platform/webp.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMyBmp bmp;
    TMessage error;
    if (!WebpDecodeMemory(data, size, bmp, &error, 1'000'000)) {
        Check(!error.key.empty() && bmp.width == 0);
        return 0;
    }
    Check(bmp.width > 0 && bmp.height > 0 && bmp.bytesPerPixel == (bmp.hasAlpha ? 4 : 3));
    // Every pixel is readable: a short row would show up under ASan here.
    static volatile uint32_t sink;
    for (int32_t y = 0; y < bmp.height; y++) {
        const uint8_t* row = BmpRowPtr(bmp, y);
        sink = sink + row[0] + row[bmp.width * bmp.bytesPerPixel - 1];
    }
    TMyBmp any;
    int32_t w = 0, h = 0;
    Check(DecodeAnyPicture(data, size, any, &error, 0, &w, &h));
    Check(any.width == bmp.width && any.height == bmp.height && any.bytesPerPixel == 3);
    Check(w == bmp.width && h == bmp.height);
    return 0;
}
