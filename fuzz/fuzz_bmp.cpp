// The BMP reader: any input reads without a fault or gives a message; what
// it reads survives a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bmpfile.h"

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
    if (!BmpReadMemory(data, size, bmp, &error)) {
        Check(!error.key.empty() && bmp.width == 0);
        return 0;
    }
    Check(bmp.width > 0 && bmp.height > 0 && (bmp.bytesPerPixel == 3 || bmp.bytesPerPixel == 4));
    std::vector<uint8_t> file;
    Check(BmpWriteMemory(bmp, file));
    TMyBmp again;
    Check(BmpReadMemory(file.data(), file.size(), again, &error));
    Check(again.width == bmp.width && again.height == bmp.height &&
          again.bytesPerPixel == bmp.bytesPerPixel);
    for (int32_t y = 0; y < bmp.height; y++)
        Check(std::memcmp(BmpRowPtr(bmp, y), BmpRowPtr(again, y),
                          size_t(bmp.width) * size_t(bmp.bytesPerPixel)) == 0);
    return 0;
}
