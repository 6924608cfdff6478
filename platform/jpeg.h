// JPEG decoding and encoding through libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"
#include "platform/bmpfile.h"

// Largest JPEG file ImageLoadJpeg reads.
inline constexpr size_t JPEG_MAX_FILE_SIZE = size_t{256} << 20;

// Decodes a baseline or progressive JPEG (colour or grey) into a new 24-bit
// bitmap. CMYK pictures are refused. A picture with more than maxPixels
// pixels or a side above BMP_MAX_SIDE is refused before anything is
// allocated; data that ends before the last row is an error, found before
// allocating when the data is far too short for the size it claims. On failure out
// is left as it was and error (when given) says why.
bool JpegDecodeMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int64_t maxPixels = PICTURE_MAX_PIXELS);

// Reads and decodes a JPEG file into out; out keeps its previous content on
// failure.
bool ImageLoadJpeg(TMyBmp& out, const std::string& path, TMessage* error);

// Encodes a 24- or 32-bit bitmap (alpha ignored) as a baseline JFIF 1.01
// file; quality is clamped to 1..100.
bool JpegEncodeMemory(const TMyBmp& b, int quality, std::vector<uint8_t>& out, TMessage* error);
