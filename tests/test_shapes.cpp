// Edge shapes: shape data, shape lists, the knob profile image, grid edges,
// artistic knobs with their fit test, and the pen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/shapes.h"
#include "platform/png.h"
#include "tests/support/messages.h"

namespace {

// Background of every map that FilledMap makes. Painted and the flood-fill checks treat any other
// value as drawn or filled.
constexpr int32_t WHITE = 0xFFFFFF;
// Line colour for every drawing call. Tests check that each painted pixel equals it, so a write of
// any other colour shows up as a failure.
const int32_t PEN = ColorRGB(128, 0, 25);
// Flood-fill colours for the two sides of an edge. They differ from PEN and WHITE, so a filled
// area can be told apart from the line and from untouched background.
const int32_t SIDE_A = ColorRGB(128, 0, 150);
const int32_t SIDE_B = ColorRGB(128, 0, 75);

// Reports a failed allocation through EXPECT_TRUE rather than aborting, then fills the whole
// bitmap. The default colour gives a blank map.
TMyBmp FilledMap(int32_t w, int32_t h, int32_t colour = WHITE)
{
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    BmpFillRect(b, 0, 0, w, h, colour);
    return b;
}

// Makes the jigsaw area the whole image, 0..w-1 by 0..h-1. Tests that need a smaller area must set
// the Jigs fields after this call, because it overwrites them.
void SetGeometry(JIG_P& j, int32_t w, int32_t h, int32_t tileS, int32_t marginS, int32_t style)
{
    j.ImageW = w;
    j.ImageH = h;
    j.TileS = tileS;
    j.MarginS = marginS;
    j.ShapeStyle = static_cast<uint8_t>(style);
    j.JigsL = 0;
    j.JigsT = 0;
    j.JigsR = w - 1;
    j.JigsB = h - 1;
}

// Scans row by row, so points come out sorted by y and then by x. The predicate sees each pixel's
// colour once.
std::vector<TPoint> PixelsOf(const TMyBmp& b, std::function<bool(int32_t)> want)
{
    std::vector<TPoint> out;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            if (want(BmpGetPixel(b, x, y)))
                out.push_back({x, y});
    return out;
}

std::vector<TPoint> Painted(const TMyBmp& b)
{
    return PixelsOf(b, [](int32_t c) { return c != WHITE; });
}

// Linear search comparing both coordinates, so each call costs one pass over the list.
bool Has(const std::vector<TPoint>& v, TPoint p)
{
    return std::any_of(v.begin(), v.end(), [p](TPoint q) { return q.x == p.x && q.y == p.y; });
}

// Checks that the points form one 8-connected set with a depth-first walk from the first point. A
// neighbour is any point within one pixel on both axes, diagonals included. Each popped point
// scans the whole list, so the cost is quadratic. Example: {(0,0),(1,1)} is connected and
// {(0,0),(2,0)} is not. An empty list counts as connected.
bool Connected8(const std::vector<TPoint>& pts)
{
    if (pts.empty())
        return true;
    std::vector<bool> seen(pts.size(), false);
    std::vector<size_t> stack{0};
    seen[0] = true;
    size_t count = 1;
    while (!stack.empty()) {
        const TPoint p = pts[stack.back()];
        stack.pop_back();
        // A point is marked seen when it is pushed, not when it is popped, so no index is pushed
        // twice and count never exceeds pts.size().
        for (size_t k = 0; k < pts.size(); ++k)
            if (!seen[k] && std::abs(pts[k].x - p.x) <= 1 && std::abs(pts[k].y - p.y) <= 1) {
                seen[k] = true;
                ++count;
                stack.push_back(k);
            }
    }
    // Equal only if every point was reached from the first one.
    return count == pts.size();
}

bool SameBytes(const TMyBmp& a, const TMyBmp& b)
{
    // Sizes are compared first, and && short-circuits, so std::equal never reads past the end of b
    // when the buffers differ in size.
    return a.width == b.width && a.height == b.height && a.size == b.size &&
           std::equal(a.bits, a.bits + a.size, b.bits);
}

// The committed knob profile image, loaded once.
const TMyBmp& Profiles()
{
    // Static storage means the lambda runs on the first call only, so the image file is read once
    // for the whole test program. A failed load is reported once. Later callers get whatever the
    // loader left in image, and the measuring tests then stop on profilesReady.
    static TMyBmp image;
    static const bool loaded = [] {
        TMessage error;
        const bool ok = LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", image, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)loaded;
    return image;
}

// A shape state for the grid styles with the profile image measured.
void GridState(TShapeState& st, int32_t style)
{
    // Order matters. The shape table is loaded first and the style's lists are set on it. The
    // profile pointer must be set before MeasureProfiles, which reads that image to fill kh and
    // the profile colours.
    LoadShapes(st, SHAPES_GRID);
    SetShapeLists(st, style);
    st.profiles = &Profiles();
    MeasureProfiles(st);
}

// A seed after which the draws of `draws` give the wanted values.
uint32_t SeedFor(const std::vector<std::pair<int32_t, int32_t>>& draws)
{
    // Tries seeds upward from 1 until each draw Random(n) of a fresh generator gives its wanted
    // value, in order. The draw sits left of &&, so it runs even after a mismatch and later draws
    // keep their positions. Example: {{1, 0}, {2, m}} makes the first draw 0 and the second m. It
    // never returns if no seed fits.
    for (uint32_t seed = 1;; ++seed) {
        TRandom r;
        r.Seed(seed);
        bool ok = true;
        for (const auto& [n, want] : draws)
            ok = r.Random(n) == want && ok;
        if (ok)
            return seed;
    }
}

// Returns the generator state after `draws` calls of Random(2). Comparing another state with it
// counts draws only while a draw advances the state the same way whatever its range. The tests
// that use it rely on that.
uint32_t Advanced(uint32_t seed, int draws)
{
    TRandom r;
    r.Seed(seed);
    for (int k = 0; k < draws; ++k)
        r.Random(2);
    return r.state;
}

// ------------------------------------------------------------- shape data

struct ShapeRow {
    // Expected point count, baseline row, and up and down extents of one artistic shape.
    int32_t points, baseline, up, down;
};

// The table of the artistic set, typed independently of the point lists.
const ShapeRow ARTISTIC_ROWS[16] = {
    {25, 31, 32, 14}, {19, 31, 17, 17}, {25, 31, 1, 29},  {13, 31, 28, 28},
    {13, 31, 16, 28}, {13, 31, 28, 21}, {22, 31, 32, 17}, {19, 41, 42, 40},
    {19, 41, 42, 21}, {19, 31, 32, 30}, {13, 31, 6, 12},  {7, 31, 14, 1},
    {13, 31, 16, 16}, {13, 31, 32, 1},  {31, 31, 26, 10}, {37, 31, 32, 5},
};

// byteCount is eight bytes per point, so 25 points give 200. Every artistic shape is 127 wide, and
// up and down must match the hand-typed rows.
TEST(ShapeData, ArtisticDerivedFieldsMatchTheTable)
{
    TShapeState st;
    LoadShapes(st, SHAPES_ARTISTIC);
    ASSERT_EQ(st.shapeCount, 16);
    for (int s = 0; s < 16; ++s) {
        SCOPED_TRACE(s);
        const SHAPE_P& shape = st.Shapes[s];
        EXPECT_EQ(shape.pointCount, ARTISTIC_ROWS[s].points);
        EXPECT_EQ(shape.byteCount, ARTISTIC_ROWS[s].points * 8);
        EXPECT_EQ(shape.baseline, ARTISTIC_ROWS[s].baseline);
        EXPECT_EQ(shape.width, 127);
        EXPECT_EQ(shape.up, ARTISTIC_ROWS[s].up);
        EXPECT_EQ(shape.down, ARTISTIC_ROWS[s].down);
    }
}

// Grid shapes 0..3 must equal artistic shapes 0, 13, 14 and 15 point for point. Shapes 4 and 5
// exist only in the grid set, and every table slot after the sixth stays empty.
TEST(ShapeData, GridSetReusesFourArtisticShapes)
{
    TShapeState art, grid;
    LoadShapes(art, SHAPES_ARTISTIC);
    LoadShapes(grid, SHAPES_GRID);
    ASSERT_EQ(grid.shapeCount, 6);
    const int sources[4] = {0, 13, 14, 15};
    for (int s = 0; s < 4; ++s) {
        const SHAPE_P& a = art.Shapes[sources[s]];
        const SHAPE_P& g = grid.Shapes[s];
        ASSERT_EQ(g.pointCount, a.pointCount);
        for (int k = 0; k < a.pointCount; ++k) {
            EXPECT_EQ(g.points[k].x, a.points[k].x) << s << " " << k;
            EXPECT_EQ(g.points[k].y, a.points[k].y) << s << " " << k;
        }
    }
    EXPECT_EQ(grid.Shapes[4].pointCount, 25);
    EXPECT_EQ(grid.Shapes[5].pointCount, 28);
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(grid.Shapes[s].baseline, 31);
        EXPECT_EQ(grid.Shapes[s].width, 127);
    }
    for (int s = 6; s < SHAPE_TABLE_SIZE; ++s)
        EXPECT_EQ(grid.Shapes[s].pointCount, 0);
}

// A point count of the form 3k + 1 gives k segments of four points that share their end points; 25
// points make 8 segments. Each curve must start at (0, baseline) and end at (width, baseline). The
// mirrored table reverses the order and reflects x about width / 2. The last point, at x = 127,
// therefore becomes the first, at x = 0.
TEST(ShapeData, EveryShapeRunsAlongItsBaselineAndMirrorsBack)
{
    for (TShapeSet set : {SHAPES_ARTISTIC, SHAPES_GRID}) {
        TShapeState st;
        LoadShapes(st, set);
        for (int s = 0; s < st.shapeCount; ++s) {
            SCOPED_TRACE(s);
            const SHAPE_P& shape = st.Shapes[s];
            const int n = shape.pointCount;
            // ASSERT stops this shape before a bad count is used to index the points.
            ASSERT_EQ((n - 1) % 3, 0);
            EXPECT_EQ(shape.points[0].x, 0);
            EXPECT_EQ(shape.points[0].y, shape.baseline);
            EXPECT_EQ(shape.points[n - 1].x, shape.width);
            EXPECT_EQ(shape.points[n - 1].y, shape.baseline);
            for (int k = 0; k < n; ++k) {
                // mirrored is indexed by shape number and point, in step with Shapes.
                const TShapePoint m = st.mirrored[s][k];
                EXPECT_EQ(m.x, shape.width - shape.points[n - 1 - k].x);
                EXPECT_EQ(m.y, shape.points[n - 1 - k].y);
            }
        }
    }
}

// ------------------------------------------------------------ shape lists

TEST(ShapeLists, PerStyle)
{
    struct Row {
        int style;
        std::vector<int32_t> primary, fallback;
    };
    // Styles 0..3 take every artistic shape as their primary list.
    std::vector<int32_t> all(16);
    for (int k = 0; k < 16; ++k)
        all[k] = k;
    // Styles 4..6 are grid styles with primary lists of one, four and six shapes and no fallback.
    // The artistic styles differ only in their fallback.
    const Row rows[] = {
        {0, all, {0, 1, 10, 11}},    {1, all, {10}}, {2, all, {7, 6, 8, 9, 4, 5, 10, 11, 12}},
        {3, all, {10, 11, 12}},      {4, {0}, {}},   {5, {0, 1, 2, 3}, {}},
        {6, {0, 1, 2, 3, 4, 5}, {}},
    };
    TShapeState st;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        // Style 2 has the longest fallback, nine shapes, so counts that were not reset would show
        // as extra entries in each later row.
        SetShapeLists(st, 2); // leftovers of another style must not survive
        SetShapeLists(st, r.style);
        // Builds a vector from the pointer range, so gtest prints both lists on a mismatch.
        EXPECT_EQ(std::vector<int32_t>(st.primary, st.primary + st.primaryCount), r.primary);
        EXPECT_EQ(std::vector<int32_t>(st.fallback, st.fallback + st.fallbackCount), r.fallback);
    }
}

// The rows pin each threshold from both sides. Style 0 takes shape 1 above 6/5 of TileS (60 here)
// and shape 11 below TileS / 2 (25). Style 1 takes 4 or 5 when an end lies on the left or right
// column, and 3 inside. Style 2 drops shape 7 for edges longer than TileS or touching the area's
// border. Style 3 switches to another list above TileS.
TEST(ShapeLists, PerEdgeChoiceOfTheArtisticStyles)
{
    struct Row {
        int style;
        double x1, y1, x2, y2, length;
        std::vector<int32_t> primary;
    };
    // Jigsaw area 20..379 x 20..279, TileS 50.
    const Row rows[] = {
        {0, 100, 100, 160, 101, 60.01, {1}},  // longer than 6/5 TileS
        {0, 100, 100, 160, 100, 60.0, {0}},   // exactly 6/5: not longer
        {0, 100, 100, 124, 100, 24.99, {11}}, // shorter than TileS / 2
        {0, 100, 100, 125, 100, 25.0, {0}},
        {1, 20, 100, 60, 120, 44, {4}},   // on the left column
        {1, 90, 240, 110, 279, 44, {4}},  // lower end on the bottom row
        {1, 330, 100, 379, 120, 44, {5}}, // on the right column
        {1, 100, 20, 120, 60, 44, {5}},   // upper end on the top row
        {1, 20, 100, 379, 120, 44, {4}},  // left wins over right
        {1, 100, 100, 140, 120, 44, {3}},
        {1, 20.5, 100, 60, 120, 44, {3}}, // compared exactly
        {2, 100, 100, 140, 120, 50, {6, 7, 8, 9}},
        {2, 100, 100, 140, 120, 50.5, {6, 8, 9}}, // longer than TileS
        {2, 20, 100, 60, 120, 40, {6, 8, 9}},     // not strictly inside
        {2, 100, 100, 140, 279, 40, {6, 8, 9}},
        {3, 100, 100, 140, 120, 50, {0, 13, 14, 15, 10, 11, 12}},
        {3, 100, 100, 140, 120, 51, {0, 1, 6, 13, 14, 15}},
    };
    JIG_P jig;
    // Margin 0, and the style is set per row below. The jigsaw area is then narrowed to 20..379 by
    // 20..279, so edges can lie on its columns and rows.
    SetGeometry(jig, 400, 300, 50, 0, 0);
    jig.JigsL = 20;
    jig.JigsT = 20;
    jig.JigsR = 379;
    jig.JigsB = 279;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "style " << r.style << " " << r.x1 << "," << r.y1);
        jig.ShapeStyle = static_cast<uint8_t>(r.style);
        // A fresh state per row, so SetEdgeShapeList starts from the style's full lists and
        // replaces primary from there.
        TShapeState st;
        SetShapeLists(st, r.style);
        TArtisticEdge e;
        e.x1 = r.x1;
        e.y1 = r.y1;
        e.x2 = r.x2;
        e.y2 = r.y2;
        e.length = r.length;
        SetEdgeShapeList(jig, st, e);
        EXPECT_EQ(std::vector<int32_t>(st.primary, st.primary + st.primaryCount), r.primary);
    }
}

// ------------------------------------------------------ knob profile image

TEST(KnobProfiles, CommittedImageGivesTheKnobHeights)
{
    // kh[i] is the measured knob height for edge length L = 20 + i. Heights rise by one every four
    // lengths after the first three: 20..22 give 4, 23..26 give 5, and 47 onward gives 11.
    // Example: L = 27 falls in 27..30, so kh is 6.
    TShapeState st;
    GridState(st, 6);
    // ASSERT stops here, because every check below reads measured values.
    ASSERT_TRUE(st.profilesReady);
    for (int i = 0; i < PROFILE_COUNT; ++i) {
        const int L = 20 + i;
        const int expected = L <= 22   ? 4
                             : L <= 26 ? 5
                             : L <= 30 ? 6
                             : L <= 34 ? 7
                             : L <= 38 ? 8
                             : L <= 42 ? 9
                             : L <= 46 ? 10
                                       : 11;
        EXPECT_EQ(st.kh[i], expected) << "length " << L;
    }
    // Besides the heights, measuring reads four colours from the image: background, outer line,
    // inner line and marker.
    EXPECT_EQ(st.profileBackground, WHITE);
    EXPECT_EQ(st.profileOuter, 0);
    EXPECT_EQ(st.profileInner, ColorRGB(255, 0, 0));
    EXPECT_EQ(st.profileMarker, ColorRGB(0, 0, 255));
}

// For each family band and each length, scans the cell's first column down to the first marker
// pixel. That row must lie below kh + 1 and no lower than L / 2 + kh; for L = 20 with kh = 4 this
// allows rows 6..14. The marker row spans all L columns, only background lies below it, and the
// column after the cell holds only background.
TEST(KnobProfiles, EveryCellEndsInAMarkerRowWithinItsBand)
{
    const TMyBmp& img = Profiles();
    TShapeState st;
    GridState(st, 6);
    ASSERT_TRUE(st.profilesReady);
    for (int f = 0; f < PROFILE_FAMILIES; ++f)
        for (int i = 0; i < PROFILE_COUNT; ++i) {
            // Bands are stacked PROFILE_BAND_H rows apart, one per family. ProfileCellLeft gives
            // the first column of each length's cell.
            const int L = 20 + i, left = ProfileCellLeft(i), top = PROFILE_BAND_H * f;
            int marker = -1;
            for (int q = 0; q < PROFILE_BAND_H && marker < 0; ++q)
                if (BmpGetPixel(img, left, top + q) == st.profileMarker)
                    marker = q;
            // ASSERT ends the test at the first bad cell instead of repeating the failure for
            // every later one.
            ASSERT_GT(marker, st.kh[i] + 1) << f << " " << L;
            ASSERT_LE(marker, L / 2 + st.kh[i]) << f << " " << L;
            for (int c = 0; c < L; ++c) {
                EXPECT_EQ(BmpGetPixel(img, left + c, top + marker), st.profileMarker);
                for (int q = marker + 1; q < PROFILE_BAND_H; ++q)
                    EXPECT_EQ(BmpGetPixel(img, left + c, top + q), st.profileBackground);
            }
            // The separator column after the cell stays empty.
            for (int q = 0; q < PROFILE_BAND_H; ++q)
                EXPECT_EQ(BmpGetPixel(img, left + L, top + q), st.profileBackground);
        }
}

// Three failing loads: no such directory, a file that is not a usable PNG, and a valid PNG of the
// wrong size. Each sets its own message key, and out keeps width 0.
TEST(KnobProfiles, MissingOrUnusableImage)
{
    TMyBmp out;
    TMessage error;
    EXPECT_FALSE(LoadKnobProfiles("/nonexistent-velor-dir", out, &error));
    EXPECT_EQ(error.key, "MS_CantOpenFile");
    EXPECT_EQ(out.width, 0);

    // The directory name joins gtest's random seed with the address of a local, so separate runs
    // are unlikely to share it.
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("velor-shapes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<uintptr_t>(&out)));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / KNOB_PROFILES_FILE, std::ios::binary);
        // Starts with the standard PNG signature, so the expected failure is MS_PngInvalid rather
        // than MS_CantOpenFile.
        f << "\x89PNG\r\n\x1a\n this is not a picture";
    }
    EXPECT_FALSE(LoadKnobProfiles(dir.string(), out, &error));
    EXPECT_EQ(error.key, "MS_PngInvalid");
    // A picture, but not of the profiles' size.
    const std::string file = (dir / KNOB_PROFILES_FILE).string();
    // A valid 10 by 4 grey image. The error arguments must be the path, then the expected width
    // and height, in that order.
    ASSERT_TRUE(PngWriteRgbFile(file, 10, 4, std::vector<uint8_t>(10 * 4 * 3, 0x80), nullptr));
    EXPECT_FALSE(LoadKnobProfiles(dir.string(), out, &error));
    EXPECT_EQ(error.key, "MS_KnobProfileSize");
    EXPECT_EQ(error.args, (std::vector<std::string>{file, std::to_string(PROFILE_IMAGE_W),
                                                    std::to_string(PROFILE_IMAGE_H)}));
    EXPECT_EQ(out.width, 0);
    // Removed before the measuring checks, which use in-memory bitmaps only.
    std::filesystem::remove_all(dir);

    // A bitmap of another size is not measured.
    TShapeState st;
    // Measuring rejects a bitmap whose size is not PROFILE_IMAGE_W by PROFILE_IMAGE_H, leaving
    // profilesReady false and every kh at zero.
    TMyBmp small = FilledMap(100, 132);
    st.profiles = &small;
    MeasureProfiles(st);
    EXPECT_FALSE(st.profilesReady);
    for (int i = 0; i < PROFILE_COUNT; ++i)
        EXPECT_EQ(st.kh[i], 0);

    // One colour everywhere: the probes cannot tell the lines apart.
    TMyBmp blank = FilledMap(PROFILE_IMAGE_W, PROFILE_IMAGE_H);
    st.profiles = &blank;
    MeasureProfiles(st);
    EXPECT_FALSE(st.profilesReady);
}

// ------------------------------------------------------------- grid edges

// Draws one grid edge of length L with grid shape `family` across a map of
// exactly that width (or height), the edge in the middle row (column).
struct ProfileDraw {
    // Holds the generator and job geometry that DrawGridEdge reads through CutJobOf.
    TGame g;
    TShapeState st;
    TMyBmp map;
    // line is the middle row or column of an 81-pixel extent, so 40 pixels lie on each side of the
    // edge. L is the edge's length along the map.
    int32_t L = 0, line = 0, extent = 0;
    bool horizontal = true;

    // Loads grid style 6, then cuts the primary list to the single family, so the shape draw has
    // one choice. The map is exactly L long, putting the edge ends on the two borders. The seed
    // makes the first draw, Random(1), give 0 and the second, Random(2), give mirror. This matches
    // PickShape's order of shape, then mirror.
    ProfileDraw(int32_t family, int32_t length, bool horiz, int32_t side, int32_t mirror,
                int32_t marginS = 5)
        : L(length), line(40), extent(81), horizontal(horiz)
    {
        GridState(st, 6);
        st.primary[0] = family;
        st.primaryCount = 1;
        const int32_t w = horiz ? L : extent, h = horiz ? extent : L;
        SetGeometry(g.CurJigP, w, h, 50, marginS, 6);
        map = FilledMap(w, h);
        g.Rnd.Seed(SeedFor({{1, 0}, {2, mirror}}));
        const TPoint a = horiz ? TPoint{0, line} : TPoint{line, 0};
        const TPoint b = horiz ? TPoint{L - 1, line} : TPoint{line, L - 1};
        // side is passed through unchanged; the tests work out which way it bulges.
        DrawGridEdge(CutJobOf(g), st, map, side, a, PEN, b);
    }
    // Pixel at (along the edge, distance from the edge line).
    int32_t At(int32_t along, int32_t d) const
    {
        // Positive d means down for a horizontal edge and right for a vertical one. Nothing is
        // bounds-checked, so callers keep |d| at most line.
        return horizontal ? BmpGetPixel(map, along, line + d) : BmpGetPixel(map, line + d, along);
    }
};

// Sweeps every family, profile length, orientation, side and mirror. Each drawing must use PEN
// only and include both ends. It must reach toward its side by 1 to kh pixels, exactly kh for
// family 0. It must also split the map into exactly two regions.
TEST(GridEdge, ProfilesSeparateTheSidesInEveryOrientation)
{
    for (int f = 0; f < PROFILE_FAMILIES; ++f)
        for (int L = PROFILE_MIN_LEN; L <= PROFILE_MAX_LEN; ++L)
            for (bool horizontal : {true, false})
                for (int side = 0; side < 2; ++side)
                    for (int mirror = 0; mirror < 2; ++mirror) {
                        SCOPED_TRACE(testing::Message()
                                     << "family " << f << " L " << L << " h " << horizontal
                                     << " side " << side << " mirror " << mirror);
                        ProfileDraw d(f, L, horizontal, side, mirror);
                        const std::vector<TPoint> line = Painted(d.map);
                        // An empty drawing would leave every later check with nothing to test.
                        ASSERT_FALSE(line.empty());
                        for (TPoint p : line)
                            ASSERT_EQ(BmpGetPixel(d.map, p.x, p.y), PEN);
                        // Both end points, and the knob toward its side.
                        EXPECT_EQ(d.At(0, 0), PEN);
                        EXPECT_EQ(d.At(L - 1, 0), PEN);
                        // A horizontal edge with side 1 and a vertical edge with side 0 bulge
                        // toward smaller coordinates. Example: for horizontal side 1, a pixel at y
                        // = 35 has dist -5 and adds 5 to reach.
                        const bool towardSmaller = horizontal ? side == 1 : side == 0;
                        int32_t reach = 0;
                        for (TPoint p : line) {
                            const int32_t dist = horizontal ? p.y - d.line : p.x - d.line;
                            reach = std::max(reach, towardSmaller ? -dist : dist);
                        }
                        EXPECT_GT(reach, 0);
                        // kh is indexed from the shortest profile length, 20.
                        EXPECT_LE(reach, d.st.kh[L - 20]);
                        if (f == 0) {
                            EXPECT_EQ(reach, d.st.kh[L - 20]);
                        }
                        // One side's fill never reaches the other; nothing is left over.
                        BmpFloodFill(d.map, 0, 0, SIDE_A, nullptr);
                        // far - line is 40, so At(k, far - line) walks the last row or column,
                        // which a leak past the line would have coloured.
                        const int32_t far = d.extent - 1;
                        for (int32_t k = 0; k < L; ++k)
                            ASSERT_EQ(d.At(k, far - d.line), WHITE);
                        if (horizontal)
                            BmpFloodFill(d.map, 0, far, SIDE_B, nullptr);
                        else
                            BmpFloodFill(d.map, far, 0, SIDE_B, nullptr);
                        // Any white pixel left over means the line enclosed a third region that
                        // neither corner fill reaches.
                        EXPECT_TRUE(PixelsOf(d.map, [](int32_t c) { return c == WHITE; }).empty());
                    }
}

// The two drawings are compared by reflecting about line + 0.5. Row d of the upward drawing pairs
// with row 1 - d of the downward one, so d = 0 pairs with 1 and d = -3 with 4. Under that mapping
// both knobs must cover the same cells for every family and all four lengths.
TEST(GridEdge, KnobsOfBothDirectionsHaveTheSameShape)
{
    // Drawn upward the knob is the lower piece's: everything below the line.
    // Drawn downward (reflected) it is the upper piece's, painted line included.
    for (int f = 0; f < PROFILE_FAMILIES; ++f)
        for (int L : {20, 27, 35, 48}) {
            SCOPED_TRACE(testing::Message() << "family " << f << " L " << L);
            ProfileDraw up(f, L, true, 1, 0), down(f, L, true, 0, 0);
            BmpFloodFill(up.map, 0, up.extent - 1, SIDE_B, nullptr);
            BmpFloodFill(down.map, 0, 0, SIDE_A, nullptr);
            // Rows -20..20 cover the tallest profile knob, 11 pixels, with room to spare.
            for (int32_t d = -20; d <= 20; ++d)
                for (int32_t c = 0; c < L; ++c) {
                    const bool lowerUp = up.At(c, d) == SIDE_B;
                    const int32_t mirrored = down.At(c, 1 - d);
                    const bool upperDown = mirrored == SIDE_A || mirrored == PEN;
                    ASSERT_EQ(lowerUp, upperDown) << c << " " << d;
                }
        }
}

// Family 0 is read from the first band. Band row q maps to distance q - kh from the line, so row 0
// is the knob's tip and row kh is the edge line. For L = 20 with kh = 4, row 4 lands on d = 0. A
// pixel must be PEN exactly where the image holds the outer-line colour.
TEST(GridEdge, ProfileCopiesTheOuterLineAsDrawn)
{
    const TMyBmp& img = Profiles();
    for (int L : {20, 33, 48}) {
        ProfileDraw d(0, L, true, 1, 0);
        const int i = L - 20, kh = d.st.kh[i], left = ProfileCellLeft(i);
        for (int q = 0; q < PROFILE_BAND_H; ++q)
            for (int c = 0; c < L; ++c) {
                const bool outer = BmpGetPixel(img, left + c, q) == d.st.profileOuter;
                EXPECT_EQ(d.At(c, q - kh) == PEN, outer) << L << " " << c << " " << q;
            }
        // Mirrored: the same columns in reverse order.
        ProfileDraw m(0, L, true, 1, 1);
        for (int q = 0; q < PROFILE_BAND_H; ++q)
            for (int c = 0; c < L; ++c)
                EXPECT_EQ(m.At(L - 1 - c, q - kh), d.At(c, q - kh));
    }
}

// Only lengths 20..48 use the profile; 19 and 49 or more fall back to a curve. With a margin of
// 30, a curve's knob reaches at least 29. Either way both ends are painted and the line is
// 8-connected.
TEST(GridEdge, ProfileLengthsOnlyAndCurvesBeyond)
{
    // A knob height of 30 tells a curve apart from a profile (at most 11 high).
    struct Row {
        int32_t L;
        bool profile;
    };
    const Row rows[] = {{19, false}, {20, true}, {34, true}, {48, true}, {49, false}, {60, false}};
    for (const Row& r : rows)
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(testing::Message() << "L " << r.L << " h " << horizontal);
            TGame g;
            TShapeState st;
            GridState(st, 4);
            // 101 pixels across place the edge at 50, with 50 pixels on each side. The edge spans
            // the map's full length.
            const int32_t w = horizontal ? r.L : 101, h = horizontal ? 101 : r.L;
            SetGeometry(g.CurJigP, w, h, 80, 30, 4);
            TMyBmp map = FilledMap(w, h);
            g.Rnd.Seed(7);
            const TPoint a = horizontal ? TPoint{0, 50} : TPoint{50, 0};
            const TPoint b = horizontal ? TPoint{r.L - 1, 50} : TPoint{50, r.L - 1};
            DrawGridEdge(CutJobOf(g), st, map, 1, a, PEN, b);
            int32_t reach = 0;
            for (TPoint p : Painted(map))
                reach = std::max(reach, horizontal ? 50 - p.y : p.x - 50);
            if (r.profile)
                EXPECT_EQ(reach, st.kh[r.L - 20]);
            else
                EXPECT_GE(reach, 29);
            const std::vector<TPoint> line = Painted(map);
            EXPECT_TRUE(Has(line, a));
            EXPECT_TRUE(Has(line, b));
            EXPECT_TRUE(Connected8(line));
        }
}

// With no profile pointer, MeasureProfiles leaves profilesReady false. A 30-pixel edge, inside the
// profile range, still gets a curve reaching at least 29.
TEST(GridEdge, WithoutProfileImageEveryEdgeIsACurve)
{
    TGame g;
    TShapeState st;
    LoadShapes(st, SHAPES_GRID);
    SetShapeLists(st, 4);
    MeasureProfiles(st); // no image
    ASSERT_FALSE(st.profilesReady);
    SetGeometry(g.CurJigP, 30, 101, 80, 30, 4);
    TMyBmp map = FilledMap(30, 101);
    g.Rnd.Seed(7);
    DrawGridEdge(CutJobOf(g), st, map, 1, {0, 50}, PEN, {29, 50});
    int32_t reach = 0;
    for (TPoint p : Painted(map))
        reach = std::max(reach, 50 - p.y);
    EXPECT_GE(reach, 29);
}

TEST(GridEdge, TipLeavingThePictureIsLoweredAndNeverUsesTheProfile)
{
    // Edges of profile length 30 whose knob of height 20 would leave the
    // picture: the tip ends two pixels inside, drawn as a curve (a profile
    // would be only 6 high).
    struct Row {
        bool horizontal;
        int32_t side, position;
        int32_t expectedTip; // row or column of the knob's tip
    };
    // Edges run from 5 to 34 on a 40-pixel map. Example: a horizontal edge at y = 10 with side 1
    // would put a 20-high tip at y = -10, so it ends at row 2 instead. At y = 29 with side 0 the
    // tip would reach 49, so it ends at H - 2 = 38.
    const int32_t W = 40, H = 40;
    const Row rows[] = {
        {true, 1, 10, 2},      // up, over the top
        {true, 0, 29, H - 2},  // down, under the bottom
        {false, 0, 10, 2},     // left, past the left side
        {false, 1, 29, W - 2}, // right, past the right side
    };
    for (const Row& r : rows)
        for (int mirror = 0; mirror < 2; ++mirror) {
            SCOPED_TRACE(testing::Message() << "h " << r.horizontal << " side " << r.side);
            TGame g;
            TShapeState st;
            GridState(st, 4);
            SetGeometry(g.CurJigP, W, H, 80, 20, 4);
            TMyBmp map = FilledMap(W, H);
            // Both mirror values are tried. The first draw picks from style 4's one-shape list.
            g.Rnd.Seed(SeedFor({{1, 0}, {2, mirror}}));
            const TPoint a = r.horizontal ? TPoint{5, r.position} : TPoint{r.position, 5};
            const TPoint b = r.horizontal ? TPoint{34, r.position} : TPoint{r.position, 34};
            DrawGridEdge(CutJobOf(g), st, map, r.side, a, PEN, b);
            const std::vector<TPoint> line = Painted(map);
            // Knobs toward smaller coordinates are tracked with min starting from 1000, the others
            // with max starting from -1000.
            int32_t tip = r.side == (r.horizontal ? 1 : 0) ? 1000 : -1000;
            for (TPoint p : line) {
                const int32_t v = r.horizontal ? p.y : p.x;
                tip = r.side == (r.horizontal ? 1 : 0) ? std::min(tip, v) : std::max(tip, v);
            }
            EXPECT_EQ(tip, r.expectedTip);
            EXPECT_TRUE(Has(line, a));
            EXPECT_TRUE(Has(line, b));
            EXPECT_TRUE(Connected8(line));
        }
}

// Five 41-pixel vertical edges with alternating sides. Style 4 lists one shape, yet each edge must
// still take two draws, ten in all, for every grid style.
TEST(GridEdge, ConsumesTwoDrawsEvenFromAOneShapeList)
{
    for (int style : {4, 5, 6}) {
        TGame g;
        TShapeState st;
        GridState(st, style);
        SetGeometry(g.CurJigP, 200, 200, 40, 10, style);
        TMyBmp map = FilledMap(200, 200);
        g.Rnd.Seed(1234);
        for (int k = 0; k < 5; ++k)
            DrawGridEdge(CutJobOf(g), st, map, k & 1, {10 + 30 * k, 50}, PEN, {10 + 30 * k, 90});
        EXPECT_EQ(g.Rnd.state, Advanced(1234, 10)) << style;
    }
}

// Style 6 lists shapes 0..5 in order, so the index that Random(6) draws is the shape itself.
// PickShape must draw that index, then the mirror with Random(2), and return the mirrored point
// table when the mirror is 1. Equal states show that exactly these two draws happened.
TEST(GridEdge, PickShapeDrawsShapeThenMirror)
{
    TGame g;
    TShapeState st;
    GridState(st, 6);
    for (uint32_t seed : {1u, 99u, 123456u}) {
        TRandom r;
        r.Seed(seed);
        const int32_t shape = r.Random(6), mirror = r.Random(2);
        g.Rnd.Seed(seed);
        const TShapePick pick = PickShape(CutJobOf(g), st);
        EXPECT_EQ(pick.shape, shape);
        EXPECT_EQ(pick.mirror, mirror);
        EXPECT_EQ(pick.points, mirror ? st.mirrored[shape] : st.Shapes[shape].points);
        EXPECT_EQ(g.Rnd.state, r.state);
    }
}

// A small grid cut: every cell's fill stays inside its own outline and no
// pixel is left over, for profile and curve lengths alike.
TEST(GridEdge, SmallGridCutsIntoClosedCells)
{
    // mask = (tile - 20) / 4 * 6 + 28 and MarginS = (mask - tile) / 2, both with integer division.
    // Tile 20 gives 28 and 4, tile 23 gives 28 and 2, tile 31 gives 40 and 4, tile 48 gives 70 and
    // 11, and tile 55 gives 76 and 10. The tile sizes mix profile lengths with the curve length
    // 55.
    for (int32_t tile : {20, 23, 31, 48, 55}) {
        const int32_t cols = 6, rows = 5, W = cols * tile, H = rows * tile;
        const int32_t mask = (tile - 20) / 4 * 6 + 28;
        TGame g;
        TShapeState st;
        GridState(st, 6);
        SetGeometry(g.CurJigP, W, H, tile, (mask - tile) / 2, 6);
        TMyBmp map = FilledMap(W, H);
        g.Rnd.Seed(static_cast<uint32_t>(tile) * 7919u);
        // Each edge takes the colour of the cell to its left or above, so a cell's fill colour
        // matches its own right and bottom lines.
        auto colourOf = [](int32_t i) { return ColorRGB(128, 0, 1 + i); };
        for (int32_t c = 0; c + 1 < cols; ++c)
            for (int32_t r = 0; r < rows; ++r) {
                // x = (c + 1) * tile - 1 is the last column of cell c; tile 20 puts the first
                // vertical edge at x = 19.
                const int32_t x = (c + 1) * tile - 1;
                // The side draw finishes before DrawGridEdge runs, so for a given seed the side
                // and knob draws alternate in one fixed order.
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {x, r * tile},
                             colourOf(r * cols + c), {x, (r + 1) * tile - 1});
            }
        for (int32_t r = 0; r + 1 < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const int32_t y = (r + 1) * tile - 1;
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {c * tile, y},
                             colourOf(r * cols + c), {(c + 1) * tile - 1, y});
            }
        // Each cell's centre must still be background. Its fill must then stay within the cell
        // widened by m on every side. m = max(MarginS, 11) + 3, where 11 is the tallest profile
        // knob; tile 48 gives 14.
        for (int32_t i = 0; i < rows * cols; ++i) {
            const int32_t cx = (i % cols) * tile + tile / 2, cy = (i / cols) * tile + tile / 2;
            ASSERT_EQ(BmpGetPixel(map, cx, cy), WHITE) << "tile " << tile << " cell " << i;
            TMyRect box;
            // box receives the bounds of the filled area.
            BmpFloodFill(map, cx, cy, colourOf(i), &box);
            // A fill that leaked would reach far beyond the knobs around the cell.
            const int32_t m = std::max(g.CurJigP.MarginS, 11) + 3;
            EXPECT_GE(box.Left, (i % cols) * tile - m);
            EXPECT_LE(box.Right, (i % cols + 1) * tile + m);
            EXPECT_GE(box.Top, (i / cols) * tile - m);
            EXPECT_LE(box.Bottom, (i / cols + 1) * tile + m);
        }
        // What is left are single pixels where two edges' shoulders meet at a
        // grid corner, walled in by one piece's lines (the cutter's hole pass
        // gives them to that piece).
        for (TPoint p : PixelsOf(map, [](int32_t c) { return c == WHITE; })) {
            SCOPED_TRACE(testing::Message() << "tile " << tile << " at " << p.x << "," << p.y);
            // A leftover pixel must have the same colour on all four sides.
            const int32_t wall = BmpGetPixel(map, p.x - 1, p.y);
            EXPECT_EQ(BmpGetPixel(map, p.x + 1, p.y), wall);
            EXPECT_EQ(BmpGetPixel(map, p.x, p.y - 1), wall);
            EXPECT_EQ(BmpGetPixel(map, p.x, p.y + 1), wall);
            // Rounds to the nearest grid line. With tile 20 and p.x = 41, (42 + 10) / 20 * 20 - 1
            // = 39, which is two pixels away.
            const int32_t cx = (p.x + 1 + tile / 2) / tile * tile - 1;
            const int32_t cy = (p.y + 1 + tile / 2) / tile * tile - 1;
            EXPECT_LE(std::abs(p.x - cx), 3);
            EXPECT_LE(std::abs(p.y - cy), 3);
        }
    }
}

TEST(GridEdge, SameSeedSameMap)
{
    // Draws nine columns of seven vertical edges at x = 39..359. Then draws nine rows of seven
    // 57-pixel horizontal edges at y = 29..269. Sides come from the same generator as the shapes.
    // Equal seeds must give byte-identical maps, and a different seed a different map.
    auto cut = [](uint32_t seed) {
        TGame g;
        TShapeState st;
        GridState(st, 6);
        SetGeometry(g.CurJigP, 400, 300, 40, 10, 6);
        TMyBmp map = FilledMap(400, 300);
        g.Rnd.Seed(seed);
        for (int32_t x = 39; x < 399; x += 40)
            for (int32_t y = 0; y + 40 <= 300; y += 40)
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {x, y}, PEN, {x, y + 39});
        for (int32_t y = 29; y < 299; y += 30)
            for (int32_t x = 0; x + 57 <= 400; x += 57)
                DrawGridEdge(CutJobOf(g), st, map, g.Rnd.Random(2), {x, y}, PEN, {x + 56, y});
        return map;
    };
    const TMyBmp a = cut(42), b = cut(42), c = cut(43);
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_FALSE(SameBytes(a, c));
}

// ---------------------------------------------------------- artistic knobs

struct KnobSetup {
    // The map is five pixels larger than the image to the right and below. Margin is 0, and the
    // whole image is the jigsaw area.
    TGame g;
    TShapeState st;
    TMyBmp map;

    explicit KnobSetup(int32_t style, int32_t W = 400, int32_t H = 400, int32_t tile = 100)
    {
        LoadShapes(st, SHAPES_ARTISTIC);
        SetShapeLists(st, style);
        SetGeometry(g.CurJigP, W, H, tile, 0, style);
        map = FilledMap(W + 5, H + 5);
    }
};

// An edge with both centres far off, on either side of it.
TKnobEdge FarCentres(TPoint a, TPoint b, double distance)
{
    // Uses the normal (dy, -dx) / len. Example: for a = (150, 200), b = (250, 200) and distance
    // 150, the normal is (0, -1), so own = (203, 57) and neighbour = (195, 352). The distances are
    // measured from these rounded, offset points, 143 and 152 here, rather than taken as distance.
    TKnobEdge e;
    e.a = a;
    e.b = b;
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
    // Slightly off the perpendicular so that no step of a curve points straight at a centre.
    e.ownCentre = {static_cast<int32_t>(std::lround(mx + distance * dy / len + 3)),
                   static_cast<int32_t>(std::lround(my - distance * dx / len + 7))};
    e.neighbourCentre = {static_cast<int32_t>(std::lround(mx - distance * dy / len - 5)),
                         static_cast<int32_t>(std::lround(my + distance * dx / len + 2))};
    e.ownDistance = PointLineDistance(a.x, a.y, b.x, b.y, e.ownCentre.x, e.ownCentre.y);
    e.neighbourDistance =
        PointLineDistance(a.x, a.y, b.x, b.y, e.neighbourCentre.x, e.neighbourCentre.y);
    return e;
}

// Runs every artistic shape over six edges with both sides and both mirrors. The edges are
// horizontal, vertical, two diagonals, and two short ones of about 44 and 39 pixels. Each knob
// must fit on the blank map, use only PEN, include both ends and be 8-connected. Its reported box
// must equal the painted pixels' bounds.
TEST(DrawKnob, CurvesAreConnectedOnePenColourFromEndToEnd)
{
    const TPoint edges[][2] = {
        {{150, 200}, {250, 200}}, {{200, 150}, {200, 250}}, {{160, 170}, {240, 230}},
        {{240, 150}, {170, 260}}, {{180, 190}, {221, 205}}, {{190, 180}, {196, 219}},
    };
    for (int s = 0; s < 16; ++s)
        for (const auto& ab : edges)
            for (int side = 0; side < 2; ++side)
                for (int mirror = 0; mirror < 2; ++mirror) {
                    SCOPED_TRACE(testing::Message()
                                 << "shape " << s << " side " << side << " mirror " << mirror
                                 << " edge " << ab[0].x << "," << ab[0].y);
                    // A fresh setup per case, so Painted sees only this knob.
                    KnobSetup k(0);
                    const TKnobEdge e = FarCentres(ab[0], ab[1], 150);
                    TMyRect box;
                    const bool ok =
                        DrawKnob(k.g.CurJigP, k.st, k.map, side, s, mirror, e, PEN, &box);
                    const std::vector<TPoint> line = Painted(k.map);
                    ASSERT_TRUE(ok);
                    for (TPoint p : line)
                        ASSERT_EQ(BmpGetPixel(k.map, p.x, p.y), PEN);
                    EXPECT_TRUE(Has(line, ab[0]));
                    EXPECT_TRUE(Has(line, ab[1]));
                    EXPECT_TRUE(Connected8(line));
                    // Sentinels, so the first point sets all four bounds.
                    int32_t l = 1 << 30, t = 1 << 30, r = -1, b = -1;
                    for (TPoint p : line) {
                        l = std::min(l, p.x);
                        t = std::min(t, p.y);
                        r = std::max(r, p.x);
                        b = std::max(b, p.y);
                    }
                    EXPECT_EQ(box.Left, l);
                    EXPECT_EQ(box.Top, t);
                    EXPECT_EQ(box.Right, r);
                    EXPECT_EQ(box.Bottom, b);
                }
}

// Swapping the ends of the horizontal edge keeps side 1 upward. On the vertical edge, side 1 goes
// right and side 0 left. Reach is measured from the midpoint (200, 200) along the expected
// direction and must be at least 22.
TEST(DrawKnob, SideChoosesTheBulgeDirection)
{
    // Shape 13 (wide hill) lies wholly on its knob side.
    struct Row {
        TPoint a, b;
        int32_t side;
        int32_t dx, dy; // knob direction
    };
    const Row rows[] = {
        {{150, 200}, {250, 200}, 1, 0, -1}, {{250, 200}, {150, 200}, 1, 0, -1},
        {{150, 200}, {250, 200}, 0, 0, 1},  {{200, 150}, {200, 250}, 1, 1, 0},
        {{200, 250}, {200, 150}, 0, -1, 0},
    };
    for (const Row& r : rows) {
        KnobSetup k(0);
        ASSERT_TRUE(DrawKnob(k.g.CurJigP, k.st, k.map, r.side, 13, 0, FarCentres(r.a, r.b, 150),
                             PEN, nullptr));
        int32_t reach = 0;
        for (TPoint p : Painted(k.map))
            reach = std::max(reach, (p.x - 200) * r.dx + (p.y - 200) * r.dy);
        EXPECT_GE(reach, 22) << r.side << " " << r.a.x << "," << r.a.y;
    }
}

TEST(DrawKnob, FlattensBeforeReachingACentre)
{
    struct Row {
        double knobSideCentre, otherCentre;
    };
    // Shape 0 on a 100-pixel edge: 25 up, 11 down unflattened.
    const Row rows[] = {{12, 80}, {20, 80}, {80, 6}, {15, 8}, {9, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.knobSideCentre << " " << r.otherCentre);
        KnobSetup k(0);
        TKnobEdge e;
        e.a = {150, 200};
        e.b = {250, 200};
        // Side 1: the knob goes up; the own piece lies above.
        e.ownCentre = {203, 200 - static_cast<int32_t>(r.knobSideCentre)};
        e.neighbourCentre = {197, 200 + static_cast<int32_t>(r.otherCentre)};
        // The distances are set directly. With the centres straight above and below a horizontal
        // edge, they equal the offsets.
        e.ownDistance = r.knobSideCentre;
        e.neighbourDistance = r.otherCentre;
        ASSERT_TRUE(DrawKnob(k.g.CurJigP, k.st, k.map, 1, 0, 0, e, PEN, nullptr));
        int32_t up = 0, down = 0;
        for (TPoint p : Painted(k.map)) {
            up = std::max(up, 200 - p.y);
            down = std::max(down, p.y - 200);
        }
        EXPECT_LT(up, r.knobSideCentre);
        EXPECT_LT(down, r.otherCentre);
        // The centre pixels themselves must stay background.
        EXPECT_EQ(BmpGetPixel(k.map, e.ownCentre.x, e.ownCentre.y), WHITE);
        EXPECT_EQ(BmpGetPixel(k.map, e.neighbourCentre.x, e.neighbourCentre.y), WHITE);
    }
}

// Three cases on one map. A zero-length edge reports success with an empty box, a centre on the
// line fails, and shape 16, one past the table, fails. The map must stay blank after all three.
TEST(DrawKnob, DegenerateEdges)
{
    KnobSetup k(0);
    TMyRect box;
    // No length: nothing to draw, and nothing is missing.
    TKnobEdge zero = FarCentres({150, 200}, {250, 200}, 100);
    zero.b = zero.a;
    EXPECT_TRUE(DrawKnob(k.g.CurJigP, k.st, k.map, 1, 0, 0, zero, PEN, &box));
    EXPECT_TRUE(RectIsEmpty(box));
    // A centre on the edge line leaves no room: not drawn, so the caller draws a line.
    TKnobEdge onLine = FarCentres({150, 200}, {250, 200}, 100);
    onLine.ownCentre = {300, 200};
    onLine.ownDistance = 0;
    EXPECT_FALSE(DrawKnob(k.g.CurJigP, k.st, k.map, 1, 0, 0, onLine, PEN, &box));
    // An unknown shape.
    EXPECT_FALSE(DrawKnob(k.g.CurJigP, k.st, k.map, 1, 16, 0,
                          FarCentres({150, 200}, {250, 200}, 100), PEN, &box));
    EXPECT_TRUE(Painted(k.map).empty());
}

TEST(DrawKnob, RejectedKnobLeavesTheMapUntouched)
{
    KnobSetup k(0);
    // A line right across where the knob would go.
    BmpLine(k.map, 195, 178, 205, 178, 0);
    // A deep copy, so the comparison catches any pixel the rejected attempt changed.
    const TMyBmp before = [&] {
        TMyBmp c;
        BmpCopyFromBitmap(c, k.map);
        return c;
    }();
    EXPECT_FALSE(DrawKnob(k.g.CurJigP, k.st, k.map, 1, 0, 0,
                          FarCentres({150, 200}, {250, 200}, 150), PEN, nullptr));
    EXPECT_TRUE(SameBytes(before, k.map));
    // On the other side it fits.
    EXPECT_TRUE(DrawKnob(k.g.CurJigP, k.st, k.map, 0, 0, 0, FarCentres({150, 200}, {250, 200}, 150),
                         PEN, nullptr));
}

// ---------------------------------------------------------------- KnobFits

// A straight test curve from (100, 100) to (130, 100), one point per pixel.
TCurve StraightCurve()
{
    // One segment, bounded by segmentStart[0] and segmentStart[1], encloses all 31 points.
    TCurve c;
    c.segmentCount = 1;
    c.segmentStart[0] = 0;
    for (int32_t x = 100; x <= 130; ++x)
        c.points[c.pointCount++] = {x, 100};
    c.segmentStart[1] = c.pointCount;
    return c;
}

// Clearance is tile / 10 by integer division: 50 gives 5, 10 gives 1 and 9 gives 0. A fitting row
// must also report the curve's own box, x 100..130 on row 100. The other centre stays at (115, 60)
// in every row.
TEST(KnobFits, ClearanceZonesLinesAndCentres)
{
    struct Line {
        int32_t x1, y1, x2, y2;
    };
    struct Row {
        const char* what;
        int32_t tile; // clearance = tile div 10
        std::vector<Line> lines;
        TPoint own;
        bool fits;
    };
    const TPoint farCentre{115, 140};
    const Row rows[] = {
        {"empty map", 50, {}, farCentre, true},
        {"edges meeting at both corners",
         50,
         {{100, 60, 100, 140}, {130, 60, 130, 140}},
         farCentre,
         true},
        {"the same with a clearance of 1",
         10,
         {{100, 60, 100, 140}, {130, 60, 130, 140}},
         farCentre,
         false},
        {"line crossing the middle", 50, {{115, 90, 115, 110}}, farCentre, false},
        {"line 4 above the middle", 50, {{110, 96, 120, 96}}, farCentre, false},
        {"line 5 above (the ray's last pixel)", 50, {{110, 95, 120, 95}}, farCentre, false},
        {"line 6 above", 50, {{110, 94, 120, 94}}, farCentre, true},
        {"short line just clear of the end zone", 50, {{106, 95, 106, 97}}, farCentre, false},
        {"line inside the end zone only", 50, {{101, 96, 104, 96}}, farCentre, true},
        {"centre in line with the steps, beyond the curve", 50, {}, {300, 100}, true},
        {"centre on a step", 50, {}, {110, 100}, false},
        {"centre on the last point", 50, {}, {125, 100}, false},
        {"tiny tiles: a line on the curve", 9, {{115, 100, 115, 100}}, farCentre, false},
        {"tiny tiles: lines beside it", 9, {{110, 99, 120, 99}}, farCentre, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        JIG_P jig;
        // Margin 0 and style 0 throughout. The jigsaw area covers 0..299, and the map has five
        // more pixels each way.
        SetGeometry(jig, 300, 300, r.tile, 0, 0);
        TMyBmp map = FilledMap(305, 305);
        for (const Line& l : r.lines)
            BmpLine(map, l.x1, l.y1, l.x2, l.y2, 0);
        TMyRect box;
        const TCurve curve = StraightCurve();
        EXPECT_EQ(
            KnobFits(jig, map, curve, r.own, {115, 60}, r.tile / 10, {100, 100}, {130, 100}, &box),
            r.fits);
        if (r.fits) {
            EXPECT_EQ(box.Left, 100);
            EXPECT_EQ(box.Right, 130);
            EXPECT_EQ(box.Top, 100);
            EXPECT_EQ(box.Bottom, 100);
        }
    }
}

// The curve fits inside 20..279, but not once JigsR is 129, one short of its last point at x =
// 130. The line drawn at row 96 stays on the map for the last call, where the area starts at row
// 97.
TEST(KnobFits, PointsOutsideTheJigsawAreaFail)
{
    JIG_P jig;
    SetGeometry(jig, 300, 300, 50, 0, 0);
    jig.JigsL = 20;
    jig.JigsT = 20;
    jig.JigsR = 279;
    jig.JigsB = 279;
    TMyBmp map = FilledMap(305, 305);
    const TCurve curve = StraightCurve();
    EXPECT_TRUE(
        KnobFits(jig, map, curve, {115, 140}, {115, 60}, 5, {100, 100}, {130, 100}, nullptr));
    jig.JigsR = 129;
    EXPECT_FALSE(
        KnobFits(jig, map, curve, {115, 140}, {115, 60}, 5, {100, 100}, {130, 100}, nullptr));
    // Rays stop at the area's border: a line just beyond it does not count.
    jig.JigsR = 279;
    jig.JigsT = 97;
    BmpLine(map, 100, 96, 130, 96, 0);
    EXPECT_TRUE(
        KnobFits(jig, map, curve, {115, 140}, {115, 60}, 5, {100, 100}, {130, 100}, nullptr));
}

// ---------------------------------------------------- artistic shape choice

TArtisticEdge ArtEdge(double x1, double y1, double x2, double y2, int32_t side, double distance)
{
    // The integer ends passed to FarCentres are truncated by static_cast, so 20.5 becomes 20. The
    // length is taken from the exact coordinates with hypot.
    TArtisticEdge e;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    e.length = std::hypot(x2 - x1, y2 - y1);
    e.side = side;
    const TKnobEdge k = FarCentres({static_cast<int32_t>(x1), static_cast<int32_t>(y1)},
                                   {static_cast<int32_t>(x2), static_cast<int32_t>(y2)}, distance);
    e.ownCentre = k.ownCentre;
    e.neighbourCentre = k.neighbourCentre;
    e.ownDistance = k.ownDistance;
    e.neighbourDistance = k.neighbourDistance;
    return e;
}

// With the whole map filled in a non-white colour, no variant can fit. The result must then be
// undrawn, with an empty box and no PEN pixel. Draws are counted by comparing the generator state
// with Advanced(777, draws).
TEST(ArtisticKnob, RandomDrawsAndTriesPerStyle)
{
    struct Row {
        int style;
        bool blocked;
        int draws;
        int tries;
    };
    // Blocked: every variant fails, every fallback shape is tried. Style 1
    // draws only the shape; the others a mirror per shape tried, too.
    const Row rows[] = {
        {0, false, 2, 1}, {1, false, 1, 1}, {2, false, 2, 1},  {3, false, 2, 1},
        {0, true, 6, 20}, {1, true, 1, 2},  {2, true, 11, 40}, {3, true, 5, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "style " << r.style << " blocked " << r.blocked);
        KnobSetup k(r.style);
        if (r.blocked)
            BmpFillRect(k.map, 0, 0, k.map.width, k.map.height, ColorRGB(128, 0, 50));
        // Away from the frame: style 1's wave and style 2's spirals both fit.
        const TArtisticEdge e = ArtEdge(170, 180, 230, 210, 1, 150);
        k.g.Rnd.Seed(777);
        const TKnobResult res = DrawArtisticKnob(CutJobOf(k.g), k.st, k.map, e, PEN);
        EXPECT_EQ(res.drawn, !r.blocked);
        EXPECT_EQ(res.tries, r.tries);
        EXPECT_EQ(k.g.Rnd.state, Advanced(777, r.draws));
        if (r.blocked) {
            EXPECT_TRUE(RectIsEmpty(res.box));
            EXPECT_TRUE(PixelsOf(k.map, [](int32_t c) { return c == PEN; }).empty());
        } else {
            EXPECT_FALSE(RectIsEmpty(res.box));
        }
    }
}

// Seeds 5 and 6 must give the same shape and mirror, each on the first try, so neither result
// depends on the drawn values.
TEST(ArtisticKnob, StyleOneTakesSideAndMirrorFromTheEdge)
{
    struct Row {
        double x1, y1, x2, y2;
        int32_t side;
        int32_t shape, mirror;
    };
    // Jigsaw area 0..399: an inner edge gets shape 3; flat edges mirror 1, steep 0.
    const Row rows[] = {
        {170, 180, 230, 210, 1, 3, 1}, {170, 180, 230, 210, 0, 3, 1},
        {190, 170, 210, 230, 1, 3, 0}, {0, 170, 60, 200, 0, 4, 1}, // on the left column
        {340, 170, 399, 200, 1, 5, 1},                             // on the right column
    };
    for (const Row& r : rows)
        for (uint32_t seed : {5u, 6u}) {
            SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " side " << r.side);
            KnobSetup k(1);
            k.g.Rnd.Seed(seed);
            const TKnobResult res = DrawArtisticKnob(
                CutJobOf(k.g), k.st, k.map, ArtEdge(r.x1, r.y1, r.x2, r.y2, r.side, 150), PEN);
            ASSERT_TRUE(res.drawn);
            EXPECT_EQ(res.shape, r.shape);
            EXPECT_EQ(res.mirror, r.mirror);
            EXPECT_EQ(res.side, r.side);
            EXPECT_EQ(res.tries, 1);
        }
}

TEST(ArtisticKnob, SpiralTurnsAwayFromTheFrame)
{
    // Style 2 edges touching the frame have the list 6, 8, 9: draw 1 picks 8.
    struct Row {
        double x1, y1, x2, y2;
        int32_t randomMirror, mirror;
    };
    // With tile 60, the inner edge from (150, 199) to (200, 260) is about 79 long, longer than
    // TileS, so it also gets the list 6, 8, 9. The second draw gives randomMirror. Edges on the
    // frame must override it; the inner edge keeps it.
    const Row rows[] = {
        {0, 200, 60, 200, 1, 0},    // left end on the left column
        {150, 0, 160, 60, 1, 0},    // upper end on the top row
        {340, 200, 399, 200, 0, 1}, // right end on the right column
        {150, 340, 160, 399, 0, 1}, // lower end on the bottom row
        {150, 199, 200, 260, 0, 0}, // long edge inside: as drawn
        {150, 199, 200, 260, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1);
        KnobSetup k(2, 400, 400, 60);
        for (int side = 0; side < 2; ++side) {
            // A fresh map and the same seed for each side, so both sides start from identical
            // conditions.
            TMyBmp map = FilledMap(405, 405);
            k.g.Rnd.Seed(SeedFor({{3, 1}, {2, r.randomMirror}}));
            const TKnobResult res = DrawArtisticKnob(
                CutJobOf(k.g), k.st, map, ArtEdge(r.x1, r.y1, r.x2, r.y2, side, 150), PEN);
            if (res.drawn && res.tries == 1) {
                EXPECT_EQ(res.shape, 8);
                EXPECT_EQ(res.mirror, r.mirror);
            } else {
                // The first variant did not fit; its mirror shows in the second.
                ADD_FAILURE() << "the first variant should fit, side " << side;
            }
        }
    }
}

// Places style 3 knobs on 48 edges in six rows of eight. Ends and sides are drawn from the same
// generator as the knobs, with centres only 25 away. The map must not be blank, and equal seeds
// must give equal maps.
TEST(ArtisticKnob, SameSeedSameMap)
{
    auto run = [](uint32_t seed) {
        KnobSetup k(3, 600, 400, 60);
        k.g.Rnd.Seed(seed);
        for (int32_t y = 40; y < 360; y += 55)
            for (int32_t x = 30; x < 540; x += 70) {
                // The initialisers of one declaration run in order, so x2 is drawn before y2 and
                // the sequence stays fixed.
                const double x2 = x + 30 + k.g.Rnd.Random(30), y2 = y + k.g.Rnd.Random(40);
                DrawArtisticKnob(CutJobOf(k.g), k.st, k.map,
                                 ArtEdge(x, y, x2, y2, k.g.Rnd.Random(2), 25), PEN);
            }
        return std::move(k.map);
    };
    const TMyBmp a = run(9), b = run(9), c = run(10);
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_FALSE(SameBytes(a, c));
    EXPECT_FALSE(Painted(a).empty());
}

// ------------------------------------------------------------------ the pen

TEST(Pen, LinesIncludeTheStartExcludeTheEndAndClip)
{
    // The rows cover both directions of one line, and steep and diagonal lines. They also cover
    // lines starting off the map on each side, a zero-length line, one wholly left of the map, and
    // one with million-pixel ends.
    struct Row {
        int32_t x0, y0, x1, y1;
    };
    const Row rows[] = {
        {5, 5, 25, 9},
        {25, 9, 5, 5},
        {10, 3, 12, 30},
        {-20, -7, 30, 21},
        {39, 0, -5, 33},
        {3, 3, 3, 3},
        {0, 10, 39, 10},
        {17, -50, 17, 80},
        {-100, 5, -2, 9},
        {10, 10, 30, 30},
        {-1000000, 3, 1000000, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1);
        // Reference: the same line on a bitmap large enough to hold it all.
        const int32_t off = 150, big = 400;
        // The huge row has no reference drawing. It must still paint something, and only in PEN.
        const bool huge = std::abs(r.x0) > 1000;
        TMyBmp small = FilledMap(40, 34);
        PenLine(small, r.x0, r.y0, r.x1, r.y1, PEN);
        const std::vector<TPoint> got = Painted(small);
        for (TPoint p : got)
            EXPECT_EQ(BmpGetPixel(small, p.x, p.y), PEN);
        if (huge) {
            EXPECT_FALSE(got.empty());
            continue;
        }
        TMyBmp full = FilledMap(big, big);
        PenLine(full, r.x0 + off, r.y0 + off, r.x1 + off, r.y1 + off, PEN);
        const std::vector<TPoint> all = Painted(full);
        std::vector<TPoint> inside;
        for (TPoint p : all)
            if (p.x - off >= 0 && p.x - off < 40 && p.y - off >= 0 && p.y - off < 34)
                inside.push_back({p.x - off, p.y - off});
        // The clipped drawing must equal the reference cut down to 40 by 34, pixel for pixel.
        EXPECT_EQ(got.size(), inside.size());
        for (TPoint p : inside)
            EXPECT_TRUE(Has(got, p));
        // Whole line: start in, end out, one pixel per step of the longer axis.
        const int32_t steps = std::max(std::abs(r.x1 - r.x0), std::abs(r.y1 - r.y0));
        EXPECT_EQ(static_cast<int32_t>(all.size()), steps);
        if (steps > 0) {
            EXPECT_TRUE(Has(all, {r.x0 + off, r.y0 + off}));
            EXPECT_FALSE(Has(all, {r.x1 + off, r.y1 + off}));
            EXPECT_TRUE(Connected8(all));
        }
    }
}

// Shape points are scaled by 1.7 and 1.3 and shifted by fractional offsets, so rounding matters.
// Drawing straight from the points must match evaluating and then drawing the curve, byte for
// byte.
TEST(Pen, DrawBezierMatchesTheEvaluatedCurve)
{
    TShapeState st;
    LoadShapes(st, SHAPES_ARTISTIC);
    for (int s = 0; s < 16; ++s) {
        TShapePoint pts[SHAPE_MAX_POINTS];
        for (int k = 0; k < st.Shapes[s].pointCount; ++k)
            pts[k] = {st.Shapes[s].points[k].x * 1.7f + 20.5f,
                      st.Shapes[s].points[k].y * 1.3f + 30.25f};
        TMyBmp a = FilledMap(300, 200), b = FilledMap(300, 200);
        DrawBezier(a, pts, st.Shapes[s].pointCount, PEN);
        EvaluateBezier(pts, st.Shapes[s].pointCount, st.curve);
        DrawCurve(b, st.curve, PEN);
        EXPECT_TRUE(SameBytes(a, b)) << s;
        // Every evaluated point but the curve's first is painted.
        const TPoint first = st.curve.points[st.curve.segmentStart[1] - 1];
        EXPECT_EQ(first.x, 20); // 20.5 rounds to even
        EXPECT_EQ(first.y, std::lround(st.Shapes[s].baseline * 1.3f + 30.25f));
        for (int32_t j = 0; j < st.curve.pointCount; ++j) {
            const TPoint p = st.curve.points[j];
            if (p.x != first.x || p.y != first.y) {
                EXPECT_EQ(BmpGetPixel(a, p.x, p.y), PEN) << s << " " << j;
            }
        }
        EXPECT_EQ(BmpGetPixel(a, first.x, first.y), WHITE) << s;
    }
}

// Examples: 448 / 3 = 149.3 gives 149; 452 / 3 = 150.7 would round to 151 and is capped at 150. A
// zero chord still gets one step. Stored points run from the end, x = round(length), down to x =
// 0.
TEST(Pen, StepsFollowTheChord)
{
    // A straight segment of chord c gets round(c / 3) steps, 1..150.
    struct Row {
        float length;
        int32_t steps;
    };
    const Row rows[] = {{0, 1},     {4.4f, 1},  {4.6f, 2},  {30, 10},
                        {448, 149}, {452, 150}, {2000, 150}};
    for (const Row& r : rows) {
        const TShapePoint pts[4] = {
            {0, 0}, {r.length / 3, 0}, {2 * r.length / 3, 0}, {r.length, 0}};
        TCurve c;
        EvaluateBezier(pts, 4, c);
        ASSERT_EQ(c.segmentCount, 1);
        EXPECT_EQ(c.pointCount, r.steps + 1) << r.length;
        // nearbyint follows the current rounding mode, but no row lands on a half, so the mode
        // does not change the expected value.
        EXPECT_EQ(c.points[0].x, static_cast<int32_t>(std::nearbyint(r.length)));
        EXPECT_EQ(c.points[c.pointCount - 1].x, 0);
    }
}

// Passes NaN, infinite and 1e30 control points, an empty bitmap, and lines between the extreme
// int32 values. Each call must return normally, and whatever lands on the map must be PEN.
TEST(Pen, AbsurdCoordinatesDoNotBreakAnything)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TShapePoint pts[7] = {{nan, 5},    {inf, -inf}, {1e30f, 3}, {10, 10},
                                {-1e30f, 7}, {5, nan},    {20, 20}};
    TMyBmp map = FilledMap(50, 50);
    DrawBezier(map, pts, 7, PEN);
    // A default TMyBmp with no pixels; both drawing calls on it must return without writing
    // anywhere.
    TMyBmp empty;
    DrawBezier(empty, pts, 7, PEN);
    PenLine(empty, 0, 0, 10, 10, PEN);
    PenLine(map, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, PEN);
    PenLine(map, INT32_MAX, 0, INT32_MIN, 49, PEN);
    for (TPoint p : Painted(map))
        EXPECT_EQ(BmpGetPixel(map, p.x, p.y), PEN);
}

} // namespace
