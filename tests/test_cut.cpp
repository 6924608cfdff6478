// The two cutters, PieceExtent, Despeckle and the rotated copies: invariants
// over whole cut maps of a real photo in every style, the grid cut's fixed
// layout, determinism, degenerate pictures and the messages of a failed cut.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/rotate.h"
#include "cutting/shapes.h"
#include "cutting/voronoi.h"
#include "platform/jpeg.h"
#include "tests/support/messages.h"
#include "tests/support/shownjob.h"

namespace {

// Collects the text of every message the cut shows, in order, so a test can check how many there
// were and their exact wording. Each call still goes on to the silent front end, whose return
// value is passed back.
class TCutFrontEnd : public TSilentFrontEnd {
  public:
    int ShowMsg(const std::string& text, int flags) override
    {
        messages.push_back(text);
        return TSilentFrontEnd::ShowMsg(text, flags);
    }
    std::vector<std::string> messages;
};

// The photo, decoded once; the cuts use scaled copies of it.
const TMyBmp& Photo()
{
    // The static is set up on the first call only, so the JPEG is decoded once for the whole test
    // run. A failed load is recorded against whichever test asks first, and the bitmap is returned
    // all the same.
    static TMyBmp photo = [] {
        TMyBmp b;
        TMessage error;
        EXPECT_TRUE(ImageLoadJpeg(b, VELOR_TEST_DATA_DIR "/aqua.jpg", &error)) << error;
        return b;
    }();
    return photo;
}

const TMyBmp& Profiles()
{
    // Loaded once, like the photo. SetUpGame copies it into every game, so no game shares or
    // changes this bitmap.
    static TMyBmp profiles = [] {
        TMyBmp b;
        TMessage error;
        EXPECT_TRUE(LoadKnobProfiles(VELOR_SOURCE_DIR "/resources", b, &error)) << error;
        return b;
    }();
    return profiles;
}

// One cut to try: picture width and height, shape style, border style (1 adds the frame piece),
// level index and generator seed.
struct TCutCase {
    int32_t w, h, style, border, level;
    uint32_t seed;
};

std::string Describe(const TCutCase& c)
{
    // Builds the text that follows a failed expectation, e.g. "474x393 style 2 border 1 level 13
    // seed 2077". Five numbers and one unsigned fit well inside 128 bytes.
    char text[128];
    std::snprintf(text, sizeof text, "%dx%d style %d border %d level %d seed %u", c.w, c.h, c.style,
                  c.border, c.level, c.seed);
    return text;
}

// A new game as the open dialog and the new-game flow set it up: level
// applied, seed fixed, picture in PicBmp[0], pieces allocated. False when the
// level has no piece or too many.
bool SetUpGame(TGame& g, const TCutCase& c, bool withPicture = true)
{
    JIG_P p;
    p.ImageW = c.w;
    p.ImageH = c.h;
    p.Level = c.level;
    p.BorderStyle = static_cast<uint8_t>(c.border);
    p.ShapeStyle = static_cast<uint8_t>(c.style);
    LEVEL_P table[LEVEL_COUNT];
    // ApplyLevel derives the cell counts and sizes from the level. Its result is kept, but the
    // game is still filled in, so tests that expect CUT_IMPOSSIBLE have a game to hand to the
    // cutter.
    const bool playable = ApplyLevel(p, table);
    // The seed goes both into the parameters and into the game's generator. Two games set up from
    // the same case therefore cut alike.
    p.GameSeed = static_cast<int32_t>(c.seed);
    g.CurJigP = p;
    g.Rnd.Seed(c.seed);
    // Each game gets its own copy of the knob profiles.
    BmpCopyFromBitmap(g.KnobProfiles, Profiles());
    // Without a picture, PicBmp[0] is left as the game made it. The callers that pass false look
    // only at the cut map and the piece table.
    if (withPicture) {
        EXPECT_TRUE(BmpCreate24(g.PicBmp[0], c.w, c.h));
        BmpStretchTo(g.PicBmp[0], c.w, c.h, Photo(), Photo().width, Photo().height);
    }
    // The table gets one slot more than TotalTileNum. CheckCutMap only requires that TotalTileNum
    // fits in it.
    AllocPieces(g, p.TotalTileNum + 1);
    // Playable needs both a level that ApplyLevel accepts and at least one cell.
    return playable && p.TileNum > 0;
}

// Every pixel of the picture belongs to exactly one piece; every piece has
// pixels and its rectangle is their exact bounds; the frame piece is exactly
// the outside of the jigsaw area; the bands are black; neighbour lists are
// mutual; every piece is one 8-connected region (with allowSplit, pieces in
// more parts are only counted). split4 counts pieces that hang together
// only through diagonal steps (a one-pixel line of a piece may run
// diagonally).
struct TCutCheck {
    // Only the first failure is kept, so the report names the earliest rule that broke.
    std::string error;
    int32_t split = 0;  // pieces in more than one 8-connected part
    int32_t split4 = 0; // pieces in more than one 4-connected part
};

// Checks run in order: map size, black bands, piece count, then each piece's pixels, rectangle and
// connectivity, then ownership of every pixel and the frame, and finally the neighbour lists. It
// returns early only where a later check would index past what is there.
TCutCheck CheckCutMap(const TGame& g, bool allowSplit = false)
{
    TCutCheck out;
    // Later checks still run after a failure, so split and split4 are complete even when error is
    // set.
    auto fail = [&out](const std::string& s) {
        if (out.error.empty())
            out.error = s;
    };
    const JIG_P& p = g.CurJigP;
    const TMyBmp& m = g.MaskBmp[0];
    const int32_t W = p.ImageW, H = p.ImageH;
    // The cut map is the picture plus CUT_BAND extra columns on the right and CUT_BAND extra rows
    // at the bottom, three bytes per pixel.
    if (m.width != W + CUT_BAND || m.height != H + CUT_BAND || m.bytesPerPixel != 3) {
        fail("cut map has the wrong size");
        return out;
    }
    // Picture rows are checked only from x = W on; rows below the picture are checked across the
    // full width. For W = 400 and H = 250, rows 0 to 249 check x from 400 up, and row 250 onward
    // checks every x.
    for (int32_t y = 0; y < H + CUT_BAND; ++y)
        for (int32_t x = (y < H ? W : 0); x < W + CUT_BAND; ++x)
            if (BmpGetPixel(m, x, y) != 0) {
                fail("band pixel not black at " + std::to_string(x) + "," + std::to_string(y));
                return out;
            }
    // With a border the frame is always the last piece, index n - 1. It is counted in TotalTileNum
    // but not in TileNum.
    const bool border = p.BorderStyle == 1;
    const int32_t n = p.TotalTileNum;
    // For example, TileNum 40 must give TotalTileNum 41 with a border and 40 without one.
    if (n != p.TileNum + (border ? 1 : 0) || static_cast<size_t>(n) > g.Pieces.size()) {
        fail("TotalTileNum is " + std::to_string(n));
        return out;
    }
    // owner holds, for each picture pixel, the piece that claimed it, or -1. seen marks flood-fill
    // visits; it is allocated once and cleared through touched after each pass.
    std::vector<int32_t> owner(static_cast<size_t>(W) * H, -1);
    std::vector<uint8_t> seen(static_cast<size_t>(W) * H, 0);
    std::vector<int32_t> stack, touched;
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        const std::string who = "piece " + std::to_string(k);
        // Region codes can repeat between pieces. Pixels are therefore claimed only inside the
        // piece's own rectangle, where its colour should belong to it alone.
        const int32_t colour = PieceColour(t.regionCode);
        // The right and bottom edges are inclusive: r = left + width - 1.
        const int32_t l = t.pieceLeft, top = t.pieceTop, r = l + t.pieceWidth - 1,
                      b = top + t.pieceHeight - 1;
        // A piece with an empty rectangle, or one reaching outside the picture, is reported and
        // skipped, so the loops below never read out of range.
        if (t.pieceWidth <= 0 || t.pieceHeight <= 0 || l < 0 || top < 0 || r >= W || b >= H) {
            fail(who + " has a rectangle outside the picture");
            continue;
        }
        int32_t count = 0, first = -1;
        int32_t bl = INT32_MAX, bt = INT32_MAX, br = INT32_MIN, bb = INT32_MIN;
        for (int32_t y = top; y <= b; ++y)
            for (int32_t x = l; x <= r; ++x) {
                if (BmpGetPixel(m, x, y) != colour)
                    continue;
                const size_t at = static_cast<size_t>(y) * W + x;
                // Two pieces of one colour whose rectangles overlap on a pixel of that colour both
                // claim it. The later piece still overwrites owner, so the sweep further down
                // finds no gap there.
                if (owner[at] != -1)
                    fail(who + " shares pixel " + std::to_string(x) + "," + std::to_string(y) +
                         " with piece " + std::to_string(owner[at]));
                owner[at] = k;
                ++count;
                // The first pixel in row order seeds both flood fills.
                if (first < 0)
                    first = static_cast<int32_t>(at);
                bl = std::min(bl, x);
                br = std::max(br, x);
                bt = std::min(bt, y);
                bb = std::max(bb, y);
            }
        if (count == 0) {
            fail(who + " has no pixels");
            continue;
        }
        // The rectangle must match the tightest bounds of the claimed pixels exactly, with no
        // slack on any side.
        if (bl != l || bt != top || br != r || bb != b)
            fail(who + "'s rectangle is not the bounds of its pixels");
        // Over the whole picture: a region running out of the rectangle
        // shows up as well.
        for (int32_t pass = 0; pass < 2; ++pass) {
            // Pass 0 follows 8 neighbours and pass 1 follows 4. Since seen is cleared between the
            // passes, each fill starts from nothing.
            const bool eight = pass == 0;
            const uint8_t mark = static_cast<uint8_t>(pass + 1);
            int32_t reached = 0;
            stack.assign(1, first);
            touched.assign(1, first);
            seen[static_cast<size_t>(first)] = mark;
            while (!stack.empty()) {
                const int32_t at = stack.back();
                stack.pop_back();
                ++reached;
                // The index is turned back into coordinates, e.g. at = 1203 with W = 400 gives x =
                // 3, y = 3.
                const int32_t x = at % W, y = at / W;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        // The pixel itself is always skipped, and diagonal steps are skipped in
                        // the 4-connected pass.
                        if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0))
                            continue;
                        const int32_t nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                            continue;
                        const int32_t nat = ny * W + nx;
                        if (seen[static_cast<size_t>(nat)] == mark ||
                            BmpGetPixel(m, nx, ny) != colour)
                            continue;
                        seen[static_cast<size_t>(nat)] = mark;
                        touched.push_back(nat);
                        stack.push_back(nat);
                    }
            }
            // Only the entries this fill touched are reset, so each pass costs the size of the
            // region rather than a whole picture's worth of clearing.
            for (int32_t at : touched)
                seen[static_cast<size_t>(at)] = 0;
            // The counts differ when the fill misses some of the claimed pixels, or when it runs
            // out of the rectangle into more pixels of the same colour.
            if (reached != count && eight) {
                ++out.split;
                if (!allowSplit)
                    fail(who + " is not one region (" + std::to_string(reached) + " of " +
                         std::to_string(count) + " pixels reached)");
            } else if (reached != count) {
                ++out.split4;
            }
        }
    }
    // The sweep stops at the first error: the outer condition ends the rows and the breaks end the
    // current row.
    for (int32_t y = 0; y < H && out.error.empty(); ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t o = owner[static_cast<size_t>(y) * W + x];
            if (o < 0) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %d,%d (colour %06X) belongs to no piece", x,
                              y, BmpGetPixel(m, x, y));
                fail(text);
                break;
            }
            // Inside the jigsaw area a pixel must not belong to the frame piece, and outside it
            // must. Without a border the right-hand side is always false, so every pixel must lie
            // within JigsL..JigsR and JigsT..JigsB.
            const bool inArea = x >= p.JigsL && x <= p.JigsR && y >= p.JigsT && y <= p.JigsB;
            if (inArea == (border && o == n - 1)) {
                fail("frame and jigsaw area disagree at " + std::to_string(x) + "," +
                     std::to_string(y));
                break;
            }
        }
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        // The frame piece must list no neighbours at all. Other pieces may list the frame, and
        // that entry is not checked for a link back.
        if (border && k == n - 1) {
            if (std::any_of(std::begin(t.neighbours), std::end(t.neighbours),
                            [](int16_t nb) { return nb != -1; }))
                fail("the frame piece has a neighbour");
            continue;
        }
        for (int16_t nb : t.neighbours) {
            if (nb == -1 || (border && nb == n - 1))
                continue;
            // Any other entry must name a different, existing piece.
            if (nb < 0 || nb >= n || nb == k) {
                fail("piece " + std::to_string(k) + " lists " + std::to_string(nb));
                continue;
            }
            const int16_t* back = g.Pieces[static_cast<size_t>(nb)].neighbours;
            // Each piece has nine neighbour slots, and the named piece must list this one in one
            // of them.
            if (std::find(back, back + 9, k) == back + 9)
                fail("pieces " + std::to_string(k) + " and " + std::to_string(nb) +
                     " do not list each other");
        }
    }
    return out;
}

// ------------------------------------------------------------- invariants

TEST(CutInvariants, EveryStyleBorderAndLevelOnScaledPhotos)
{
    // Small copies for breadth; the seeds are fixed, so the counts below are
    // exact for this table.
    std::vector<TCutCase> cases;
    // This makes 7 styles × 2 borders × 3 levels × 3 seeds = 126 cuts. The size grows with style
    // and level: style 2 at level 13 is 474 × 393 with seeds 2001, 2077 and 5093.
    for (int32_t style = 0; style <= 6; ++style)
        for (int32_t border = 0; border <= 1; ++border)
            for (int32_t level : {0, 6, 13})
                for (uint32_t seed : {1u, 77u, 4093u})
                    cases.push_back({400 + 37 * style, 250 + 11 * level, style, border, level,
                                     seed + 1000u * style});
    int32_t paintErrors = 0, split4 = 0, pieces = 0;
    for (const TCutCase& c : cases) {
        TGame g;
        TCutFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, c)) << Describe(c);
        TCutStats stats;
        // Stats are passed in even though this test does not read them.
        const TCutResult r = CutJigsaw(ShownCutJob(g), &stats);
        // Paint errors are only counted here, so every case still runs; the total is checked after
        // the loop.
        if (r == CUT_PAINT_ERROR) {
            ++paintErrors;
            continue;
        }
        ASSERT_EQ(r, CUT_OK) << Describe(c);
        // A successful cut shows no message at all.
        EXPECT_TRUE(fe.messages.empty()) << Describe(c);
        const TCutCheck check = CheckCutMap(g);
        EXPECT_EQ(check.error, "") << Describe(c);
        split4 += check.split4;
        pieces += g.CurJigP.TotalTileNum;
    }
    EXPECT_EQ(paintErrors, 0);
    // Knob lines one pixel wide may join a bit of a piece by a diagonal step
    // only (measured: 66 of 15969 pieces, most of them grid pieces whose
    // knob tips the shapes of styles 5 and 6 curl back).
    EXPECT_LT(split4, pieces / 100) << split4 << " of " << pieces;
}

TEST(CutInvariants, FullSizePhotoAtTheSmallestPieces)
{
    // Seeds that once broke a rule: 11 (two cells three rows apart touch, so
    // one of them needs another region code), 8 (white pockets between knobs
    // and the frame line), 1549107668 (despeckling strands a pixel on the
    // area's edge), 5 (a cell with more than nine neighbours).
    const TCutCase cases[] = {
        {1600, 1000, 0, 0, 0, 11},         {1600, 1000, 2, 1, 0, 12}, {1600, 1000, 5, 0, 0, 13},
        {1600, 1000, 6, 1, 0, 14},         {1600, 1000, 3, 1, 4, 15}, {1600, 1000, 1, 1, 0, 8},
        {1600, 1000, 0, 0, 0, 1549107668}, {1600, 1000, 0, 0, 0, 5},
    };
    for (const TCutCase& c : cases) {
        TGame g;
        ASSERT_TRUE(SetUpGame(g, c)) << Describe(c);
        // Level 0 must give more than 3000 cells on a 1600 × 1000 picture. The single level-4 case
        // needs more than 100.
        ASSERT_GT(g.CurJigP.TileNum, c.level == 0 ? 3000 : 100);
        // The stats pointer can be left out.
        ASSERT_EQ(CutJigsaw(ShownCutJob(g)), CUT_OK) << Describe(c);
        EXPECT_EQ(CheckCutMap(g).error, "") << Describe(c);
    }
}

TEST(CutInvariants, OddPictures)
{
    // One and two cells, tiny pictures, strips and very wide or tall ones.
    std::vector<TCutCase> cases;
    // The widest size is one pixel narrower than the width ImpossibleCutsSayWhy uses for a picture
    // too wide for the cut map. Altogether there are 9 sizes × 7 styles × 2 borders × 2 levels =
    // 252 cases.
    const int32_t sizes[][2] = {{30, 30},   {45, 25},   {25, 45}, {50, 50},   {2000, 30},
                                {30, 2000}, {4000, 45}, {41, 41}, {32762, 24}};
    for (const auto& s : sizes)
        for (int32_t style : {0, 1, 2, 3, 4, 5, 6})
            for (int32_t border : {0, 1})
                for (int32_t level : {0, 13})
                    cases.push_back({s[0], s[1], style, border, level, 5u + uint32_t(style)});
    int32_t cut = 0, paintErrors = 0, pieces = 0, split = 0;
    for (const TCutCase& c : cases) {
        TGame g;
        TCutFrontEnd fe;
        g.FrontEnd = &fe;
        const bool playable = SetUpGame(g, c, false);
        // Cases whose piece count is above MAX_PIECES_PER_GAME are skipped before cutting.
        if (g.CurJigP.TotalTileNum > MAX_PIECES_PER_GAME)
            continue; // the open dialog offers no such game
        const TCutResult r = CutJigsaw(ShownCutJob(g));
        if (!playable) {
            // Nothing to cut (a frame wider than the picture): a message, no map.
            EXPECT_EQ(r, CUT_IMPOSSIBLE) << Describe(c);
            EXPECT_EQ(g.MaskBmp[0].width, 0) << Describe(c);
            // Exactly one message is shown, and no cut map is made.
            EXPECT_EQ(fe.messages.size(), 1u) << Describe(c);
            continue;
        }
        ++cut;
        if (r == CUT_PAINT_ERROR) {
            // Pieces a few pixels wide (the level table shrinks the largest
            // pieces of a tiny picture down to 2 pixels) leave no room to
            // fill some of them; the player is told.
            EXPECT_LT(g.CurJigP.TileS, 8) << Describe(c);
            // At least two messages are expected, and the last must begin with the cutter's own
            // text. Styles below 4 give the artistic cutter's wording, 4 and up the grid cutter's.
            // A find result of 0 means the text starts there.
            ASSERT_GE(fe.messages.size(), 2u) << Describe(c);
            EXPECT_EQ(fe.messages.back().find(c.style < 4 ? "The jigsaw could not be cut."
                                                          : "Jigsaw has not"),
                      0u)
                << Describe(c);
            // Even a failed fill leaves a full-size cut map behind.
            EXPECT_EQ(g.MaskBmp[0].width, c.w + CUT_BAND) << Describe(c);
            ++paintErrors;
            continue;
        }
        ASSERT_EQ(r, CUT_OK) << Describe(c);
        // Splits into 8-connected parts are allowed here and only counted; the total is checked
        // after the loop.
        const TCutCheck check = CheckCutMap(g, true);
        EXPECT_EQ(check.error, "") << Describe(c);
        split += check.split;
        pieces += g.CurJigP.TotalTileNum;
    }
    // Measured: 140 cuts, 36225 pieces; paint errors in the 14 cuts with
    // pieces under 8 pixels. In a strip 45 pixels high, a knob can be cut off
    // its piece by an edge drawn after it and stay a separate part (1 piece).
    EXPECT_GT(cut, 120);
    EXPECT_LE(paintErrors, 14);
    EXPECT_LE(split, pieces / 5000) << split << " of " << pieces;
}

// Style 3 with the figure file: the invariants of every cut hold with the
// figure pieces too; they keep off the outer ring of cells and off the
// centres of the ordinary pieces near them, and the same seed gives the same
// cut.
TEST(CutInvariants, FigurePiecesOnThePhoto)
{
    std::vector<TCutCase> cases;
    // This makes 2 borders × 7 levels × 2 seeds = 28 cuts: 1600 × 1000 with a border, 1200 × 900
    // without. The seed also moves with the level, e.g. level 4 gives 71 and 1302.
    for (int32_t border = 0; border <= 1; ++border)
        for (int32_t level : {0, 2, 4, 6, 8, 10, 13})
            for (uint32_t seed : {3u, 1234u})
                cases.push_back({border ? 1600 : 1200, border ? 1000 : 900, 3, border, level,
                                 seed + 17u * uint32_t(level)});
    int32_t figures = 0, pieces = 0, split4 = 0, paintErrors = 0;
    for (const TCutCase& c : cases) {
        TGame g;
        TCutFrontEnd fe;
        g.FrontEnd = &fe;
        ASSERT_TRUE(SetUpGame(g, c, false)) << Describe(c);
        // The figure file is named after SetUpGame and before the cut. stats.figureData then shows
        // that the cutter read it.
        g.Files.sPicDat = VELOR_SOURCE_DIR "/data/pic_velor.dat";
        TCutStats stats;
        const TCutResult r = CutJigsaw(ShownCutJob(g), &stats);
        EXPECT_TRUE(stats.figureData) << Describe(c);
        if (r == CUT_PAINT_ERROR) {
            ++paintErrors;
            continue;
        }
        ASSERT_EQ(r, CUT_OK) << Describe(c);
        EXPECT_TRUE(fe.messages.empty()) << Describe(c);
        const TCutCheck check = CheckCutMap(g);
        EXPECT_EQ(check.error, "") << Describe(c);
        split4 += check.split4;
        pieces += g.CurJigP.TotalTileNum;
        const JIG_P& p = g.CurJigP;
        int32_t found = 0;
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
            // Cells are numbered row by row: i = row × TilePX + col.
            const int32_t row = i / p.TilePX, col = i % p.TilePX;
            if (t.figure) {
                ++found;
                // A figure must lie in neither the first or last row nor the first or last column.
                EXPECT_TRUE(row > 0 && col > 0 && row < p.TilePY - 1 && col < p.TilePX - 1)
                    << Describe(c) << ": figure " << i << " in the outer ring";
                continue;
            }
            // An ordinary piece's fill point is its own.
            EXPECT_EQ(BmpGetPixel(g.MaskBmp[0], t.centreX, t.centreY), PieceColour(t.regionCode))
                << Describe(c) << " piece " << i;
        }
        // The figures found in the table must agree with the count the cutter reports.
        EXPECT_EQ(found, stats.figures) << Describe(c);
        figures += found;
    }
    EXPECT_EQ(paintErrors, 0);
    EXPECT_GT(figures, 1000);
    EXPECT_LT(split4, pieces / 100) << split4 << " of " << pieces;

    // Two games set up from one case must match byte for byte. This covers the cut map, the used
    // part of the piece table and the generator state afterwards. Only the first cut passes stats.
    for (const TCutCase& c : {TCutCase{900, 640, 3, 0, 3, 41}, TCutCase{900, 640, 3, 1, 7, 42}}) {
        TGame a, b;
        ASSERT_TRUE(SetUpGame(a, c, false));
        ASSERT_TRUE(SetUpGame(b, c, false));
        a.Files.sPicDat = b.Files.sPicDat = VELOR_SOURCE_DIR "/data/pic_velor.dat";
        TCutStats sa;
        ASSERT_EQ(CutJigsaw(ShownCutJob(a), &sa), CUT_OK);
        ASSERT_EQ(CutJigsaw(ShownCutJob(b)), CUT_OK);
        EXPECT_GT(sa.figures, 0);
        ASSERT_EQ(a.MaskBmp[0].size, b.MaskBmp[0].size);
        EXPECT_EQ(std::memcmp(a.MaskBmp[0].bits, b.MaskBmp[0].bits,
                              static_cast<size_t>(a.MaskBmp[0].size)),
                  0)
            << Describe(c);
        EXPECT_EQ(std::memcmp(a.Pieces.data(), b.Pieces.data(),
                              sizeof(TILE_P) * static_cast<size_t>(a.CurJigP.TotalTileNum)),
                  0)
            << Describe(c);
        EXPECT_EQ(a.Rnd.state, b.Rnd.state);
    }
}

TEST(CutInvariants, FigurePiecesOnOddPictures)
{
    // One and two cells, strips, tiny and very wide pictures: figures where
    // there is room for them, a whole cut in any case.
    const int32_t sizes[][2] = {{30, 30},   {50, 50},  {2000, 30}, {30, 2000},
                                {4000, 45}, {300, 90}, {90, 300},  {200, 200}};
    int32_t cut = 0, figures = 0, split = 0, pieces = 0;
    for (const auto& s : sizes)
        for (int32_t border : {0, 1})
            for (int32_t level : {0, 5, 13}) {
                const TCutCase c{s[0], s[1], 3, border, level, 61u + uint32_t(level)};
                TGame g;
                TCutFrontEnd fe;
                g.FrontEnd = &fe;
                const bool playable = SetUpGame(g, c, false);
                // The figure file is named before the piece-count check, so skipped cases never
                // read it.
                g.Files.sPicDat = VELOR_SOURCE_DIR "/data/pic_velor.dat";
                if (g.CurJigP.TotalTileNum > MAX_PIECES_PER_GAME)
                    continue;
                TCutStats stats;
                const TCutResult r = CutJigsaw(ShownCutJob(g), &stats);
                if (!playable) {
                    EXPECT_EQ(r, CUT_IMPOSSIBLE) << Describe(c);
                    continue;
                }
                ++cut;
                // Figures are counted even when the cut then fails to fill a piece.
                figures += stats.figures;
                if (r == CUT_PAINT_ERROR) {
                    EXPECT_LT(g.CurJigP.TileS, 8) << Describe(c);
                    continue;
                }
                ASSERT_EQ(r, CUT_OK) << Describe(c);
                const TCutCheck check = CheckCutMap(g, true);
                EXPECT_EQ(check.error, "") << Describe(c);
                split += check.split;
                pieces += g.CurJigP.TotalTileNum;
            }
    // More than 30 of the 48 cases must reach the cutter, and more than 50 figures must be placed
    // across all of them.
    EXPECT_GT(cut, 30);
    EXPECT_GT(figures, 50);
    EXPECT_LE(split, pieces / 5000) << split << " of " << pieces;
}

TEST(CutInvariants, TheSameSeedGivesTheSameCut)
{
    // Three cases, each cut twice with its seed and once with the seed plus one.
    for (const TCutCase& c : {TCutCase{500, 320, 0, 1, 2, 31}, TCutCase{500, 320, 2, 0, 5, 32},
                              TCutCase{500, 320, 5, 1, 1, 33}}) {
        TGame a, b, other;
        ASSERT_TRUE(SetUpGame(a, c, false));
        ASSERT_TRUE(SetUpGame(b, c, false));
        TCutCase changed = c;
        ++changed.seed;
        ASSERT_TRUE(SetUpGame(other, changed, false));
        ASSERT_EQ(CutJigsaw(ShownCutJob(a)), CUT_OK);
        ASSERT_EQ(CutJigsaw(ShownCutJob(b)), CUT_OK);
        ASSERT_EQ(CutJigsaw(ShownCutJob(other)), CUT_OK);
        const TMyBmp& ma = a.MaskBmp[0];
        const TMyBmp& mb = b.MaskBmp[0];
        ASSERT_EQ(ma.size, mb.size);
        EXPECT_EQ(std::memcmp(ma.bits, mb.bits, static_cast<size_t>(ma.size)), 0) << Describe(c);
        ASSERT_EQ(a.CurJigP.TotalTileNum, b.CurJigP.TotalTileNum);
        EXPECT_EQ(std::memcmp(a.Pieces.data(), b.Pieces.data(),
                              sizeof(TILE_P) * static_cast<size_t>(a.CurJigP.TotalTileNum)),
                  0)
            << Describe(c);
        EXPECT_EQ(a.Rnd.state, b.Rnd.state);
        // The third game has the same size, so comparing over ma.size is in range. Its map must
        // differ somewhere.
        EXPECT_NE(std::memcmp(ma.bits, other.MaskBmp[0].bits, static_cast<size_t>(ma.size)), 0)
            << Describe(c) << ": another seed cut the same";
    }
}

// --------------------------------------------------------------- grid cut

TEST(CutGrid, CellsNeighboursAndOuterSides)
{
    // Style 6 at level 5 on a 640 × 480 picture, cut directly by CutGrid, once without a border
    // and once with one.
    for (int32_t border : {0, 1}) {
        const TCutCase c{640, 480, 6, border, 5, 21};
        TGame g;
        ASSERT_TRUE(SetUpGame(g, c, false));
        ASSERT_EQ(CutGrid(ShownCutJob(g)), CUT_OK);
        const JIG_P& p = g.CurJigP;
        // With a border the frame piece comes right after the cells, at index TileNum.
        const int32_t frame = p.TileNum;
        EXPECT_EQ(p.TotalTileNum, p.TileNum + border);
        const TMyBmp& m = g.MaskBmp[0];
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
            const int32_t row = i / p.TilePX, col = i % p.TilePX;
            // In a grid cut each cell's left, top, right and bottom are exactly its cell
            // rectangle, with right and bottom inclusive.
            EXPECT_EQ(t.cellLeft, t.cellX);
            EXPECT_EQ(t.cellTop, t.cellY);
            EXPECT_EQ(t.cellRight, t.cellX + t.cellW - 1);
            EXPECT_EQ(t.cellBottom, t.cellY + t.cellH - 1);
            const int32_t outer = border ? frame : -1;
            // Slots 0 to 3 are left, up, right and down. With TilePX = 8, cell 9 lists 8, 1, 10
            // and 17. A side on the edge lists the frame piece with a border, or -1 without one.
            EXPECT_EQ(t.neighbours[0], col > 0 ? i - 1 : outer) << i;
            EXPECT_EQ(t.neighbours[1], row > 0 ? i - p.TilePX : outer) << i;
            EXPECT_EQ(t.neighbours[2], col < p.TilePX - 1 ? i + 1 : outer) << i;
            EXPECT_EQ(t.neighbours[3], row < p.TilePY - 1 ? i + p.TilePX : outer) << i;
            for (int32_t k = 4; k < 9; ++k)
                EXPECT_EQ(t.neighbours[k], -1);
            // An outer side lies on the jigsaw area's edge and belongs to the
            // cell there: the picture's edge without a border, the drawn
            // line with one.
            const int32_t colour = PieceColour(t.regionCode);
            const int32_t midX = t.cellX + t.cellW / 2, midY = t.cellY + t.cellH / 2;
            // For the left column, the pixel at JigsL halfway down the cell must be the cell's
            // own. For the bottom row, the pixel at JigsB halfway across must be.
            if (col == 0) {
                EXPECT_EQ(BmpGetPixel(m, p.JigsL, midY), colour) << i;
            }
            if (row == p.TilePY - 1) {
                EXPECT_EQ(BmpGetPixel(m, midX, p.JigsB), colour) << i;
            }
        }
        if (border) {
            // The frame piece spans the whole picture and uses the fixed frame region code and
            // code bit.
            const TILE_P& f = g.Pieces[static_cast<size_t>(frame)];
            EXPECT_EQ(f.pieceLeft, 0);
            EXPECT_EQ(f.pieceTop, 0);
            EXPECT_EQ(f.pieceWidth, p.ImageW);
            EXPECT_EQ(f.pieceHeight, p.ImageH);
            EXPECT_EQ(f.regionCode, FRAME_REGION_CODE);
            EXPECT_EQ(f.codeBit, FRAME_CODE_BIT);
        }
        EXPECT_EQ(CheckCutMap(g).error, "");
    }
}

TEST(CutGrid, DrawsThreeRandomValuesPerEdge)
{
    // Style 4 has one shape: per inner edge a side bit, then PickShape's shape
    // (from a list of one) and mirror; nothing else draws.
    for (const TCutCase& c : {TCutCase{500, 400, 4, 0, 4, 41}, TCutCase{500, 400, 4, 1, 9, 42}}) {
        TGame g;
        ASSERT_TRUE(SetUpGame(g, c, false));
        ASSERT_EQ(CutGrid(ShownCutJob(g)), CUT_OK);
        const JIG_P& p = g.CurJigP;
        // Vertical inner edges plus horizontal ones. A 5 × 4 grid has 4 × 4 + 5 × 3 = 31 edges, so
        // 93 draws.
        const int32_t edges = (p.TilePX - 1) * p.TilePY + p.TilePX * (p.TilePY - 1);
        // A fresh generator with the same seed makes that many draws. Only the final state is
        // compared, so the test checks the number of draws.
        TRandom r;
        r.Seed(c.seed);
        for (int32_t k = 0; k < 3 * edges; ++k)
            r.Random(2);
        EXPECT_EQ(g.Rnd.state, r.state) << Describe(c);
    }
}

TEST(CutGrid, KnobsOverTheCentresAreReported)
{
    // Knobs as high as a whole cell cover the neighbours' fill points: the
    // cut goes on, reports the last piece it could not fill and asks for a
    // reopen.
    TGame g;
    TCutFrontEnd fe;
    g.FrontEnd = &fe;
    ASSERT_TRUE(SetUpGame(g, {600, 400, 4, 0, 9, 51}, false));
    // The test needs cells taller than the longest knob profile.
    ASSERT_GT(g.CurJigP.TileS, PROFILE_MAX_LEN); // curves, as high as the margin
    // Raising the margin to three quarters of the cell size, e.g. 60 for a TileS of 80, lets knobs
    // reach over the neighbouring centres.
    g.CurJigP.MarginS = g.CurJigP.TileS * 3 / 4;
    TCutStats stats;
    EXPECT_EQ(CutGrid(ShownCutJob(g), &stats), CUT_PAINT_ERROR);
    EXPECT_GT(stats.paintErrors, 0);
    ASSERT_EQ(fe.messages.size(), 2u);
    // The first message names the last piece that could not be filled and the point the fill
    // started from. The second asks the player to reopen the puzzle.
    EXPECT_EQ(fe.messages[0], "PaintError: Ind = " + std::to_string(stats.errorIndex) +
                                  ", CellX = " + std::to_string(stats.errorX) +
                                  ", CellY = " + std::to_string(stats.errorY));
    EXPECT_EQ(fe.messages[1], "Jigsaw has not been cut properly! Please reopen the puzzle.");
    const TILE_P& t = g.Pieces[static_cast<size_t>(stats.errorIndex)];
    // The reported x is the cell's middle, rounded. A cell at 120 that is 80 wide gives 120 + 39.5
    // = 159.5, and std::nearbyint in the default rounding mode sends that tie to the even 160.
    EXPECT_EQ(stats.errorX, static_cast<int32_t>(std::nearbyint(t.cellX + (t.cellW - 1) / 2.0)));
    // The cut goes on after the error, so a full-size map exists.
    EXPECT_EQ(g.MaskBmp[0].width, 600 + CUT_BAND);
}

// ------------------------------------------------------------ artistic cut

TEST(CutArtistic, CentresFillPointsAndRectangles)
{
    // Styles 0 to 3 with a border at level 3, cut by CutArtistic directly.
    for (int32_t style : {0, 1, 2, 3}) {
        const TCutCase c{600, 400, style, 1, 3, 61u + uint32_t(style)};
        TGame g;
        ASSERT_TRUE(SetUpGame(g, c, false));
        TCutStats stats;
        ASSERT_EQ(CutArtistic(ShownCutJob(g), &stats), CUT_OK);
        // The cutter may retry, but it uses at least one attempt and no more than
        // ARTISTIC_ATTEMPTS.
        EXPECT_GE(stats.attempts, 1);
        EXPECT_LE(stats.attempts, ARTISTIC_ATTEMPTS);
        // Edges with knobs must outnumber straight ones, and this cutter reports no grid cells.
        EXPECT_GT(stats.knobs, stats.straight) << Describe(c);
        EXPECT_FALSE(stats.gridCells);
        const JIG_P& p = g.CurJigP;
        for (int32_t i = 0; i < p.TileNum; ++i) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(i)];
            // The fill point is the piece's own (despeckling never touches
            // a pixel inside a filled area).
            EXPECT_EQ(BmpGetPixel(g.MaskBmp[0], t.centreX, t.centreY), PieceColour(t.regionCode))
                << Describe(c) << " piece " << i;
            // No figure file is named here, so no piece may be a figure.
            EXPECT_FALSE(t.figure);
        }
        EXPECT_EQ(CheckCutMap(g).error, "") << Describe(c);
    }
}

TEST(CutArtistic, ProgressStepsOfBothCutters)
{
    for (int32_t style : {0, 4}) {
        TGame g;
        ASSERT_TRUE(SetUpGame(g, {300, 200, style, 0, 6, 71}, false));
        // The progress bar starts from 0, so after the cut its position is the number of steps the
        // chosen cutter took. Style 0 goes to the artistic cutter and style 4 to the grid cutter.
        ProgressStart(g, "cut", 100);
        ASSERT_EQ(CutJigsaw(ShownCutJob(g)), CUT_OK);
        EXPECT_EQ(g.iProgressPos, style < 4 ? ARTISTIC_CUT_STEPS : GRID_CUT_STEPS);
    }
}

TEST(CutArtistic, ImpossibleCutsSayWhy)
{
    // Each row spoils a playable game in one way after it has been set up. Every row must then end
    // as CUT_IMPOSSIBLE, with no map and one message.
    struct Row {
        const char* what;
        void (*spoil)(TGame&);
    };
    const Row rows[] = {
        {"no cells", [](TGame& g) { g.CurJigP.TileNum = g.CurJigP.TilePX = 0; }},
        {"no room for the frame piece", [](TGame& g) { g.Pieces.resize(1); }},
        {"a grid larger than the picture", [](TGame& g) { g.CurJigP.TileS *= 3; }},
        {"a picture too wide for the cut map", [](TGame& g) { g.CurJigP.ImageW = 32763; }},
    };
    for (const Row& row : rows)
        for (int32_t style : {1, 5}) {
            TGame g;
            TCutFrontEnd fe;
            g.FrontEnd = &fe;
            // The language file is loaded so the message below is its English text.
            ASSERT_TRUE(LoadLanguage(g, VELOR_SOURCE_DIR "/data/language/english.lng"));
            ASSERT_TRUE(SetUpGame(g, {200, 150, style, 0, 8, 3}, false));
            row.spoil(g);
            // Four spoiled games, each tried with style 1 and with style 5, which are cut by
            // different cutters per CutArtistic.ProgressStepsOfBothCutters.
            EXPECT_EQ(CutJigsaw(ShownCutJob(g)), CUT_IMPOSSIBLE) << row.what;
            EXPECT_EQ(g.MaskBmp[0].width, 0) << row.what;
            ASSERT_EQ(fe.messages.size(), 1u) << row.what;
            EXPECT_EQ(
                fe.messages[0],
                "The jigsaw could not be cut.\nPlease try another shape style or piece size.");
        }
}

// ------------------------------------------------------------ PieceExtent

constexpr int32_t A = PieceColour(25);
// A, B and C are the colours of region codes 25, 150 and 75. They stand for 'a', 'b' and 'c' in
// the character maps below.
constexpr int32_t B = PieceColour(150);
constexpr int32_t C = PieceColour(75);

// A map from rows of characters: '.' white, 'a' 'b' 'c' pieces, '#' black.
TMyBmp MapOf(const std::vector<std::string>& rows)
{
    // Each string is one row. Any character other than 'a', 'b', 'c' and '#' becomes CUT_WHITE.
    TMyBmp m;
    EXPECT_TRUE(
        BmpCreate24(m, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size())));
    for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x) {
            const char ch = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            BmpSetPixel(m, x, y,
                        ch == 'a'   ? A
                        : ch == 'b' ? B
                        : ch == 'c' ? C
                        : ch == '#' ? 0
                                    : CUT_WHITE);
        }
    return m;
}

// The reverse of MapOf. A colour that is none of A, B, C or black also reads back as '.', so an
// unexpected colour looks like white in a failed comparison.
std::vector<std::string> RowsOf(const TMyBmp& m)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < m.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < m.width; ++x) {
            const int32_t c = BmpGetPixel(m, x, y);
            row += c == A ? 'a' : c == B ? 'b' : c == C ? 'c' : c == 0 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Builds a rectangle from inclusive left, top, right and bottom.
TMyRect LTRB(int32_t l, int32_t t, int32_t r, int32_t b)
{
    TMyRect x;
    RectSetLTRB(x, l, t, r, b);
    return x;
}

TEST(PieceExtent, BoundsHolesAndTheirReach)
{
    struct Row {
        const char* what;
        std::vector<std::string> map, after;
        TMyRect search;
        bool found;
        TMyRect bounds;
        int32_t holes;
    };
    // Each row gives a map, the map expected after the call, the search rectangle, whether piece
    // 'a' is found there, its bounds and the count of holes. A hole is filled in place. In the
    // fifth row, the white run at x 3 to 6 touches 'a', so it turns to 'a' and the bounds reach x
    // 6, past the search edge at 4.
    const Row rows[] = {
        {"plain bounds",
         {"bbbbbb", "bbaabb", "baaabb", "bbbbbb"},
         {"bbbbbb", "bbaabb", "baaabb", "bbbbbb"},
         LTRB(0, 0, 5, 3),
         true,
         LTRB(1, 1, 3, 2),
         0},
        {"none", {"bbbb", "bbbb"}, {"bbbb", "bbbb"}, LTRB(0, 0, 3, 1), false, {}, 0},
        {"only inside the rectangle",
         {"abbbba", "bbabbb", "abbbba"},
         {"abbbba", "bbabbb", "abbbba"},
         LTRB(1, 0, 4, 2),
         true,
         LTRB(2, 1, 2, 1),
         0},
        {"a pinhole is closed",
         {"aaa", "a.a", "aaa"},
         {"aaa", "aaa", "aaa"},
         LTRB(0, 0, 2, 2),
         true,
         LTRB(0, 0, 2, 2),
         0},
        {"a hole touching the piece is filled, even beyond the rectangle",
         {"bbbbbbbb", "baa....b", "baabbbbb", "bbbbbbbb"},
         {"bbbbbbbb", "baaaaaab", "baabbbbb", "bbbbbbbb"},
         LTRB(0, 0, 4, 3),
         true,
         LTRB(1, 1, 6, 2),
         1},
        {"white on the rectangle's edge starts nothing",
         {"bbbbb", "ba...", "bbbbb"},
         {"bbbbb", "ba...", "bbbbb"},
         LTRB(0, 0, 2, 2),
         true,
         LTRB(1, 1, 1, 1),
         0},
        {"white touching another piece only stays",
         {"bbbbb", "ba.cb", "bbbbb"},
         {"bbbbb", "baacb", "bbbbb"},
         LTRB(0, 0, 4, 2),
         true,
         LTRB(1, 1, 2, 1),
         1},
        {"clipped to the picture, the band untouched",
         {"aa.#", "a..#", "####"},
         {"aa.#", "a..#", "####"},
         LTRB(-5, -5, 9, 9),
         true,
         LTRB(0, 0, 1, 1),
         0},
    };
    for (const Row& r : rows) {
        TMyBmp m = MapOf(r.map);
        // Only a map whose last row starts with '#' carries a band. Its last row and column are
        // then left out of the picture size, e.g. 4 × 3 becomes 3 × 2.
        const bool band = r.map.back()[0] == '#';
        const int32_t W = band ? m.width - 1 : m.width, H = band ? m.height - 1 : m.height;
        TMyRect bounds;
        // Starting at -1 shows whether the call set the count. The "none" row expects 0, so it is
        // set even when nothing is found.
        int32_t holes = -1;
        EXPECT_EQ(PieceExtent(m, W, H, r.search, A, bounds, &holes), r.found) << r.what;
        if (r.found) {
            EXPECT_EQ(bounds.Left, r.bounds.Left) << r.what;
            EXPECT_EQ(bounds.Top, r.bounds.Top) << r.what;
            EXPECT_EQ(bounds.Right, r.bounds.Right) << r.what;
            EXPECT_EQ(bounds.Bottom, r.bounds.Bottom) << r.what;
        }
        EXPECT_EQ(holes, r.holes) << r.what;
        // The whole map is compared after the call, so any pixel changed outside the expected ones
        // fails.
        EXPECT_EQ(RowsOf(m), r.after) << r.what;
    }
}

// -------------------------------------------------------------- Despeckle

TEST(Despeckle, LonePixelsAndBorderNotches)
{
    struct Row {
        const char* what;
        std::vector<std::string> map, after;
        int32_t changed;
    };
    // The jigsaw area is the whole map; rows and columns 0 and the last are
    // its border.
    const Row rows[] = {
        {"a lone pixel takes its surroundings",
         {"bbbbb", "bbbbb", "bbabb", "bbbbb", "bbbbb"},
         {"bbbbb", "bbbbb", "bbbbb", "bbbbb", "bbbbb"},
         1},
        {"a two-pixel speck goes pixel by pixel",
         {"bbbbbb", "bbbbbb", "bbaabb", "bbbbbb", "bbbbbb"},
         {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"},
         2},
        {"the first three alike clockwise from the top-left win, not the most",
         {"ccbbbcc", "ccbbbcc", "ccbbbcc", "cccaccc", "ccccccc", "ccccccc", "ccccccc"},
         {"ccbbbcc", "ccbbbcc", "ccbbbcc", "cccbccc", "ccccccc", "ccccccc", "ccccccc"},
         1},
        {"without three alike, the first two",
         {"bbbbccc", "bbbbccc", "bbbbccc", "cccaccc", "cccbbbb", "cccbbbb", "cccbbbb"},
         {"bbbbccc", "bbbbccc", "bbbbccc", "cccbccc", "cccbbbb", "cccbbbb", "cccbbbb"},
         1},
        {"a one-pixel diagonal line stays",
         {"abbbbb", "babbbb", "bbabbb", "bbbabb", "bbbbab", "bbbbba"},
         {"abbbbb", "babbbb", "bbabbb", "bbbabb", "bbbbab", "bbbbba"},
         0},
        {"a thin run along the top row shrinks from the left to its last pixel",
         {"baaaabb", "bbbbbbb", "bbbbbbb", "bbbbbbb"},
         {"bbbbabb", "bbbbbbb", "bbbbbbb", "bbbbbbb"},
         3},
        {"and from the right where it meets the colour below",
         {"caabbbb", "cbbbbbb", "bbbbbbb", "bbbbbbb"},
         {"cabbbbb", "cbbbbbb", "bbbbbbb", "bbbbbbb"},
         1},
    };
    for (const Row& r : rows) {
        TMyBmp m = MapOf(r.map);
        TGame g;
        // The jigsaw area is set to the whole map, so its first and last rows and columns are the
        // area's border.
        g.CurJigP.JigsL = 0;
        g.CurJigP.JigsT = 0;
        g.CurJigP.JigsR = m.width - 1;
        g.CurJigP.JigsB = m.height - 1;
        EXPECT_EQ(Despeckle(ShownCutJob(g), m), r.changed) << r.what;
        EXPECT_EQ(RowsOf(m), r.after) << r.what;
    }
}

// -------------------------------------------------------------- rotations

TEST(CutRotations, TurnedMapsHoldEveryPieceInItsBox)
{
    // Two cuts with the photo, so there are pictures to turn. The second has odd sides, 257 × 331.
    for (const TCutCase& c : {TCutCase{300, 200, 2, 1, 6, 81}, TCutCase{257, 331, 6, 0, 7, 82}}) {
        TGame g;
        ASSERT_TRUE(SetUpGame(g, c));
        ASSERT_EQ(CutJigsaw(ShownCutJob(g)), CUT_OK);
        // Boxes computed before the turned maps exist must agree with them.
        const int32_t n = g.CurJigP.TotalTileNum;
        // Four boxes per piece, rotations 0 to 3, taken before the turned maps exist.
        std::vector<TPieceBox> before;
        for (int32_t k = 0; k < n; ++k)
            for (int32_t r = 0; r < 4; ++r)
                before.push_back(PieceRotatedBox(ShownCutJob(g), k, r));
        g.CurJigP.Rotate = 1;
        ProgressStart(g, "turn", 100);
        // Turning with Rotate set must leave the progress position at 6 from a fresh start.
        ASSERT_TRUE(MakeRotations(ShownCutJob(g)));
        EXPECT_EQ(g.iProgressPos, 6);
        for (int32_t r = 1; r < 4; ++r) {
            const bool odd = r & 1;
            // Quarter turns swap width and height; each turned map still carries the band. For 300
            // × 200, rotation 1 has a 200-wide picture and a map of 200 + CUT_BAND by 300 +
            // CUT_BAND.
            EXPECT_EQ(g.PicBmp[r].width, odd ? c.h : c.w);
            EXPECT_EQ(g.MaskBmp[r].width, (odd ? c.h : c.w) + CUT_BAND);
            EXPECT_EQ(g.MaskBmp[r].height, (odd ? c.w : c.h) + CUT_BAND);
        }
        for (int32_t k = 0; k < n; ++k) {
            const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            int32_t count0 = 0;
            // Counts the piece's pixels in the unturned map by their first byte, inside its
            // rectangle.
            for (int32_t y = t.pieceTop; y < t.pieceTop + t.pieceHeight; ++y)
                for (int32_t x = t.pieceLeft; x < t.pieceLeft + t.pieceWidth; ++x)
                    count0 += BmpPixelPtr(g.MaskBmp[0], x, y)[0] == t.regionCode;
            for (int32_t r = 1; r < 4; ++r) {
                const TPieceBox box = PieceRotatedBox(ShownCutJob(g), k, r);
                const TPieceBox& old = before[static_cast<size_t>(k) * 4 + r];
                EXPECT_TRUE(box.srcX == old.srcX && box.srcY == old.srcY && box.w == old.w &&
                            box.h == old.h);
                // The turned piece fills its box edge to edge, with all its pixels.
                int32_t count = 0, l = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
                const TMyBmp& m = g.MaskBmp[r];
                // The search runs two pixels past the box on every side, clipped to the map. A
                // turned pixel just outside the box is therefore found and spoils the bounds
                // below.
                for (int32_t y = std::max(box.srcY - 2, 0);
                     y < std::min(box.srcY + box.h + 2, m.height); ++y)
                    for (int32_t x = std::max(box.srcX - 2, 0);
                         x < std::min(box.srcX + box.w + 2, m.width); ++x)
                        if (BmpPixelPtr(m, x, y)[0] == t.regionCode &&
                            BmpPixelPtr(m, x, y)[2] == 128) {
                            ++count;
                            l = std::min(l, x);
                            top = std::min(top, y);
                            right = std::max(right, x);
                            bottom = std::max(bottom, y);
                        }
                // Turning must keep the pixel count, and the pixels found must fill the box
                // exactly.
                EXPECT_EQ(count, count0) << "piece " << k << " rotation " << r;
                EXPECT_EQ(l, box.srcX) << "piece " << k << " rotation " << r;
                EXPECT_EQ(top, box.srcY);
                EXPECT_EQ(right, box.srcX + box.w - 1);
                EXPECT_EQ(bottom, box.srcY + box.h - 1);
            }
        }
        g.CurJigP.Rotate = 0;
        // With Rotate cleared, MakeRotations leaves no turned copies: all three pictures and maps
        // have width 0.
        ASSERT_TRUE(MakeRotations(ShownCutJob(g)));
        for (int32_t r = 1; r < 4; ++r) {
            EXPECT_EQ(g.PicBmp[r].width, 0);
            EXPECT_EQ(g.MaskBmp[r].width, 0);
        }
    }
}

TEST(CutRotations, PieceRecalcSwapsTheSidesOnQuarterTurns)
{
    TGame g;
    g.CurJigP.ImageW = 200;
    g.CurJigP.ImageH = 100;
    // One piece, 30 × 50 at 10,20, in a 200 × 100 picture.
    AllocPieces(g, 1);
    TILE_P& t = g.Pieces[0];
    t.pieceLeft = 10;
    t.pieceTop = 20;
    t.pieceWidth = 30;
    t.pieceHeight = 50;
    struct Row {
        uint8_t rotation;
        TPieceBox box;
    };
    // Turned maps 105 x 205, 205 x 105, 105 x 205 (picture plus band).
    const Row rows[] = {{0, {10, 20, 30, 50}},
                        {1, {105 - 50 - 20 - 5, 10, 50, 30}},
                        {2, {205 - 30 - 10 - 5, 105 - 50 - 20 - 5, 30, 50}},
                        {3, {20, 205 - 30 - 10 - 5, 50, 30}},
                        {4, {10, 20, 30, 50}}};
    for (const Row& r : rows) {
        t.rotation = r.rotation;
        // The recalculated box is written into the piece's own srcX, srcY, curW and curH.
        PieceRecalc(ShownCutJob(g), 0);
        EXPECT_EQ(t.srcX, r.box.srcX) << int(r.rotation);
        EXPECT_EQ(t.srcY, r.box.srcY) << int(r.rotation);
        EXPECT_EQ(t.curW, r.box.w) << int(r.rotation);
        EXPECT_EQ(t.curH, r.box.h) << int(r.rotation);
    }
    // Index 1 lies past a table of one piece, and it gives an empty box.
    const TPieceBox none = PieceRotatedBox(ShownCutJob(g), 1, 0);
    EXPECT_EQ(none.w, 0);
    // An index of -1 must return without touching the table.
    PieceRecalc(ShownCutJob(g), -1); // ignored
}

} // namespace
