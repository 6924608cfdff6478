// The JPEG decoder, and the encoder on what it decodes: any input decodes
// without a fault or gives a message; a decoded picture encodes and decodes
// again to the same size. The pixel limit is lowered to keep runs fast; the
// limit itself is checked before anything is allocated either way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/jpeg.h"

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
    if (!JpegDecodeMemory(data, size, bmp, &error, 1'000'000)) {
        Check(!error.key.empty() && bmp.width == 0);
        return 0;
    }
    Check(bmp.width > 0 && bmp.height > 0 && bmp.bytesPerPixel == 3);
    if (int64_t{bmp.width} * bmp.height > 65536)
        return 0;
    std::vector<uint8_t> file;
    Check(JpegEncodeMemory(bmp, 75, file, &error));
    TMyBmp again;
    Check(JpegDecodeMemory(file.data(), file.size(), again, &error));
    Check(again.width == bmp.width && again.height == bmp.height);
    return 0;
}
