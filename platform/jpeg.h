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

// The Exif orientation (1 to 8) of a JPEG held in memory: how the camera
// was held, so how the stored rows must be turned and mirrored for the
// picture to stand upright. 1 when there is no Exif segment before the
// picture data, or it holds no orientation or one out of range; a damaged
// segment never stops the picture itself.
int JpegExifOrientation(const uint8_t* data, size_t size);

// in (24- or 32-bit) turned and mirrored as Exif orientation o asks, into
// out: orientations 5 to 8 swap width and height. An orientation outside 1
// to 8 is taken as 1 (a plain copy). False when out cannot be made.
bool BmpOrientExif(TMyBmp& out, const TMyBmp& in, int o);

// A photo as it is meant to be seen: decoded as JpegDecodeMemory does and
// turned upright by its Exif orientation, JFIF header or not. With reduceTo
// above 0 a large picture is decoded at 1/2, 1/4 or 1/8 of its size straight
// from its DCT coefficients, several times faster than decoding it whole and
// shrinking it after, as long as its longer side keeps at least reduceTo
// pixels. fullW x fullH (when given) receive the upright size before any
// reduction. The limits apply to that full size.
bool JpegDecodeUpright(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                       int32_t reduceTo = 0, int32_t* fullW = nullptr, int32_t* fullH = nullptr,
                       int64_t maxPixels = PICTURE_MAX_PIXELS);

// Reads and decodes a JPEG file into out; out keeps its previous content on
// failure.
bool ImageLoadJpeg(TMyBmp& out, const std::string& path, TMessage* error);

// Encodes a 24- or 32-bit bitmap (alpha ignored) as a baseline JFIF 1.01
// file; quality is clamped to 1..100.
bool JpegEncodeMemory(const TMyBmp& b, int quality, std::vector<uint8_t>& out, TMessage* error);
