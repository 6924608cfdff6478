// Making jigsaw files from ordinary pictures: the work of velor-make-jigsaw,
// callable without the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mybmp.h"
#include "cutting/level.h"

// The smallest piece the level table offers (level 0) has a 20-pixel tile;
// with the frame of a bordered jigsaw on both sides, a side of 60 pixels
// still holds one such cell, so every choice of the open dialog gives pieces.
inline constexpr int32_t JIG_MIN_SIDE = 20 + 2 * BORDER_WIDTH;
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
    // The picture's own size when its decoder already shrank it part of the
    // way (DecodeAnyPicture's reduceTo): the stored size follows from this,
    // not from how far the decoder went. 0: the size of the picture given.
    int32_t FullW = 0;
    int32_t FullH = 0;
    // Told after each of the JIG_MAKE_STEPS steps how many are done; false
    // stops the making (a progress panel's cancel).
    std::function<bool(int32_t done)> Progress;
};
inline constexpr int32_t JIG_MAKE_STEPS = 3;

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
// Stopped by o.Progress: false with an empty message.
bool MakeJigsaw(const TMyBmp& picture, const TJigMakeOptions& o, TJigMade& out, TMessage* error);
// The same from a picture file of any TPictureFormat (platform/picture.h),
// a JPEG turned upright; an empty Info becomes the file's name without
// folder and extension.
bool MakeJigsawFromFile(const std::string& picturePath, const TJigMakeOptions& o, TJigMade& out,
                        TMessage* error);
