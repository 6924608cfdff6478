// Piece grid geometry: level tables, applied levels and the cell layout.
#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/level.h"

namespace {

// One expected table for a picture size, shape style and border: the tile size and the total piece
// count for each level, level 0 first.
struct TableCase {
    int32_t W, H, style, border;
    std::array<int32_t, 14> tileS;
    std::array<int32_t, 14> total;
};

// Expected rows: the worked examples, and tables computed independently from
// the formulas (a separate script) for the bordered and the figure cases.
// clang-format off
const TableCase kTables[] = {
    {1024, 768, 0, 0,
     {20, 24, 28, 34, 40, 48, 57, 68, 80, 96, 114, 136, 161, 192},
     {1938, 1344, 972, 660, 475, 336, 221, 165, 108, 80, 48, 35, 24, 20}},
    {1024, 768, 0, 1,
     {20, 24, 28, 33, 39, 47, 55, 65, 78, 92, 109, 129, 153, 181},
     {1764, 1230, 910, 638, 450, 300, 221, 165, 108, 70, 54, 35, 24, 20}},
    {3000, 2000, 0, 0,
     {39, 47, 58, 70, 85, 104, 127, 154, 187, 228, 278, 338, 411, 500},
     {3876, 2646, 1734, 1176, 805, 532, 345, 228, 160, 104, 70, 40, 28, 24}},
    {30, 30, 0, 0,
     {20, 18, 17, 16, 14, 13, 12, 11, 10, 10, 9, 8, 8, 7},
     {1, 1, 1, 1, 4, 4, 4, 4, 9, 9, 9, 9, 9, 16}},
    // Figure pieces count in the table: level 0 needs a larger tile than style 0's 28.
    {2000, 1500, 3, 0,
     {31, 38, 46, 55, 67, 81, 98, 119, 145, 175, 213, 258, 313, 379},
     {3840, 2522, 1712, 1206, 792, 540, 370, 240, 160, 108, 75, 41, 30, 17}},
    {2000, 1500, 0, 0,
     {28, 34, 42, 51, 62, 76, 93, 113, 138, 169, 206, 252, 307, 375},
     {3763, 2552, 1645, 1131, 768, 494, 336, 221, 140, 88, 63, 35, 24, 20}},
    // A panorama: level 13 keeps the next smaller count (5625), far above 4000.
    {30000, 60, 0, 0,
     {21, 21, 20, 20, 19, 19, 19, 18, 18, 17, 17, 17, 16, 16},
     {2856, 2856, 4500, 4500, 4734, 4734, 4734, 4998, 4998, 5292, 5292, 5292, 5625, 5625}},
    // Shrinking from 150: 150 x 0.99 = 148.5 rounds to the even 148, which
    // already gives 18 pieces (rounding half up would go on to 147).
    {930, 600, 0, 1,
     {20, 23, 27, 32, 37, 43, 50, 59, 69, 80, 93, 109, 127, 148},
     {1232, 912, 640, 459, 360, 260, 187, 135, 96, 77, 54, 40, 28, 18}},
    // Growing from 21 (18 pieces) the next count is exactly 16: level 13 stays 21.
    {229, 84, 0, 1,
     {20, 20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21},
     {18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18}},
};
// clang-format on

int32_t MaskOf(int32_t s)
{
    // Worked values: 57 gives (37 / 4) x 6 + 28 = 9 x 6 + 28 = 82, 16 gives (-4 / 4) x 6 + 28 =
    // 22, and 1 gives (-19 / 4) x 6 + 28 = -24 + 28 = 4.
    return (s - 20) / 4 * 6 + 28; // C++ division truncates toward zero
}

// The definition of level 0, counted up one by one.
int32_t FirstTileBelow4000(int32_t W, int32_t H, int32_t style, int32_t border)
{
    // Brute-force search that grows the tile from 20 until the total drops under 4000. The sweep
    // compares level 0 of every built table against it. For 30 x 30 it returns 20 at once, because
    // that picture holds a single piece.
    int32_t s = 20;
    while (CalcLevel(W, H, s, style, border).total >= 4000)
        ++s;
    return s;
}

} // namespace

// For each case the whole table is checked against the expected rows and against the relations
// between fields. For 1024 x 768 at level 6, tile 57 gives mask 82, margin (82 - 57) / 2 = 12, and
// 1024 / 57 = 17 by 768 / 57 = 13, which is 221 pieces.
TEST(Level, WorkedTables)
{
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(testing::Message()
                     << c.W << "x" << c.H << " style " << c.style << " border " << c.border);
        LEVEL_P t[LEVEL_COUNT];
        BuildLevelTable(t, c.W, c.H, c.style, c.border);
        for (int l = 0; l < LEVEL_COUNT; ++l) {
            SCOPED_TRACE(l);
            // Figures only exist for style 3: a quarter grid of PicPX x PicPY added to the tiles.
            // Every other style must leave all three figure fields at 0.
            EXPECT_EQ(t[l].TileS, c.tileS[l]);
            EXPECT_EQ(t[l].total, c.total[l]);
            EXPECT_EQ(t[l].MaskS, MaskOf(c.tileS[l]));
            EXPECT_EQ(t[l].MarginS, (t[l].MaskS - t[l].TileS) / 2);
            EXPECT_EQ(t[l].TileNum, t[l].TilePX * t[l].TilePY);
            EXPECT_EQ(t[l].total, t[l].TileNum + t[l].FigNum);
            if (c.style == 3) {
                EXPECT_EQ(t[l].PicPX, t[l].TilePX / 2);
                EXPECT_EQ(t[l].PicPY, t[l].TilePY / 2);
                EXPECT_EQ(t[l].FigNum, t[l].PicPX * t[l].PicPY);
            } else {
                EXPECT_EQ(t[l].FigNum, 0);
                EXPECT_EQ(t[l].PicPX, 0);
                EXPECT_EQ(t[l].PicPY, 0);
            }
        }
    }
}

// Both bordered counts fit a frame of 20 pixels per side: (1024 - 40) / 20 = 49 and (768 - 40) /
// 20 = 36. At level 13, tile 181 gives 984 / 181 = 5 and 728 / 181 = 4, which is the 20 pieces in
// the table. Unbordered, 3000 / 39 = 76 and 2000 / 39 = 51.
TEST(Level, WorkedGridCounts)
{
    LEVEL_P t[LEVEL_COUNT];
    BuildLevelTable(t, 3000, 2000, 0, 0);
    EXPECT_EQ(t[0].TilePX, 76);
    EXPECT_EQ(t[0].TilePY, 51);
    BuildLevelTable(t, 1024, 768, 0, 1);
    EXPECT_EQ(t[0].TilePX, 49);
    EXPECT_EQ(t[0].TilePY, 36);
    EXPECT_EQ(t[13].TilePX, 5);
    EXPECT_EQ(t[13].TilePY, 4);
}

// A 30 x 30 picture is under 4000 pieces already at tile 20 (1 piece), so level 0 stays 20. The
// table then shrinks the tile to reach 16 pieces at level 13, since 30 / 7 = 4 and 4 x 4 = 16.
// Levels 1 to 12 must never grow and must stay within 7..20.
TEST(Level, TinyPictureShrinksTowardSeven)
{
    LEVEL_P t[LEVEL_COUNT];
    BuildLevelTable(t, 30, 30, 0, 0);
    EXPECT_EQ(t[0].TileS, 20);
    EXPECT_EQ(t[0].total, 1);
    EXPECT_EQ(t[13].TileS, 7);
    EXPECT_EQ(t[13].total, 16);
    for (int l = 1; l <= 12; ++l) {
        EXPECT_LE(t[l].TileS, t[l - 1].TileS) << l;
        EXPECT_GE(t[l].TileS, 7) << l;
        EXPECT_LE(t[l].TileS, 20) << l;
    }
}

TEST(Level, CalcLevelSizes)
{
    struct Row {
        int32_t s, mask, margin;
    };
    // Truncation toward zero matters below 20: 17 gives 28, not 22.
    const Row rows[] = {{20, 28, 4}, {23, 28, 2}, {24, 34, 5}, {27, 34, 3},    {17, 28, 5},
                        {16, 22, 3}, {7, 10, 1},  {1, 4, 1},   {500, 748, 124}};
    for (const Row& r : rows) {
        LEVEL_P e = CalcLevel(1000, 800, r.s, 0, 0);
        EXPECT_EQ(e.TileS, r.s);
        EXPECT_EQ(e.MaskS, r.mask) << r.s;
        EXPECT_EQ(e.MarginS, r.margin) << r.s;
        // Without a border the grid is plain truncating division of the picture size by the tile.
        EXPECT_EQ(e.TilePX, 1000 / r.s);
        EXPECT_EQ(e.TilePY, 800 / r.s);
    }
    // The same 20-pixel frame per side: (1000 - 40) / 20 = 48 and (800 - 40) / 20 = 38.
    LEVEL_P b = CalcLevel(1000, 800, 20, 0, 1);
    EXPECT_EQ(b.TilePX, 48);
    EXPECT_EQ(b.TilePY, 38);
}

TEST(Level, CalcLevelDegenerateInputs)
{
    // Every non-positive tile size, INT_MIN included, is taken as 1, so a 100 x 100 picture gives
    // 100 x 100 = 10000 cells.
    for (int32_t s : {0, -1, -20, INT_MIN}) {
        LEVEL_P e = CalcLevel(100, 100, s, 0, 0);
        EXPECT_EQ(e.TileS, 1) << s;
        EXPECT_EQ(e.TileNum, 10000) << s;
    }
    // A bordered picture narrower than its frame has no cells, never a
    // negative count whose product looks like pieces.
    LEVEL_P e = CalcLevel(1, 1, 20, 3, 1);
    EXPECT_EQ(e.TilePX, 0);
    EXPECT_EQ(e.TilePY, 0);
    EXPECT_EQ(e.total, 0);
    // Counts that do not fit 32 bits saturate instead of wrapping.
    LEVEL_P big = CalcLevel(INT_MAX, INT_MAX, 1, 3, 0);
    EXPECT_EQ(big.TileNum, INT_MAX);
    EXPECT_EQ(big.total, INT_MAX);
}

// A valid 800 x 600 table is built first. Each bad size is then passed with style 3 and a border,
// which would change the entries if they were built, and every level must still match the saved
// copy.
TEST(Level, ZeroSizeLeavesTableUnchanged)
{
    LEVEL_P t[LEVEL_COUNT];
    BuildLevelTable(t, 800, 600, 0, 0);
    LEVEL_P before[LEVEL_COUNT];
    std::copy(std::begin(t), std::end(t), std::begin(before));
    const int32_t sizes[][2] = {{0, 600}, {800, 0}, {0, 0}, {-5, 600}, {800, -1}};
    for (const auto& wh : sizes) {
        BuildLevelTable(t, wh[0], wh[1], 3, 1);
        for (int l = 0; l < LEVEL_COUNT; ++l) {
            EXPECT_EQ(t[l].TileS, before[l].TileS);
            EXPECT_EQ(t[l].total, before[l].total);
            EXPECT_EQ(t[l].MaskS, before[l].MaskS);
        }
    }
}

// Every size the game can meet (and some it cannot) gives a finished,
// well-formed table; level 0 is the first size with fewer than 4000 pieces.
TEST(Level, TableSweepTerminatesAndIsWellFormed)
{
    // The sizes cluster at the small end and around 40 and 80, and go up to 32767. Each one is
    // crossed with every other size as width and height.
    const int32_t sizes[] = {1,  2,  3,  4,  5,   15,  16,   39,   40,   41,    42,   43,
                             44, 79, 80, 81, 199, 333, 1000, 4095, 9999, 32766, 32767};
    for (int32_t W : sizes) {
        for (int32_t H : sizes) {
            for (int32_t border : {0, 1}) {
                // Only style 3 adds figures in the worked tables. Styles 0 and 6 are both covered
                // so that a style without figures is checked alongside it.
                for (int32_t style : {0, 3, 6}) {
                    SCOPED_TRACE(testing::Message()
                                 << W << "x" << H << " b" << border << " s" << style);
                    LEVEL_P t[LEVEL_COUNT];
                    BuildLevelTable(t, W, H, style, border);
                    EXPECT_EQ(t[0].TileS, FirstTileBelow4000(W, H, style, border));
                    for (const LEVEL_P& e : t) {
                        // ASSERT stops this case at a tile below 1, before the checks derived from
                        // the tile size run.
                        ASSERT_GE(e.TileS, 1);
                        EXPECT_GE(e.TilePX, 0);
                        EXPECT_GE(e.TilePY, 0);
                        EXPECT_EQ(e.MaskS, MaskOf(e.TileS));
                        EXPECT_EQ(e.total, e.TileNum + e.FigNum);
                    }
                    // Where 16 pieces are reachable at all, level 13 has at least 16.
                    if (CalcLevel(W, H, 1, style, border).total >= 16) {
                        EXPECT_GE(t[13].total, 16);
                    }
                }
            }
        }
    }
    LEVEL_P t[LEVEL_COUNT];
    // The largest possible picture must still finish building and keep both ends of the table in
    // range.
    BuildLevelTable(t, INT_MAX, INT_MAX, 0, 0);
    EXPECT_LT(t[0].total, 4000);
    EXPECT_GE(t[13].total, 16);
}

namespace {

// Only size, level and the two styles are set; all other fields keep the defaults of JIG_P. Both
// styles are narrowed to a byte.
JIG_P Picture(int32_t W, int32_t H, int32_t level, int32_t style = 0, int32_t border = 0)
{
    JIG_P p;
    p.ImageW = W;
    p.ImageH = H;
    p.Level = level;
    p.ShapeStyle = static_cast<uint8_t>(style);
    p.BorderStyle = static_cast<uint8_t>(border);
    return p;
}

} // namespace

// ApplyLevel rebuilds the table for the picture and copies the chosen entry into it. The values
// fit StuckS being half of MarginS: 12 / 2 = 6 at level 6.
TEST(Level, ApplyLevelCopiesTheEntry)
{
    LEVEL_P t[LEVEL_COUNT];
    JIG_P p = Picture(1024, 768, 6);
    EXPECT_TRUE(ApplyLevel(p, t));
    EXPECT_EQ(p.TileS, 57);
    EXPECT_EQ(p.MaskS, 82);
    EXPECT_EQ(p.MarginS, 12);
    EXPECT_EQ(p.StuckS, 6);
    EXPECT_EQ(p.TilePX, 17);
    EXPECT_EQ(p.TilePY, 13);
    EXPECT_EQ(p.TileNum, 221);
    EXPECT_EQ(p.TotalTileNum, 221);
    EXPECT_EQ(t[6].TileS, 57); // the table was rebuilt for the picture

    // The snap distance never falls below 4.
    p.Level = 0;
    // At level 0 the margin is (28 - 20) / 2 = 4. Half of that would be 2, so StuckS shows the
    // lower bound of 4.
    ApplyLevel(p, t);
    EXPECT_EQ(p.MarginS, 4);
    EXPECT_EQ(p.StuckS, 4);
}

// With FitToScreen set, the table is built from FitW x FitH rather than the image size. 1024 x 768
// gives level 0 tile 20 with 1938 pieces, the first worked table; clearing the flag gives the 3000
// x 2000 values, tile 39 with 3876.
TEST(Level, ApplyLevelUsesFittedSize)
{
    LEVEL_P t[LEVEL_COUNT];
    JIG_P p = Picture(3000, 2000, 0);
    p.FitW = 1024;
    p.FitH = 768;
    p.FitToScreen = 1;
    EXPECT_TRUE(ApplyLevel(p, t));
    EXPECT_EQ(p.TileS, 20);
    EXPECT_EQ(p.TotalTileNum, 1938);
    p.FitToScreen = 0;
    EXPECT_TRUE(ApplyLevel(p, t));
    EXPECT_EQ(p.TileS, 39);
    EXPECT_EQ(p.TotalTileNum, 3876);
}

// The table counts the figures: 2000 / 31 = 64 and 1500 / 31 = 48, plus a 32 x 24 quarter grid, so
// 3072 + 768 = 3840 pieces. The picture receives only the 3072 tiles, with no figures.
TEST(Level, ApplyLevelFiguresOnlyInTable)
{
    LEVEL_P t[LEVEL_COUNT];
    JIG_P p = Picture(2000, 1500, 0, 3);
    EXPECT_TRUE(ApplyLevel(p, t));
    EXPECT_EQ(t[0].FigNum, 32 * 24);
    EXPECT_EQ(t[0].total, 3840);
    EXPECT_EQ(p.TileS, 31);
    EXPECT_EQ(p.FigNum, 0);
    EXPECT_EQ(p.PicPX, 0);
    EXPECT_EQ(p.PicPY, 0);
    EXPECT_EQ(p.TileNum, 64 * 48);
    EXPECT_EQ(p.TotalTileNum, p.TileNum);
}

TEST(Level, ApplyLevelLimitAndGuards)
{
    struct Row {
        JIG_P p;
        bool ok;
        int32_t level, total;
    };
    // ok is false when the chosen level has more than 4000 pieces, as for the panorama at levels 2
    // and 13. Out-of-range levels are pulled back to 0..13. A 30 x 30 picture with a border has no
    // cell inside its frame, so it yields 0 pieces.
    const Row rows[] = {
        {Picture(30000, 60, 0), true, 0, 2856},
        {Picture(30000, 60, 2), false, 2, 4500}, // above 4000: OK disabled
        {Picture(30000, 60, 13), false, 13, 5625},
        {Picture(1024, 768, 99), true, 13, 20}, // clamped, never past the table
        {Picture(1024, 768, -7), true, 0, 1938},
        {Picture(30, 30, 6, 0, 1), false, 6, 0}, // no cell inside the frame
    };
    for (const Row& r : rows) {
        LEVEL_P t[LEVEL_COUNT];
        JIG_P p = r.p;
        EXPECT_EQ(ApplyLevel(p, t), r.ok) << r.p.ImageW << " level " << r.p.Level;
        EXPECT_EQ(p.Level, r.level);
        EXPECT_EQ(p.TotalTileNum, r.total);
    }
    // A picture without a size keeps the old table, but yields no pieces.
    LEVEL_P t[LEVEL_COUNT];
    JIG_P p = Picture(1024, 768, 3);
    ApplyLevel(p, t);
    // The first ApplyLevel built the 1024 x 768 table. With width 0 the entry for level 3 keeps
    // its tile of 34, yet TotalTileNum is still set to 0.
    p.ImageW = 0;
    EXPECT_FALSE(ApplyLevel(p, t));
    EXPECT_EQ(t[3].TileS, 34);
    EXPECT_EQ(p.TotalTileNum, 0);
}

// These pin the exact codes and bits at a few grid positions. The layout sweep checks only that
// nearby codes differ and that the bits repeat.
TEST(Level, RegionCodesAndBits)
{
    EXPECT_EQ(RegionCodeOf(0, 0), 25);
    EXPECT_EQ(RegionCodeOf(0, 1), 150);
    EXPECT_EQ(RegionCodeOf(0, 2), 75);
    EXPECT_EQ(RegionCodeOf(1, 0), 200);
    EXPECT_EQ(RegionCodeOf(2, 2), 225);
    EXPECT_EQ(RegionCodeOf(4, 5), 50);
    EXPECT_EQ(CodeBitOf(0, 0), 1);
    EXPECT_EQ(CodeBitOf(0, 5), 4);
    EXPECT_EQ(CodeBitOf(1, 3), 8);
    EXPECT_EQ(CodeBitOf(3, 4), 16);
    EXPECT_EQ(CodeBitOf(5, 2), 32);
}

namespace {

// Lays out g for the picture and level; false when the level has no pieces.
bool LayOut(TGame& g, const JIG_P& picture)
{
    LEVEL_P t[LEVEL_COUNT];
    // The level is applied to a copy, so the caller's picture keeps its own level. Returning false
    // when there are no pieces keeps AllocPieces and LayoutCells from seeing an empty grid.
    JIG_P p = picture;
    ApplyLevel(p, t);
    if (p.TotalTileNum <= 0)
        return false;
    g.CurJigP = p;
    // One record more than the pieces is allocated.
    AllocPieces(g, p.TotalTileNum + 1);
    return LayoutCells(CutJobOf(g));
}

} // namespace

// Fixed level 0 values are set by hand for a 1030-pixel-wide picture. 1030 = 51 x 20 + 10, so the
// ten spare pixels widen the first ten columns to 21. The running cellX must then reach exactly
// 1030.
TEST(Level, SparePixelsGoToFirstColumns)
{
    TGame g;
    g.CurJigP = Picture(1030, 768, 0);
    g.CurJigP.TileS = 20;
    g.CurJigP.MaskS = 28;
    g.CurJigP.MarginS = 4;
    g.CurJigP.TilePX = 1030 / 20;
    g.CurJigP.TilePY = 768 / 20;
    g.CurJigP.TileNum = g.CurJigP.TilePX * g.CurJigP.TilePY;
    ASSERT_EQ(g.CurJigP.TilePX, 51);
    AllocPieces(g, g.CurJigP.TileNum + 1);
    ASSERT_TRUE(LayoutCells(CutJobOf(g)));
    int32_t x = 0;
    for (int32_t col = 0; col < 51; ++col) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(col)];
        EXPECT_EQ(t.cellW, col < 10 ? 21 : 20) << col;
        EXPECT_EQ(t.cellX, x);
        x += t.cellW;
    }
    EXPECT_EQ(x, 1030);
    // 768 = 38 x 20 + 8: the first eight rows are one pixel taller.
    for (int32_t row = 0; row < 38; ++row)
        EXPECT_EQ(g.Pieces[static_cast<size_t>(row) * 51].cellH, row < 8 ? 21 : 20) << row;
}

// With a border the jigsaw area is inset by 20 pixels on every side, and its right and bottom are
// inclusive: 1024 - 20 - 1 = 1003. Without a border it spans the whole picture, 0..1023.
TEST(Level, LayoutSetsJigsawArea)
{
    TGame g;
    ASSERT_TRUE(LayOut(g, Picture(1024, 768, 4, 0, 1)));
    EXPECT_EQ(g.CurJigP.JigsL, 20);
    EXPECT_EQ(g.CurJigP.JigsT, 20);
    EXPECT_EQ(g.CurJigP.JigsR, 1003);
    EXPECT_EQ(g.CurJigP.JigsB, 747);
    ASSERT_TRUE(LayOut(g, Picture(1024, 768, 4)));
    EXPECT_EQ(g.CurJigP.JigsL, 0);
    EXPECT_EQ(g.CurJigP.JigsR, 1023);
    EXPECT_EQ(g.CurJigP.JigsB, 767);
}

// Each row spoils one field of a valid 400 x 300 layout. LayoutCells must refuse the result and
// write nothing, which the sentinel 12345 in the first record's cellW shows.
TEST(Level, LayoutRejectsInconsistentParameters)
{
    TGame base;
    ASSERT_TRUE(LayOut(base, Picture(400, 300, 5)));
    const JIG_P good = base.CurJigP;
    struct Row {
        const char* what;
        void (*spoil)(JIG_P&);
    };
    const Row rows[] = {
        {"no columns", [](JIG_P& p) { p.TilePX = 0; }},
        {"negative rows", [](JIG_P& p) { p.TilePY = -3; }},
        {"tile size 0", [](JIG_P& p) { p.TileS = 0; }},
        {"count mismatch", [](JIG_P& p) { p.TileNum += 1; }},
        {"wider than picture", [](JIG_P& p) { p.ImageW = p.TilePX * p.TileS - 1; }},
        {"border eats picture", [](JIG_P& p) { p.BorderStyle = 1; }},
        {"margin over a cell", [](JIG_P& p) { p.MarginS = p.TileS + 1; }},
        {"huge grid",
         [](JIG_P& p) {
             // 40000 x 40000 = 1600000000, so the count is consistent but far more than the
             // records allocated.
             p.TilePX = 40000;
             p.TilePY = 40000;
             p.TileNum = 1600000000;
         }},
    };
    for (const Row& r : rows) {
        TGame g;
        g.CurJigP = good;
        r.spoil(g.CurJigP);
        AllocPieces(g, good.TotalTileNum + 1);
        g.Pieces[0].cellW = 12345;
        EXPECT_FALSE(LayoutCells(CutJobOf(g))) << r.what;
        EXPECT_EQ(g.Pieces[0].cellW, 12345) << r.what;
    }
    // Too few piece records for the grid.
    TGame g;
    g.CurJigP = good;
    // One record short of TileNum, with every other field still valid.
    AllocPieces(g, good.TileNum - 1);
    EXPECT_FALSE(LayoutCells(CutJobOf(g)));
}

// For many pictures, both borders, all styles and every level: the cells tile
// the jigsaw area exactly, nearby pieces have distinct region codes, piece
// rectangles grow toward neighbours only and figure cells follow the rule.
TEST(Level, LayoutInvariantSweep)
{
    // Widths and heights that are odd, prime-like and very unequal, so the spare pixels and row
    // parities vary across the sweep.
    const int32_t sizes[][2] = {{30, 30},   {41, 97},   {64, 64},   {99, 57},  {131, 200},
                                {257, 123}, {333, 251}, {400, 299}, {640, 41}, {97, 641}};
    for (const auto& wh : sizes) {
        for (int32_t border : {0, 1}) {
            for (int32_t style = 0; style <= 6; ++style) {
                for (int32_t level = 0; level < LEVEL_COUNT; ++level) {
                    SCOPED_TRACE(testing::Message() << wh[0] << "x" << wh[1] << " b" << border
                                                    << " s" << style << " l" << level);
                    TGame g;
                    JIG_P pic = Picture(wh[0], wh[1], level, style, border);
                    LEVEL_P t[LEVEL_COUNT];
                    JIG_P probe = pic;
                    // The probe tells a level with no pieces apart from a failing layout. LayOut
                    // returns false for both, and only the second should fail the run.
                    ApplyLevel(probe, t);
                    if (probe.TotalTileNum <= 0)
                        continue; // a frame with nothing inside
                    ASSERT_TRUE(LayOut(g, pic));
                    const JIG_P& p = g.CurJigP;
                    const int32_t L = p.JigsL, T = p.JigsT;
                    const int32_t areaW = p.JigsR - L + 1, areaH = p.JigsB - T + 1;
                    // The inset is the same on both sides, so the area equals the picture size
                    // minus twice the left and top offsets.
                    ASSERT_EQ(areaW, wh[0] - 2 * L);
                    ASSERT_EQ(areaH, wh[1] - 2 * T);

                    // Coverage through a 2D difference array: one count per pixel.
                    std::vector<int32_t> d(static_cast<size_t>(areaW + 1) * (areaH + 1), 0);
                    auto at = [&](int32_t x, int32_t y) -> int32_t& {
                        return d[static_cast<size_t>(y) * (areaW + 1) + x];
                    };
                    for (int32_t row = 0; row < p.TilePY; ++row) {
                        for (int32_t col = 0; col < p.TilePX; ++col) {
                            const TILE_P& c = g.Pieces[static_cast<size_t>(row) * p.TilePX + col];
                            int32_t x0 = c.cellX - L, y0 = c.cellY - T;
                            int32_t x1 = x0 + c.cellW, y1 = y0 + c.cellH;
                            // The bounds are asserted before marking, so every write lands inside
                            // the difference array.
                            ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= areaW && y1 <= areaH &&
                                        c.cellW >= p.TileS && c.cellH >= p.TileS);
                            ++at(x0, y0);
                            --at(x1, y0);
                            --at(x0, y1);
                            ++at(x1, y1);

                            // Piece rectangles reach MarginS into each side that has a
                            // neighbouring cell, and not past the outer edge. With margin 4 and a
                            // 20-wide cell, column 0 of a wider grid is 24 wide and an inner
                            // column 28.
                            const int32_t m = p.MarginS;
                            EXPECT_EQ(c.pieceLeft, c.cellX - (col > 0 ? m : 0));
                            EXPECT_EQ(c.pieceTop, c.cellY - (row > 0 ? m : 0));
                            EXPECT_EQ(c.pieceWidth,
                                      c.cellW + (col > 0 ? m : 0) + (col < p.TilePX - 1 ? m : 0));
                            EXPECT_EQ(c.pieceHeight,
                                      c.cellH + (row > 0 ? m : 0) + (row < p.TilePY - 1 ? m : 0));
                            // Cells get the same size within a column and a row.
                            EXPECT_EQ(c.cellW, g.Pieces[static_cast<size_t>(col)].cellW);
                            EXPECT_EQ(c.cellH, g.Pieces[static_cast<size_t>(row) * p.TilePX].cellH);

                            // Layout leaves every neighbour slot empty.
                            for (int16_t n : c.neighbours)
                                EXPECT_EQ(n, -1);
                            // The code bits repeat every 2 rows and 3 columns.
                            EXPECT_EQ(c.codeBit, CODE_BITS[(row % 2) * 3 + col % 3]);

                            // Every other cell within two rows and two columns, the 5 x 5 block
                            // around it, must carry a different region code.
                            for (int32_t dr = -2; dr <= 2; ++dr) {
                                for (int32_t dc = -2; dc <= 2; ++dc) {
                                    int32_t r2 = row + dr, c2 = col + dc;
                                    if ((dr == 0 && dc == 0) || r2 < 0 || c2 < 0 ||
                                        r2 >= p.TilePY || c2 >= p.TilePX)
                                        continue;
                                    EXPECT_NE(c.regionCode,
                                              g.Pieces[static_cast<size_t>(r2) * p.TilePX + c2]
                                                  .regionCode);
                                }
                            }

                            bool inner =
                                row > 0 && col > 0 && row < p.TilePY - 1 && col < p.TilePX - 1;
                            // Rows 1, 5, 9, ... take odd columns, rows 3, 7, ... even ones.
                            bool wantOddCol = (row / 2) % 2 == 0;
                            bool fig =
                                style == 3 && inner && row % 2 == 1 && (col % 2 == 1) == wantOddCol;
                            EXPECT_EQ(c.figure, fig) << row << "," << col;
                        }
                    }
                    for (int32_t y = 0; y < areaH; ++y) {
                        int32_t run = 0;
                        for (int32_t x = 0; x < areaW; ++x) {
                            // Column prefix sums, then a running row sum: each
                            // pixel's number of covering cells.
                            if (y > 0)
                                at(x, y) += at(x, y - 1);
                            run += at(x, y);
                            // 0 means a gap and 2 or more an overlap. Returning at the first bad
                            // pixel keeps one broken layout from flooding the output.
                            if (run != 1) {
                                ADD_FAILURE() << "pixel " << x + L << "," << y + T << " in " << run
                                              << " cells";
                                return;
                            }
                        }
                    }
                }
            }
        }
    }
}
