// Making jigsaw files from ordinary pictures: the work of velor-make-jigsaw,
// callable without the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"

// With the 20-pixel frame of a bordered jigsaw, a side of 60 pixels still
// holds one 20-pixel cell, so every choice of the open dialog gives pieces.
inline constexpr int32_t JIG_MIN_SIDE = 60;
// The largest thumbnail the dialogs show at its own size.
inline constexpr int32_t JIG_THUMB_MAX_W = 180;
inline constexpr int32_t JIG_THUMB_MAX_H = 135;
inline constexpr int JIG_DEFAULT_QUALITY = 88;
// The longer side a picture is brought down to unless the maker is told
// otherwise: that of the largest sample jigsaw. Memory and saved games grow
// with the pixels: a game of a 7000 x 5000 photo takes about 1.8 GB and
// writes saved games of over 200 MB; one of 1600 x 1143 needs about a
// twentieth of that.
inline constexpr int32_t JIG_DEFAULT_MAX_SIDE = 1600;

struct TJigMakeOptions {
    std::string Info;      // UTF-8; stored with a UTF-8 byte-order mark
    std::string Code;      // the counted string, at most 9 bytes
    bool StoreBmp = false; // the picture as a 24-bit BMP instead of a JPEG
    // Above 0: the longer side is scaled down to at most this; 0 keeps the
    // picture's own size.
    int32_t MaxSide = JIG_DEFAULT_MAX_SIDE;
    int Quality = JIG_DEFAULT_QUALITY; // JPEG quality of picture and thumbnail
};

struct TJigMade {
    std::vector<uint8_t> File;  // the whole jigsaw file
    std::vector<uint8_t> Thumb; // the thumbnail JPEG stored in it
    int32_t Width = 0;          // the picture as stored
    int32_t Height = 0;
    int32_t ThumbW = 0;
    int32_t ThumbH = 0;
    int32_t SourceW = 0; // the picture as given, before any scaling
    int32_t SourceH = 0;
};

// A JPEG, PNG or BMP file's bytes as a 24-bit bitmap; transparent pixels
// are laid over white.
bool DecodeAnyPicture(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error);

// w x h fitted into 180 x 135 with its proportions (sides rounded down, at
// least 1); a picture that fits already keeps its size.
void JigThumbSize(int32_t w, int32_t h, int32_t& tw, int32_t& th);

// The longer side brought down to maxSide with the proportions kept (the
// other side rounded to nearest, at least 1); unchanged when it is within.
void ScaleToMaxSide(int32_t w, int32_t h, int32_t maxSide, int32_t& sw, int32_t& sh);

// Fills all of d (24-bit, already made at the target size) from s by
// averaging the area each target pixel covers: no aliasing at any factor.
void ShrinkInto(TMyBmp& d, const TMyBmp& s);

// A jigsaw file from a picture. Refuses, with a message, a picture smaller
// than JIG_MIN_SIDE or larger than the game plays (after MaxSide scaling).
bool MakeJigsaw(const TMyBmp& picture, const TJigMakeOptions& o, TJigMade& out, TMessage* error);
// The same from a picture file; an empty Info becomes the file's name
// without folder and extension.
bool MakeJigsawFromFile(const std::string& picturePath, const TJigMakeOptions& o, TJigMade& out,
                        TMessage* error);
