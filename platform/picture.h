// Picture loading: recognising and decoding the picture of a jigsaw file,
// fitting it to the screen, and drawing thumbnails into dialog boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/message.h"
#include "base/mybmp.h"
#include "base/types.h"

enum TPictureKind : int32_t {
    PIC_NONE = 0,
    PIC_JPEG, // starts with FF D8 FF
    PIC_BMP,  // starts with "BM"
};

// By the first three bytes; an unreadable or shorter file is PIC_NONE.
TPictureKind SniffPicture(const std::string& path);
TPictureKind SniffPictureMemory(const uint8_t* data, size_t size);

// True when the first 12 bytes are the JFIF 1.01 start: FF D8 FF E0 00 10
// "JFIF" 00 01.
bool IsJfif(const std::string& path);
bool IsJfifMemory(const uint8_t* data, size_t size);

// Decodes the picture file at path (JFIF JPEG, else BMP) into out as a 24-bit
// bitmap. On failure out is unchanged and error says why.
bool DecodePictureFile(const std::string& path, TMyBmp& out, TMessage* error);

// The formats a picture of the player's own may come in, for a new jigsaw.
// Jigsaw files themselves hold only JPEG and BMP pictures (TPictureKind).
enum TPictureFormat : int32_t {
    PICFMT_NONE = 0,
    PICFMT_JPEG, // FF D8 FF, with a JFIF header or without (a camera's Exif)
    PICFMT_PNG,  // the 8-byte PNG signature
    PICFMT_BMP,  // "BM"
    PICFMT_WEBP, // "RIFF", a size, "WEBP"
};
TPictureFormat SniffPictureFormat(const uint8_t* data, size_t size);

// A picture of the player's own (any TPictureFormat) as a 24-bit bitmap:
// a JPEG turned upright by its Exif orientation, transparent pixels laid
// over white. reduceTo (above 0) lets a large JPEG be decoded smaller on
// the way, its longer side staying at least reduceTo (JpegDecodeUpright);
// fullW x fullH (when given) receive the upright size before that. On
// failure out is left as it was and error (when given) says why.
bool DecodeAnyPicture(const uint8_t* data, size_t size, TMyBmp& out, TMessage* error,
                      int32_t reduceTo = 0, int32_t* fullW = nullptr, int32_t* fullH = nullptr);

// Sets p.FitW, p.FitH: the picture size p.ImageW x p.ImageH shrunk, keeping
// its proportions, to fit availW x availH (the game's FitAreaW/FitAreaH);
// never enlarged, never below one pixel.
void ComputeFitSize(JIG_P& p, int32_t availW, int32_t availH);

// When the open dialog's choices d ask for fitting and the fitted size
// differs, scales picture to d's FitW x FitH and sets cur's ImageW, ImageH to
// it. False only when the fitted bitmap cannot be made (or there is no
// picture).
bool FitPicture(TMyBmp& picture, const JIG_P& d, JIG_P& cur);

// Draws source into a boxW x boxH thumbnail box on target: background
// colour, the picture centred and shrunk to fit, the 16 x 16 overlay (when
// given) just above and left of the picture's corner, and a full-size 24-bit
// copy of source into copyTarget (when given). recreate makes target a new
// 24-bit box-sized bitmap first. False when a bitmap cannot be made.
bool DrawFitted(TMyBmp& target, int32_t boxW, int32_t boxH, const TMyBmp* overlay,
                TMyBmp* copyTarget, int32_t bkgColour, bool recreate, const TMyBmp& source);
