// WebP decoding into a TMyBmp through libwebp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/message.h"
#include "base/mybmp.h"
#include "platform/bmpfile.h"

// True when data starts like a WebP file: "RIFF", a size, "WEBP".
bool IsWebpMemory(const uint8_t* data, size_t size);

// Decodes a still WebP picture, lossy or lossless. A picture with an alpha
// channel gives a 32-bit bitmap with that alpha, any other a 24-bit one.
// Animations are refused; so is a picture with more than maxPixels pixels,
// before anything is allocated. On failure out is left as it was and error
// (when given) says why.
bool WebpDecodeMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int64_t maxPixels = PICTURE_MAX_PIXELS);
