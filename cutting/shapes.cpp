// Edge shapes. The control points are the game's own knob drawings; the
// derived fields are computed on loading so that a typo in a table shows up
// as a wrong baseline, width or height in the tests.
#include "cutting/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "base/errorkeys.h"
#include "platform/bmpfile.h"
#include "platform/png.h"

namespace {

// Each count is one plus a multiple of three (25 gives 8 cubic segments that share their end
// points), so the first count entries form a chain of Bézier segments. Entries past count are zero
// and are never read.
struct TRawShape {
    int32_t count;
    int16_t points[SHAPE_MAX_POINTS][2];
};

// Artistic shapes 0..15, then grid shapes 4 and 5 (grid shapes 0..3 are
// artistic 0, 13, 14 and 15).
// clang-format off
const TRawShape RAW_SHAPES[18] = {
    // artistic 0
    {25, {
        {0, 31}, {11, 32}, {21, 44}, {37, 44}, {47, 45}, {52, 39}, {54, 32}, {55, 17},
        {41, 17}, {43, 9}, {43, 4}, {50, -1}, {64, 0}, {77, -1}, {84, 4}, {84, 9}, {86, 17},
        {72, 17}, {73, 32}, {75, 39}, {80, 45}, {90, 44}, {106, 44}, {116, 32}, {127, 31}}},
    // artistic 1
    {19, {
        {0, 31}, {19, 19}, {47, 19}, {42, 31}, {30, 42}, {43, 47}, {53, 47}, {63, 47},
        {72, 41}, {64, 31}, {56, 21}, {65, 15}, {75, 15}, {85, 15}, {98, 20}, {86, 31},
        {81, 43}, {109, 43}, {127, 31}}},
    // artistic 2
    {25, {
        {0, 31}, {9, 45}, {19, 55}, {33, 59}, {47, 60}, {54, 56}, {52, 50}, {49, 47}, {45, 44},
        {46, 40}, {48, 35}, {55, 30}, {64, 31}, {72, 30}, {79, 35}, {81, 40}, {82, 44},
        {78, 47}, {75, 50}, {73, 56}, {80, 60}, {94, 59}, {108, 55}, {118, 45}, {127, 31}}},
    // artistic 3
    {13, {
        {0, 31}, {8, 49}, {23, 57}, {34, 58}, {51, 60}, {64, 46}, {64, 31}, {64, 16}, {77, 2},
        {94, 4}, {105, 5}, {120, 13}, {127, 31}}},
    // artistic 4
    {13, {
        {0, 31}, {8, 49}, {23, 57}, {34, 58}, {51, 60}, {64, 46}, {64, 31}, {69, 22}, {77, 14},
        {93, 16}, {103, 16}, {119, 21}, {127, 31}}},
    // artistic 5
    {13, {
        {0, 31}, {21, 36}, {23, 49}, {40, 51}, {52, 52}, {62, 45}, {64, 31}, {64, 16}, {77, 2},
        {94, 4}, {105, 5}, {120, 13}, {127, 31}}},
    // artistic 6
    {22, {
        {0, 31}, {25, 31}, {32, 47}, {46, 47}, {63, 47}, {68, 39}, {68, 32}, {69, 21},
        {61, 18}, {52, 24}, {44, 26}, {39, 22}, {38, 17}, {37, 1}, {56, 0}, {62, 0}, {88, 1},
        {88, 26}, {98, 29}, {107, 32}, {118, 32}, {127, 31}}},
    // artistic 7
    {19, {
        {0, 41}, {9, 69}, {30, 79}, {54, 80}, {77, 75}, {85, 61}, {85, 49}, {84, 36}, {73, 31},
        {66, 36}, {57, 36}, {53, 58}, {34, 46}, {14, 22}, {50, 1}, {64, 0}, {92, 0}, {113, 14},
        {127, 41}}},
    // artistic 8
    {19, {
        {0, 41}, {16, 43}, {41, 61}, {63, 61}, {85, 60}, {97, 50}, {94, 38}, {93, 30},
        {83, 25}, {76, 29}, {69, 38}, {55, 34}, {56, 25}, {60, 4}, {73, -1}, {90, 0}, {108, 2},
        {121, 14}, {127, 41}}},
    // artistic 9
    {19, {
        {0, 31}, {10, 41}, {34, 65}, {59, 60}, {79, 59}, {80, 42}, {80, 41}, {81, 25},
        {71, 20}, {59, 18}, {52, 17}, {38, 24}, {39, 16}, {40, 9}, {50, 1}, {64, 0}, {92, 0},
        {113, 14}, {127, 31}}},
    // artistic 10
    {13, {
        {0, 31}, {9, 32}, {18, 45}, {30, 42}, {43, 43}, {43, 25}, {64, 26}, {84, 25}, {84, 43},
        {97, 42}, {109, 45}, {118, 32}, {127, 31}}},
    // artistic 11
    {7, {
        {0, 31}, {13, 28}, {33, 18}, {64, 18}, {95, 18}, {113, 28}, {127, 31}}},
    // artistic 12
    {13, {
        {0, 31}, {8, 41}, {24, 46}, {34, 46}, {50, 48}, {58, 40}, {64, 31}, {69, 22}, {77, 14},
        {93, 16}, {103, 16}, {119, 21}, {127, 31}}},
    // artistic 13
    {13, {
        {0, 31}, {14, 31}, {24, 27}, {31, 19}, {43, 6}, {48, 0}, {64, 0}, {79, 0}, {84, 6},
        {96, 19}, {103, 27}, {113, 31}, {127, 31}}},
    // artistic 14
    {31, {
        {0, 31}, {7, 31}, {14, 39}, {21, 40}, {30, 44}, {40, 42}, {40, 35}, {40, 29}, {27, 27},
        {34, 16}, {37, 11}, {44, 9}, {51, 7}, {55, 5}, {58, 6}, {64, 6}, {69, 6}, {72, 5},
        {76, 7}, {83, 9}, {90, 11}, {93, 16}, {100, 27}, {87, 29}, {87, 35}, {87, 42},
        {97, 44}, {106, 40}, {113, 39}, {120, 31}, {127, 31}}},
    // artistic 15
    {37, {
        {0, 31}, {6, 31}, {15, 36}, {35, 35}, {44, 33}, {45, 34}, {53, 30}, {53, 26}, {53, 23},
        {53, 20}, {46, 18}, {43, 15}, {43, 10}, {43, 2}, {52, 0}, {59, 0}, {61, 0}, {62, 0},
        {64, 0}, {65, 0}, {66, 0}, {68, 0}, {75, 0}, {84, 2}, {84, 10}, {84, 15}, {81, 18},
        {74, 20}, {74, 23}, {74, 26}, {74, 30}, {82, 34}, {83, 33}, {92, 35}, {112, 36},
        {121, 31}, {127, 31}}},
    // grid 4
    {25, {
        {0, 31}, {25, 31}, {32, 47}, {46, 47}, {65, 46}, {66, 40}, {66, 32}, {67, 28},
        {63, 20}, {58, 20}, {54, 20}, {51, 24}, {47, 24}, {41, 25}, {39, 22}, {38, 19},
        {37, -3}, {74, -4}, {81, 7}, {86, 14}, {88, 26}, {98, 29}, {107, 32}, {118, 32},
        {127, 31}}},
    // grid 5
    {28, {
        {0, 31}, {14, 31}, {29, 34}, {52, 34}, {58, 33}, {60, 31}, {60, 25}, {58, 14},
        {40, 16}, {35, 9}, {33, 5}, {34, 0}, {40, 0}, {47, 0}, {72, 0}, {82, 0}, {88, 2},
        {90, 4}, {90, 8}, {90, 14}, {85, 19}, {85, 24}, {85, 33}, {88, 34}, {96, 34},
        {106, 34}, {115, 31}, {127, 31}}},
};
// clang-format on

const int32_t GRID_SHAPE_SOURCE[GRID_SHAPE_COUNT] = {0, 13, 14, 15, 16, 17};

// Largest file accepted as the knob profile image; the real one is a few kB.
constexpr size_t PROFILE_MAX_FILE_SIZE = size_t{4} << 20;

// Coordinates beyond this are far outside any bitmap; clamping keeps the
// float-to-int conversion defined for absurd input (NaN included).
constexpr float COORD_LIMIT = 1.0e7f;

template <typename Real> int32_t RoundCoord(Real v)
{
    if (!(v > -COORD_LIMIT))
        return static_cast<int32_t>(-COORD_LIMIT);
    if (v > COORD_LIMIT)
        return static_cast<int32_t>(COORD_LIMIT);
    return static_cast<int32_t>(std::nearbyint(v));
}

// The pixel writers store three bytes per pixel, so only bitmaps with memory, a non-empty size and
// 3- or 4-byte pixels may be drawn on.
bool IsPenBitmap(const TMyBmp& b)
{
    return b.width > 0 && b.height > 0 && b.bits != nullptr &&
           (b.bytesPerPixel == 3 || b.bytesPerPixel == 4);
}

// Rows are stored bottom-up: row y lies (height - 1 - y) strides from bits. There is no bounds
// check; callers test x and y first.
inline uint8_t* PixelAt(const TMyBmp& b, int32_t x, int32_t y)
{
    return b.bits + static_cast<ptrdiff_t>(b.height - 1 - y) * b.stride +
           static_cast<ptrdiff_t>(x) * b.bytesPerPixel;
}

// Points outside the bitmap are dropped silently. Bits 16..23 of colour go to the first byte and
// bits 0..7 to the third; a fourth byte, when present, keeps its value.
inline void PutPixel(TMyBmp& b, int32_t x, int32_t y, int32_t colour)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return;
    uint8_t* p = PixelAt(b, x, y);
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
}

// Outside the bitmap counts as taken: a knob never runs off the cut map.
inline bool IsWhite(const TMyBmp& b, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return false;
    const uint8_t* p = PixelAt(b, x, y);
    // Only all three colour bytes at 255 count as free; a fourth byte is not looked at.
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Point t = j / steps of one segment; t = 0 is its last point.
inline TPoint BezierPoint(const TShapePoint* p, int32_t j, int32_t steps)
{
    // The weights t³, 3t²s, 3ts² and s³ sum to one, so j = steps returns p[0] and j = 0 returns
    // p[3]. Walking j upward therefore runs the segment backwards.
    const float t = static_cast<float>(j) / static_cast<float>(steps);
    const float s = 1.0f - t;
    const float w0 = t * t * t;
    const float w1 = 3.0f * t * t * s;
    const float w2 = 3.0f * t * s * s;
    const float w3 = s * s * s;
    float x = w0 * p[0].x;
    x += w1 * p[1].x;
    x += w2 * p[2].x;
    x += w3 * p[3].x;
    float y = w0 * p[0].y;
    y += w1 * p[1].y;
    y += w2 * p[2].y;
    y += w3 * p[3].y;
    return {RoundCoord(x), RoundCoord(y)};
}

inline int32_t SegmentSteps(const TShapePoint* p)
{
    const double dx = static_cast<double>(p[3].x) - p[0].x;
    const double dy = static_cast<double>(p[3].y) - p[0].y;
    // One step per three pixels of chord, the straight distance from p[0] to p[3] rather than the
    // arc. Example: (0, 31) to (37, 44) is about 39.2 long, which gives 13 steps and 14 points.
    const double steps = std::nearbyint(std::sqrt(dx * dx + dy * dy) / 3.0);
    if (steps >= BEZIER_MAX_STEPS)
        return BEZIER_MAX_STEPS;
    return steps >= 1 ? static_cast<int32_t>(steps) : 1; // also for NaN
}

int32_t SegmentCount(int32_t count)
{
    count = std::clamp(count, 0, SHAPE_MAX_POINTS);
    // Every three points after the first make one segment: 25 points give 8 segments, and 3 points
    // give none.
    return count >= 4 ? (count - 1) / 3 : 0;
}

// The end points of an edge in drawing order, with the edge's direction.
struct TEdgeFrame {
    TPoint S;
    TPoint E;
    TPoint M; // midpoint, coordinates halved toward zero
    double len = 0;
    double ux = 0;
    double uy = 0;
};

// S is the end with the smaller x, or the smaller y when the edge is steeper than 45 degrees. On a
// tie, a stays first. A zero-length edge keeps the unit direction at 0, 0.
TEdgeFrame OrderEnds(TPoint a, TPoint b)
{
    TEdgeFrame f;
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    const bool steep = std::llabs(dx) < std::llabs(dy);
    const bool bFirst = steep ? b.y < a.y : b.x < a.x;
    f.S = bFirst ? b : a;
    f.E = bFirst ? a : b;
    const double ex = static_cast<double>(f.E.x) - f.S.x, ey = static_cast<double>(f.E.y) - f.S.y;
    f.len = std::sqrt(ex * ex + ey * ey);
    if (f.len > 0) {
        f.ux = ex / f.len;
        f.uy = ey / f.len;
    }
    f.M = {static_cast<int32_t>((int64_t{f.S.x} + f.E.x) / 2),
           static_cast<int32_t>((int64_t{f.S.y} + f.E.y) / 2)};
    return f;
}

// Unit normal toward the knob: side 1 turns the direction left (up for a
// left-to-right edge), side 0 right.
void KnobNormal(const TEdgeFrame& f, int32_t side, double& nx, double& ny)
{
    // Picture rows grow downward, so turning (1, 0) left gives (0, -1).
    if (side == 1) {
        nx = f.uy;
        ny = -f.ux;
    } else {
        nx = -f.uy;
        ny = f.ux;
    }
}

// Lowers a knob whose tip would leave the picture so that it ends two pixels
// inside. Returns whether the tip was moved; F becomes the new height.
bool ClampTip(const JIG_P& jig, int32_t side, TPoint M, double nx, double ny, double& F)
{
    // The tip is the edge midpoint plus F along the normal, rounded per axis to a pixel. Example:
    // M at 50, 10 with normal 0, -1 and F 20 puts the tip at 50, -10; side 1 moves it onto row 2,
    // and F becomes 8.
    double tx = M.x + static_cast<double>(RoundCoord(F * nx));
    double ty = M.y + static_cast<double>(RoundCoord(F * ny));
    bool clamped = false;
    // Moves T along the line M-T onto the row (or column) given.
    auto toRow = [&](double row) {
        // A tip level with M cannot be slid along M-T onto another row. The guard also keeps the
        // division below from dividing by zero.
        if (ty == M.y)
            return;
        tx = RoundCoord(M.x + (tx - M.x) * (row - M.y) / (ty - M.y));
        ty = row;
        clamped = true;
    };
    auto toColumn = [&](double column) {
        if (tx == M.x)
            return;
        ty = RoundCoord(M.y + (ty - M.y) * (column - M.x) / (tx - M.x));
        tx = column;
        clamped = true;
    };
    // Side 1 tests the top row and the right column; side 0 tests the left column and the bottom
    // row. The second test sees the tip as already moved by the first.
    if (side == 1) {
        if (ty < 0)
            toRow(2);
        if (tx >= jig.ImageW)
            toColumn(jig.ImageW - 2.0);
    } else {
        if (tx < 0)
            toColumn(2);
        if (ty >= jig.ImageH)
            toRow(jig.ImageH - 2.0);
    }
    if (clamped)
        F = std::sqrt((tx - M.x) * (tx - M.x) + (ty - M.y) * (ty - M.y));
    return clamped;
}

// Scales the shape to knob height F and edge length, and lays it on the edge.
void PlaceShape(const SHAPE_P& shape, const TShapePoint* points, const TEdgeFrame& f, double nx,
                double ny, double F, TShapePoint* out)
{
    // The vertical scale maps the shape's baseline depth to F, and the horizontal scale maps its
    // width to the edge length. A zero baseline or width collapses that axis to 0.
    const double sv = shape.baseline != 0 ? F / shape.baseline : 0.0;
    const double sh = shape.width != 0 ? f.len / shape.width : 0.0;
    for (int32_t k = 0; k < shape.pointCount; ++k) {
        // o is the height above the baseline in design units (smaller y is higher), laid along the
        // normal; a is the distance along the edge from S. Example: in artistic 0 (baseline 31,
        // width 127) the point 64, 0 lands 64/127 of the way along the edge and F out along the
        // normal.
        const double o = sv * (shape.baseline - static_cast<double>(points[k].y));
        const double a = sh * points[k].x;
        out[k].x = static_cast<float>(f.S.x + a * f.ux + o * nx);
        out[k].y = static_cast<float>(f.S.y + a * f.uy + o * ny);
    }
}

bool ValidShape(const TShapeState& st, int32_t shape)
{
    // Four points are the fewest that make one segment; empty table slots have 0.
    return shape >= 0 && shape < st.shapeCount && st.Shapes[shape].pointCount >= 4;
}

// Copies one knob profile into the map (see DrawGridEdge).
void DrawProfile(const TShapeState& st, TMyBmp& map, int32_t shape, int32_t mirror, bool horizontal,
                 int32_t side, const TEdgeFrame& f, int32_t L, int32_t colour)
{
    // DrawGridEdge calls this only with profiles ready, shape below PROFILE_FAMILIES and L within
    // PROFILE_MIN_LEN..PROFILE_MAX_LEN, so i picks a measured cell. Each shape has its own band of
    // rows, and each length its own cell within that band.
    const TMyBmp& img = *st.profiles;
    const int32_t i = L - PROFILE_MIN_LEN;
    const int32_t left = ProfileCellLeft(i);
    const int32_t top = PROFILE_BAND_H * shape;
    const int32_t kh = st.kh[i];
    // Up (or left) takes the profile as drawn and its outer line; down (or
    // right) takes it reflected and its inner line, so that in both cases
    // the upper line of the double outline is painted.
    const bool asDrawn = horizontal ? side == 1 : side != 1;
    const int32_t paint = asDrawn ? st.profileOuter : st.profileInner;
    // The cell's left column, or its right column when mirrored, carries the marker that ends the
    // profile's rows.
    const int32_t markerColumn = mirror ? left + L - 1 : left;
    const int32_t rows = L / 2 + kh;
    for (int32_t n = 0; n < rows; ++n) {
        const int32_t q = asDrawn ? n : n + 1;
        if (BmpGetPixel(img, markerColumn, top + q) == st.profileMarker)
            break;
        // d is the offset across the edge line. Example with kh 10: as drawn, row q 0 lands at -10
        // and row 10 on the line. Reflected, q starts at 1, so row 1 lands at +10 and row 11 on
        // the line.
        const int32_t d = asDrawn ? q - kh : kh + 1 - q;
        for (int32_t c = 0; c < L; ++c) {
            if (BmpGetPixel(img, left + c, top + q) != paint)
                continue;
            // Mirroring reverses the columns, which swaps the knob's ends along the edge.
            const int32_t along = mirror ? L - 1 - c : c;
            // A horizontal edge runs along x and puts its offset on y; a vertical edge does the
            // reverse. Both are measured from S.
            if (horizontal)
                PutPixel(map, f.S.x + along, f.S.y + d, colour);
            else
                PutPixel(map, f.S.x + d, f.S.y + along, colour);
        }
    }
}

inline bool InZone(TPoint p, TPoint end, int32_t clearance)
{
    // Strictly closer than clearance on both axes, which makes a square zone. With clearance 5, a
    // point 4 away in x and y is inside; one 5 away is not.
    return std::llabs(int64_t{p.x} - end.x) < clearance &&
           std::llabs(int64_t{p.y} - end.y) < clearance;
}

// Whether c lies on the stroke from p0 to p1 (the pen paints a lattice
// point that lies exactly on it). Only the stroke itself counts: a centre far
// away in line with a three-pixel step is no obstacle.
inline bool OnStep(TPoint p0, TPoint p1, TPoint c)
{
    const int64_t ax = int64_t{p1.x} - p0.x, ay = int64_t{p1.y} - p0.y;
    const int64_t bx = int64_t{c.x} - p0.x, by = int64_t{c.y} - p0.y;
    // A non-zero cross product means c lies off the line through p0 and p1. For a point on that
    // line, the bounding-box test keeps only points between the two ends.
    if (ax * by - ay * bx != 0)
        return false;
    return c.x >= std::min(p0.x, p1.x) && c.x <= std::max(p0.x, p1.x) &&
           c.y >= std::min(p0.y, p1.y) && c.y <= std::max(p0.y, p1.y);
}

struct TArea {
    int32_t l, t, r, b;
    // All four borders belong to the area.
    bool Contains(int32_t x, int32_t y) const { return x >= l && x <= r && y >= t && y <= b; }
};

bool MirrorIsRandom(int32_t style)
{
    // Only style 1 sets the mirror from the edge's direction; every other style draws it at
    // random.
    return style != 1;
}

int32_t EdgeMirror(const TCutJob& job, int32_t style, const TArtisticEdge& e)
{
    if (!MirrorIsRandom(style)) {
        // Steep edges take mirror 0 and all others mirror 1.
        const bool steep = std::fabs(e.x2 - e.x1) < std::fabs(e.y2 - e.y1);
        return steep ? 0 : 1;
    }
    // Each call here makes one draw from job.Rnd.
    return job.Rnd.Random(2);
}

} // namespace

// ------------------------------------------------------------------ loading

void LoadShapes(TShapeState& st, TShapeSet set)
{
    // Slots from count up to SHAPE_TABLE_SIZE are reset to an empty shape with pointCount 0, so
    // ValidShape rejects them.
    const int32_t count = set == SHAPES_GRID ? GRID_SHAPE_COUNT : ARTISTIC_SHAPE_COUNT;
    st.shapeCount = count;
    for (int32_t s = 0; s < SHAPE_TABLE_SIZE; ++s) {
        SHAPE_P& shape = st.Shapes[s];
        shape = SHAPE_P{};
        if (s >= count)
            continue;
        // Grid slots 0..5 read raw rows 0, 13, 14, 15, 16 and 17; artistic slots read their own
        // row.
        const TRawShape& raw = RAW_SHAPES[set == SHAPES_GRID ? GRID_SHAPE_SOURCE[s] : s];
        const int32_t n = raw.count;
        for (int32_t k = 0; k < n; ++k)
            shape.points[k] = {static_cast<float>(raw.points[k][0]),
                               static_cast<float>(raw.points[k][1])};
        shape.pointCount = n;
        shape.byteCount = n * 8;
        shape.baseline = RoundCoord(shape.points[0].y);
        shape.width = RoundCoord(shape.points[n - 1].x);
        int32_t top = shape.baseline, bottom = shape.baseline;
        // Only every third point sets the extent: these are the segment end points the curve
        // passes through, while control points may lie beyond them. Example, artistic 0: baseline
        // 31 and end-point y from 0 to 44 give up 32, down 14 and width 127.
        for (int32_t k = 0; k < n; k += 3) {
            const int32_t y = RoundCoord(shape.points[k].y);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        shape.up = shape.baseline - top + 1;
        shape.down = bottom - shape.baseline + 1;
        // The mirrored copy reflects x about the width and reverses the order. It therefore still
        // starts at x 0 and ends at the width: artistic 0's last point 127, 31 becomes its first
        // point 0, 31. Reversing also keeps each group of four points a valid segment.
        for (int32_t k = 0; k < n; ++k) {
            const TShapePoint& p = shape.points[n - 1 - k];
            st.mirrored[s][k] = {static_cast<float>(shape.width) - p.x, p.y};
        }
    }
}

void SetShapeLists(TShapeState& st, int32_t style)
{
    // By default every table slot is primary and there are no fallbacks. Styles 0..3 set only the
    // fallbacks, styles 4..6 only narrow the primary list, and any other style keeps the defaults.
    for (int32_t k = 0; k < SHAPE_TABLE_SIZE; ++k)
        st.primary[k] = k;
    st.primaryCount = SHAPE_TABLE_SIZE;
    st.fallbackCount = 0;
    auto setList = [](int32_t* list, int32_t& n, std::initializer_list<int32_t> values) {
        n = 0;
        for (int32_t v : values)
            list[n++] = v;
    };
    switch (style) {
    case 0:
        setList(st.fallback, st.fallbackCount, {0, 1, 10, 11});
        break;
    case 1:
        setList(st.fallback, st.fallbackCount, {10});
        break;
    case 2:
        setList(st.fallback, st.fallbackCount, {7, 6, 8, 9, 4, 5, 10, 11, 12});
        break;
    case 3:
        setList(st.fallback, st.fallbackCount, {10, 11, 12});
        break;
    case 4:
        setList(st.primary, st.primaryCount, {0});
        break;
    case 5:
        setList(st.primary, st.primaryCount, {0, 1, 2, 3});
        break;
    case 6:
        setList(st.primary, st.primaryCount, {0, 1, 2, 3, 4, 5});
        break;
    default:
        break;
    }
}

bool LoadKnobProfiles(const std::string& resourceDir, TMyBmp& out, TMessage* error)
{
    // Out goes to BmpFree before anything is read. It receives the image only once that image has
    // loaded with the expected size.
    BmpFree(out);
    std::string path = resourceDir;
    // A separator is added only when the directory is non-empty and lacks one: res gives res/
    // followed by the file name, and an empty directory leaves the bare file name.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += KNOB_PROFILES_FILE;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, PROFILE_MAX_FILE_SIZE, data, error))
        return false;
    TMyBmp img;
    if (!BmpLoadPng(img, data.data(), data.size(), error))
        return false;
    if (img.width != PROFILE_IMAGE_W || img.height != PROFILE_IMAGE_H)
        return Fail(error, MS_KnobProfileSize, path, PROFILE_IMAGE_W, PROFILE_IMAGE_H);
    out = std::move(img);
    return true;
}

void MeasureProfiles(TShapeState& st)
{
    // Everything is reset first, so a missing or wrongly sized image leaves profilesReady false
    // and all measurements at 0.
    st.profilesReady = false;
    std::fill(std::begin(st.kh), std::end(st.kh), 0);
    st.profileBackground = st.profileOuter = st.profileInner = st.profileMarker = 0;
    const TMyBmp* img = st.profiles;
    if (!img || img->width != PROFILE_IMAGE_W || img->height != PROFILE_IMAGE_H || !img->bits)
        return;
    // The four reference colours come from fixed probe pixels of the image.
    st.profileBackground = BmpGetPixel(*img, PROFILE_PROBE_X, PROFILE_PROBE_BACKGROUND);
    st.profileOuter = BmpGetPixel(*img, PROFILE_PROBE_X, PROFILE_PROBE_OUTER);
    st.profileInner = BmpGetPixel(*img, PROFILE_PROBE_X, PROFILE_PROBE_INNER);
    st.profileMarker = BmpGetPixel(*img, PROFILE_PROBE_X, PROFILE_PROBE_MARKER);
    for (int32_t i = 0; i < PROFILE_COUNT; ++i) {
        const int32_t left = ProfileCellLeft(i);
        // A cell's kh is the first row, counted from the top of its left column, that is not
        // background. The search runs up to row L - 1 for cell length L, and kh stays 0 when the
        // column is all background.
        for (int32_t row = 0; row <= i + PROFILE_MIN_LEN - 1; ++row) {
            if (BmpGetPixel(*img, left, row) != st.profileBackground) {
                st.kh[i] = row;
                break;
            }
        }
    }
    // Colours that coincide would paint the background or never stop.
    const int32_t c[4] = {st.profileBackground, st.profileOuter, st.profileInner, st.profileMarker};
    // All six pairs must differ, or profilesReady stays false.
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = a + 1; b < 4; ++b)
            if (c[a] == c[b])
                return;
    st.profilesReady = true;
}

// ----------------------------------------------------------------- grid cut

TShapePick PickShape(const TCutJob& job, TShapeState& st)
{
    TShapePick pick;
    // Both draws from job.Rnd happen on every call, in this order, even when the list is empty or
    // the pick is replaced. A listed slot without a loaded shape becomes shape 0; this can happen
    // because SetShapeLists lists every table slot by default.
    const int32_t count = std::clamp(st.primaryCount, 0, SHAPE_TABLE_SIZE);
    const int32_t index = job.Rnd.Random(count);
    pick.shape = count > 0 ? st.primary[index] : 0;
    pick.mirror = job.Rnd.Random(2);
    if (!ValidShape(st, pick.shape))
        pick.shape = 0;
    pick.points = pick.mirror ? st.mirrored[pick.shape] : st.Shapes[pick.shape].points;
    return pick;
}

void DrawGridEdge(const TCutJob& job, TShapeState& st, TMyBmp& map, int32_t side, TPoint first,
                  int32_t colour, TPoint second)
{
    const JIG_P& jig = job.CurJigP;
    const TShapePick pick = PickShape(job, st);
    // The shape is picked before this check, so the random draws are made even when nothing is
    // drawn.
    if (!IsPenBitmap(map) || !ValidShape(st, pick.shape))
        return;
    const TEdgeFrame f = OrderEnds(first, second);
    double nx, ny;
    KnobNormal(f, side, nx, ny);
    // The knob height starts at the margin setting and is lowered only when the tip would leave
    // the picture.
    double F = jig.MarginS;
    const bool clamped = ClampTip(jig, side, f.M, nx, ny, F);

    const bool horizontal = f.S.y == f.E.y;
    const bool vertical = f.S.x == f.E.x;
    // L counts pixels with both ends included: S.x 10 to E.x 49 gives 40.
    const int64_t L = horizontal ? int64_t{f.E.x} - f.S.x + 1 : int64_t{f.E.y} - f.S.y + 1;
    const bool profileLength = L >= PROFILE_MIN_LEN && L <= PROFILE_MAX_LEN;
    // The stored pixel profile is used only for a ready set, a family that has profiles, an
    // unlowered tip, an edge along an axis and a length with a measured cell. Otherwise the shape
    // is scaled and drawn as a curve.
    if (st.profilesReady && pick.shape < PROFILE_FAMILIES && !clamped && (horizontal || vertical) &&
        profileLength) {
        DrawProfile(st, map, pick.shape, pick.mirror, horizontal, side, f, static_cast<int32_t>(L),
                    colour);
        return;
    }
    const SHAPE_P& shape = st.Shapes[pick.shape];
    PlaceShape(shape, pick.points, f, nx, ny, F, st.placed);
    DrawBezier(map, st.placed, shape.pointCount, colour);
    // DrawBezier runs each segment from its last point to its first, and PenLine leaves out each
    // line's end, so the chain's very first point would stay unpainted. Every other joint is
    // painted as the start of the neighbouring segment.
    PutPixel(map, RoundCoord(st.placed[0].x), RoundCoord(st.placed[0].y), colour);
}

// ------------------------------------------------------------- artistic cut

bool DrawKnob(const JIG_P& jig, TShapeState& st, TMyBmp& map, int32_t side, int32_t shapeIndex,
              int32_t mirror, const TKnobEdge& edge, int32_t colour, TMyRect* box)
{
    // The box is cleared first and set only when a knob is drawn.
    if (box)
        RectClear(*box);
    const TEdgeFrame f = OrderEnds(edge.a, edge.b);
    // A zero-length edge counts as done, with nothing drawn.
    if (f.len == 0)
        return true;
    if (!ValidShape(st, shapeIndex) || !IsPenBitmap(map))
        return false;
    const SHAPE_P& shape = st.Shapes[shapeIndex];
    if (shape.width <= 0 || shape.baseline <= 0)
        return false;
    const TShapePoint* points = mirror ? st.mirrored[shapeIndex] : shape.points;
    double nx, ny;
    KnobNormal(f, side, nx, ny);

    // Flatten the knob until neither its top nor its shoulders reach a
    // piece centre: c belongs to the piece the knob reaches into.
    double F = f.len * shape.baseline / shape.width;
    // ownSide is the own centre's signed distance from the edge line along the normal. It is
    // positive when the knob points into the own piece; c is then the distance to the centre ahead
    // of the tip, and b the distance to the centre on the other side, which the part below the
    // baseline approaches.
    const double ownSide = (static_cast<double>(edge.ownCentre.x) - f.S.x) * nx +
                           (static_cast<double>(edge.ownCentre.y) - f.S.y) * ny;
    const double c = ownSide > 0 ? edge.ownDistance : edge.neighbourDistance;
    const double b = ownSide > 0 ? edge.neighbourDistance : edge.ownDistance;
    // A centre on (or behind) the edge line leaves no room for any knob; the
    // caller then falls back to a straight line rather than leaving a gap.
    if (!(c > 0) || !(b > 0))
        return false;
    // U and D are the shape's extents above and below the baseline, at this edge's scale.
    const double U = f.len * shape.up / shape.width;
    const double D = f.len * shape.down / shape.width;
    const bool topReaches = c < U + 1;
    const bool shouldersReach = b < D + 1;
    if (topReaches && shouldersReach) {
        // When both reach, the larger ratio, which needs the more flattening, decides. Example: an
        // edge of 100 with artistic 0 gives F 24.4, U 25.2 and D 11.0; c 20 and b 30 mean only the
        // top reaches, so F becomes 20 · 24.4 / 25.2 - 1, about 18.4.
        if (D / b >= U / c)
            F = b * F / D - 1;
        else
            F = c * F / U - 1;
    } else if (topReaches) {
        F = c * F / U - 1;
    } else if (shouldersReach) {
        F = b * F / D - 1;
    }
    // Clamping the tip comes after flattening and can only lower F further.
    ClampTip(jig, side, f.M, nx, ny, F);

    PlaceShape(shape, points, f, nx, ny, F, st.placed);
    EvaluateBezier(st.placed, shape.pointCount, st.curve);
    TMyRect bounds;
    // The clearance is a tenth of the tile size in whole pixels. Nothing is drawn unless the whole
    // curve fits.
    if (!KnobFits(jig, map, st.curve, edge.ownCentre, edge.neighbourCentre, jig.TileS / 10, edge.a,
                  edge.b, &bounds))
        return false;
    DrawCurve(map, st.curve, colour);
    // As in DrawGridEdge, the chain's first point is set by hand because no line of the curve
    // paints it.
    PutPixel(map, RoundCoord(st.placed[0].x), RoundCoord(st.placed[0].y), colour);
    if (box)
        *box = bounds;
    return true;
}

bool KnobFits(const JIG_P& jig, const TMyBmp& map, const TCurve& curve, TPoint ownCentre,
              TPoint neighbourCentre, int32_t clearance, TPoint a, TPoint b, TMyRect* box)
{
    const TArea area{jig.JigsL, jig.JigsT, jig.JigsR, jig.JigsB};
    // Diagonal rays are shortened to about the same straight distance: clearance 10 gives 7 steps.
    const int32_t diagonal = static_cast<int32_t>(std::nearbyint(clearance / std::sqrt(2.0)));
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    // The box covers the points examined so far, so a failed test reports only the part looked at
    // before the failure. With no points, the box is empty.
    auto report = [&](bool fits) {
        if (box) {
            if (left <= right)
                RectSetLTRB(*box, left, top, right, bottom);
            else
                RectClear(*box);
        }
        return fits;
    };
    // Pixels near either end of the edge are exempt from the colour and stroke tests, both on the
    // curve and along the rays.
    auto inZones = [&](TPoint p) { return InZone(p, a, clearance) || InZone(p, b, clearance); };
    // A ray of up to n pixels from P; stops at the jigsaw area's border.
    auto rayClear = [&](TPoint p, int32_t dx, int32_t dy, int32_t n) {
        for (int32_t s = 1; s <= n; ++s) {
            const TPoint q{p.x + dx * s, p.y + dy * s};
            // Leaving the jigsaw area ends a ray as clear; a curve point outside the area, by
            // contrast, fails the test.
            if (!area.Contains(q.x, q.y))
                return true;
            if (!inZones(q) && !IsWhite(map, q.x, q.y))
                return false;
        }
        return true;
    };
    const int32_t segments = std::clamp(curve.segmentCount, 0, CURVE_MAX_SEGMENTS);
    for (int32_t k = 0; k < segments; ++k) {
        const int32_t begin = curve.segmentStart[k];
        const int32_t end = std::min(curve.segmentStart[k + 1], CURVE_MAX_POINTS);
        for (int32_t j = begin; j < end; ++j) {
            const TPoint p = curve.points[j];
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
            if (!area.Contains(p.x, p.y))
                return report(false);
            if (inZones(p))
                continue;
            // Steps are tested only within a segment, because consecutive segments in the list are
            // not joined end to start.
            if (j > begin) {
                const TPoint prev = curve.points[j - 1];
                if (OnStep(prev, p, ownCentre) || OnStep(prev, p, neighbourCentre))
                    return report(false);
            }
            // The point itself as well: with a clearance of 0 (tiles under
            // 10 pixels) the rays test nothing.
            if (!IsWhite(map, p.x, p.y))
                return report(false);
            // All eight rays must meet only white map: four along the axes of clearance pixels,
            // and four diagonal of the shorter length.
            if (!rayClear(p, -1, 0, clearance) || !rayClear(p, 1, 0, clearance) ||
                !rayClear(p, 0, -1, clearance) || !rayClear(p, 0, 1, clearance) ||
                !rayClear(p, -1, -1, diagonal) || !rayClear(p, 1, -1, diagonal) ||
                !rayClear(p, -1, 1, diagonal) || !rayClear(p, 1, 1, diagonal))
                return report(false);
        }
    }
    return report(true);
}

double PointLineDistance(double x1, double y1, double x2, double y2, double px, double py)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return std::sqrt((px - x1) * (px - x1) + (py - y1) * (py - y1));
    return std::fabs(dx * (py - y1) - dy * (px - x1)) / len;
}

void SetEdgeShapeList(const JIG_P& jig, TShapeState& st, const TArtisticEdge& e)
{
    // Only the primary list changes; the fallbacks stay as SetShapeLists left them. Any other
    // style leaves the primary list unchanged too.
    auto setPrimary = [&st](std::initializer_list<int32_t> values) {
        st.primaryCount = 0;
        for (int32_t v : values)
            st.primary[st.primaryCount++] = v;
    };
    const double tile = jig.TileS;
    switch (jig.ShapeStyle) {
    case 0:
        // With a tile of 50, edges longer than 60 take shape 1, edges shorter than 25 take shape
        // 11, and the rest take shape 0.
        if (e.length > tile * 6.0 / 5.0)
            setPrimary({1});
        else if (e.length < tile / 2.0)
            setPrimary({11});
        else
            setPrimary({0});
        break;
    case 1:
        // Waves turn toward the frame the same way on every side.
        if (e.x1 == jig.JigsL || e.x2 == jig.JigsL || e.y2 == jig.JigsB)
            setPrimary({4});
        else if (e.x1 == jig.JigsR || e.x2 == jig.JigsR || e.y1 == jig.JigsT)
            setPrimary({5});
        else
            setPrimary({3});
        break;
    case 2: {
        auto inside = [&jig](double x, double y) {
            return x > jig.JigsL && x < jig.JigsR && y > jig.JigsT && y < jig.JigsB;
        };
        // Shape 7 is allowed only on edges no longer than a tile whose two ends both lie strictly
        // inside the jigsaw area.
        if (e.length <= tile && inside(e.x1, e.y1) && inside(e.x2, e.y2))
            setPrimary({6, 7, 8, 9});
        else
            setPrimary({6, 8, 9});
        break;
    }
    case 3:
        if (e.length <= tile)
            setPrimary({0, 13, 14, 15, 10, 11, 12});
        else
            setPrimary({0, 1, 6, 13, 14, 15});
        break;
    default:
        break;
    }
}

TKnobResult DrawArtisticKnob(const TCutJob& job, TShapeState& st, TMyBmp& map,
                             const TArtisticEdge& e, int32_t colour)
{
    const JIG_P& jig = job.CurJigP;
    const int32_t style = jig.ShapeStyle;
    TKnobResult result;
    SetEdgeShapeList(jig, st, e);
    TKnobEdge edge;
    edge.a = {RoundCoord(e.x1), RoundCoord(e.y1)};
    edge.b = {RoundCoord(e.x2), RoundCoord(e.y2)};
    edge.ownCentre = e.ownCentre;
    edge.neighbourCentre = e.neighbourCentre;
    edge.ownDistance = e.ownDistance;
    edge.neighbourDistance = e.neighbourDistance;

    // All variants of one shape: as chosen, mirrored, on the other side, both.
    auto tryShape = [&](int32_t shape, int32_t mirror) {
        // Style 1, whose mirror is fixed by the edge, tries only the first variant. Other styles
        // try side and mirror as given, then mirror flipped, then side flipped, then both flipped.
        const int32_t variants = MirrorIsRandom(style) ? 4 : 1;
        for (int32_t v = 0; v < variants; ++v) {
            const int32_t side = v < 2 ? e.side : 1 - e.side;
            const int32_t m = (v & 1) ? 1 - mirror : mirror;
            // tries counts every DrawKnob call, whether or not it succeeds.
            ++result.tries;
            if (DrawKnob(jig, st, map, side, shape, m, edge, colour, &result.box)) {
                result.drawn = true;
                result.shape = shape;
                result.mirror = m;
                result.side = side;
                return true;
            }
        }
        return false;
    };

    const int32_t count = std::clamp(st.primaryCount, 0, SHAPE_TABLE_SIZE);
    // Random(count) is called even when the list is empty; an empty list gives shape 0.
    const int32_t index = job.Rnd.Random(count);
    const int32_t shape = count > 0 ? st.primary[index] : 0;
    int32_t mirror = EdgeMirror(job, style, e);
    // Shape 8 takes its mirror from the frame edge it touches; an edge touching no frame keeps the
    // drawn mirror.
    if (shape == 8) {
        // The spiral's open end faces away from the frame.
        if (edge.a.x <= jig.JigsL || edge.b.x <= jig.JigsL || edge.a.y <= jig.JigsT)
            mirror = 0;
        else if (edge.a.x >= jig.JigsR || edge.b.x >= jig.JigsR || edge.b.y >= jig.JigsB)
            mirror = 1;
    }
    if (tryShape(shape, mirror))
        return result;
    const int32_t fallbacks = std::clamp(st.fallbackCount, 0, SHAPE_TABLE_SIZE);
    for (int32_t k = 0; k < fallbacks; ++k) {
        // Each fallback takes a fresh mirror, so under random styles each fallback makes one more
        // draw from job.Rnd.
        const int32_t fallbackMirror = EdgeMirror(job, style, e);
        if (tryShape(st.fallback[k], fallbackMirror))
            return result;
    }
    // No shape fits: drawn, shape, mirror and side are left as constructed, and the box is empty.
    RectClear(result.box);
    return result;
}

// ------------------------------------------------------------------- curves

void EvaluateBezier(const TShapePoint* points, int32_t count, TCurve& out)
{
    // Each segment gives steps + 1 points, running from its p[3] back to its p[0]. segmentStart[k]
    // is the index of segment k's first point and segmentStart[segments] is one past the last, so
    // each shared joint appears twice, in different segments. Example: a 25-point chain fills 8
    // segments.
    const int32_t segments = SegmentCount(count);
    out.segmentCount = segments;
    out.pointCount = 0;
    for (int32_t k = 0; k < segments; ++k) {
        const TShapePoint* p = points + 3 * k;
        const int32_t steps = SegmentSteps(p);
        out.segmentStart[k] = out.pointCount;
        for (int32_t j = 0; j <= steps; ++j)
            out.points[out.pointCount++] = BezierPoint(p, j, steps);
    }
    out.segmentStart[segments] = out.pointCount;
}

void DrawCurve(TMyBmp& map, const TCurve& curve, int32_t colour)
{
    if (!IsPenBitmap(map))
        return;
    // The count and starts are held to the array sizes before indexing. Lines join points only
    // within each segment.
    const int32_t segments = std::clamp(curve.segmentCount, 0, CURVE_MAX_SEGMENTS);
    for (int32_t k = 0; k < segments; ++k) {
        const int32_t end = std::min(curve.segmentStart[k + 1], CURVE_MAX_POINTS);
        for (int32_t j = curve.segmentStart[k] + 1; j < end; ++j)
            PenLine(map, curve.points[j - 1].x, curve.points[j - 1].y, curve.points[j].x,
                    curve.points[j].y, colour);
    }
}

void DrawBezier(TMyBmp& map, const TShapePoint* points, int32_t count, int32_t colour)
{
    if (!IsPenBitmap(map))
        return;
    const int32_t segments = SegmentCount(count);
    for (int32_t k = 0; k < segments; ++k) {
        const TShapePoint* p = points + 3 * k;
        const int32_t steps = SegmentSteps(p);
        // Same points in the same order as EvaluateBezier, drawn at once without being stored.
        TPoint prev = BezierPoint(p, 0, steps);
        for (int32_t j = 1; j <= steps; ++j) {
            const TPoint next = BezierPoint(p, j, steps);
            PenLine(map, prev.x, prev.y, next.x, next.y, colour);
            prev = next;
        }
    }
}

void PenLine(TMyBmp& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour)
{
    if (!IsPenBitmap(map))
        return;
    // Width and height are widened to 64 bits so that the comparisons and offsets below stay in
    // range for any int32 end points.
    const int64_t W = map.width, H = map.height;
    // Wholly beside the bitmap: nothing to set.
    if ((x0 < 0 && x1 < 0) || (x0 >= W && x1 >= W) || (y0 < 0 && y1 < 0) || (y0 >= H && y1 >= H))
        return;
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    // A 45-degree line takes x as its major axis, one pixel per column.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy); // pixels set: 0..n-1
    if (n == 0)
        return;
    const int64_t m = xMajor ? std::llabs(dy) : std::llabs(dx);
    const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const int64_t majorLimit = xMajor ? W : H, minorLimit = xMajor ? H : W;
    // Only the steps whose major coordinate lies inside the bitmap.
    int64_t iLo = sMajor > 0 ? -major0 : major0 - (majorLimit - 1);
    int64_t iHi = sMajor > 0 ? majorLimit - 1 - major0 : major0;
    iLo = std::max<int64_t>(iLo, 0);
    iHi = std::min(iHi, n - 1);
    if (iLo > iHi)
        return;
    // After i steps the minor offset is ceil((2 m i - n) / (2 n)): midpoint
    // rounding with ties kept on the minor coordinate.
    // 128-bit products keep this exact for any two int32 points; from here
    // on the decision value stays within 2 n.
    __extension__ typedef __int128 Wide;
    const Wide num = Wide{2} * m * iLo - n, den = Wide{2} * n;
    // Ceiling division for a non-negative numerator; for a negative one, the quotient of the
    // negated numerator is negated, which is also the ceiling. At iLo 0 the numerator is -n, so
    // off is 0.
    const int64_t off = static_cast<int64_t>(num >= 0 ? (num + den - 1) / den : -((-num) / den));
    int64_t decision = static_cast<int64_t>(Wide{2} * m * (iLo + 1) - n - Wide{2} * n * off);
    int64_t major = major0 + sMajor * iLo;
    int64_t minor = minor0 + sMinor * off;
    // The colour bytes go in the same order as in PutPixel.
    const uint8_t cb = static_cast<uint8_t>(colour >> 16), cg = static_cast<uint8_t>(colour >> 8),
                  cr = static_cast<uint8_t>(colour);
    for (int64_t i = iLo; i <= iHi; ++i) {
        // The minor coordinate is clipped pixel by pixel; the major range was already clipped
        // above.
        if (minor >= 0 && minor < minorLimit) {
            uint8_t* p = PixelAt(map, static_cast<int32_t>(xMajor ? major : minor),
                                 static_cast<int32_t>(xMajor ? minor : major));
            p[0] = cb;
            p[1] = cg;
            p[2] = cr;
        }
        // Example, 0, 0 to 4, 2: decision runs 0, 4, 0, 4 and the pixels are 0, 0 then 1, 0 then
        // 2, 1 then 3, 1. At x 1 the exact y is 0.5 and the tie keeps row 0.
        if (decision > 0) {
            minor += sMinor;
            decision -= 2 * n;
        }
        decision += 2 * m;
        major += sMajor;
    }
}
