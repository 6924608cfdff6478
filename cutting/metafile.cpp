/*
 * Decodes enhanced metafile bytes into an index of records that pass size and count checks, gives
 * access to the header rectangles and device size, recolours drawing records in place, and plays
 * the records onto a canvas as horizontal spans. MetaDecode must run first: MinimumSize and
 * WellFormed are what let PointsOf, MetaRecolour and the player read fields at fixed offsets
 * without further bounds checks. During playback TPlayer keeps the coordinate mapping, an object
 * table, the current brush, pen and position, and an optional path; every shape becomes figures in
 * target pixels. Figures are filled by the scanline filler MetaFillPolygons and outlined by
 * StrokeLine.
 */
#include "cutting/metafile.h"

#include <algorithm>
#include <cmath>

#include "base/bytes.h"

using namespace meta_detail;

namespace {

// Smallest size of each record the player or the figure operations read;
// 0 for records without fields of their own or not read at all.
uint32_t MinimumSize(uint32_t type)
{
    // Sizes count the 8-byte type and length head. For the poly records the point count sits at
    // offset 24, so 28 is where the points begin; the poly-poly records add the total point count
    // at 28, giving 32.
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        return 28;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return 32;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
        return 16;
    // The point at 8 and the colour at 16 end at 20.
    case EMR_SETPIXELV:
        return 20;
    // Each of these reads a single 32-bit field at offset 8.
    case EMR_SETMAPMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
        return 12;
    // Slot at 8, style at 12, colour at 24 ending at 28.
    case EMR_CREATEPEN:
        return 28;
    // The brush has its slot at 8, style at 12 and colour at 16; the flood fill has its point at 8
    // and colour at 16; both end by 24.
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTFLOODFILL:
        return 24;
    // Style is read at 28 and colour at 40; 52 is the smallest record accepted.
    case EMR_EXTCREATEPEN:
        return 52;
    default:
        return 0;
    }
}

// Relies on the five 32-bit and the five 16-bit poly types each being numbered consecutively.
bool IsPoly(uint32_t t)
{
    return (t >= EMR_POLYBEZIER && t <= EMR_POLYLINETO) ||
           (t >= EMR_POLYBEZIER16 && t <= EMR_POLYLINETO16);
}

bool IsPolyPoly(uint32_t t)
{
    return t == EMR_POLYPOLYLINE || t == EMR_POLYPOLYGON || t == EMR_POLYPOLYLINE16 ||
           t == EMR_POLYPOLYGON16;
}

// This range takes in the 16-bit poly-poly types too; "small" records store each point as two
// signed 16-bit values in 4 bytes instead of 8.
bool IsSmall(uint32_t t)
{
    return t >= EMR_POLYBEZIER16 && t <= EMR_POLYPOLYGON16;
}

// The record's own fields agree with its size: counts fit, curves have
// whole segments, the polygon counts add up.
bool WellFormed(std::span<const uint8_t> record, uint32_t type)
{
    // 64-bit arithmetic, so that 28 + count * 8 cannot wrap for any 32-bit count.
    const uint64_t size = record.size();
    if (size < MinimumSize(type))
        return false;
    const uint64_t pointSize = IsSmall(type) ? 4 : 8;
    TByteReader r(record);
    r.Seek(24);
    if (IsPoly(type)) {
        const uint64_t count = r.U32();
        if (r.Failed() || 28 + count * pointSize > size)
            return false;
        // One start point plus three per segment: 1, 4, 7, ... points, e.g. 7 is the start and two
        // segments; an empty run is also allowed.
        if (type == EMR_POLYBEZIER || type == EMR_POLYBEZIER16)
            return count == 0 || count % 3 == 1;
        // The "to" form starts from the current position, so it holds whole triples only, zero
        // included.
        if (type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16)
            return count % 3 == 0;
        return true;
    }
    if (IsPolyPoly(type)) {
        const uint64_t polys = r.U32(), count = r.U32();
        // For example, two 16-bit polygons of 3 and 4 points need at least 32 + 2 * 4 + 7 * 4 = 68
        // bytes. Because polys * 4 must fit in the size, the loop below is bounded by the record
        // length.
        if (r.Failed() || 32 + polys * 4 + count * pointSize > size)
            return false;
        uint64_t sum = 0;
        for (uint64_t i = 0; i < polys; ++i)
            sum += r.U32();
        // The per-polygon counts must add up to the total, which keeps every run that PolyPoly
        // reads inside the record.
        return !r.Failed() && sum == count;
    }
    // Records that are not poly types need only their minimum size.
    return true;
}

} // namespace

namespace meta_detail {

// The byte offset and count of a record's points, for records MetaDecode has already accepted; the
// fields are read without bounds checks. Other types get a run with only small set.
TPointRun PointsOf(const TMetafile& mf, const TMetaRecord& r)
{
    const uint8_t* p = mf.bytes.data() + r.offset;
    TPointRun run;
    run.small = IsSmall(r.type);
    if (IsPoly(r.type)) {
        run.first = 28;
        run.count = GetLE32(p + 24);
    } else if (IsPolyPoly(r.type)) {
        // The points follow the table of per-polygon counts, 4 bytes each.
        run.first = 32 + 4 * GetLE32(p + 24);
        run.count = GetLE32(p + 28);
    } else if (r.type == EMR_MOVETOEX || r.type == EMR_LINETO || r.type == EMR_SETPIXELV ||
               r.type == EMR_EXTFLOODFILL) {
        // These records carry one point at offset 8.
        run.first = 8;
        run.count = 1;
    }
    return run;
}

} // namespace meta_detail

bool MetaDecode(const uint8_t* data, size_t size, TMetafile& out, std::string* error)
{
    out = TMetafile{};
    // Failing resets out again, so no partly built index survives an error.
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        out = TMetafile{};
        return false;
    };
    if (!data || size < META_HEADER_SIZE)
        return fail("too short for a metafile header");
    if (size > META_MAX_BYTES)
        return fail("drawing too large");
    TByteReader in(data, size);
    const uint32_t headerType = in.U32();
    const uint32_t headerSize = in.U32();
    // The signature lies at offset 40 of the header.
    in.Seek(40);
    const uint32_t signature = in.U32();
    // The header size must be whole words and lie inside the data; the seek also places the reader
    // at the first record after the header.
    if (headerType != EMR_HEADER || headerSize < META_HEADER_SIZE || headerSize % 4 != 0 ||
        !in.Seek(headerSize))
        return fail("no metafile header");
    if (signature != META_SIGNATURE)
        return fail("not an enhanced metafile");
    out.bytes.assign(data, data + size);
    // The header is entered as record 0; playback starts at index 1.
    out.records.push_back({EMR_HEADER, 0, headerSize});
    for (;;) {
        const size_t at = in.Pos();
        // Ending on an exact record boundary is not truncation; 1 to 7 leftover bytes are.
        if (in.Remaining() < 8) {
            out.truncated = in.Remaining() != 0;
            break;
        }
        // A copy of the reader peeks at type and length; in.Span then takes the whole record, head
        // included, or nothing when it does not fit.
        TByteReader head = in;
        const uint32_t type = head.U32(), length = head.U32();
        const std::span<const uint8_t> record =
            length < 8 || length % 4 != 0 ? std::span<const uint8_t>() : in.Span(length);
        // A bad or overlong record ends decoding but still succeeds: the records before it stay
        // usable and truncated tells the caller.
        if (record.empty() || !WellFormed(record, type)) {
            out.truncated = true;
            break;
        }
        out.records.push_back({type, static_cast<uint32_t>(at), length});
        // Bytes after EOF are not indexed and do not count as truncation.
        if (type == EMR_EOF)
            break;
    }
    return true;
}

// Header rectangles are stored left, top, right, bottom as signed 32-bit values: bounds at 8..24,
// frame at 24..40.
TMetaRectL MetaBounds(const TMetafile& mf)
{
    const uint8_t* p = mf.bytes.data();
    return {GetLEI32(p + 8), GetLEI32(p + 12), GetLEI32(p + 16), GetLEI32(p + 20)};
}

TMetaRectL MetaFrame(const TMetafile& mf)
{
    const uint8_t* p = mf.bytes.data();
    return {GetLEI32(p + 24), GetLEI32(p + 28), GetLEI32(p + 32), GetLEI32(p + 36)};
}

// Written back as two's complement, the form MetaBounds and MetaFrame read.
void MetaSetBounds(TMetafile& mf, const TMetaRectL& r)
{
    uint8_t* p = mf.bytes.data();
    PutLE32(p + 8, static_cast<uint32_t>(r.left));
    PutLE32(p + 12, static_cast<uint32_t>(r.top));
    PutLE32(p + 16, static_cast<uint32_t>(r.right));
    PutLE32(p + 20, static_cast<uint32_t>(r.bottom));
}

void MetaSetFrame(TMetafile& mf, const TMetaRectL& r)
{
    uint8_t* p = mf.bytes.data();
    PutLE32(p + 24, static_cast<uint32_t>(r.left));
    PutLE32(p + 28, static_cast<uint32_t>(r.top));
    PutLE32(p + 32, static_cast<uint32_t>(r.right));
    PutLE32(p + 36, static_cast<uint32_t>(r.bottom));
}

// Device size in pixels at 72 and 76, in millimetres at 80 and 84; Play uses these for the metric
// map modes.
void MetaDeviceSize(const TMetafile& mf, int32_t& px, int32_t& py, int32_t& mmx, int32_t& mmy)
{
    const uint8_t* p = mf.bytes.data();
    px = GetLEI32(p + 72);
    py = GetLEI32(p + 76);
    mmx = GetLEI32(p + 80);
    mmy = GetLEI32(p + 84);
}

// Overwrites the colour field of every indexed record that has one, at the same offsets the player
// reads. The value is stored unmasked; the player keeps only its low 24 bits when reading brush,
// pen and pixel colours.
void MetaRecolour(TMetafile& mf, int32_t colour)
{
    for (const TMetaRecord& r : mf.records) {
        uint8_t* p = mf.bytes.data() + r.offset;
        switch (r.type) {
        case EMR_SETPIXELV:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_EXTFLOODFILL:
            PutLE32(p + 16, static_cast<uint32_t>(colour));
            break;
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
            PutLE32(p + 8, static_cast<uint32_t>(colour));
            break;
        case EMR_CREATEPEN:
            PutLE32(p + 24, static_cast<uint32_t>(colour));
            break;
        case EMR_EXTCREATEPEN:
            PutLE32(p + 40, static_cast<uint32_t>(colour));
            break;
        default:
            break;
        }
    }
}

// ------------------------------------------------------------------ filler

void MetaFillPolygons(const std::vector<std::vector<TMetaPoint>>& polygons, bool winding,
                      int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                      int32_t colour, IMetaCanvas& canvas)
{
    // The clip bounds are inclusive pixel indices; an empty rectangle draws nothing.
    if (clipLeft > clipRight || clipTop > clipBottom)
        return;
    struct TEdge {
        // Crossings are computed as x0 + (y - y0) * dx / dy, never with a
        // rounded slope, so that a crossing exactly on a pixel centre is
        // found exactly there.
        double x0, y0, dx, dy;
        double top, bottom;
        int32_t dir;
    };
    std::vector<TEdge> edges;
    double minY = INFINITY, maxY = -INFINITY;
    for (const std::vector<TMetaPoint>& poly : polygons) {
        const size_t n = poly.size();
        // A polygon of fewer than two points adds no edges; the modulo supplies the closing edge
        // from the last point back to the first.
        for (size_t i = 0; i < n && n >= 2; ++i) {
            const TMetaPoint& a = poly[i];
            const TMetaPoint& b = poly[(i + 1) % n];
            // Horizontal edges never cross a row centre.
            if (a.y == b.y)
                continue;
            TEdge e;
            e.x0 = a.x;
            e.y0 = a.y;
            e.dx = b.x - a.x;
            e.dy = b.y - a.y;
            e.top = std::min(a.y, b.y);
            e.bottom = std::max(a.y, b.y);
            // +1 for edges going down (y growing), -1 going up; their sum along a row is the
            // winding number.
            e.dir = b.y > a.y ? 1 : -1;
            edges.push_back(e);
            minY = std::min(minY, e.top);
            maxY = std::max(maxY, e.bottom);
        }
    }
    if (edges.empty())
        return;
    // Rows whose centre lies in minY .. maxY (half-open).
    const double firstRow = std::max(double(clipTop), std::ceil(minY - 0.5));
    const double lastRow = std::min(double(clipBottom), std::ceil(maxY - 0.5) - 1);
    if (firstRow > lastRow)
        return;
    // Sorting by top lets one cursor, next, admit edges in row order; stable keeps equal tops in
    // input order.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const TEdge& a, const TEdge& b) { return a.top < b.top; });
    struct TCross {
        double x;
        int32_t dir;
    };
    std::vector<size_t> active;
    std::vector<TCross> cross;
    size_t next = 0;
    const double left = clipLeft, right = clipRight;
    for (int32_t y = static_cast<int32_t>(firstRow); y <= static_cast<int32_t>(lastRow); ++y) {
        const double yc = y + 0.5;
        while (next < edges.size() && edges[next].top <= yc)
            active.push_back(next++);
        // An edge takes part while top <= yc < bottom.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](size_t k) { return edges[k].bottom <= yc; }),
                     active.end());
        cross.clear();
        for (size_t k : active) {
            const TEdge& e = edges[k];
            cross.push_back({e.x0 + (yc - e.y0) * e.dx / e.dy, e.dir});
        }
        // Ties at equal x are ordered by direction, so the result does not depend on the order of
        // the active list.
        std::sort(cross.begin(), cross.end(), [](const TCross& a, const TCross& b) {
            return a.x < b.x || (a.x == b.x && a.dir < b.dir);
        });
        int32_t w = 0;
        double start = 0;
        for (const TCross& c : cross) {
            // Winding mode fills where the count is non-zero, otherwise where it is odd.
            const bool wasIn = winding ? w != 0 : (w & 1) != 0;
            w += c.dir;
            const bool isIn = winding ? w != 0 : (w & 1) != 0;
            if (!wasIn && isIn) {
                start = c.x;
            } else if (wasIn && !isIn) {
                // Pixels whose centre lies in start .. c.x (half-open).
                const double x0 = std::max(left, std::ceil(start - 0.5));
                const double x1 = std::min(right, std::ceil(c.x - 0.5) - 1);
                if (x0 <= x1)
                    canvas.Span(y, static_cast<int32_t>(x0), static_cast<int32_t>(x1), colour);
            }
        }
    }
}

// ------------------------------------------------------------------ player

namespace {

// An entry of the object table; NONE marks an empty or deleted slot, and null means draw nothing
// with it.
struct TObject {
    enum Kind : uint8_t { NONE, PEN, BRUSH } kind = NONE;
    bool null = false;
    int32_t colour = 0;
};

// Points are in target pixels; closed adds a closing stroke from the last point to the first.
struct TFigure {
    std::vector<TMetaPoint> points;
    bool closed = false;
};

// One playback. It holds references to the metafile, the target and the canvas, so all three must
// outlive it.
class TPlayer {
  public:
    TPlayer(const TMetafile& mf, const TMetaTarget& t, IMetaCanvas& canvas)
        : mf_(mf), t_(t), canvas_(canvas)
    {
    }
    bool Play();

  private:
    const TMetafile& mf_;
    const TMetaTarget& t_;
    IMetaCanvas& canvas_;

    // Mapping: logical units -> device pixels -> the target's pixels.
    uint32_t mapMode_ = META_MM_TEXT;
    double winOrgX_ = 0, winOrgY_ = 0, winExtX_ = 1, winExtY_ = 1;
    double vpOrgX_ = 0, vpOrgY_ = 0, vpExtX_ = 1, vpExtY_ = 1;
    double devPerMmX_ = 1, devPerMmY_ = 1;
    // The stretch maps the header bounds, in device pixels, onto the target's width and height.
    double boundsLeft_ = 0, boundsTop_ = 0, stretchX_ = 1, stretchY_ = 1;
    double ax_ = 1, bx_ = 0, ay_ = 1, by_ = 0; // target = a * logical + b

    std::vector<TObject> objects_;
    // Until a record selects others, shapes are filled white and stroked black.
    TObject brush_{TObject::BRUSH, false, 0xFFFFFF};
    TObject pen_{TObject::PEN, false, 0};
    // False is the alternate (even-odd) fill rule.
    bool winding_ = false;

    bool inPath_ = false;
    bool figureOpen_ = false;
    // Figures gathered between BEGINPATH and ENDPATH; they stay after ENDPATH until a fill,
    // stroke, abort or new path uses them.
    std::vector<TFigure> path_;
    // Points made over the whole playback, paths and strokes alike: the
    // work of one drawing is bounded whatever its records ask for.
    size_t pathPoints_ = 0;
    TMetaPoint cur_; // current position, target pixels
    // Counts StrokeLine calls separately from points; once it reaches zero, further segments are
    // dropped without failing playback.
    size_t strokeBudget_ = META_MAX_PATH_POINTS;

    void UpdateMapping();
    TMetaPoint Map(int32_t x, int32_t y) const { return {ax_ * x + bx_, ay_ * y + by_}; }
    // A non-negative target colour replaces the colour of every record.
    int32_t Colour(int32_t own) const { return t_.colour >= 0 ? t_.colour : own; }

    bool Grow(size_t points);
    bool AddBezier(std::vector<TMetaPoint>& to, TMetaPoint p0, TMetaPoint p1, TMetaPoint p2,
                   TMetaPoint p3);
    bool ReadRun(const TMetaRecord& r, uint32_t first, uint32_t count,
                 std::vector<TMetaPoint>& out);
    bool Poly(const TMetaRecord& r);
    bool PolyPoly(const TMetaRecord& r);
    void StrokeLine(TMetaPoint a, TMetaPoint b, int32_t colour);
    void StrokeFigures(const std::vector<TFigure>& figures);
    void FillFigures(const std::vector<TFigure>& figures);
    TFigure& OpenFigure();
    bool Record(const TMetaRecord& r);
};

// Recomputes ax_, bx_, ay_ and by_; it runs once before playback and after every change of map
// mode, extent or origin.
void TPlayer::UpdateMapping()
{
    double sx = 1, sy = 1;
    switch (mapMode_) {
    case META_MM_ISOTROPIC:
    case META_MM_ANISOTROPIC:
        // For example viewport extent 200 x 100 over window extent 100 x 100 gives 2 and 1;
        // isotropic takes the smaller magnitude, 1, for both axes and keeps each sign.
        sx = vpExtX_ / winExtX_;
        sy = vpExtY_ / winExtY_;
        if (mapMode_ == META_MM_ISOTROPIC) {
            const double s = std::min(std::fabs(sx), std::fabs(sy));
            sx = sx < 0 ? -s : s;
            sy = sy < 0 ? -s : s;
        }
        break;
    case META_MM_LOMETRIC:
    case META_MM_HIMETRIC:
    case META_MM_LOENGLISH:
    case META_MM_HIENGLISH:
    case META_MM_TWIPS: {
        // Millimetres per logical unit, indexed by the mode's distance from META_MM_LOMETRIC, so
        // the five modes must be numbered in this order.
        static const double unitMm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        const double mm = unitMm[mapMode_ - META_MM_LOMETRIC];
        sx = mm * devPerMmX_;
        sy = -mm * devPerMmY_; // y grows upward in the metric modes
        break;
    }
    // Text mode and any unknown mode map one logical unit to one device pixel.
    default:
        break;
    }
    // device = (logical - winOrg) * s + vpOrg; a device coordinate names a
    // pixel, whose centre lies half a pixel further.
    ax_ = sx * stretchX_;
    // For example with s 1, zero origins, bounds left 10, stretch 2 and target left 0, logical x
    // 10 maps to (10 + 0.5 - 10) * 2 = 1, the middle of the two target pixels that device pixel 10
    // covers.
    bx_ = ((vpOrgX_ - winOrgX_ * sx) + 0.5 - boundsLeft_) * stretchX_ + t_.left;
    ay_ = sy * stretchY_;
    by_ = ((vpOrgY_ - winOrgY_ * sy) + 0.5 - boundsTop_) * stretchY_ + t_.top;
}

// Reserves points against the playback-wide limit; the subtraction form cannot overflow because
// pathPoints_ never exceeds the limit.
bool TPlayer::Grow(size_t points)
{
    if (points > META_MAX_PATH_POINTS - pathPoints_)
        return false;
    pathPoints_ += points;
    return true;
}

// Appends n points after p0, ending exactly at p3; p0 itself is left for the caller to push.
bool TPlayer::AddBezier(std::vector<TMetaPoint>& to, TMetaPoint p0, TMetaPoint p1, TMetaPoint p2,
                        TMetaPoint p3)
{
    // Uniform steps; the chord error is at most 0.75 * d / n^2 for the
    // larger second difference d, kept under a twentieth of a pixel.
    const double d = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                              std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // Keeping 0.75 * d / n^2 under 1/20 needs n^2 >= 15 d; for example d 60 gives 30 steps. Steps
    // are capped at 256, and a straight curve (d 0) still takes one.
    const double steps = std::ceil(std::sqrt(15 * d));
    const int32_t n = steps > 256 ? 256 : steps < 1 ? 1 : static_cast<int32_t>(steps);
    // Points are charged to the budget before any is appended, so a refusal adds none.
    if (!Grow(static_cast<size_t>(n)))
        return false;
    for (int32_t i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
        to.push_back(
            {a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
    }
    return true;
}

bool TPlayer::ReadRun(const TMetaRecord& r, uint32_t first, uint32_t count,
                      std::vector<TMetaPoint>& out)
{
    // out is emptied even when the budget refuses the run.
    out.clear();
    if (!Grow(count))
        return false;
    const uint8_t* p = mf_.bytes.data() + r.offset + first;
    const bool small = IsSmall(r.type);
    out.reserve(count);
    // Each point is mapped to target pixels as it is read.
    for (uint32_t i = 0; i < count; ++i, p += small ? 4 : 8)
        out.push_back(small ? Map(GetLEI16(p), GetLEI16(p + 2))
                            : Map(GetLEI32(p), GetLEI32(p + 4)));
    return true;
}

// Starts a new figure at the current position when none is open; otherwise continues the last one.
TFigure& TPlayer::OpenFigure()
{
    if (!figureOpen_ || path_.empty()) {
        path_.push_back({{cur_}, false});
        figureOpen_ = true;
    }
    return path_.back();
}

void TPlayer::StrokeLine(TMetaPoint a, TMetaPoint b, int32_t colour)
{
    if (strokeBudget_ == 0)
        return;
    --strokeBudget_;
    // Clipped to the clip rectangle first (Liang-Barsky), so that far-off
    // points cost nothing.
    const double l = t_.clipLeft, r = t_.clipRight + 1.0, top = t_.clipTop,
                 bot = t_.clipBottom + 1.0;
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double pq[4][2] = {{-dx, a.x - l}, {dx, r - a.x}, {-dy, a.y - top}, {dy, bot - a.y}};
    for (const auto& [p, q] : pq) {
        // A segment parallel to this boundary is either wholly outside (q < 0) or unconstrained by
        // it.
        if (p == 0) {
            if (q < 0)
                return;
            continue;
        }
        const double u = q / p;
        if (p < 0)
            t0 = std::max(t0, u);
        else
            t1 = std::min(t1, u);
        if (t0 > t1)
            return;
    }
    // Floors to a pixel index and clamps it into the clip, so an end lying exactly on the outer
    // edge stays on the last pixel.
    auto px = [&](double t, double v0, double dv, double lo, double hi) {
        return static_cast<int32_t>(std::clamp(std::floor(v0 + t * dv), lo, hi - 1));
    };
    const int32_t x0 = px(t0, a.x, dx, l, r), y0 = px(t0, a.y, dy, top, bot);
    const int32_t x1 = px(t1, a.x, dx, l, r), y1 = px(t1, a.y, dy, top, bot);
    // Midpoint stepping along the longer axis.
    const int32_t ddx = x1 - x0, ddy = y1 - y0;
    // n + 1 pixels along the longer axis. For example (0,0) to (4,2) gives y = 0, 1, 1, 2, 2,
    // since lround takes 0.5 and 1.5 away from zero.
    const int32_t n = std::max(std::abs(ddx), std::abs(ddy));
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t x = n == 0 ? x0 : x0 + static_cast<int32_t>(std::lround(double(ddx) * i / n));
        const int32_t y = n == 0 ? y0 : y0 + static_cast<int32_t>(std::lround(double(ddy) * i / n));
        canvas_.Span(y, x, x, colour);
    }
}

void TPlayer::StrokeFigures(const std::vector<TFigure>& figures)
{
    if (pen_.null)
        return;
    const int32_t colour = Colour(pen_.colour);
    for (const TFigure& f : figures) {
        for (size_t i = 1; i < f.points.size(); ++i)
            StrokeLine(f.points[i - 1], f.points[i], colour);
        // A closed figure of two points would only retrace its one segment.
        if (f.closed && f.points.size() > 2)
            StrokeLine(f.points.back(), f.points.front(), colour);
    }
}

void TPlayer::FillFigures(const std::vector<TFigure>& figures)
{
    // Every figure is filled as a polygon, open or closed, since the filler closes each one.
    if (brush_.null)
        return;
    std::vector<std::vector<TMetaPoint>> polygons;
    polygons.reserve(figures.size());
    for (const TFigure& f : figures)
        polygons.push_back(f.points);
    MetaFillPolygons(polygons, winding_, t_.clipLeft, t_.clipTop, t_.clipRight, t_.clipBottom,
                     Colour(brush_.colour), canvas_);
}

bool TPlayer::Poly(const TMetaRecord& r)
{
    const uint8_t* p = mf_.bytes.data() + r.offset;
    std::vector<TMetaPoint> pts;
    if (!ReadRun(r, 28, GetLE32(p + 24), pts))
        return false;
    // Maps a 16-bit type to its 32-bit twin, relying on both groups sharing the same spacing.
    const uint32_t t = IsSmall(r.type) ? r.type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : r.type;
    // An empty run draws nothing and leaves the current position.
    if (pts.empty())
        return true;
    std::vector<TMetaPoint> flat;
    switch (t) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO: {
        const bool to = t == EMR_POLYBEZIERTO;
        // PolyBezier starts at its own first point, PolyBezierTo at the current position;
        // WellFormed has ensured that the loop sees whole triples.
        TMetaPoint start = to ? cur_ : pts[0];
        flat.push_back(start);
        for (size_t i = to ? 0 : 1; i + 2 < pts.size(); i += 3) {
            if (!AddBezier(flat, start, pts[i], pts[i + 1], pts[i + 2]))
                return false;
            start = pts[i + 2];
        }
        break;
    }
    case EMR_POLYLINETO:
        flat.push_back(cur_);
        flat.insert(flat.end(), pts.begin(), pts.end());
        break;
    default:
        flat = pts;
        break;
    }
    const bool to = t == EMR_POLYBEZIERTO || t == EMR_POLYLINETO;
    if (inPath_) {
        if (to) {
            TFigure& f = OpenFigure();
            // Skips flat's first point, the current position, with which the open figure already
            // starts or ends.
            f.points.insert(f.points.end(), flat.begin() + 1, flat.end());
        } else {
            // These neither use nor move the current position.
            path_.push_back({flat, t == EMR_POLYGON});
            figureOpen_ = false;
        }
    } else {
        // Outside a path only Polygon is filled, then its outline is stroked over the fill.
        std::vector<TFigure> one{{flat, t == EMR_POLYGON}};
        if (t == EMR_POLYGON)
            FillFigures(one);
        StrokeFigures(one);
    }
    // Only the "to" forms move the current position, to their last point.
    if (to)
        cur_ = flat.back();
    return true;
}

bool TPlayer::PolyPoly(const TMetaRecord& r)
{
    const uint8_t* p = mf_.bytes.data() + r.offset;
    const uint32_t polys = GetLE32(p + 24);
    const uint32_t size = IsSmall(r.type) ? 4 : 8;
    const bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
    std::vector<TFigure> figures;
    // Points start after the count table, and each polygon's run follows the previous one.
    uint32_t first = 32 + 4 * polys;
    std::vector<TMetaPoint> pts;
    for (uint32_t i = 0; i < polys; ++i) {
        const uint32_t count = GetLE32(p + 32 + 4 * i);
        if (!ReadRun(r, first, count, pts))
            return false;
        first += count * size;
        figures.push_back({pts, polygon});
    }
    if (inPath_) {
        path_.insert(path_.end(), figures.begin(), figures.end());
        // A later LineTo or "to" record starts a new figure rather than extending these.
        figureOpen_ = false;
    } else {
        if (polygon)
            FillFigures(figures);
        StrokeFigures(figures);
    }
    return true;
}

bool TPlayer::Record(const TMetaRecord& r)
{
    const uint8_t* p = mf_.bytes.data() + r.offset;
    switch (r.type) {
    case EMR_SETMAPMODE:
        // The mode is stored as read; values outside the known modes fall to UpdateMapping's
        // default.
        mapMode_ = GetLE32(p + 8);
        UpdateMapping();
        return true;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
        // A zero extent is refused, as by the original drawing calls.
        const int32_t x = GetLEI32(p + 8), y = GetLEI32(p + 12);
        // Also keeps the window extents non-zero for UpdateMapping's divisions.
        if (x == 0 || y == 0)
            return true;
        (r.type == EMR_SETWINDOWEXTEX ? winExtX_ : vpExtX_) = x;
        (r.type == EMR_SETWINDOWEXTEX ? winExtY_ : vpExtY_) = y;
        UpdateMapping();
        return true;
    }
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
        (r.type == EMR_SETWINDOWORGEX ? winOrgX_ : vpOrgX_) = GetLEI32(p + 8);
        (r.type == EMR_SETWINDOWORGEX ? winOrgY_ : vpOrgY_) = GetLEI32(p + 12);
        UpdateMapping();
        return true;
    case EMR_SETPOLYFILLMODE:
        winding_ = GetLE32(p + 8) == META_WINDING;
        return true;
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEPEN: {
        // Slot 0 and slots beyond the table end playback with failure.
        const uint32_t slot = GetLE32(p + 8);
        if (slot == 0 || slot >= objects_.size())
            return false;
        TObject& o = objects_[slot];
        if (r.type == EMR_CREATEBRUSHINDIRECT) {
            o = {TObject::BRUSH, GetLE32(p + 12) == META_BS_NULL, GetLEI32(p + 16) & 0xFFFFFF};
        } else {
            // The pen style sits at 12 for CREATEPEN and at 28 for EXTCREATEPEN; only its style
            // bits decide null.
            const uint32_t style = GetLE32(p + (r.type == EMR_CREATEPEN ? 12 : 28));
            const int32_t colour = GetLEI32(p + (r.type == EMR_CREATEPEN ? 24 : 40)) & 0xFFFFFF;
            o = {TObject::PEN, (style & META_PS_STYLE_MASK) == META_PS_NULL, colour};
        }
        return true;
    }
    case EMR_SELECTOBJECT: {
        const uint32_t slot = GetLE32(p + 8);
        // Stock objects are flagged by META_STOCK. Indices up to META_BLACK_BRUSH pick from greys,
        // white to black; stock objects not named here leave the selection as it was.
        if (slot & META_STOCK) {
            const uint32_t stock = slot & ~META_STOCK;
            static const int32_t greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
            if (stock <= META_BLACK_BRUSH)
                brush_ = {TObject::BRUSH, false, greys[stock]};
            else if (stock == META_NULL_BRUSH)
                brush_ = {TObject::BRUSH, true, 0};
            else if (stock == META_WHITE_PEN || stock == META_BLACK_PEN)
                pen_ = {TObject::PEN, false, stock == META_WHITE_PEN ? 0xFFFFFF : 0};
            else if (stock == META_NULL_PEN)
                pen_ = {TObject::PEN, true, 0};
            return true;
        }
        // Selecting an empty or deleted slot changes nothing, but a slot outside the table fails
        // playback.
        if (slot == 0 || slot >= objects_.size())
            return false;
        const TObject& o = objects_[slot];
        if (o.kind == TObject::BRUSH)
            brush_ = o;
        else if (o.kind == TObject::PEN)
            pen_ = o;
        return true;
    }
    case EMR_DELETEOBJECT: {
        const uint32_t slot = GetLE32(p + 8);
        // Unlike create and select, an out-of-range delete is ignored.
        if (slot < objects_.size())
            objects_[slot] = TObject{};
        return true;
    }
    case EMR_MOVETOEX:
        // Ends the open figure, so the next LineTo in a path starts a new figure from here.
        cur_ = Map(GetLEI32(p + 8), GetLEI32(p + 12));
        figureOpen_ = false;
        return true;
    case EMR_LINETO: {
        const TMetaPoint to = Map(GetLEI32(p + 8), GetLEI32(p + 12));
        if (inPath_) {
            // Each path LineTo charges one point to the playback budget.
            if (!Grow(1))
                return false;
            OpenFigure().points.push_back(to);
        } else if (!pen_.null) {
            StrokeLine(cur_, to, Colour(pen_.colour));
        }
        cur_ = to;
        return true;
    }
    case EMR_SETPIXELV: {
        const TMetaPoint at = Map(GetLEI32(p + 8), GetLEI32(p + 12));
        // Mapped coordinates already include the half-pixel, so flooring gives the pixel index.
        const double x = std::floor(at.x), y = std::floor(at.y);
        if (x >= t_.clipLeft && x <= t_.clipRight && y >= t_.clipTop && y <= t_.clipBottom)
            canvas_.Span(static_cast<int32_t>(y), static_cast<int32_t>(x), static_cast<int32_t>(x),
                         Colour(GetLEI32(p + 16) & 0xFFFFFF));
        return true;
    }
    case EMR_BEGINPATH:
        // Beginning a path discards any earlier one.
        inPath_ = true;
        figureOpen_ = false;
        path_.clear();
        return true;
    case EMR_ENDPATH:
        // The path is kept so that a later fill or stroke record can draw it.
        inPath_ = false;
        figureOpen_ = false;
        return true;
    case EMR_ABORTPATH:
        inPath_ = false;
        figureOpen_ = false;
        path_.clear();
        return true;
    case EMR_CLOSEFIGURE:
        // Closing affects only an open figure and moves the current position to that figure's
        // first point.
        if (inPath_ && figureOpen_ && !path_.empty()) {
            path_.back().closed = true;
            figureOpen_ = false;
            if (!path_.back().points.empty())
                cur_ = path_.back().points.front();
        }
        return true;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
        // Fill comes first, so the outline is drawn over it.
        if (r.type != EMR_STROKEPATH)
            FillFigures(path_);
        if (r.type != EMR_FILLPATH)
            StrokeFigures(path_);
        // The path is used up by drawing it.
        path_.clear();
        figureOpen_ = false;
        return true;
    default:
        if (IsPoly(r.type))
            return Poly(r);
        if (IsPolyPoly(r.type))
            return PolyPoly(r);
        return true; // passed over
    }
}

bool TPlayer::Play()
{
    // Needs a metafile indexed by MetaDecode, with its header at record 0.
    if (mf_.records.empty() || mf_.bytes.size() < META_HEADER_SIZE)
        return false;
    const TMetaRectL b = MetaBounds(mf_);
    // Bounds are inclusive: left 0 and right 99 give width 100, and a target 200 wide then gives
    // stretch 2.
    const double bw = double(b.right) - b.left + 1, bh = double(b.bottom) - b.top + 1;
    if (bw < 1 || bh < 1 || t_.width <= 0 || t_.height <= 0)
        return false;
    boundsLeft_ = b.left;
    boundsTop_ = b.top;
    stretchX_ = t_.width / bw;
    stretchY_ = t_.height / bh;
    int32_t px, py, mmx, mmy;
    MetaDeviceSize(mf_, px, py, mmx, mmy);
    // Without four positive sizes the metric modes keep one device pixel per millimetre.
    if (px > 0 && py > 0 && mmx > 0 && mmy > 0) {
        devPerMmX_ = double(px) / mmx;
        devPerMmY_ = double(py) / mmy;
    }
    // The header's handle count, capped at META_MAX_HANDLES, sizes the object table.
    const uint32_t handles = GetLE16(mf_.bytes.data() + 56);
    objects_.assign(std::min(handles, META_MAX_HANDLES), TObject{});
    UpdateMapping();
    // The first failing record stops playback with false; spans already sent to the canvas remain.
    for (size_t i = 1; i < mf_.records.size(); ++i) {
        if (!Record(mf_.records[i]))
            return false;
        if (mf_.records[i].type == EMR_EOF)
            break;
    }
    return true;
}

} // namespace

bool MetaPlay(const TMetafile& mf, const TMetaTarget& target, IMetaCanvas& canvas)
{
    TPlayer player(mf, target, canvas);
    return player.Play();
}
