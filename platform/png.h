// PNG decoding into a TMyBmp through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"

class ISaveFaults;

// Decodes a PNG held in memory. Palette and grey pictures become colour,
// 16-bit channels 8-bit; a picture with an alpha channel or a transparency
// chunk gives a 32-bit bitmap with that alpha, any other a 24-bit one. On
// failure b is left as it was and error (when given) says why.
bool BmpLoadPng(TMyBmp& b, const uint8_t* data, size_t size, TMessage* error);

// The program's PNG resources are plain files "<resourceDir>/<id>.png" in the
// resource folder the caller chooses (the installation's resources). b is
// cleared first, so on failure it is empty.
bool BmpLoadPngResource(TMyBmp& b, const std::string& resourceDir, int id,
                        TMessage* error = nullptr);

// Writes 8-bit RGB rows (top row first, w * 3 bytes each) as a PNG file
// through TSaveFile, so an old file stays whole until the new one is. False
// with a message naming path on failure. faults is for tests.
bool PngWriteRgbFile(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb,
                     TMessage* error, ISaveFaults* faults = nullptr);
