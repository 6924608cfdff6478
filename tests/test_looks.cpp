// Piece looks: emboss offsets in the cut maps, the wood layers, the seams of
// joined pieces and the options preview, checked against slow references
// written straight from the rules on irregular synthetic cut maps.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/looks.h"
#include "cutting/rotate.h"
#include "cutting/shapes.h"

namespace {

constexpr int32_t BAND = 5; // the black band right of and below every cut map

void PaintDisc(TMyBmp& map, int32_t cx, int32_t cy, int32_t rad, int32_t colour)
{
    for (int32_t y = cy - rad; y <= cy + rad; ++y)
        for (int32_t x = cx - rad; x <= cx + rad; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                BmpSetPixel(map, x, y, colour);
}

// A cut map like the cutters leave it, on a grid of cells: every cell in its
// piece colour, each inner edge carrying a round knob (owner and side picked
// by a fixed rule, protruding up to MarginS into the other cell) and a lone
// pixel of the neighbour, the piece rectangles shrunk to the bounds of their
// pixels, and, with a border, the frame piece appended.
bool MakeSyntheticGame(TGame& g, int32_t W, int32_t H, int32_t tileS, bool border, bool rotate)
{
    const LEVEL_P lv = CalcLevel(W, H, tileS, 0, border ? 1 : 0);
    JIG_P& p = g.CurJigP;
    p = JIG_P{};
    p.ImageW = W;
    p.ImageH = H;
    p.MaskS = lv.MaskS;
    p.TileS = lv.TileS;
    p.MarginS = lv.MarginS;
    p.TilePX = lv.TilePX;
    p.TilePY = lv.TilePY;
    p.TileNum = lv.TileNum;
    p.TotalTileNum = lv.TileNum;
    p.BorderStyle = border ? 1 : 0;
    p.Rotate = rotate ? 1 : 0;
    AllocPieces(g, p.TotalTileNum + 1);
    if (!LayoutCells(CutJobOf(g)))
        return false;

    TMyBmp& map = g.MaskBmp[0];
    if (!BmpCreate24(map, W + BAND, H + BAND))
        return false;
    if (border)
        BmpFillRect(map, 0, 0, W, H, PieceColour(FRAME_REGION_CODE));
    const int32_t px = p.TilePX, py = p.TilePY, m = p.MarginS;
    for (int32_t i = 0; i < p.TileNum; ++i) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        BmpFillRect(map, t.cellX, t.cellY, t.cellW, t.cellH, PieceColour(t.regionCode));
    }
    for (int32_t row = 0; row < py; ++row)
        for (int32_t col = 0; col < px; ++col) {
            const int32_t i = row * px + col;
            const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
            const int32_t rad = m - 1;
            if (col + 1 < px && rad > 0) { // knob across the right edge
                const TILE_P& o = g.Pieces[static_cast<size_t>(i + 1)];
                const bool mine = (row * 7 + col * 13) % 3 != 0;
                const int32_t edge = t.cellX + t.cellW;
                const int32_t cy = t.cellY + t.cellH / 2 + (col % 3) - 1;
                PaintDisc(map, mine ? edge + rad - 1 : edge - rad, cy, rad,
                          PieceColour(mine ? t.regionCode : o.regionCode));
                // A lone pixel of the neighbour inside this cell.
                BmpSetPixel(map, edge - 2, t.cellY + 2, PieceColour(o.regionCode));
            }
            if (row + 1 < py && rad > 0) { // knob across the lower edge
                const TILE_P& o = g.Pieces[static_cast<size_t>(i + px)];
                const bool mine = (row * 5 + col * 3) % 2 == 0;
                const int32_t edge = t.cellY + t.cellH;
                const int32_t cx = t.cellX + t.cellW / 2 + (row % 3) - 1;
                PaintDisc(map, cx, mine ? edge + rad - 1 : edge - rad, rad,
                          PieceColour(mine ? t.regionCode : o.regionCode));
            }
        }
    // Rectangles become the bounds of the pieces' pixels, as after a cut.
    for (int32_t i = 0; i < p.TileNum; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        int32_t l = INT32_MAX, tp = INT32_MAX, r = -1, b = -1;
        for (int32_t y = t.pieceTop; y < t.pieceTop + t.pieceHeight; ++y)
            for (int32_t x = t.pieceLeft; x < t.pieceLeft + t.pieceWidth; ++x)
                if (BmpPixelPtr(map, x, y)[0] == t.regionCode) {
                    l = std::min(l, x);
                    r = std::max(r, x);
                    tp = std::min(tp, y);
                    b = std::max(b, y);
                }
        t.pieceLeft = l;
        t.pieceTop = tp;
        t.pieceWidth = r - l + 1;
        t.pieceHeight = b - tp + 1;
        const int32_t row = i / px, col = i % px;
        if (col > 0)
            t.neighbours[0] = static_cast<int16_t>(i - 1);
        if (row > 0)
            t.neighbours[1] = static_cast<int16_t>(i - px);
        if (col + 1 < px)
            t.neighbours[2] = static_cast<int16_t>(i + 1);
        if (row + 1 < py)
            t.neighbours[3] = static_cast<int16_t>(i + px);
    }
    if (border) {
        const int32_t f = p.TotalTileNum++;
        TILE_P& t = g.Pieces[static_cast<size_t>(f)];
        t.pieceLeft = t.pieceTop = 0;
        t.pieceWidth = W;
        t.pieceHeight = H;
        t.regionCode = FRAME_REGION_CODE;
        t.codeBit = 128;
        for (int32_t i = 0; i < p.TileNum; ++i) {
            TILE_P& e = g.Pieces[static_cast<size_t>(i)];
            const int32_t row = i / px, col = i % px;
            if (col == 0)
                e.neighbours[0] = static_cast<int16_t>(f);
            if (row == 0)
                e.neighbours[1] = static_cast<int16_t>(f);
            if (col + 1 == px)
                e.neighbours[2] = static_cast<int16_t>(f);
            if (row + 1 == py)
                e.neighbours[3] = static_cast<int16_t>(f);
        }
    }
    for (int32_t i = 0; i < p.TotalTileNum; ++i)
        g.Pieces[static_cast<size_t>(i)].group = i;
    if (rotate)
        for (int r = 1; r < 4; ++r)
            if (!BmpRotateCWMargin(g.MaskBmp[r], g.MaskBmp[r - 1], BAND))
                return false;
    return true;
}

struct TBoxRef {
    int32_t x, y, w, h;
};

// The piece rectangle in rotation r found by turning its corners the way
// the cut map is turned: (x, y) goes to (height - 5 - 1 - y, x).
TBoxRef TurnedBox(const TGame& g, const TILE_P& t, int r)
{
    int32_t x1 = t.pieceLeft, y1 = t.pieceTop;
    int32_t x2 = t.pieceLeft + t.pieceWidth - 1, y2 = t.pieceTop + t.pieceHeight - 1;
    for (int k = 0; k < r; ++k) {
        const int32_t h = g.MaskBmp[k].height;
        const int32_t nx1 = h - BAND - 1 - y2, nx2 = h - BAND - 1 - y1;
        y1 = x1;
        y2 = x2;
        x1 = nx1;
        x2 = nx2;
    }
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
}

bool InPiece(const TMyBmp& map, const TBoxRef& b, uint8_t code, int32_t x, int32_t y)
{
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h &&
           BmpPixelPtr(map, x, y)[0] == code;
}

// The emboss of one map, pixel by pixel as the rule reads.
void ReferenceEmboss(const TGame& g, TMyBmp& map, int r, int style)
{
    static const int32_t reach[3] = {2, 3, 4};
    static const int32_t weights[3][8] = {{20, 20, -20, -20, 40, 10, -40, -10},
                                          {10, 10, -10, -10, 20, 5, -20, -5},
                                          {8, 8, -8, -8, 12, 5, -12, -5}};
    static const int32_t step[8][2] = {{-1, 0},  {0, -1}, {1, 0}, {0, 1},
                                       {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const int32_t rr = reach[style - 1];
    for (int32_t k = 0; k < g.CurJigP.TotalTileNum; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const TBoxRef b = TurnedBox(g, t, r);
        for (int32_t y = b.y; y < b.y + b.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w; ++x) {
                if (!InPiece(map, b, t.regionCode, x, y))
                    continue;
                int32_t s = 0;
                for (int dir = 0; dir < 8; ++dir) {
                    int32_t n = 0;
                    while (n < rr && InPiece(map, b, t.regionCode, x + step[dir][0] * (n + 1),
                                             y + step[dir][1] * (n + 1)))
                        ++n;
                    const int32_t d = (dir >= 4 ? 181 : 128) * (n + 1);
                    if (d <= 128 * rr)
                        s += (128 * rr - d) * weights[style - 1][dir];
                }
                const int32_t e = std::clamp(s / 128, -127, 127);
                if (e != 0)
                    BmpPixelPtr(map, x, y)[2] = static_cast<uint8_t>(128 + e);
            }
    }
}

struct TRefLayer {
    int32_t w = 0, h = 0;
    std::vector<uint16_t> slots;
    std::vector<uint32_t> codes;
    int32_t Code(int32_t i, int32_t slot) const { return (codes[i] >> (3 * slot)) & 7; }
    void Clear(int32_t i, int32_t slot) { codes[i] &= ~(7u << (3 * slot)); }
};

int32_t RefSlot(const TGame& g, int32_t k)
{
    if (g.CurJigP.BorderStyle == 1 && k == g.CurJigP.TotalTileNum - 1)
        return 9;
    return ((k / g.CurJigP.TilePX) % 3) * 3 + (k % g.CurJigP.TilePX) % 3;
}

// The wood band of one map with the seams of joined pieces, as the rules read.
// slots: the pieces' wood slots when given, else the grid formula.
TRefLayer ReferenceWood(const TGame& g, const TMyBmp& map, int r, int32_t len,
                        const std::vector<int32_t>* slots = nullptr)
{
    TRefLayer L;
    L.w = map.width;
    L.h = map.height;
    L.slots.assign(static_cast<size_t>(L.w) * L.h, 0);
    L.codes.assign(L.slots.size(), 0);
    const int32_t n = g.CurJigP.TotalTileNum;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const int32_t slot = slots ? (*slots)[static_cast<size_t>(k)] : RefSlot(g, k);
        const TBoxRef b = TurnedBox(g, t, r);
        for (int32_t a = len; a >= 0; --a)
            for (int32_t y = b.y; y < b.y + b.h; ++y)
                for (int32_t x = b.x; x < b.x + b.w; ++x)
                    if (BmpPixelPtr(map, x, y)[0] == t.regionCode) {
                        const size_t i = static_cast<size_t>(y + a) * L.w + (x + a);
                        L.slots[i] |= static_cast<uint16_t>(1 << slot);
                        L.codes[i] = (L.codes[i] & ~(7u << (3 * slot))) |
                                     (static_cast<uint32_t>(a) << (3 * slot));
                    }
    }
    auto grownHas = [&](int32_t k, int32_t x, int32_t y) {
        const TBoxRef b = TurnedBox(g, g.Pieces[static_cast<size_t>(k)], r);
        return x >= b.x && y >= b.y && x < b.x + b.w + len && y < b.y + b.h + len;
    };
    for (int32_t p = 0; p < n; ++p) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(p)];
        std::vector<int32_t> qs;
        for (int16_t q : t.neighbours)
            if (q >= p && q < n && g.Pieces[static_cast<size_t>(q)].group == t.group &&
                std::find(qs.begin(), qs.end(), q) == qs.end())
                qs.push_back(q);
        const int32_t ps = slots ? (*slots)[static_cast<size_t>(p)] : RefSlot(g, p);
        const TBoxRef b = TurnedBox(g, t, r);
        for (int32_t y = b.y; y < b.y + b.h + len && y < L.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w + len && x < L.w; ++x) {
                const size_t i = static_cast<size_t>(y) * L.w + x;
                if (!(L.slots[i] & (1 << ps)) || L.slots[i] == (1 << ps))
                    continue;
                const int32_t l = L.Code(static_cast<int32_t>(i), ps);
                for (int32_t q : qs) {
                    const int32_t qsl = slots ? (*slots)[static_cast<size_t>(q)] : RefSlot(g, q);
                    if (!grownHas(q, x, y) || !(L.slots[i] & (1 << qsl)))
                        continue;
                    const int32_t v = L.Code(static_cast<int32_t>(i), qsl);
                    if (l > 0 && (v == 0 || v < l))
                        L.Clear(static_cast<int32_t>(i), ps);
                    else if (l > 0 && l < v)
                        L.Clear(static_cast<int32_t>(i), qsl);
                    else if (l == 0 && v > 0)
                        L.Clear(static_cast<int32_t>(i), qsl);
                }
            }
    }
    return L;
}

// Counts pixels where the layer and the reference differ.
int32_t LayerDifferences(const TMyBmp& layer, const TRefLayer& ref)
{
    if (layer.width != ref.w || layer.height != ref.h)
        return -1;
    int32_t diff = 0;
    for (int32_t y = 0; y < ref.h; ++y)
        for (int32_t x = 0; x < ref.w; ++x) {
            const uint8_t* p = BmpPixelPtr(layer, x, y);
            const size_t i = static_cast<size_t>(y) * ref.w + x;
            diff += WoodSlots(p) != ref.slots[i] || WoodCodes(p) != ref.codes[i];
        }
    return diff;
}

std::vector<uint8_t> Bytes(const TMyBmp& b)
{
    return std::vector<uint8_t>(b.bits, b.bits + b.size);
}

// Blue, green and red of every pixel, row by row, without row padding.
std::vector<uint8_t> Pixels(const TMyBmp& b)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(b.width) * b.height * 3);
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const uint8_t* p = BmpPixelPtr(b, x, y);
            out.insert(out.end(), p, p + 3);
        }
    return out;
}

void CopyMap(TMyBmp& d, const TMyBmp& s)
{
    ASSERT_TRUE(BmpCopyFromBitmap(d, s));
}

// Joins pieces into Jigs by a fixed rule: runs of three cells in a row and
// the cell below every fourth one; with a border the first row joins the
// frame.
void JoinSome(TGame& g)
{
    const JIG_P& p = g.CurJigP;
    for (int32_t i = 0; i < p.TileNum; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        const int32_t row = i / p.TilePX, col = i % p.TilePX;
        if (col % 3 != 0)
            t.group = g.Pieces[static_cast<size_t>(i - 1)].group;
        if (row > 0 && col % 4 == 1)
            t.group = g.Pieces[static_cast<size_t>(i - p.TilePX)].group;
        if (p.BorderStyle == 1 && row == 0)
            t.group = p.TotalTileNum - 1;
    }
}

// ---------------------------------------------------------------- emboss

struct TEdgeCase {
    const char* name;
    int style;
    int32_t x, y; // in a 20 x 20 square piece at (10, 10)
    uint8_t red;
};

// Hand-worked sums: left edge S = 128 x 20 + 75 x 40 - 75 x 10 = 4810 for
// paper; cardboard 256 x 10 + 203 x 20 - 203 x 5 = 5605; fat card
// 384 x 8 + 331 x 12 - 331 x 5 = 5389; the right edge of paper -4810, which
// truncates toward zero to -37; the top-left corner of paper 8120; fat card
// two pixels from the left edge (512 - 384) x 8 = 1024.
const TEdgeCase kEdgeCases[] = {
    {"PaperLeftEdge", 1, 10, 18, 165},   {"CardboardLeftEdge", 2, 10, 18, 171},
    {"FatCardLeftEdge", 3, 10, 18, 170}, {"PaperRightEdge", 1, 29, 18, 91},
    {"PaperTopLeft", 1, 10, 10, 191},    {"PaperDeep", 1, 12, 12, 128},
    {"FatCardDeep", 3, 14, 14, 128},     {"FatCardTwoFromEdge", 3, 12, 14, 136},
};

TEST(LooksEmboss, HandWorkedPixels)
{
    for (const TEdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        TGame g;
        g.CurJigP.TilePX = 1;
        g.CurJigP.TotalTileNum = 1;
        AllocPieces(g, 1);
        TILE_P& t = g.Pieces[0];
        t.pieceLeft = t.pieceTop = 10;
        t.pieceWidth = t.pieceHeight = 20;
        t.regionCode = 25;
        ASSERT_TRUE(BmpCreate24(g.MaskBmp[0], 45, 45));
        BmpFillRect(g.MaskBmp[0], 10, 10, 20, 20, PieceColour(25));
        g.Opt.EmbossStyle = static_cast<uint8_t>(c.style);
        g.Opt.WoodStyle = 0;
        BuildLooks(CutJobOf(g));
        EXPECT_EQ(BmpPixelPtr(g.MaskBmp[0], c.x, c.y)[2], c.red);
        EXPECT_EQ(BmpPixelPtr(g.MaskBmp[0], c.x, c.y)[0], 25);
    }
}

// The whole map against the reference, every style, all four rotations:
// the blue bytes (the pieces' identity) and green bytes never change, and
// pixels outside every piece keep their red byte.
struct TMapCase {
    int32_t W, H, tileS;
    int firstStyle; // emboss styles tried: firstStyle..3
};

// Small pieces fit in one word of mask bits; the large ones (and every
// frame) span several, with knobs across the word boundaries. The large
// map tries the deepest emboss only, to keep the slow reference short.
const TMapCase kMapCases[] = {{173, 131, 30, 1}, {340, 270, 100, 3}};

TEST(LooksEmboss, MatchesReferenceInEveryRotation)
{
    for (const TMapCase& mc : kMapCases)
        for (bool border : {false, true})
            for (int style = mc.firstStyle; style <= 3; ++style) {
                SCOPED_TRACE(testing::Message()
                             << mc.W << "x" << mc.H << " border " << border << " style " << style);
                TGame g;
                ASSERT_TRUE(MakeSyntheticGame(g, mc.W, mc.H, mc.tileS, border, true));
                TMyBmp expect[4];
                for (int r = 0; r < 4; ++r) {
                    CopyMap(expect[r], g.MaskBmp[r]);
                    ReferenceEmboss(g, expect[r], r, style);
                }
                std::vector<uint8_t> before[4];
                for (int r = 0; r < 4; ++r)
                    before[r] = Pixels(g.MaskBmp[r]);
                g.Opt.EmbossStyle = static_cast<uint8_t>(style);
                g.Opt.WoodStyle = 0;
                BuildLooks(CutJobOf(g));
                for (int r = 0; r < 4; ++r) {
                    SCOPED_TRACE(r);
                    const std::vector<uint8_t> after = Pixels(g.MaskBmp[r]);
                    EXPECT_EQ(after, Pixels(expect[r]));
                    int32_t changedRed = 0, otherChanged = 0;
                    for (size_t i = 0; i < after.size(); i += 3) {
                        changedRed += after[i + 2] != before[r][i + 2];
                        otherChanged +=
                            after[i] != before[r][i] || after[i + 1] != before[r][i + 1];
                    }
                    EXPECT_EQ(otherChanged, 0);
                    EXPECT_GT(changedRed, 1000); // the test map really has edges
                }
            }
}

// Each rotation is embossed on its own: a square piece shows the same
// pattern, light at its upper left, in every rotation's map.
TEST(LooksEmboss, LightStaysUpperLeftWhenTurned)
{
    TGame g;
    g.CurJigP.TilePX = 1;
    g.CurJigP.TotalTileNum = 1;
    g.CurJigP.Rotate = 1;
    AllocPieces(g, 1);
    TILE_P& t = g.Pieces[0];
    t.pieceLeft = 7;
    t.pieceTop = 3;
    t.pieceWidth = t.pieceHeight = 16;
    t.regionCode = 200;
    ASSERT_TRUE(BmpCreate24(g.MaskBmp[0], 40 + BAND, 30 + BAND));
    BmpFillRect(g.MaskBmp[0], 7, 3, 16, 16, PieceColour(200));
    for (int r = 1; r < 4; ++r)
        ASSERT_TRUE(BmpRotateCWMargin(g.MaskBmp[r], g.MaskBmp[r - 1], BAND));
    g.Opt.EmbossStyle = 2;
    g.Opt.WoodStyle = 0;
    BuildLooks(CutJobOf(g));
    std::vector<uint8_t> pattern[4];
    for (int r = 0; r < 4; ++r) {
        const TBoxRef b = TurnedBox(g, t, r);
        ASSERT_EQ(BmpPixelPtr(g.MaskBmp[r], b.x, b.y)[0], 200);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                pattern[r].push_back(BmpPixelPtr(g.MaskBmp[r], b.x + x, b.y + y)[2]);
    }
    EXPECT_GT(pattern[0][0], 128);   // upper left lit
    EXPECT_LT(pattern[0][255], 128); // lower right dark
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(pattern[r], pattern[0]) << r;
}

// Cut maps are 24-bit; a 32-bit one gets the same emboss.
TEST(LooksEmboss, ThirtyTwoBitMapAlike)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 173, 131, 30, true, false));
    TMyBmp wide;
    const TMyBmp& map = g.MaskBmp[0];
    ASSERT_TRUE(BmpCreate32(wide, map.width, map.height));
    for (int32_t y = 0; y < map.height; ++y)
        for (int32_t x = 0; x < map.width; ++x)
            std::copy(BmpPixelPtr(map, x, y), BmpPixelPtr(map, x, y) + 3, BmpPixelPtr(wide, x, y));
    g.Opt.EmbossStyle = 2;
    g.Opt.WoodStyle = 1;
    g.Opt.WoodLen = 3;
    TMyBmp layer24, layer32;
    BuildLooksFor(CutJobOf(g), g.MaskBmp[0], layer24, 0);
    BuildLooksFor(CutJobOf(g), wide, layer32, 0);
    EXPECT_EQ(Pixels(wide), Pixels(g.MaskBmp[0]));
    EXPECT_EQ(Bytes(layer32), Bytes(layer24));
}

TEST(LooksEmboss, ResetRestoresTheMap)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 150, 120, 28, true, true));
    std::vector<uint8_t> original[4];
    for (int r = 0; r < 4; ++r)
        original[r] = Pixels(g.MaskBmp[r]);
    g.Opt.EmbossStyle = 3;
    g.Opt.WoodStyle = 1;
    BuildLooks(CutJobOf(g));
    for (int r = 0; r < 4; ++r) {
        EXPECT_NE(Pixels(g.MaskBmp[r]), original[r]);
        ResetEmboss(g.MaskBmp[r]);
        const std::vector<uint8_t> now = Pixels(g.MaskBmp[r]);
        for (size_t i = 0; i < now.size(); i += 3) {
            ASSERT_EQ(now[i], original[r][i]) << i;
            ASSERT_EQ(now[i + 1], 0) << i;
            ASSERT_EQ(now[i + 2], 128) << i;
        }
        // Piece pixels are exactly as the cut left them; the black bands
        // get the neutral red byte too, which no piece ever reads.
        int32_t pieceDiff = 0;
        for (size_t i = 0; i < now.size(); i += 3)
            if (original[r][i] != 0)
                pieceDiff += now[i + 2] != original[r][i + 2] || now[i + 1] != original[r][i + 1];
        EXPECT_EQ(pieceDiff, 0);
    }
}

// ----------------------------------------------------------------- wood

struct TSlotCase {
    int32_t tilePX, tilePY;
    bool border;
    int32_t index, slot;
};

// Worked by hand: slot = (row mod 3) x 3 + (column mod 3), the frame 9; a
// damaged record without columns counts as one row.
const TSlotCase kSlotCases[] = {
    {5, 4, false, 0, 0},  {5, 4, false, 1, 1},  {5, 4, false, 2, 2},  {5, 4, false, 3, 0},
    {5, 4, false, 5, 3},  {5, 4, false, 7, 5},  {5, 4, false, 12, 8}, {5, 4, false, 19, 1},
    {4, 4, false, 15, 0}, {4, 4, true, 16, 9},  {4, 4, true, 15, 0},  {7, 5, true, 35, 9},
    {7, 5, false, 34, 3}, {7, 5, false, 30, 5}, {7, 5, false, 50, 4}, {0, 0, false, 7, 1},
};

TEST(LooksWood, SlotFormula)
{
    for (const TSlotCase& c : kSlotCases) {
        SCOPED_TRACE(testing::Message() << c.tilePX << "x" << c.tilePY << " border " << c.border
                                        << " piece " << c.index);
        TGame g;
        g.CurJigP.TilePX = c.tilePX;
        g.CurJigP.TilePY = c.tilePY;
        g.CurJigP.TileNum = c.tilePX * c.tilePY;
        g.CurJigP.TotalTileNum = g.CurJigP.TileNum + (c.border ? 1 : 0);
        g.CurJigP.BorderStyle = c.border ? 1 : 0;
        AllocPieces(g, g.CurJigP.TileNum + 1);
        EXPECT_EQ(WoodSlotOf(CutJobOf(g), c.index), c.slot);
    }
}

TEST(LooksWood, NeighboursOfTheSameGridSlotAreSeparated)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 150, 120, 28, false, false));
    ASSERT_GE(g.CurJigP.TilePX, 4);
    // As a drifted cell would: pieces 0 and 3 (both grid slot 0) touch.
    g.Pieces[0].neighbours[8] = 3;
    g.Pieces[3].neighbours[8] = 0;
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 1;
    BuildLooks(CutJobOf(g));
    EXPECT_EQ(g.Pieces[0].woodSlot, 0);
    const TILE_P& t = g.Pieces[3];
    EXPECT_NE(t.woodSlot, 0);
    EXPECT_EQ(t.woodBit, 1 << t.woodSlot);
    for (int16_t q : t.neighbours) {
        if (q >= 0) {
            EXPECT_NE(g.Pieces[static_cast<size_t>(q)].woodSlot, t.woodSlot) << q;
        }
    }
    // A grid cut keeps the grid formula.
    g.CurJigP.ShapeStyle = 4;
    BuildLooks(CutJobOf(g));
    EXPECT_EQ(g.Pieces[3].woodSlot, 0);
}

TEST(LooksWood, BuildSetsSlotsAndBitsFrameLast)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 150, 120, 28, true, false));
    g.Pieces[3].cellLeft = 1234;
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 2;
    BuildLooks(CutJobOf(g));
    const int32_t n = g.CurJigP.TotalTileNum;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        EXPECT_EQ(t.woodSlot, RefSlot(g, k)) << k;
        EXPECT_EQ(t.woodBit, 1 << t.woodSlot) << k;
    }
    EXPECT_EQ(g.Pieces[static_cast<size_t>(n - 1)].woodSlot, 9);
    EXPECT_EQ(g.Pieces[static_cast<size_t>(n - 1)].woodBit, 512);
}

struct TWoodCase {
    int woodStyle;
    int32_t len;
    bool border, joined;
};

const TWoodCase kWoodCases[] = {
    {1, 3, false, false}, {2, 5, false, false}, {2, 5, true, false},
    {1, 3, true, true},   {2, 5, false, true},  {2, 5, true, true},
};

// Layers of all four rotations against the reference, with and without
// joined pieces; the emboss is on too, to show it does not disturb them.
TEST(LooksWood, MatchesReferenceInEveryRotation)
{
    for (const TMapCase& mc : kMapCases)
        for (const TWoodCase& c : kWoodCases) {
            SCOPED_TRACE(testing::Message() << mc.W << "x" << mc.H << " style " << c.woodStyle
                                            << " border " << c.border << " joined " << c.joined);
            TGame g;
            ASSERT_TRUE(MakeSyntheticGame(g, mc.W, mc.H, mc.tileS, c.border, true));
            if (c.joined)
                JoinSome(g);
            TRefLayer ref[4];
            for (int r = 0; r < 4; ++r)
                ref[r] = ReferenceWood(g, g.MaskBmp[r], r, c.len);
            g.Opt.EmbossStyle = 1;
            g.Opt.WoodStyle = static_cast<uint8_t>(c.woodStyle);
            BuildLooks(CutJobOf(g));
            EXPECT_EQ(g.Opt.WoodLen, c.len);
            for (int r = 0; r < 4; ++r) {
                SCOPED_TRACE(r);
                ASSERT_NE(g.WoodBmp[r].bits, nullptr);
                EXPECT_EQ(g.WoodBmp[r].bytesPerPixel, 6);
                EXPECT_EQ(g.WoodBmp[r].stride, 6 * g.WoodBmp[r].width);
                EXPECT_EQ(LayerDifferences(g.WoodBmp[r], ref[r]), 0);
            }
        }
}

// A pixel's code is the smallest shift at which the piece covers it: every
// band pixel with code k > 0 sees the piece k steps up-left and not nearer.
TEST(LooksWood, CodeIsTheSmallestCoveringShift)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 160, 130, 32, false, false));
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 2;
    BuildLooks(CutJobOf(g));
    const TMyBmp& layer = g.WoodBmp[0];
    const TMyBmp& map = g.MaskBmp[0];
    int32_t bandPixels = 0;
    for (int32_t k = 0; k < g.CurJigP.TotalTileNum; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const TBoxRef b = TurnedBox(g, t, 0);
        for (int32_t y = b.y; y < b.y + b.h + 5; ++y)
            for (int32_t x = b.x; x < b.x + b.w + 5; ++x) {
                int32_t want = -1;
                for (int32_t a = 0; a <= 5 && want < 0; ++a)
                    if (InPiece(map, b, t.regionCode, x - a, y - a))
                        want = a;
                const uint8_t* p = BmpPixelPtr(layer, x, y);
                if (want < 0)
                    continue;
                ASSERT_TRUE(WoodSlots(p) & t.woodBit) << k << " " << x << "," << y;
                ASSERT_EQ(WoodCode(p, t.woodSlot), want) << k << " " << x << "," << y;
                bandPixels += want > 0;
            }
    }
    EXPECT_GT(bandPixels, 1000);
}

// The bodies of the pieces (slot present, code 0) of rotation r + 1 are
// those of rotation r turned; the bands are not, they stay lower right.
TEST(LooksWood, BodiesTurnWithTheMaps)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 140, 100, 26, true, true));
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 1;
    BuildLooks(CutJobOf(g));
    for (int r = 0; r < 3; ++r) {
        const TMyBmp& a = g.WoodBmp[r];
        const TMyBmp& b = g.WoodBmp[r + 1];
        ASSERT_EQ(b.width, a.height);
        int32_t bodies = 0, bandsMoved = 0;
        for (int32_t y = 0; y < a.height - BAND; ++y)
            for (int32_t x = 0; x < a.width - BAND; ++x) {
                const uint8_t* pa = BmpPixelPtr(a, x, y);
                const uint8_t* pb = BmpPixelPtr(b, a.height - BAND - 1 - y, x);
                for (int32_t s = 0; s < WOOD_SLOT_COUNT; ++s) {
                    const bool bodyA = (WoodSlots(pa) >> s & 1) && WoodCode(pa, s) == 0;
                    const bool bodyB = (WoodSlots(pb) >> s & 1) && WoodCode(pb, s) == 0;
                    ASSERT_EQ(bodyA, bodyB) << r << " " << x << "," << y << " slot " << s;
                    bodies += bodyA;
                    bandsMoved += WoodCode(pa, s) != WoodCode(pb, s);
                }
            }
        EXPECT_GT(bodies, 10000);
        EXPECT_GT(bandsMoved, 1000);
    }
}

// Inside a Jig no band lies over a piece of the same Jig: at a pixel of a
// piece's own body, a joined neighbour shows no band code.
TEST(LooksWood, JoinedNeighboursHideTheirBands)
{
    for (bool joined : {false, true}) {
        TGame g;
        ASSERT_TRUE(MakeSyntheticGame(g, 170, 130, 30, true, true));
        if (joined)
            for (int32_t k = 0; k < g.CurJigP.TotalTileNum; ++k)
                g.Pieces[static_cast<size_t>(k)].group = 0;
        g.Opt.EmbossStyle = 0;
        g.Opt.WoodStyle = 2;
        BuildLooks(CutJobOf(g));
        int32_t covered = 0;
        for (int r = 0; r < 4; ++r)
            for (int32_t k = 0; k < g.CurJigP.TotalTileNum; ++k) {
                const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
                const TBoxRef b = TurnedBox(g, t, r);
                for (int32_t y = b.y; y < b.y + b.h; ++y)
                    for (int32_t x = b.x; x < b.x + b.w; ++x) {
                        if (!InPiece(g.MaskBmp[r], b, t.regionCode, x, y))
                            continue;
                        const uint8_t* p = BmpPixelPtr(g.WoodBmp[r], x, y);
                        for (int16_t q : t.neighbours)
                            if (q >= 0 && WoodCode(p, g.Pieces[static_cast<size_t>(q)].woodSlot))
                                ++covered;
                    }
            }
        if (joined)
            EXPECT_EQ(covered, 0);
        else
            EXPECT_GT(covered, 1000); // loose pieces do cast bands on each other
    }
}

// Two pieces stacked, joined: the upper one's band over the lower one goes,
// its band beside the lower one stays, and where both bands meet below the
// seam only the nearer one is kept.
TEST(LooksWood, SeamOfTwoJoinedPieces)
{
    TGame g;
    g.CurJigP.TotalTileNum = 2;
    AllocPieces(g, 2);
    TILE_P& a = g.Pieces[0];
    TILE_P& b = g.Pieces[1];
    a.pieceLeft = 10, a.pieceTop = 10, a.pieceWidth = 20, a.pieceHeight = 10, a.regionCode = 25;
    b.pieceLeft = 10, b.pieceTop = 20, b.pieceWidth = 14, b.pieceHeight = 10, b.regionCode = 200;
    a.neighbours[3] = 1;
    b.neighbours[1] = 0;
    ASSERT_TRUE(BmpCreate24(g.MaskBmp[0], 45, 45));
    BmpFillRect(g.MaskBmp[0], 10, 10, 20, 10, PieceColour(25));
    BmpFillRect(g.MaskBmp[0], 10, 20, 14, 10, PieceColour(200));
    a.group = b.group = 0;
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 1;
    g.CurJigP.TilePX = 3; // a row of cells: slots 0 and 1
    BuildLooks(CutJobOf(g));
    ASSERT_EQ(a.woodSlot, 0);
    ASSERT_EQ(b.woodSlot, 1);
    const TMyBmp& L = g.WoodBmp[0];
    auto code = [&](int32_t x, int32_t y, int32_t slot) {
        return WoodCode(BmpPixelPtr(L, x, y), slot);
    };
    EXPECT_EQ(code(15, 21, 0), 0); // the upper band over the lower piece: gone
    EXPECT_EQ(code(15, 21, 1), 0); // the lower piece itself
    EXPECT_EQ(code(30, 20, 0), 1); // the upper band beside the lower piece stays
    EXPECT_EQ(code(24, 21, 0), 0); // the upper band (2) gives way to the nearer
    EXPECT_EQ(code(24, 21, 1), 1); // lower one (1)
    EXPECT_EQ(code(12, 31, 1), 2); // only the lower band: untouched
}

// WoodClearSeams on one layer pixel: three pieces whose boxes hold it, the
// first examined against the other two (the joining calls it this way).
struct TSeamCase {
    const char* name;
    int32_t x, y;
    uint16_t slots;
    int32_t codes[3]; // slots 0, 1, 2 before
    int32_t want[3];  // and after
};

const TSeamCase kSeamCases[] = {
    // Own band 3 loses to the nearer partner band 1; the other partner's band
    // 2 is judged against that same 3 and stays.
    {"OwnCodeTakenOnce", 2, 2, 7, {3, 1, 2}, {0, 1, 2}},
    {"PartnerFartherLoses", 2, 2, 7, {1, 2, 0}, {0, 0, 0}},
    {"OwnBodyHidesBands", 2, 2, 7, {0, 2, 5}, {0, 0, 0}},
    {"EqualCodesStay", 2, 2, 3, {2, 2, 0}, {2, 2, 0}},
    {"OnlyOwnSlot", 2, 2, 1, {3, 0, 0}, {3, 0, 0}},
    {"OwnSlotAbsent", 2, 2, 6, {0, 1, 2}, {0, 1, 2}},
    // Outside the third piece's grown box (0..4): only the second counts.
    {"OutsidePartnerBox", 6, 6, 7, {3, 4, 1}, {3, 0, 1}},
};

TEST(LooksWood, ClearSeamsAtOnePixel)
{
    for (const TSeamCase& c : kSeamCases) {
        SCOPED_TRACE(c.name);
        TGame g;
        g.CurJigP.TotalTileNum = 3;
        AllocPieces(g, 3);
        for (int32_t k = 0; k < 3; ++k) {
            TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            t.pieceWidth = t.pieceHeight = k == 2 ? 2 : 4;
            t.woodSlot = k;
            t.woodBit = 1 << k;
        }
        g.Opt.WoodLen = 3;
        TMyBmp layer;
        ASSERT_TRUE(MakeWoodLayer(layer, 10, 10));
        uint8_t* p = BmpPixelPtr(layer, c.x, c.y);
        p[0] = static_cast<uint8_t>(c.slots);
        WoodSetCodes(p, static_cast<uint32_t>(c.codes[0] | c.codes[1] << 3 | c.codes[2] << 6));
        const int32_t partners[3] = {1, 2, 1}; // a partner named twice counts once
        WoodClearSeams(CutJobOf(g), layer, 0, 0, partners, 3);
        for (int32_t s = 0; s < 3; ++s)
            EXPECT_EQ(WoodCode(p, s), c.want[s]) << s;
        EXPECT_EQ(WoodSlots(p), c.slots);
    }
}

TEST(LooksWood, SeamRuleTable)
{
    for (int32_t own = 0; own <= 7; ++own)
        for (int32_t other = 0; other <= 7; ++other) {
            TSeamCut want = SEAM_KEEP;
            if (own > 0 && (other == 0 || other < own))
                want = SEAM_CLEAR_OWN;
            else if (own > 0 && own < other)
                want = SEAM_CLEAR_OTHER;
            else if (own == 0 && other > 0)
                want = SEAM_CLEAR_OTHER;
            EXPECT_EQ(SeamRule(own, other), want) << own << " " << other;
        }
    EXPECT_EQ(SeamRule(3, 0), SEAM_CLEAR_OWN);
    EXPECT_EQ(SeamRule(2, 4), SEAM_CLEAR_OTHER);
    EXPECT_EQ(SeamRule(0, 4), SEAM_CLEAR_OTHER);
    EXPECT_EQ(SeamRule(3, 3), SEAM_KEEP);
    EXPECT_EQ(SeamRule(0, 0), SEAM_KEEP);
}

TEST(LooksWood, NoWoodFreesLayersAndKeepsCellFields)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 120, 100, 26, false, true));
    g.Opt.EmbossStyle = 1;
    g.Opt.WoodStyle = 2;
    BuildLooks(CutJobOf(g));
    for (const TMyBmp& l : g.WoodBmp)
        ASSERT_NE(l.bits, nullptr);
    FreeWoodLayers(CutJobOf(g));
    for (const TMyBmp& l : g.WoodBmp) {
        EXPECT_EQ(l.bits, nullptr);
        EXPECT_EQ(l.bitmap, nullptr);
        EXPECT_EQ(l.width, 0);
        EXPECT_EQ(l.size, 0);
    }

    BuildLooks(CutJobOf(g));
    g.Pieces[2].cellLeft = 77;
    g.Pieces[2].cellTop = 88;
    g.Opt.WoodStyle = 0;
    BuildLooks(CutJobOf(g));
    EXPECT_EQ(g.Opt.WoodLen, 0);
    for (const TMyBmp& l : g.WoodBmp)
        EXPECT_EQ(l.bits, nullptr);
    EXPECT_EQ(g.Pieces[2].cellLeft, 77);
    EXPECT_EQ(g.Pieces[2].cellTop, 88);

    // BuildLooksFor alone releases a layer when the style has no band.
    ASSERT_TRUE(MakeWoodLayer(g.WoodBmp[1], 10, 10));
    BuildLooksFor(CutJobOf(g), g.MaskBmp[1], g.WoodBmp[1], 1);
    EXPECT_EQ(g.WoodBmp[1].bits, nullptr);
}

// The wood colour is applied while drawing: changing it alone changes
// nothing built here.
TEST(LooksWood, ColourIsNotBuiltIn)
{
    std::vector<uint8_t> maps[2], layers[2];
    for (int i = 0; i < 2; ++i) {
        TGame g;
        ASSERT_TRUE(MakeSyntheticGame(g, 120, 100, 26, false, false));
        g.Opt.EmbossStyle = 1;
        g.Opt.WoodStyle = 1;
        g.Opt.WoodColor = i == 0 ? 0x49687A : 0x92ADBE;
        BuildLooks(CutJobOf(g));
        maps[i] = Pixels(g.MaskBmp[0]);
        layers[i] = Bytes(g.WoodBmp[0]);
    }
    EXPECT_EQ(maps[0], maps[1]);
    EXPECT_EQ(layers[0], layers[1]);
}

// ----------------------------------------------------------- BuildLooks

TEST(LooksBuild, NothingButSortingWithoutStyles)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 120, 100, 26, false, true));
    const std::vector<uint8_t> before = Pixels(g.MaskBmp[0]);
    g.Pieces[0].group = 9;
    g.Pieces[1].group = 3;
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 0;
    ProgressStart(g, "x", 10);
    BuildLooks(CutJobOf(g));
    EXPECT_EQ(g.iProgressPos, 0);
    EXPECT_EQ(Pixels(g.MaskBmp[0]), before);
    for (const TMyBmp& l : g.WoodBmp)
        EXPECT_EQ(l.bits, nullptr);
    for (size_t i = 1; i < static_cast<size_t>(g.CurJigP.TotalTileNum); ++i)
        EXPECT_LE(g.Order[i - 1].group, g.Order[i].group);
}

TEST(LooksBuild, ProgressOnePerRotation)
{
    for (bool rotate : {false, true}) {
        TGame g;
        ASSERT_TRUE(MakeSyntheticGame(g, 120, 100, 26, false, rotate));
        g.Opt.EmbossStyle = 1;
        g.Opt.WoodStyle = 1;
        ProgressStart(g, "x", 10);
        BuildLooks(CutJobOf(g));
        EXPECT_EQ(g.iProgressPos, rotate ? 4 : 1);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(g.WoodBmp[r].bits != nullptr, r == 0 || rotate) << r;
    }
}

// The exchange sort leaves equal groups in its own order, not a stable one.
// The flows sort the drawing order before the looks are built; the looks
// must leave that order as it is.
TEST(LooksBuild, KeepsTheOrderSortedLikeTheExchangeSort)
{
    TGame g;
    g.CurJigP.TotalTileNum = 4;
    AllocPieces(g, 5);
    const int32_t groups[4] = {2, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        g.Pieces[static_cast<size_t>(i)].group = groups[i];
    g.Opt.EmbossStyle = 0;
    g.Opt.WoodStyle = 0;
    SortPieces(g, false);
    BuildLooks(CutJobOf(g));
    const int32_t want[4] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.Order[static_cast<size_t>(i)].index, want[i]) << i;
}

// Piece records come from saved games: rectangles outside the map, wrong
// neighbour indices and slot fields must not reach outside any memory.
TEST(LooksBuild, DamagedPiecesStayInsideTheMaps)
{
    TGame g;
    ASSERT_TRUE(MakeSyntheticGame(g, 120, 100, 26, false, true));
    TILE_P& t = g.Pieces[1];
    t.pieceLeft = -50;
    t.pieceWidth = 100000;
    t.pieceTop = 90;
    t.pieceHeight = 1000000;
    g.Pieces[2].pieceLeft = -1000000;
    g.Pieces[3].neighbours[5] = 30000;
    g.Pieces[3].neighbours[6] = 4;
    g.Pieces[4].group = g.Pieces[3].group;
    g.Pieces[5].pieceWidth = -7;
    const std::vector<uint8_t> blue0 = Pixels(g.MaskBmp[0]);
    g.Opt.EmbossStyle = 3;
    g.Opt.WoodStyle = 2;
    BuildLooks(CutJobOf(g));
    const std::vector<uint8_t> after = Pixels(g.MaskBmp[0]);
    for (size_t i = 0; i < after.size(); i += 3)
        ASSERT_EQ(after[i], blue0[i]);
    // A seam pass with slot fields that make no sense does nothing.
    g.Pieces[3].woodSlot = 31;
    const int32_t partners[3] = {4, -1, 99999};
    const std::vector<uint8_t> layer = Bytes(g.WoodBmp[0]);
    WoodClearSeams(CutJobOf(g), g.WoodBmp[0], 0, 3, partners, 3);
    EXPECT_EQ(Bytes(g.WoodBmp[0]), layer);
}

// ------------------------------------------------------------- real cuts

// Cuts as a new game makes them (knobs, holes filled, despeckled
// pixels, rectangles grown by knobs) against both references.
TEST(LooksRealCut, MatchReferencesInEveryRotation)
{
    for (int shapeStyle : {0, 4})
        for (bool border : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shape " << shapeStyle << " border " << border);
            TGame g;
            ASSERT_TRUE(
                LoadKnobProfiles(std::string(VELOR_SOURCE_DIR) + "/resources", g.KnobProfiles));
            JIG_P p;
            p.ImageW = 290;
            p.ImageH = 210;
            p.Level = 1;
            p.ShapeStyle = static_cast<uint8_t>(shapeStyle);
            p.BorderStyle = border ? 1 : 0;
            p.Rotate = 1;
            LEVEL_P table[LEVEL_COUNT];
            ASSERT_TRUE(ApplyLevel(p, table));
            g.CurJigP = p;
            g.Rnd.Seed(4242);
            AllocPieces(g, p.TotalTileNum + 1);
            ASSERT_TRUE(BmpCreate24(g.PicBmp[0], p.ImageW, p.ImageH));
            ASSERT_NE(CutJigsaw(CutJobOf(g)), CUT_IMPOSSIBLE);
            ASSERT_TRUE(MakeRotations(CutJobOf(g)));
            for (int32_t k = 0; k < g.CurJigP.TotalTileNum; ++k)
                g.Pieces[static_cast<size_t>(k)].group = k;
            if (border)
                JoinSome(g);

            TMyBmp embossed[4];
            for (int r = 0; r < 4; ++r) {
                CopyMap(embossed[r], g.MaskBmp[r]);
                ReferenceEmboss(g, embossed[r], r, 3);
            }
            g.Opt.EmbossStyle = 3;
            g.Opt.WoodStyle = 2;
            BuildLooks(CutJobOf(g));
            // Slots: the grid's, or, where a drifted cell met a neighbour of
            // the same grid slot, one that no neighbour has.
            const int32_t n = g.CurJigP.TotalTileNum;
            std::vector<int32_t> slots(static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k)
                slots[static_cast<size_t>(k)] = g.Pieces[static_cast<size_t>(k)].woodSlot;
            for (int32_t k = 0; k < n; ++k) {
                for (int16_t q : g.Pieces[static_cast<size_t>(k)].neighbours) {
                    if (q >= 0 && q < n && q != k) {
                        EXPECT_NE(slots[static_cast<size_t>(k)], slots[static_cast<size_t>(q)])
                            << k << " and " << q;
                    }
                }
            }
            // The wood reads only blue bytes, which the emboss leaves alone.
            for (int r = 0; r < 4; ++r) {
                SCOPED_TRACE(r);
                EXPECT_EQ(Pixels(g.MaskBmp[r]), Pixels(embossed[r]));
                const TRefLayer wood = ReferenceWood(g, g.MaskBmp[r], r, 5, &slots);
                EXPECT_EQ(LayerDifferences(g.WoodBmp[r], wood), 0);
            }
        }
}

// ---------------------------------------------------------------- preview

struct TPreviewCase {
    const char* name;
    int woodStyle, embossStyle;
    int32_t x, y;
    int32_t colour; // expected 0x00BBGGRR
};

// Sample: the square (20, 20)..(49, 59) of a 75 x 88 mask, picture grey 100,
// background 0x404040, wood colour red 192, green 128, blue 64. Paper's left
// edge: 20 x 1 + 40 x (2 - 1.414) - 10 x (2 - 1.414) = 37.6 -> 38;
// cardboard's: 10 x 2 + 20 x 1.586 - 5 x 1.586 = 43.8 -> 44.
const TPreviewCase kPreviewCases[] = {
    {"WoodNearest", 1, 0, 50, 50, 0x4080C0},   {"WoodThird", 1, 0, 52, 52, 0x2C6CAC},
    {"WoodBeyond", 1, 0, 53, 53, 0x404040},    {"WoodOnlyLowerRight", 1, 0, 19, 30, 0x404040},
    {"ShadowNearest", 2, 0, 50, 50, 0x202020}, {"ShadowFifth", 2, 0, 54, 54, 0x3C3C3C},
    {"ShadowBeyond", 2, 0, 55, 55, 0x404040},  {"PlainPicture", 0, 0, 20, 30, 0x646464},
    {"PaperLeftEdge", 0, 1, 20, 30, 0x8A8A8A}, {"PaperRightEdge", 0, 1, 49, 30, 0x3E3E3E},
    {"PaperDeep", 0, 1, 30, 30, 0x646464},     {"CardboardLeftEdge", 2, 2, 20, 30, 0x909090},
};

TEST(LooksPreview, BandAndEmboss)
{
    TMyBmp mask, picture;
    ASSERT_TRUE(BmpCreate24(mask, 75, 88));
    ASSERT_TRUE(BmpCreate24(picture, 75, 88));
    BmpFillRect(mask, 0, 0, 75, 88, 0xFFFFFF);
    BmpFillRect(mask, 20, 20, 30, 40, 0);
    BmpFillRect(picture, 0, 0, 75, 88, 0x646464);
    for (const TPreviewCase& c : kPreviewCases) {
        SCOPED_TRACE(c.name);
        TMyBmp dest;
        ASSERT_TRUE(BmpCreate24(dest, 75, 88));
        BmpFillRect(dest, 0, 0, 75, 88, 0x404040);
        PreviewLooks(dest, mask, picture, ColorRGB(192, 128, 64), c.woodStyle, c.embossStyle);
        EXPECT_EQ(BmpGetPixel(dest, c.x, c.y), c.colour);
    }
}

TEST(LooksPreview, MismatchedSizesStayInside)
{
    TMyBmp mask, picture, dest;
    ASSERT_TRUE(BmpCreate24(mask, 10, 40));
    ASSERT_TRUE(BmpCreate24(picture, 40, 10));
    ASSERT_TRUE(BmpCreate32(dest, 30, 30));
    PreviewLooks(dest, mask, picture, 0x49687A, 2, 3);
    EXPECT_EQ(BmpGetPixel(dest, 5, 5), 0); // black picture inside the all-zero mask
    TMyBmp empty;
    PreviewLooks(dest, empty, picture, 0x49687A, 1, 1);
}

} // namespace
