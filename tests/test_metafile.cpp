// The metafile reader and player: the scanline filler against a plain
// per-pixel reference of its rule, exact squares, even-odd against winding,
// the mapping of a drawing onto its target, objects and colours, and hostile
// records that must end the list (or the playback) without harm.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/random.h"
#include "cutting/metafile.h"

namespace {

// Pixels as a grid of colours, -1 where nothing was painted. Spans outside
// the grid are a fault of the player and counted.
class TGrid : public IMetaCanvas {
  public:
    TGrid(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * height, -1) {}
    void Span(int32_t y, int32_t x0, int32_t x1, int32_t colour) override
    {
        if (y < 0 || y >= h || x0 < 0 || x1 >= w || x0 > x1) {
            ++outside;
            return;
        }
        for (int32_t x = x0; x <= x1; ++x)
            px[size_t(y) * w + x] = colour;
    }
    int32_t At(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
    int32_t Count() const
    {
        return static_cast<int32_t>(
            std::count_if(px.begin(), px.end(), [](int32_t c) { return c >= 0; }));
    }
    int32_t w, h;
    std::vector<int32_t> px;
    int32_t outside = 0;
};

using TPoly = std::vector<TMetaPoint>;

// The filler's rule, pixel by pixel: the crossings of the row through the
// pixel's centre (an edge counts for top <= y < bottom) at or left of the
// centre decide.
bool ReferenceInside(const std::vector<TPoly>& polys, bool winding, double cx, double cy)
{
    int32_t w = 0, crossings = 0;
    for (const TPoly& p : polys)
        for (size_t i = 0; i < p.size(); ++i) {
            const TMetaPoint a = p[i], b = p[(i + 1) % p.size()];
            if (a.y == b.y || cy < std::min(a.y, b.y) || cy >= std::max(a.y, b.y))
                continue;
            const double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x <= cx) {
                w += b.y > a.y ? 1 : -1;
                ++crossings;
            }
        }
    return winding ? w != 0 : crossings % 2 == 1;
}

void Fill(TGrid& grid, const std::vector<TPoly>& polys, bool winding)
{
    MetaFillPolygons(polys, winding, 0, 0, grid.w - 1, grid.h - 1, 7, grid);
}

TEST(MetaFill, SquaresGiveExactlyTheirPixels)
{
    struct TCase {
        double l, t, r, b;
        int32_t pl, pt, pr, pb; // expected pixels, inclusive
    };
    const TCase cases[] = {
        {1, 1, 5, 5, 1, 1, 4, 4},           {0.5, 0.5, 2.5, 2.5, 0, 0, 1, 1},
        {0.49, 0.5, 2.51, 2.5, 0, 0, 2, 1}, {3, 2, 4, 3, 3, 2, 3, 2},
        {-5, -5, 3, 2, 0, 0, 2, 1},         {10, 10, 30, 30, 10, 10, 19, 19}, // clipped by the grid
    };
    for (const TCase& c : cases)
        for (bool winding : {false, true})
            for (bool clockwise : {false, true}) {
                TPoly sq = {{c.l, c.t}, {c.r, c.t}, {c.r, c.b}, {c.l, c.b}};
                if (!clockwise)
                    std::reverse(sq.begin(), sq.end());
                TGrid grid(20, 20);
                Fill(grid, {sq}, winding);
                EXPECT_EQ(grid.outside, 0);
                for (int32_t y = 0; y < 20; ++y)
                    for (int32_t x = 0; x < 20; ++x) {
                        const bool in = x >= c.pl && x <= c.pr && y >= c.pt && y <= c.pb;
                        ASSERT_EQ(grid.At(x, y) == 7, in) << c.l << "," << c.t << "-" << c.r << ","
                                                          << c.b << " at " << x << "," << y;
                    }
            }
}

TEST(MetaFill, EvenOddAndWindingDiffer)
{
    // Two overlapping squares drawn the same way round, a pentagram and a
    // square with the same square inside it drawn the other way round.
    const TPoly a = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    const TPoly b = {{8, 8}, {18, 8}, {18, 18}, {8, 18}};
    const TPoly star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    const TPoly inner = {{6, 6}, {6, 14}, {14, 14}, {14, 6}};
    const TPoly outer = {{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    struct TCase {
        std::vector<TPoly> polys;
        int32_t x, y;          // a pixel that tells the rules apart
        bool evenOdd, winding; // whether it is painted under each rule
    };
    const TCase cases[] = {
        {{a, b}, 10, 10, false, true},          {{a, b}, 4, 4, true, true},
        {{star}, 10, 10, false, true},          {{star}, 10, 3, true, true},
        {{outer, inner}, 10, 10, false, false}, {{outer, inner}, 4, 10, true, true},
    };
    for (const TCase& c : cases) {
        TGrid eo(20, 20), nz(20, 20);
        Fill(eo, c.polys, false);
        Fill(nz, c.polys, true);
        EXPECT_EQ(eo.At(c.x, c.y) == 7, c.evenOdd) << c.x << "," << c.y;
        EXPECT_EQ(nz.At(c.x, c.y) == 7, c.winding) << c.x << "," << c.y;
    }
}

TEST(MetaFill, MatchesThePerPixelRuleOnRandomPolygons)
{
    TRandom rnd;
    rnd.Seed(4242);
    for (int32_t round = 0; round < 300; ++round) {
        std::vector<TPoly> polys(1 + rnd.Random(3));
        for (TPoly& p : polys) {
            p.resize(size_t(3 + rnd.Random(9)));
            for (TMetaPoint& q : p) {
                // Quarter pixels, so that vertices and edges fall on centres
                // and borders too; some outside the grid.
                q.x = (rnd.Random(160) - 20) / 4.0;
                q.y = (rnd.Random(160) - 20) / 4.0;
            }
        }
        for (bool winding : {false, true}) {
            TGrid grid(32, 32);
            Fill(grid, polys, winding);
            ASSERT_EQ(grid.outside, 0);
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 32; ++x)
                    ASSERT_EQ(grid.At(x, y) == 7, ReferenceInside(polys, winding, x + 0.5, y + 0.5))
                        << "round " << round << " winding " << winding << " at " << x << "," << y;
        }
    }
}

TEST(MetaFill, FarCoordinatesStayInTheClip)
{
    const TPoly huge = {{-1e12, -1e12}, {1e12, -3e11}, {4e11, 1e12}};
    TGrid grid(16, 16);
    MetaFillPolygons({huge}, true, 4, 5, 9, 11, 3, grid);
    EXPECT_EQ(grid.outside, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(grid.At(x, y) == 3, x >= 4 && x <= 9 && y >= 5 && y <= 11);
}

// ------------------------------------------------------------- a writer

class TEmfWriter {
  public:
    explicit TEmfWriter(int32_t w = 10, int32_t h = 10, uint32_t handles = 4)
    {
        Rec(EMR_HEADER, {0,
                         0,
                         w - 1,
                         h - 1,
                         0,
                         0,
                         w * 26,
                         h * 26,
                         int32_t(META_SIGNATURE),
                         0x10000,
                         0,
                         0,
                         int32_t(handles),
                         0,
                         0,
                         0,
                         1000,
                         1000,
                         265,
                         265});
    }
    // A record of 32-bit fields.
    TEmfWriter& Rec(uint32_t type, std::vector<int32_t> fields)
    {
        Put(type);
        Put(uint32_t(8 + 4 * fields.size()));
        for (int32_t f : fields)
            Put(uint32_t(f));
        return *this;
    }
    // A poly record with 32-bit points.
    TEmfWriter& Poly(uint32_t type, std::vector<int32_t> xy)
    {
        std::vector<int32_t> f = {0, 0, 0, 0, int32_t(xy.size() / 2)};
        f.insert(f.end(), xy.begin(), xy.end());
        return Rec(type, f);
    }
    // A poly record with 16-bit points.
    TEmfWriter& Poly16(uint32_t type, std::vector<int16_t> xy)
    {
        const uint32_t count = uint32_t(xy.size() / 2);
        Put(type);
        Put(28 + ((4 * count + 3) & ~3u));
        for (int i = 0; i < 4; ++i)
            Put(0);
        Put(count);
        for (int16_t v : xy) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(uint16_t(v) >> 8));
        }
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    TEmfWriter& Raw(std::vector<uint8_t> b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    TEmfWriter& Eof() { return Rec(EMR_EOF, {0, 16, 20}); }
    void Put(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    TMetafile Decode()
    {
        TMetafile mf;
        std::string error;
        EXPECT_TRUE(MetaDecode(bytes.data(), bytes.size(), mf, &error)) << error;
        return mf;
    }
    std::vector<uint8_t> bytes;
};

// A filled square path with device corners (x0, y0) and (x1, y1).
TEmfWriter& SquarePath(TEmfWriter& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return w.Rec(EMR_BEGINPATH, {})
        .Rec(EMR_MOVETOEX, {x0, y0})
        .Rec(EMR_LINETO, {x1, y0})
        .Rec(EMR_LINETO, {x1, y1})
        .Rec(EMR_LINETO, {x0, y1})
        .Rec(EMR_CLOSEFIGURE, {})
        .Rec(EMR_ENDPATH, {})
        .Rec(EMR_FILLPATH, {0, 0, 0, 0});
}

TMetaTarget Target(int32_t left, int32_t top, int32_t w, int32_t h, int32_t colour = -1)
{
    TMetaTarget t;
    t.left = left;
    t.top = top;
    t.width = w;
    t.height = h;
    t.clipLeft = 0;
    t.clipTop = 0;
    t.clipRight = 63;
    t.clipBottom = 63;
    t.colour = colour;
    return t;
}

// The painted pixels' bounds and count.
struct TArea {
    int32_t l = 99, t = 99, r = -1, b = -1, count = 0, colour = -1;
};
TArea Painted(const TGrid& g)
{
    TArea a;
    for (int32_t y = 0; y < g.h; ++y)
        for (int32_t x = 0; x < g.w; ++x)
            if (g.At(x, y) >= 0) {
                a.l = std::min(a.l, x);
                a.r = std::max(a.r, x);
                a.t = std::min(a.t, y);
                a.b = std::max(a.b, y);
                ++a.count;
                a.colour = g.At(x, y);
            }
    return a;
}

TEST(MetaPlay, DeviceCoordinatesNamePixelsAndStretchWithTheTarget)
{
    // A device coordinate names a pixel: the square's corners 2 and 6 mean
    // the centres of pixels 2 and 6, so pixels 2..5 are inside (the right
    // and bottom edges stay outside, as for the original drawing calls).
    struct TCase {
        int32_t left, top, w, h;
        TArea want;
    };
    const TCase cases[] = {
        {0, 0, 10, 10, {2, 2, 5, 5, 16, 0x123456}},
        {20, 30, 10, 10, {22, 32, 25, 35, 16, 0x123456}},
        {0, 0, 20, 10, {5, 2, 12, 5, 32, 0x123456}},  // twice as wide
        {0, 0, 20, 20, {5, 5, 12, 12, 64, 0x123456}}, // twice the size
    };
    for (const TCase& c : cases) {
        TEmfWriter w;
        w.Rec(EMR_CREATEBRUSHINDIRECT, {1, int32_t(META_BS_SOLID), 0x123456, 0})
            .Rec(EMR_SELECTOBJECT, {1});
        SquarePath(w, 2, 2, 6, 6).Eof();
        const TMetafile mf = w.Decode();
        TGrid grid(64, 64);
        ASSERT_TRUE(MetaPlay(mf, Target(c.left, c.top, c.w, c.h), grid));
        const TArea a = Painted(grid);
        EXPECT_EQ(a.l, c.want.l);
        EXPECT_EQ(a.t, c.want.t);
        EXPECT_EQ(a.r, c.want.r);
        EXPECT_EQ(a.b, c.want.b);
        EXPECT_EQ(a.count, c.want.count);
        EXPECT_EQ(a.colour, c.want.colour);
    }
}

TEST(MetaPlay, RecordsOfEveryPointForm)
{
    // The same 4 x 4 square as a path of lines, a polygon (32 and 16 bits),
    // a poly-polygon and curves whose control points lie on the lines.
    struct TCase {
        const char* what;
        void (*add)(TEmfWriter&);
    };
    const TCase cases[] = {
        {"path of lines", [](TEmfWriter& w) { SquarePath(w, 2, 2, 6, 6); }},
        {"polygon",
         [](TEmfWriter& w) {
             w.Poly(EMR_POLYGON, {2, 2, 6, 2, 6, 6, 2, 6});
         }},
        {"polygon16",
         [](TEmfWriter& w) {
             w.Poly16(EMR_POLYGON16, {2, 2, 6, 2, 6, 6, 2, 6});
         }},
        {"polypolygon",
         [](TEmfWriter& w) {
             w.Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 1, 4, 4, 2, 2, 6, 2, 6, 6, 2, 6});
         }},
        {"polypolygon16",
         [](TEmfWriter& w) {
             w.Rec(EMR_POLYPOLYGON16,
                   {0, 0, 0, 0, 1, 4, 4, 0x00020002, 0x00020006, 0x00060006, 0x00060002});
         }},
        {"curves in a path",
         [](TEmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {2, 2});
             w.Poly16(EMR_POLYBEZIERTO16, {3, 2, 5, 2, 6, 2, 6, 3, 6, 5, 6, 6, 5, 6, 3, 6, 2, 6});
             w.Rec(EMR_CLOSEFIGURE, {}).Rec(EMR_ENDPATH, {}).Rec(EMR_FILLPATH, {0, 0, 0, 0});
         }},
        {"polybezier in a path",
         [](TEmfWriter& w) {
             w.Rec(EMR_BEGINPATH, {});
             w.Poly(EMR_POLYBEZIER,
                    {2, 2, 3, 2, 5, 2, 6, 2, 6, 3, 6, 5, 6, 6, 5, 6, 3, 6, 2, 6, 2, 5, 2, 3, 2, 2});
             w.Rec(EMR_ENDPATH, {}).Rec(EMR_FILLPATH, {0, 0, 0, 0});
         }},
    };
    for (const TCase& c : cases) {
        TEmfWriter w;
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
        c.add(w);
        w.Eof();
        const TMetafile mf = w.Decode();
        EXPECT_FALSE(mf.truncated) << c.what;
        TGrid grid(64, 64);
        ASSERT_TRUE(MetaPlay(mf, Target(0, 0, 10, 10, 5), grid)) << c.what;
        const TArea a = Painted(grid);
        EXPECT_EQ(a.count, 16) << c.what;
        EXPECT_EQ(a.l, 2) << c.what;
        EXPECT_EQ(a.b, 5) << c.what;
        EXPECT_EQ(a.colour, 5) << c.what;
    }
}

TEST(MetaPlay, BrushesPensAndModes)
{
    {
        // Default brush white; a null brush fills nothing; a polygon outside
        // a path gets the pen's outline too.
        TEmfWriter w;
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
        w.Poly(EMR_POLYGON, {2, 2, 6, 2, 6, 6, 2, 6});
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_BRUSH)});
        w.Poly(EMR_POLYGON, {10, 2, 14, 2, 14, 6, 10, 6});
        w.Rec(EMR_CREATEPEN, {2, 0, 1, 0, 0x0000FF}).Rec(EMR_SELECTOBJECT, {2});
        w.Poly(EMR_POLYGON, {20, 2, 24, 2, 24, 6, 20, 6});
        w.Eof();
        TGrid grid(64, 64);
        ASSERT_TRUE(MetaPlay(w.Decode(), Target(0, 0, 10, 10), grid));
        EXPECT_EQ(grid.At(3, 3), 0xFFFFFF);
        EXPECT_EQ(grid.At(11, 3), -1);
        EXPECT_EQ(grid.At(20, 2), 0x0000FF); // outline: the corner pixel
        EXPECT_EQ(grid.At(24, 6), 0x0000FF);
        EXPECT_EQ(grid.At(22, 4), -1); // null brush still selected
    }
    {
        // Window and viewport: logical 0..100 onto device 0..10.
        TEmfWriter w;
        w.Rec(EMR_SETMAPMODE, {int32_t(META_MM_ANISOTROPIC)})
            .Rec(EMR_SETWINDOWEXTEX, {100, 100})
            .Rec(EMR_SETVIEWPORTEXTEX, {10, 10})
            .Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
        SquarePath(w, 20, 20, 60, 60).Eof();
        TGrid grid(64, 64);
        ASSERT_TRUE(MetaPlay(w.Decode(), Target(0, 0, 10, 10, 1), grid));
        const TArea a = Painted(grid);
        EXPECT_EQ(a.l, 2);
        EXPECT_EQ(a.r, 5);
        EXPECT_EQ(a.count, 16);
    }
    {
        // Winding mode set by the drawing: an inner square drawn the same
        // way round stays filled only under winding.
        for (uint32_t mode : {META_ALTERNATE, META_WINDING}) {
            TEmfWriter w;
            w.Rec(EMR_SETPOLYFILLMODE, {int32_t(mode)})
                .Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
            w.Rec(EMR_POLYPOLYGON,
                  {0, 0, 0, 0, 2, 8, 4, 4, 0, 0, 9, 0, 9, 9, 0, 9, 3, 3, 6, 3, 6, 6, 3, 6});
            w.Eof();
            TGrid grid(64, 64);
            ASSERT_TRUE(MetaPlay(w.Decode(), Target(0, 0, 10, 10, 1), grid));
            EXPECT_EQ(grid.At(4, 4) == 1, mode == META_WINDING);
            EXPECT_EQ(grid.At(1, 1), 1);
        }
    }
}

TEST(MetaDecode, HostileDataEndsTheListAtTheBadRecord)
{
    // A good square first, then the bad record, then another square that
    // must never be painted.
    struct TCase {
        const char* what;
        std::vector<uint8_t> bad;
    };
    auto le = [](std::vector<uint32_t> v) {
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(x >> (8 * i)));
        return b;
    };
    const TCase cases[] = {
        {"size zero", le({EMR_LINETO, 0, 1, 1})},
        {"size not a multiple of 4", le({EMR_LINETO, 15, 1, 1})},
        {"size beyond the end", le({EMR_LINETO, 4000, 1, 1})},
        {"too short for its fields", le({EMR_CREATEPEN, 12, 1})},
        {"count beyond the record", le({EMR_POLYGON, 36, 0, 0, 0, 0, 0x40000000, 1, 1})},
        {"count overflowing 32 bits", le({EMR_POLYGON16, 36, 0, 0, 0, 0, 0x80000000, 1, 1})},
        {"curve without whole segments", le({EMR_POLYBEZIER, 44, 0, 0, 0, 0, 2, 1, 1, 2, 2})},
        {"curve-to without whole segments", le({EMR_POLYBEZIERTO, 36, 0, 0, 0, 0, 1, 1, 1})},
        {"polygon counts not adding up",
         le({EMR_POLYPOLYGON, 56, 0, 0, 0, 0, 2, 2, 1, 2, 1, 1, 2, 2})},
        {"polygon count huge", le({EMR_POLYPOLYGON, 40, 0, 0, 0, 0, 0xFFFFFFFF, 1, 1, 1})},
    };
    for (const TCase& c : cases) {
        TEmfWriter w;
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
        w.Poly(EMR_POLYGON, {0, 0, 4, 0, 4, 4, 0, 4});
        w.Raw(c.bad);
        w.Poly(EMR_POLYGON, {6, 6, 9, 6, 9, 9, 6, 9}).Eof();
        TMetafile mf;
        ASSERT_TRUE(MetaDecode(w.bytes.data(), w.bytes.size(), mf)) << c.what;
        EXPECT_TRUE(mf.truncated) << c.what;
        EXPECT_EQ(mf.records.size(), 3u) << c.what;
        TGrid grid(64, 64);
        EXPECT_TRUE(MetaPlay(mf, Target(0, 0, 10, 10, 1), grid)) << c.what;
        EXPECT_EQ(Painted(grid).count, 16) << c.what;
        EXPECT_EQ(grid.At(7, 7), -1) << c.what;
    }
}

TEST(MetaDecode, HeadersThatAreNotOne)
{
    TEmfWriter good;
    good.Eof();
    struct TCase {
        const char* what;
        size_t at; // byte to change (or the length to cut to, when cut)
        uint8_t value;
        bool cut;
    };
    const TCase cases[] = {
        {"empty", 0, 0, true},
        {"shorter than a header", 87, 0, true},
        {"not a header record", 0, 2, false},
        {"header size too small", 4, 84, false},
        {"header size odd", 4, 89, false},
        {"header size beyond the data", 5, 1, false},
        {"wrong signature", 40, 'X', false},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> b = good.bytes;
        if (c.cut)
            b.resize(c.at);
        else
            b[c.at] = c.value;
        TMetafile mf;
        std::string error;
        EXPECT_FALSE(MetaDecode(b.data(), b.size(), mf, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(mf.records.empty() && mf.bytes.empty()) << c.what;
        TGrid grid(8, 8);
        EXPECT_FALSE(MetaPlay(mf, Target(0, 0, 8, 8), grid)) << c.what;
    }
    TMetafile mf;
    EXPECT_TRUE(MetaDecode(good.bytes.data(), good.bytes.size(), mf));
    EXPECT_FALSE(mf.truncated);
    // Data after the EOF record is not read; a record cut short by the end
    // of the data marks the list truncated.
    good.Raw({1, 2, 3});
    EXPECT_TRUE(MetaDecode(good.bytes.data(), good.bytes.size(), mf));
    EXPECT_FALSE(mf.truncated);
    TEmfWriter open;
    open.Rec(EMR_LINETO, {1, 1}).Raw({EMR_LINETO, 0, 0});
    EXPECT_TRUE(MetaDecode(open.bytes.data(), open.bytes.size(), mf));
    EXPECT_TRUE(mf.truncated);
    EXPECT_EQ(mf.records.size(), 2u);
}

TEST(MetaPlay, BadObjectsAndRunawayPathsEndPlayback)
{
    {
        // An object slot beyond the table: what came before stays painted.
        TEmfWriter w(10, 10, 2);
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)});
        w.Poly(EMR_POLYGON, {0, 0, 4, 0, 4, 4, 0, 4});
        w.Rec(EMR_CREATEBRUSHINDIRECT, {7, 0, 0xFF, 0});
        w.Poly(EMR_POLYGON, {6, 6, 9, 6, 9, 9, 6, 9}).Eof();
        TGrid grid(64, 64);
        EXPECT_FALSE(MetaPlay(w.Decode(), Target(0, 0, 10, 10), grid));
        EXPECT_EQ(Painted(grid).count, 16);
        EXPECT_EQ(grid.At(7, 7), -1);
    }
    {
        // Curves as far apart as 16 bits go, more than the point budget
        // allows once flattened: playback gives up, inside the clip.
        TEmfWriter w;
        w.Rec(EMR_BEGINPATH, {}).Rec(EMR_MOVETOEX, {0, 0});
        std::vector<int16_t> xy;
        for (int32_t k = 0; k < 5000; ++k)
            for (int16_t v : {int16_t(32767), int16_t(-32768), int16_t(-32768), int16_t(32767),
                              int16_t(k % 2 ? 30000 : -30000), int16_t(0)})
                xy.push_back(v);
        w.Poly16(EMR_POLYBEZIERTO16, xy);
        w.Rec(EMR_ENDPATH, {}).Rec(EMR_FILLPATH, {0, 0, 0, 0}).Eof();
        TGrid grid(64, 64);
        EXPECT_FALSE(MetaPlay(w.Decode(), Target(0, 0, 640, 640), grid));
        EXPECT_EQ(grid.outside, 0);
    }
    {
        // Drawing in a path after filling it, while still in the bracket:
        // the figure left open was used up with the path (found by fuzzing).
        TEmfWriter w;
        w.Rec(EMR_SELECTOBJECT, {int32_t(META_STOCK | META_NULL_PEN)})
            .Rec(EMR_BEGINPATH, {})
            .Rec(EMR_MOVETOEX, {0, 0})
            .Rec(EMR_LINETO, {4, 0})
            .Rec(EMR_FILLPATH, {0, 0, 0, 0})
            .Rec(EMR_LINETO, {4, 4})
            .Rec(EMR_LINETO, {0, 4})
            .Rec(EMR_CLOSEFIGURE, {})
            .Rec(EMR_LINETO, {2, 6})
            .Rec(EMR_FILLPATH, {0, 0, 0, 0})
            .Eof();
        TGrid grid(64, 64);
        EXPECT_TRUE(MetaPlay(w.Decode(), Target(0, 0, 10, 10, 1), grid));
        // The second fill: the triangle (4,0) (4,4) (0,4), then (0,4) (2,6).
        EXPECT_EQ(grid.At(3, 3), 1);
        EXPECT_EQ(grid.At(1, 1), -1);
        EXPECT_EQ(grid.outside, 0);
    }
    {
        // Zero-sized bounds or target: nothing to play.
        TEmfWriter w(0, 10);
        w.Eof();
        TGrid grid(8, 8);
        EXPECT_FALSE(MetaPlay(w.Decode(), Target(0, 0, 8, 8), grid));
        TEmfWriter v;
        v.Eof();
        EXPECT_FALSE(MetaPlay(v.Decode(), Target(0, 0, 0, 8), grid));
    }
}

TEST(MetaEdit, PointsAndColoursOfEveryListedRecord)
{
    TEmfWriter w;
    w.Poly(EMR_POLYGON, {1, 2, 3, 4, 5, 6})
        .Poly16(EMR_POLYLINE16, {7, 8, 9, 10})
        .Rec(EMR_POLYPOLYLINE16, {0, 0, 0, 0, 1, 2, 2, 0x000C000B, 0x000E000D})
        .Rec(EMR_MOVETOEX, {15, 16})
        .Rec(EMR_LINETO, {17, 18})
        .Rec(EMR_SETPIXELV, {19, 20, 0x111111})
        .Rec(EMR_EXTFLOODFILL, {21, 22, 0x222222, 0})
        .Rec(EMR_SETTEXTCOLOR, {0x333333})
        .Rec(EMR_SETBKCOLOR, {0x444444})
        .Rec(EMR_CREATEPEN, {1, 0, 1, 0, 0x555555})
        .Rec(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x666666, 0})
        .Rec(EMR_EXTCREATEPEN, {3, 0, 0, 0, 0, 0, 1, 0, 0x777777, 0, 0})
        .Eof();
    TMetafile mf = w.Decode();
    std::vector<int32_t> seen;
    MetaForEachPoint(mf, [&seen](int32_t& x, int32_t& y) {
        seen.push_back(x);
        seen.push_back(y);
        x += 100;
        y = -y;
    });
    std::vector<int32_t> want;
    for (int32_t v = 1; v <= 22; ++v)
        want.push_back(v);
    EXPECT_EQ(seen, want);
    seen.clear();
    MetaForEachPoint(mf, [&seen](int32_t& x, int32_t& y) {
        seen.push_back(x);
        seen.push_back(y);
    });
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = i % 2 == 0 ? want[i] + 100 : -want[i];
    EXPECT_EQ(seen, want);

    MetaRecolour(mf, 0x0A0B0C);
    // Every colour field now holds the colour, and nothing else changed.
    int32_t colours = 0;
    for (size_t i = 0; i + 4 <= mf.bytes.size(); i += 4)
        colours += GetLEI32(&mf.bytes[i]) == 0x0A0B0C;
    EXPECT_EQ(colours, 7);
    // 16-bit points are kept to their range.
    TEmfWriter s;
    s.Poly16(EMR_POLYLINE16, {30000, -30000}).Eof();
    TMetafile sm = s.Decode();
    MetaForEachPoint(sm, [](int32_t& x, int32_t& y) {
        x *= 2;
        y *= 2;
    });
    MetaForEachPoint(sm, [](int32_t& x, int32_t& y) {
        EXPECT_EQ(x, 32767);
        EXPECT_EQ(y, -32768);
    });
}

} // namespace
