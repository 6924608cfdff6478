// Edge pieces over real cuts, gathering them into a pocket, showing only
// them, and the hint's mark on the thumbnail.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "play/commands.h"
#include "play/edges.h"
#include "play/field.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

namespace {

std::vector<uint8_t> Pixels(const TMyBmp& b)
{
    return std::vector<uint8_t>(b.bits, b.bits + b.size);
}

// The piece whose code a pixel of the unrotated cut map carries.
int32_t OwnerOf(const TGame& g, int32_t x, int32_t y)
{
    // The first byte of the pixel in the unrotated map MaskBmp[0] is the region code. A piece owns
    // the pixel only when its regionCode matches and its rectangle contains (x, y). The first such
    // piece in index order is returned.
    const uint8_t code = BmpPixelPtr(g.MaskBmp[0], x, y)[0];
    for (int32_t k = 0; k < PieceCount(g); ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (t.regionCode == code && x >= t.pieceLeft && x < t.pieceLeft + t.pieceWidth &&
            y >= t.pieceTop && y < t.pieceTop + t.pieceHeight)
            return k;
    }
    // -1 means no piece claimed the pixel. The walk's ASSERT_GE turns that into a failure that
    // names the coordinates.
    return -1;
}

const char* const kPhoto = VELOR_SOURCE_DIR "/tests/data/aqua.jpg";

// name labels the SCOPED_TRACE, shape goes into shapeStyle, and border says whether the cut gets a
// frame piece.
struct TCutCase {
    const char* name;
    uint8_t shape;
    bool border;
};
const TCutCase kCuts[] = {
    {"grid", 4, false},    {"grid with border", 4, true},
    {"cells", 0, false},   {"cells with border", 0, true},
    {"figures", 3, false},
};

} // namespace

TEST(EdgePieces, AreTheOnesOnTheOutlineOrNextToTheFrame)
{
    for (const TCutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        TGame g;
        TFieldGameSetup s;
        s.picW = 480;
        s.picH = 320;
        s.level = 6;
        s.shapeStyle = c.shape;
        s.border = c.border;
        ASSERT_TRUE(MakeFieldGame(g, s));
        // One flag per piece, 0 or 1, indexed like g.Pieces. The size check below relies on this.
        const std::vector<uint8_t> edge = EdgePieces(g);
        ASSERT_EQ(edge.size(), static_cast<size_t>(PieceCount(g)));
        const int32_t w = g.CurJigP.ImageW, h = g.CurJigP.ImageH;
        const int32_t frame = FramePiece(g);
        EXPECT_EQ(frame >= 0, c.border);

        // Walk the outline (or the frame's inner edge): each piece met there
        // is an edge piece, and every edge piece is met.
        std::vector<uint8_t> met(edge.size(), 0);
        // The ASSERT inside the lambda only leaves the lambda. A pixel with no owner fails the
        // test, but the walk carries on.
        auto meet = [&](int32_t x, int32_t y) {
            const int32_t k = OwnerOf(g, x, y);
            ASSERT_GE(k, 0) << x << "," << y;
            met[static_cast<size_t>(k)] = 1;
        };
        // With no frame, the four image edges are walked. Corners are met twice, which is harmless
        // because met only holds flags.
        if (frame < 0) {
            for (int32_t x = 0; x < w; ++x) {
                meet(x, 0);
                meet(x, h - 1);
            }
            for (int32_t y = 0; y < h; ++y) {
                meet(0, y);
                meet(w - 1, y);
            }
        } else {
            // With a frame, the scan stays one pixel in from every side so that all four
            // neighbours are inside the map. Any non-frame pixel with a 4-neighbour owned by the
            // frame marks its own piece.
            for (int32_t y = 1; y + 1 < h; ++y)
                for (int32_t x = 1; x + 1 < w; ++x) {
                    const int32_t k = OwnerOf(g, x, y);
                    if (k == frame)
                        continue;
                    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                        if (OwnerOf(g, x + dx, y + dy) == frame)
                            met[static_cast<size_t>(k)] = 1;
                }
        }
        int32_t count = 0;
        for (size_t k = 0; k < edge.size(); ++k) {
            EXPECT_EQ(edge[k], met[k]) << "piece " << k;
            count += edge[k];
        }
        // The count lies strictly between zero and all pieces, with the frame itself left out of
        // the total. For example, 20 pieces with a frame allow at most 18 edge pieces.
        EXPECT_GT(count, 0);
        EXPECT_LT(count, PieceCount(g) - (frame >= 0 ? 1 : 0));
    }
}

TEST(EdgePieces, GatherIntoAPocketAndShowOnlyThem)
{
    TGame g;
    TFieldGameSetup s;
    s.level = 6;
    s.photo = kPhoto;
    ASSERT_TRUE(MakeFieldGame(g, s));
    const int32_t n = PieceCount(g);
    const std::vector<uint8_t> edge = EdgePieces(g);
    // Snapshot of the pieces, used to prove that pieces which are not on the edge keep their
    // window and position.
    std::vector<TILE_P> before(g.Pieces.begin(), g.Pieces.begin() + n);

    // Showing only them leaves the others out of the picture, and back.
    Redraw(g);
    // Baseline render with every piece shown.
    const std::vector<uint8_t> all = Pixels(g.Field.view);
    ShowOnlyEdgePieces(g, true);
    Redraw(g);
    EXPECT_NE(Pixels(g.Field.view), all);
    ShowOnlyEdgePieces(g, false);
    Redraw(g);
    EXPECT_EQ(Pixels(g.Field.view), all);

    // The result is the index of the pocket window that now holds the edge pieces. The last check
    // shows that -1 comes back once nothing is left to gather.
    const int32_t pocket = GatherEdgePieces(g);
    ASSERT_GE(pocket, MW_POCKET0);
    ASSERT_LE(pocket, MW_POCKET3);
    EXPECT_TRUE(g.Field.win[pocket].visible);
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (edge[static_cast<size_t>(k)]) {
            EXPECT_EQ(t.window, pocket) << k;
            EXPECT_GE(t.x, 0) << k;
            EXPECT_GE(t.y, 0) << k;
        } else {
            EXPECT_EQ(t.window, before[static_cast<size_t>(k)].window) << k;
            EXPECT_EQ(t.x, before[static_cast<size_t>(k)].x) << k;
            EXPECT_EQ(t.y, before[static_cast<size_t>(k)].y) << k;
        }
        // Selection is cleared on every piece, gathered or not.
        EXPECT_FALSE(t.selected);
    }
    // Nothing left to gather.
    EXPECT_EQ(GatherEdgePieces(g), -1);
}

TEST(Hint, MarksThePlaceOfTheSelectedPiecesOnTheThumbnail)
{
    TGame g;
    TFieldGameSetup s;
    s.level = 6;
    s.photo = kPhoto;
    ASSERT_TRUE(MakeFieldGame(g, s));
    // With no piece selected, no hint is given and hintsUsed stays at zero.
    EXPECT_FALSE(HintSelected(g)) << "nothing selected";
    EXPECT_EQ(g.Field.hintsUsed, 0);

    const int32_t k = PieceCount(g) / 2;
    TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    t.selected = true;
    ASSERT_TRUE(HintSelected(g));
    EXPECT_EQ(g.Field.hintsUsed, 1);
    EXPECT_TRUE(g.Field.win[MW_THUMB].visible);
    // The hint's place copies the selected piece's left edge and width from the image.
    EXPECT_EQ(g.Field.hintPlace.Left, t.pieceLeft);
    EXPECT_EQ(g.Field.hintPlace.Width, t.pieceWidth);
    Redraw(g);

    // The mark's yellow lies inside the thumbnail, around the place.
    const TMyWin& thumb = g.Field.win[MW_THUMB];
    // The piece's top-left corner is scaled from image coordinates into the thumbnail's client
    // area, using int64_t for the product. For example, pieceLeft 240 in an image 480 wide, with a
    // client area 120 wide, lands 60 pixels right of client.Left.
    const int32_t cx =
        thumb.client.Left +
        static_cast<int32_t>(int64_t{t.pieceLeft} * thumb.client.Width / g.CurJigP.ImageW);
    const int32_t cy =
        thumb.client.Top +
        static_cast<int32_t>(int64_t{t.pieceTop} * thumb.client.Height / g.CurJigP.ImageH);
    const uint8_t* p = BmpPixelPtr(g.Field.view, cx, cy);
    EXPECT_EQ(p[0], 0x00); // blue
    EXPECT_EQ(p[1], 0xFF); // green
    EXPECT_EQ(p[2], 0xFF); // red
    const std::vector<uint8_t> marked = Pixels(g.Field.view);
    // HintEnd clears hintPlace, so the next redraw loses the mark and the bytes differ.
    HintEnd(g);
    Redraw(g);
    EXPECT_NE(Pixels(g.Field.view), marked);
    EXPECT_TRUE(RectIsEmpty(g.Field.hintPlace));
}
