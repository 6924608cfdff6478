// The PNG reader: any input decodes without a fault or gives a message and
// leaves the target as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMyBmp bmp;
    TMessage error;
    if (!BmpLoadPng(bmp, data, size, &error)) {
        if (error.key.empty() || bmp.width != 0)
            std::abort();
        return 0;
    }
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.bytesPerPixel != (bmp.hasAlpha ? 4 : 3))
        std::abort();
    // Every pixel is readable: a short row would show up under ASan here.
    static volatile uint32_t sink;
    for (int32_t y = 0; y < bmp.height; y++) {
        const uint8_t* row = BmpRowPtr(bmp, y);
        sink = sink + row[0] + row[bmp.width * bmp.bytesPerPixel - 1];
    }
    return 0;
}
