// PNG decoding into a TMyBmp through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mybmp.h"

// Decodes a PNG held in memory. Palette and grey pictures become colour,
// 16-bit channels 8-bit; a picture with an alpha channel or a transparency
// chunk gives a 32-bit bitmap with that alpha, any other a 24-bit one. On
// failure b is left as it was and error (when given) says why.
bool BmpLoadPng(TMyBmp& b, const uint8_t* data, size_t size, std::string* error);

// The program's PNG resources are plain files "<resourceDir>/<id>.png" in the
// resource folder the caller chooses (the installation's resources). b is
// cleared first, so on failure it is empty.
bool BmpLoadPngResource(TMyBmp& b, const std::string& resourceDir, int id,
                        std::string* error = nullptr);
