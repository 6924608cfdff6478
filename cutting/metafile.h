// Enhanced metafiles: the reader for the records the figure drawings use and
// our own player. Playback is exact: no antialiasing, every painted pixel
// takes one solid colour, because a cut-map colour is a piece's identity and
// no blended pixel may appear in it.
//
// A drawing is kept as its bytes plus the list of its well-formed records;
// the figure operations change the bytes in place. Input is hostile: every
// record's size, counts and offsets are checked when the list is made, and a
// bad record ends the list there, so playback and the changes never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

// Record types (the numbers of the enhanced-metafile format).
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_EXTFLOODFILL = 53,
    EMR_LINETO = 54,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_ABORTPATH = 68,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_EXTCREATEPEN = 95,
};

// Mapping modes, polygon fill modes, object styles and stock objects.
enum : uint32_t {
    META_MM_TEXT = 1,
    META_MM_LOMETRIC = 2,
    META_MM_HIMETRIC = 3,
    META_MM_LOENGLISH = 4,
    META_MM_HIENGLISH = 5,
    META_MM_TWIPS = 6,
    META_MM_ISOTROPIC = 7,
    META_MM_ANISOTROPIC = 8,
    META_ALTERNATE = 1, // even-odd
    META_WINDING = 2,
    META_BS_SOLID = 0,
    META_BS_NULL = 1,
    META_PS_NULL = 5,
    META_PS_STYLE_MASK = 0xF,
    META_STOCK = 0x80000000u,
    META_WHITE_BRUSH = 0,
    META_BLACK_BRUSH = 4,
    META_NULL_BRUSH = 5,
    META_WHITE_PEN = 6,
    META_BLACK_PEN = 7,
    META_NULL_PEN = 8,
    META_SIGNATURE = 0x464D4520u, // " EMF"
};

inline constexpr uint32_t META_HEADER_SIZE = 88;
// Largest drawing accepted: far beyond any figure, small enough that every
// offset computation stays in 32 bits.
inline constexpr size_t META_MAX_BYTES = size_t{16} << 20;
// Largest object table a drawing may ask for.
inline constexpr uint32_t META_MAX_HANDLES = 4096;
// Playback gives up on a drawing whose path or strokes grow beyond this many
// points (after curves are flattened).
inline constexpr size_t META_MAX_PATH_POINTS = size_t{1} << 20;

struct TMetaRecord {
    uint32_t type = 0;
    uint32_t offset = 0; // from the start of the drawing
    uint32_t size = 0;
};

struct TMetaRectL {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TMetafile {
    std::vector<uint8_t> bytes;
    std::vector<TMetaRecord> records; // the header first, then the well-formed records
    bool truncated = false;           // a bad record (or the end of the data) ended the list
};

// Reads a drawing. False (out emptied, error set when given) when the data
// does not start with a valid header record. Records after a malformed one
// are not listed and truncated is set; an EOF record ends the list.
bool MetaDecode(const uint8_t* data, size_t size, TMetafile& out, std::string* error = nullptr);

// Header fields: bounds (device pixels, inclusive) and frame (hundredths of
// a millimetre, inclusive), the reference device's size in pixels and in
// millimetres.
TMetaRectL MetaBounds(const TMetafile& mf);
TMetaRectL MetaFrame(const TMetafile& mf);
void MetaSetBounds(TMetafile& mf, const TMetaRectL& r);
void MetaSetFrame(TMetafile& mf, const TMetaRectL& r);
void MetaDeviceSize(const TMetafile& mf, int32_t& px, int32_t& py, int32_t& mmx, int32_t& mmy);

// Every point of the listed records that carry points (poly records of both
// sizes, MOVETOEX, LINETO, SETPIXELV, EXTFLOODFILL) is passed to f, which may
// change it; 16-bit points are stored back limited to their range.
template <class F> void MetaForEachPoint(TMetafile& mf, F&& f);

// Sets every colour field of the colour records (SETPIXELV, SETTEXTCOLOR,
// SETBKCOLOR, CREATEPEN, CREATEBRUSHINDIRECT, EXTFLOODFILL, EXTCREATEPEN).
void MetaRecolour(TMetafile& mf, int32_t colour);

// Where playback paints: spans of one row, already clipped.
class IMetaCanvas {
  public:
    virtual ~IMetaCanvas() = default;
    virtual void Span(int32_t y, int32_t x0, int32_t x1, int32_t colour) = 0; // x0 <= x1
};

struct TMetaTarget {
    // The drawing's bounds are stretched onto this rectangle: left..left +
    // width - 1 by top..top + height - 1.
    int32_t left = 0, top = 0, width = 0, height = 0;
    // Only pixels inside this inclusive rectangle are painted.
    int32_t clipLeft = 0, clipTop = 0, clipRight = -1, clipBottom = -1;
    // >= 0: every painted pixel takes this colour; -1: the drawing's colours.
    int32_t colour = -1;
};

// Plays the listed records onto the canvas. Paths are filled by the selected
// brush under the polygon fill mode (even-odd or winding, a pixel painted
// when its centre lies inside); lines and outlines are one pixel wide with
// the selected pen. Unknown records are passed over. False when the drawing
// has no usable bounds or the target no area, or when a record asks for
// something out of range (an object slot beyond the table, a path beyond
// META_MAX_PATH_POINTS): playback ends there, with what was painted kept.
bool MetaPlay(const TMetafile& mf, const TMetaTarget& target, IMetaCanvas& canvas);

// The scanline filler itself, for any closed polygons in pixel units (pixel
// (x, y) covers x..x+1, y..y+1; it is painted when its centre lies inside).
struct TMetaPoint {
    double x = 0, y = 0;
};
void MetaFillPolygons(const std::vector<std::vector<TMetaPoint>>& polygons, bool winding,
                      int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                      int32_t colour, IMetaCanvas& canvas);

// ------------------------------------------------------------- inline parts

namespace meta_detail {
// The bits of v held to the 16-bit range: a point moved beyond it stays at
// the edge instead of wrapping round to the other side.
inline uint16_t ClampedI16(int32_t v)
{
    return static_cast<uint16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Where a record's points lie: count points of 4 (16-bit) or 8 bytes at
// offset first. Records without points give count 0.
struct TPointRun {
    uint32_t first = 0;
    uint32_t count = 0;
    bool small = false;
};
TPointRun PointsOf(const TMetafile& mf, const TMetaRecord& r);
} // namespace meta_detail

template <class F> void MetaForEachPoint(TMetafile& mf, F&& f)
{
    using namespace meta_detail;
    for (const TMetaRecord& r : mf.records) {
        const TPointRun run = PointsOf(mf, r);
        uint8_t* p = mf.bytes.data() + r.offset + run.first;
        for (uint32_t i = 0; i < run.count; ++i) {
            if (run.small) {
                int32_t x = GetLEI16(p), y = GetLEI16(p + 2);
                f(x, y);
                PutLE16(p, ClampedI16(x));
                PutLE16(p + 2, ClampedI16(y));
                p += 4;
            } else {
                int32_t x = GetLEI32(p), y = GetLEI32(p + 4);
                f(x, y);
                PutLE32(p, static_cast<uint32_t>(x));
                PutLE32(p + 4, static_cast<uint32_t>(y));
                p += 8;
            }
        }
    }
}
