// Pixel bitmaps with directly addressed memory and the rectangle record used
// for every area of the play field, with the drawing operations on both.
//
// Memory layout: rows bottom-up (image row y starts at
// bits + (height - 1 - y) * stride), pixels blue, green, red (, alpha), stride
// a multiple of 4. Colours are 0x00BBGGRR values, red in the low byte.
#pragma once

#include <cstdint>
#include <memory>

// Rectangle with inclusive edges. The empty rectangle has every edge at
// RECT_UNSET and a zero size; RECT_UNSET in an edge means "not set yet".
inline constexpr int32_t RECT_UNSET = -10000;

struct TMyRect {
    int32_t Left = RECT_UNSET;
    int32_t Top = RECT_UNSET;
    int32_t Right = RECT_UNSET;
    int32_t Bottom = RECT_UNSET;
    int32_t Width = 0;
    int32_t Height = 0;
};

void RectClear(TMyRect& r);
void RectSetLTRB(TMyRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void RectSetLTWH(TMyRect& r, int32_t left, int32_t top, int32_t width, int32_t height);
void RectUnion(TMyRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RectIsEmpty(const TMyRect& r); // also for a negative size
bool RectContains(const TMyRect& r, int32_t x, int32_t y);
// out may be null; it is cleared first in every case. An empty rectangle
// overlaps nothing.
bool RectIntersect(const TMyRect& a, const TMyRect& b, TMyRect* out);
void RectMoveTo(TMyRect& r, int32_t left, int32_t top);
void RectSetRightBottom(TMyRect& r, int32_t right, int32_t bottom);
void RectGrow(TMyRect& r, int32_t dLeft, int32_t dTop, int32_t dWidth, int32_t dHeight);
void RectInflate(TMyRect& r, int32_t dLeft, int32_t dTop, int32_t dRight, int32_t dBottom);

// A bitmap either owns its pixel memory (bitmap non-null) or views memory
// that belongs to something else (bitmap null, bits non-null). Width 0 means
// empty. Move-only; an owning record frees its memory when destroyed.
struct TMyBmp {
    std::unique_ptr<uint8_t[]> bitmap; // owned pixel memory, null for a view
    int32_t bytesPerPixel = 0;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* bits = nullptr;
    int32_t size = 0;
    bool hasAlpha = false;

    TMyBmp() = default;
    TMyBmp(TMyBmp&&) noexcept = default;
    TMyBmp& operator=(TMyBmp&&) noexcept = default;
    TMyBmp(const TMyBmp&) = delete;
    TMyBmp& operator=(const TMyBmp&) = delete;
};

// Largest side a bitmap may have; keeps stride * height inside int32 and
// seed-fill coordinates inside 16 bits.
inline constexpr int32_t BMP_MAX_SIDE = 32767;

void BmpClear(TMyBmp& b);
// False (and b left empty) when a side is not positive, too large, or the
// memory cannot be had. New pixels are zero (black, alpha 0).
bool BmpCreate24(TMyBmp& b, int32_t width, int32_t height);
bool BmpCreate32(TMyBmp& b, int32_t width, int32_t height);
// An owned block in the same row order with any pixel size and rows not
// padded (stride = width * bytesPerPixel), for data layers beside a bitmap.
bool BmpCreatePacked(TMyBmp& b, int32_t width, int32_t height, int32_t bytesPerPixel);
// Views memory owned elsewhere. The reported stride is rounded up to a
// multiple of 4. Returns hasAlpha.
bool BmpAttach(TMyBmp& b, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerPixel,
               int32_t reportedStride);
void BmpFree(TMyBmp& b);
// Owned 24-bit copy of any bitmap (alpha dropped).
bool BmpCopyFromBitmap(TMyBmp& b, const TMyBmp& source);

uint8_t* BmpRowPtr(const TMyBmp& b, int32_t y);
uint8_t* BmpPixelPtr(const TMyBmp& b, int32_t x, int32_t y);
int32_t BmpGetPixel(const TMyBmp& b, int32_t x, int32_t y);        // -1 outside
void BmpSetPixel(TMyBmp& b, int32_t x, int32_t y, int32_t colour); // no range check
uint8_t BmpGetAlpha(const TMyBmp& b, int32_t x, int32_t y);

// Clipping helpers; all arguments in/out.
bool ClipToBmp(const TMyBmp& b, int32_t& x, int32_t& y, int32_t& w, int32_t& h);
bool ClipBltToBmp(const TMyBmp& d, int32_t& dx, int32_t& dy, int32_t& w, int32_t& h, int32_t& sx,
                  int32_t& sy, int32_t& sw, int32_t& sh);
bool ClipBltToRect(const TMyRect& clip, int32_t& dx, int32_t& dy, int32_t& w, int32_t& h,
                   int32_t& sx, int32_t& sy);

// Which loops a hot operation runs: the processor's vector instructions when
// it has them, or the portable loops, which the tests compare them with.
enum class TBmpLoops { Fastest, Portable };

// Transfers read only inside s (a source area reaching outside is cut down
// with the destination area). When d and s share memory the result is
// computed from the pixels as they were before the call.
void BmpCopyBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
                int32_t sx, int32_t sy);
void BmpBlendBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip,
                 TBmpLoops loops = TBmpLoops::Fastest);
void BmpKeyBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s, int32_t sx,
               int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip, int32_t key);

// Bilinear, 15-bit fixed point, bit-exact on every machine. Areas are held
// to their bitmaps; nothing happens when a side is not positive.
void BmpStretch(TMyBmp& d, const TMyBmp& s);
void BmpStretchTo(TMyBmp& d, int32_t dw, int32_t dh, const TMyBmp& s, int32_t sw, int32_t sh);
// d becomes a new 24-bit bitmap; false when s is empty or memory runs out.
// The margin is held to 0..min(width, height). d may be s.
bool BmpRotateCW(TMyBmp& d, const TMyBmp& s);
bool BmpRotateCWMargin(TMyBmp& d, const TMyBmp& s, int32_t m);
void BmpTint(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t tint, int32_t key);
void BmpFillRect(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
void BmpLine(TMyBmp& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
void BmpFrame(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour); // w, h > 0
// box (when non-null) receives the recoloured region's bounds, inclusive.
void BmpFloodFill(TMyBmp& b, int32_t x, int32_t y, int32_t colour, TMyRect* box);

// Colour and number helpers.
void ColorSplit(int32_t colour, int32_t& r, int32_t& g, int32_t& b);
int32_t ColorRGB(int32_t r, int32_t g, int32_t b);
uint8_t ClampByte(int32_t value);
int32_t ClampRange(int32_t value, int32_t low, int32_t high);
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// Angle at p2 in radians, 0 when either side has zero length.
double VectorAngle(TPoint p1, TPoint p2, TPoint p3);
