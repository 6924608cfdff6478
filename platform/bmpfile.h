// Reading and writing Windows BMP files.
//
// Read: BITMAPINFOHEADER (40 bytes), its V2..V5 extensions (52, 56, 108, 124
// bytes) and the old 12-byte core header; 24- and 32-bit uncompressed
// pixels (32-bit also as bit fields with the standard BGRA masks) and 8-bit
// palette pixels; bottom-up and top-down rows. 24- and 8-bit files give a
// 24-bit bitmap, 32-bit files a 32-bit bitmap with alpha. Everything else
// (RLE, 1/4/16-bit, embedded JPEG/PNG) is refused with a message.
//
// Write: 24-bit bottom-up BI_RGB from a 24-bit bitmap, 32-bit BI_RGB from a
// 32-bit one, with a plain 40-byte header every program understands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"

class ISaveFaults;

// Largest file BmpReadFile accepts; a 24-bit picture at the largest side
// allowed by the pixel limit below stays well under it.
inline constexpr size_t BMP_MAX_FILE_SIZE = size_t{512} << 20;

// Largest pixel count of a decoded picture (BMP, JPEG): about 14000 x 14000,
// 600 MB as 24-bit. Shared by the picture decoders.
inline constexpr int64_t PICTURE_MAX_PIXELS = 200'000'000;

// On failure out is left as it was and error (when given) says why.
bool BmpReadMemory(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error);
bool BmpReadFile(const std::string& path, TMyBmp& out, TMessage* error);

// False for an empty bitmap or one that is neither 24- nor 32-bit.
bool BmpWriteMemory(const TMyBmp& b, std::vector<uint8_t>& out);
// Saves through TSaveFile, so a failed write leaves any old file intact and
// two saves to one path never share a temporary file. faults is for tests.
bool BmpWriteFile(const std::string& path, const TMyBmp& b, TMessage* error,
                  ISaveFaults* faults = nullptr);

// Reads a whole file of at most maxSize bytes (helper shared by the picture
// readers). False with a message when it cannot be opened, is not a regular
// file or is larger.
bool ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out,
                   TMessage* error);
