// Mouse and keyboard play: window parts, picking, dragging between windows,
// turning, sending, the band, click-to-drag, scrolling, keeping Jigs within
// reach and the key rule.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/rotate.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/join.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

// Failures name the mode (found by lookup in the mode's own namespace).
static void PrintTo(TMouseMode m, std::ostream* os)
{
    // Indexed by the mode's integer value, so the names must stay in the enum's declared order,
    // one entry per mode, for a failure message to name the right mode.
    static const char* const names[] = {"Idle",         "WindowAction",  "DraggingPieces",
                                        "PendingClick", "SelectionBand", "CarryingWeight"};
    *os << names[static_cast<int>(m)];
}

namespace {

// Each test first calls Make to build a game wired to the fake front end. It then moves pieces
// between windows and drives presses, moves and releases through the same field entry points play
// uses, and checks the game state and what the front end recorded.
class MousePlay : public ::testing::Test {
  protected:
    // A failed ASSERT inside this void helper only leaves the helper, so a test that calls Make
    // goes on running against whatever game was built.
    void Make(const TFieldGameSetup& setup = {}) { ASSERT_TRUE(MakeFieldGame(g, setup, &fe)); }

    int32_t N() const { return PieceCount(g); }
    // Returns a reference, so tests edit the piece in place.
    TILE_P& P(int32_t k) { return g.Pieces[static_cast<size_t>(k)]; }

    // Side 0 keeps only the given pieces; the rest wait on side 1.
    void Isolate(std::initializer_list<int32_t> keep)
    {
        // Each piece whose index is not in keep goes to side 1. Pieces already on a pocket are
        // moved too, so side 0 ends up holding exactly the kept pieces.
        for (int32_t i = 0; i < N(); ++i)
            P(i).window =
                std::find(keep.begin(), keep.end(), i) != keep.end() ? MW_SIDE0 : MW_SIDE1;
        // Asks for a full redraw before drawing, so the view at once shows the new window
        // assignment and not a partial repaint of the old one.
        g.Field.redrawMode = REDRAW_ALL;
        Redraw(g);
    }

    // A field point where the press picks piece k.
    void PointPicking(int32_t k, int32_t& fx, int32_t& fy)
    {
        // PointOnPiece only finds a point on the piece, not necessarily where it is topmost; the
        // checks below confirm the press would really pick k.
        ASSERT_TRUE(PointOnPiece(g, k, fx, fy));
        // HitPiece looks only at the current window, as ReferenceHit's window filter models, so
        // the piece's own window must be active first.
        if (g.Field.current != P(k).window)
            WinActivate(g, P(k).window);
        // Fails if another piece covers the chosen point, since a press there would pick that
        // piece instead.
        ASSERT_EQ(HitPiece(g, fx, fy), k);
    }

    // A press, a move to the midpoint, a move to the end and a release with no buttons held. For
    // example, (10,20) to (30,60) passes through (20,40), so a drag gets at least one intermediate
    // step.
    void LeftDrag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        FieldMouseDown(g, MB_LEFT, SS_LEFT, x0, y0, false);
        FieldMouseMove(g, SS_LEFT, (x0 + x1) / 2, (y0 + y1) / 2);
        FieldMouseMove(g, SS_LEFT, x1, y1);
        FieldMouseUp(g, MB_LEFT, 0, x1, y1);
    }

    // The press carries the button's own held bit in the shift state, but the release passes shift
    // alone, because the button is no longer down once it is released.
    void Click(int32_t button, int32_t shift, int32_t x, int32_t y)
    {
        const int32_t held = button == MB_LEFT ? SS_LEFT : SS_RIGHT;
        // Passing false as the last argument matches every other press in these tests.
        FieldMouseDown(g, button, shift | held, x, y, false);
        FieldMouseUp(g, button, shift, x, y);
    }

    TGame g;
    // Records what the game asks of the front end: the cursor, the count and rectangle of shown
    // areas, the main window size and commands handed on.
    TFakeFrontEnd fe;
};

// ------------------------------------------------------------ window parts

struct THitRow {
    // Field coordinates of the probe point, with code the hit part the probe must report.
    int32_t x, y;
    int32_t code;
};

// Rows probe each border, each corner, the size grip, the close button, the caption, the client
// and one pixel beyond each side.
TEST_F(MousePlay, PocketPartsReportTheirCodes)
{
    Make();
    TMyWin& w = g.Field.win[MW_POCKET0];
    w.visible = true;
    // A 208 x 176 frame at (100,100) covers x 100..307 and y 100..275 inclusive, which is why 307
    // is still the right border and 308 already misses.
    RectSetLTWH(w.frame, 100, 100, 208, 176);
    WinSetClientSize(w, false);
    // The client is inset 4 pixels at the left and 22 at the top, which leaves a caption band
    // above it where (150,112) lies.
    ASSERT_EQ(w.client.Left, 104);
    ASSERT_EQ(w.client.Top, 122);
    // With no extent set there is nothing to scroll, so no horizontal bar takes space from the
    // bottom row.
    ASSERT_FALSE(w.hBarShown);
    // (295,262) lies inside the client, yet the grip at the lower right corner still reports
    // HIT_BOTTOMRIGHT.
    const THitRow rows[] = {
        {100, 150, HIT_LEFT},        {307, 150, HIT_RIGHT},       {150, 100, HIT_TOP},
        {150, 275, HIT_BOTTOM},      {101, 101, HIT_TOPLEFT},     {101, 274, HIT_BOTTOMLEFT},
        {306, 274, HIT_BOTTOMRIGHT}, {295, 262, HIT_BOTTOMRIGHT}, // grip over the client
        {298, 110, HIT_CLOSE},       {150, 112, HIT_NONE},        // caption
        {200, 200, HIT_NONE},        {99, 150, HIT_NONE},         {308, 150, HIT_NONE},
    };
    for (const THitRow& r : rows) {
        // With press false the hit test only hovers. It still updates hotButton, which the next
        // check reads after every row.
        EXPECT_EQ(WinHitTest(g, MW_POCKET0, r.x, r.y, false), r.code) << r.x << "," << r.y;
        // The close button alone is a button: it is marked hot, the rest are
        // not.
        EXPECT_EQ(w.hotButton, r.code == HIT_CLOSE ? WB_CLOSE : -1);
    }
    // The caption moves the window; the client does not.
    EXPECT_TRUE(WinFrameHit(g, MW_POCKET0, 150, 112));
    // A point in the client is not a frame hit, so a press there is left to the content and does
    // not move the window.
    EXPECT_FALSE(WinFrameHit(g, MW_POCKET0, 200, 200));
    // A press marks the button pressed too; a hidden window reports nothing.
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, 298, 110, true), HIT_CLOSE);
    EXPECT_TRUE(w.buttons[WB_CLOSE].pressed);
    // Once hidden, even a press on the close button reports nothing and leaves the button
    // unpressed.
    w.visible = false;
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, 298, 110, true), HIT_NONE);
    EXPECT_FALSE(w.buttons[WB_CLOSE].pressed);
}

// Both bars, their arrow buttons, the track on either side of the thumb, and the corner box of a
// side window.
TEST_F(MousePlay, ScrollBarPartsAndSideCorner)
{
    Make();
    TMyWin& w = g.Field.win[MW_POCKET0];
    w.visible = true;
    RectSetLTWH(w.frame, 100, 100, 208, 176);
    // An extent of 1000 in both directions, larger than the client, makes both bars appear.
    w.extentW = w.extentH = 1000;
    w.maxClientW = w.maxClientH = 1000;
    WinSetClientSize(w, false);
    ASSERT_TRUE(w.hBarShown && w.vBarShown);
    const TMyRect& ht = w.buttons[WB_HTHUMB].rect;
    const TMyRect& vt = w.buttons[WB_VTHUMB].rect;
    // Probes 5 pixels into each track, so they lie on the bars and not on the client or frame.
    const int32_t hy = w.hTrack.Top + 5, vx = w.vTrack.Left + 5;
    // The track just right of the thumb pages forward, just as the arrow button does.
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, ht.Right + 3, hy, false), HIT_SCROLLRIGHT);
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, ht.Left + 2, hy, false), HIT_HTHUMB);
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, vx, vt.Bottom + 3, false), HIT_SCROLLDOWN);
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, w.buttons[WB_SCROLLLEFT].rect.Left + 3, hy, false),
              HIT_SCROLLLEFT);
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, vx, w.buttons[WB_SCROLLUP].rect.Top + 3, false),
              HIT_SCROLLUP);
    // Scroll to the middle: the track left of the thumb scrolls back.
    w.scrollX = 400;
    WinLayout(w);
    EXPECT_EQ(WinHitTest(g, MW_POCKET0, w.hTrack.Left + 1, hy, false), HIT_SCROLLLEFT);
    // WinBarsHit is true on the track and false on the client, which lets callers tell scrolling
    // presses from content presses.
    EXPECT_TRUE(WinBarsHit(g, MW_POCKET0, w.hTrack.Left + 1, hy));
    EXPECT_FALSE(WinBarsHit(g, MW_POCKET0, w.client.Left + 5, w.client.Top + 5));

    // A side reports its corner box between the bars as the main window's
    // size grip.
    SetSideSize(g, 1600, 1200);
    EXPECT_EQ(WinHitTest(g, MW_SIDE0, 790, 590, false), HIT_BOTTOMRIGHT);
    EXPECT_EQ(fe.cursor, CURSOR_SIZE_NWSE);
    EXPECT_EQ(WinHitTest(g, MW_SIDE0, 400, 300, false), HIT_NONE);
}

TEST_F(MousePlay, DraggingAPocketsLeftBorderKeepsItsRightEdge)
{
    Make();
    PocketShow(g, MW_POCKET0, true);
    TMyWin& w = g.Field.win[MW_POCKET0];
    // The frame is placed at x 300 so that the left border can be pulled 30 pixels outwards and
    // later pushed far inwards.
    RectSetLTWH(w.frame, 300, 100, 208, 176);
    WinSetClientSize(w, false);
    const TMyRect before = w.frame;
    const int32_t y = 150;
    // One pixel inside the left edge lands on the left border.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, 301, y, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_LEFT);
    // A move to the press point itself leaves the frame exactly as it was.
    FieldMouseMove(g, SS_LEFT, 301, y);
    EXPECT_EQ(w.frame.Left, before.Left);
    EXPECT_EQ(w.frame.Right, before.Right);
    // The pointer moves 30 pixels to the left, so Left moves by 30 and Width grows by 30 while
    // Right stays put.
    FieldMouseMove(g, SS_LEFT, 271, y);
    EXPECT_EQ(w.frame.Left, before.Left - 30);
    EXPECT_EQ(w.frame.Right, before.Right);
    // Past the minimum size the frame stops, still anchored on the right.
    FieldMouseMove(g, SS_LEFT, 501, y);
    EXPECT_EQ(w.frame.Width, w.minClientW + w.frameExtraW);
    EXPECT_EQ(w.frame.Right, before.Right);
    // The release ends the window action, so winAction goes back to HIT_NONE.
    FieldMouseUp(g, MB_LEFT, 0, 501, y);
    EXPECT_EQ(g.Field.winAction.code, HIT_NONE);

    // The caption moves the window by the pointer's way.
    const TMyRect moved = w.frame;
    // 20 pixels in from the left and 8 down from the top lies on the caption, which starts a move
    // and not a resize.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, moved.Left + 20, moved.Top + 8, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_MOVE);
    // The pointer moves by (-50,+40), and the frame's top left corner moves by the same amount.
    FieldMouseMove(g, SS_LEFT, moved.Left - 30, moved.Top + 48);
    EXPECT_EQ(w.frame.Left, moved.Left - 50);
    EXPECT_EQ(w.frame.Top, moved.Top + 40);
    FieldMouseUp(g, MB_LEFT, 0, moved.Left - 30, moved.Top + 48);
}

TEST_F(MousePlay, ThumbnailKeepsItsAspectAndSideCornerResizesTheMainWindow)
{
    Make();
    TMyWin& t = g.Field.win[MW_THUMB];
    // Limits of 400 x 300 give the thumbnail a 4:3 shape, and WinUpdateFrameLimits derives the
    // frame limits from them.
    t.maxClientW = 400;
    t.maxClientH = 300;
    WinUpdateFrameLimits(t);
    t.visible = true;
    WinMoveTo(t, 10, 10);
    WinBringToFront(g, MW_THUMB);
    const int32_t y = (t.frame.Top + t.frame.Bottom) / 2;
    // frame.Right is inclusive, so a press exactly there lands on the right border.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, t.frame.Right, y, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_RIGHT);
    // Pulls the right border so the frame is 200 + frameExtraW wide, which leaves a 200 pixel
    // client. The height follows the 4:3 shape: 200 * 300 / 400 = 150.
    FieldMouseMove(g, SS_LEFT, t.frame.Left + 200 + t.frameExtraW - 1, y);
    EXPECT_EQ(t.client.Width, 200);
    EXPECT_EQ(t.client.Height, 150);
    FieldMouseUp(g, MB_LEFT, 0, t.frame.Right, y);

    // With mainW 820 and mainH 680, dragging the side's corner from (790,590) to (750,600) moves
    // the pointer by (-40,+10). The main window is asked for 780 x 690.
    SetSideSize(g, 1600, 1200);
    g.Field.mainW = 820;
    g.Field.mainH = 680;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, 790, 590, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_BOTTOMRIGHT);
    FieldMouseMove(g, SS_LEFT, 750, 600);
    EXPECT_EQ(fe.mainW, 780);
    EXPECT_EQ(fe.mainH, 690);
    FieldMouseUp(g, MB_LEFT, 0, 750, 600);
}

// Here MW_POCKET2 is tied to MI_PocketsPocket3 and BI_Pocket3. A click on its close button hides
// it and clears both the menu check and the toolbar button.
TEST_F(MousePlay, ClosingAPocketByItsButton)
{
    Make();
    PocketShow(g, MW_POCKET2, true);
    const TMyWin& w = g.Field.win[MW_POCKET2];
    ASSERT_TRUE(w.visible);
    const TMyRect close = w.buttons[WB_CLOSE].rect;
    // The press alone only marks the button pressed; the pocket closes on the release over the
    // button.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, close.Left + 5, close.Top + 5, false);
    EXPECT_TRUE(w.buttons[WB_CLOSE].pressed);
    FieldMouseUp(g, MB_LEFT, 0, close.Left + 5, close.Top + 5);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(g.Menu.items[MI_PocketsPocket3].checked);
    EXPECT_FALSE(g.Menu.buttons[BI_Pocket3].pressed);
}

TEST_F(MousePlay, HoverMarksButtonsHotAndSetsSizingPointers)
{
    Make();
    PocketShow(g, MW_POCKET0, true);
    const TMyWin& w = g.Field.win[MW_POCKET0];
    const TMyRect close = w.buttons[WB_CLOSE].rect;
    // Draws first so that the count of shown areas starts from a finished view and counts only
    // what the hover adds.
    Redraw(g);
    const int32_t shown = fe.showAreas;
    // A move with no buttons held is a hover.
    FieldMouseMove(g, 0, close.Left + 3, close.Top + 3);
    EXPECT_TRUE(w.buttons[WB_CLOSE].hot);
    EXPECT_EQ(g.Field.winAction.hover, HIT_CLOSE);
    // Only the button was repainted.
    EXPECT_EQ(fe.showAreas, shown + 1);
    EXPECT_EQ(fe.lastArea[0], close.Left);
    EXPECT_EQ(fe.lastArea[2], close.Width);
    // 60 pixels down the left border: the close button loses its hot mark and the pointer becomes
    // the west-east sizing cursor.
    FieldMouseMove(g, 0, w.frame.Left, w.frame.Top + 60);
    EXPECT_FALSE(w.buttons[WB_CLOSE].hot);
    EXPECT_EQ(fe.cursor, CURSOR_SIZE_WE);
    FieldMouseMove(g, 0, w.frame.Left + 30, w.frame.Bottom);
    EXPECT_EQ(fe.cursor, CURSOR_SIZE_NS);
    // The point (20,400) lies off the pocket's frame and parts, so the plain arrow comes back.
    FieldMouseMove(g, 0, 20, 400);
    EXPECT_EQ(fe.cursor, CURSOR_ARROW);
}

// ------------------------------------------------------------------ picking

// The topmost piece as the drawing order defines it: the order sorted
// descending by the plain exchange sort, walked until a piece's cut-map
// pixel matches.
int32_t ReferenceHit(const TGame& g, int32_t x, int32_t y)
{
    // The model walks pieces from the top of the stacking down and returns the first that is in
    // the current window, whose box holds the point and whose mask pixel there carries its region
    // code. It returns -1 when none match.
    const int32_t n = PieceCount(g);
    std::vector<ORDER_P> order(static_cast<size_t>(n));
    // The true flag sorts descending, so that order begins with the topmost piece.
    SortPiecesPlain(order, g.Pieces, n, true);
    const TMyWin& w = g.Field.win[g.Field.current];
    // Field coordinates become the current window's content coordinates before they are compared
    // with piece positions.
    const int32_t cx = FieldToContentX(w, x), cy = FieldToContentY(w, y);
    for (const ORDER_P& o : order) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(o.index)];
        if (t.window != g.Field.current)
            continue;
        // A half-open box test: a piece at x 100 that is 50 wide covers 100..149.
        if (t.x <= cx && cx < t.x + t.curW && t.y <= cy && cy < t.y + t.curH) {
            // Each rotation has its own mask bitmap. The point's offset from the piece's origin,
            // added to srcX and srcY, the piece's box in that map, gives the mask pixel to read.
            const uint8_t* p =
                BmpPixelPtr(g.MaskBmp[t.rotation], cx - t.x + t.srcX, cy - t.y + t.srcY);
            // Only the first byte of the pixel is compared with the region code.
            if (p[0] == t.regionCode)
                return o.index;
        }
    }
    return -1;
}

// Over thousands of random points on a crowded pile, HitPiece must match the model exactly,
// including the tie order among pieces in the same group.
TEST_F(MousePlay, HitPieceEqualsTheDrawingOrderWalkOnAPile)
{
    TFieldGameSetup setup;
    setup.rotate = true;
    Make(setup);
    // A fixed seed makes the pile and the probe points the same on every run.
    std::mt19937 rng(7);
    // Pile every piece into a small area with few distinct groups, so that
    // many points lie on several pieces and hit pieces share groups.
    for (int32_t i = 0; i < N(); ++i) {
        // Positions fall in x 50..169 and y 60..159, and groups in 0..11, so pieces overlap
        // heavily and share groups.
        P(i).x = static_cast<int32_t>(rng() % 120) + 50;
        P(i).y = static_cast<int32_t>(rng() % 100) + 60;
        P(i).group = static_cast<int32_t>(rng() % 12);
    }
    WinActivate(g, MW_SIDE0);
    int32_t hits = 0, ties = 0;
    // 3000 probes in x 30..289 and y 40..279 cover the pile and some empty space around it.
    for (int32_t k = 0; k < 3000; ++k) {
        const int32_t x = static_cast<int32_t>(rng() % 260) + 30;
        const int32_t y = static_cast<int32_t>(rng() % 240) + 40;
        const int32_t want = ReferenceHit(g, x, y);
        ASSERT_EQ(HitPiece(g, x, y), want) << x << "," << y;
        hits += want >= 0;
        // The loop counts probes where two or more covering pieces share the highest group. It
        // uses field coordinates as content coordinates and looks at pieces of every window; it
        // only sizes the tie count and is never compared with HitPiece.
        int32_t top = -1, same = 0;
        const int32_t cx = x, cy = y;
        for (int32_t i = 0; i < N(); ++i) {
            const TILE_P& t = P(i);
            if (cx < t.x || cy < t.y || cx >= t.x + t.curW || cy >= t.y + t.curH)
                continue;
            if (BmpPixelPtr(g.MaskBmp[t.rotation], cx - t.x + t.srcX, cy - t.y + t.srcY)[0] !=
                t.regionCode)
                continue;
            if (t.group > top) {
                top = t.group;
                same = 1;
            } else if (t.group == top) {
                ++same;
            }
        }
        ties += same > 1;
    }
    // These floors make sure the random mix really exercised hits and ties rather than passing on
    // mostly empty points.
    EXPECT_GT(hits, 500);
    EXPECT_GT(ties, 50);
    // The order is left ascending, as drawing expects.
    std::vector<ORDER_P> asc(static_cast<size_t>(N()));
    // The false flag gives the ascending order, which g.Order must match piece for piece once the
    // hit tests are done.
    SortPiecesPlain(asc, g.Pieces, N(), false);
    for (int32_t i = 0; i < N(); ++i)
        EXPECT_EQ(g.Order[static_cast<size_t>(i)].index, asc[static_cast<size_t>(i)].index);
}

TEST_F(MousePlay, HitPieceMissesTheCutAwayPartsOfItsRectangle)
{
    Make();
    // With piece 5 alone on side 0, any other result at its pixels could only be wrong.
    Isolate({5});
    int32_t inside = 0, outside = 0;
    const TILE_P& t = P(5);
    // Every pixel of the piece's box is probed, and the expected answer comes from the unturned
    // mask, index 0.
    for (int32_t dy = 0; dy < t.curH; ++dy)
        for (int32_t dx = 0; dx < t.curW; ++dx) {
            const bool own = BmpPixelPtr(g.MaskBmp[0], t.srcX + dx, t.srcY + dy)[0] == t.regionCode;
            // PieceFieldX and PieceFieldY give the piece's position in field coordinates, which is
            // what HitPiece takes.
            const int32_t got = HitPiece(g, PieceFieldX(g, 5) + dx, PieceFieldY(g, 5) + dy);
            ASSERT_EQ(got, own ? 5 : -1);
            (own ? inside : outside)++;
        }
    // Both counts must be positive, proving the box really holds cut-away pixels that HitPiece has
    // to miss.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    // One pixel left of the box misses too.
    EXPECT_EQ(HitPiece(g, PieceFieldX(g, 5) - 1, PieceFieldY(g, 5)), -1);
}

// ----------------------------------------------------------------- dragging

TEST_F(MousePlay, ADraggedPieceFollowsThePointerAndComesToTheTop)
{
    Make();
    // Piece 9 stays as the only other piece on side 0, and the press on piece 3 must not pick it.
    Isolate({3, 9});
    int32_t fx, fy;
    PointPicking(3, fx, fy);
    const int32_t x0 = PieceFieldX(g, 3), y0 = PieceFieldY(g, 3);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    EXPECT_EQ(g.Field.mode, TMouseMode::DraggingPieces);
    EXPECT_EQ(g.Field.dragged, 3);
    // Lifting gives the piece group N() - 1, the top of the stacking, so it draws over everything
    // else.
    EXPECT_EQ(P(3).group, N() - 1);
    // The pointer moves by (+37,-11), and the piece moves by exactly the same amount, keeping the
    // grab point fixed.
    FieldMouseMove(g, SS_LEFT, fx + 37, fy - 11);
    EXPECT_EQ(PieceFieldX(g, 3), x0 + 37);
    EXPECT_EQ(PieceFieldY(g, 3), y0 - 11);
    EXPECT_TRUE(g.bModified);
    // The release point differs from the last move, and the piece lands at the release offset
    // (+40,-12), so the release applies its own position.
    FieldMouseUp(g, MB_LEFT, 0, fx + 40, fy - 12);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(g.Field.dragged, -1);
    EXPECT_EQ(PieceFieldX(g, 3), x0 + 40);
    EXPECT_EQ(PieceFieldY(g, 3), y0 - 12);
    // bBusy must be false again once the release has finished.
    EXPECT_FALSE(g.bBusy);
}

// A drag step repaints and shows only where the Jig was and is now; the view
// must still equal a full repaint of the still scene plus the moving Jig,
// also when the Jig runs over the window's edge and with the glass up.
TEST_F(MousePlay, DragStepsRepaintOnlyTheTouchedPartYetMatchAFullRepaint)
{
    // Piece 7 is lifted without isolating it, so the still scene behind the moving Jig holds all
    // the other pieces.
    Make();
    TField& f = g.Field;
    int32_t fx, fy;
    PointPicking(7, fx, fy);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    ASSERT_EQ(f.mode, TMouseMode::DraggingPieces);
    TMyBmp ref;
    ASSERT_TRUE(BmpCreate24(ref, f.view.width, f.view.height));
    // The area is computed in 64 bits so that the product of width and height cannot overflow.
    const int64_t fieldArea = int64_t{f.fieldRect.Width} * f.fieldRect.Height;
    // The client rectangle is copied before any move, because the third step aims just inside its
    // left edge to push the Jig partly outside the window.
    const TMyRect client = f.win[P(7).window].client;
    const struct {
        int32_t x, y;
        bool glass;
    } steps[] = {{fx + 5, fy + 3, false},
                 {fx + 60, fy - 40, false},
                 {client.Left + 2, fy, false}, // partly outside the window
                 {fx + 120, fy + 90, false},
                 {fx + 30, fy + 30, true}};
    for (const auto& st : steps) {
        // The glass command toggles, so it runs only when the glass is not already up.
        if (st.glass && !f.glass.win.visible)
            RunFieldCommand(g, MI_GameGlass);
        const int before = fe.showAreas;
        FieldMouseMove(g, SS_LEFT, st.x, st.y);
        // Each move shows exactly one area. lastArea holds left, top, width and height in that
        // order.
        ASSERT_EQ(fe.showAreas, before + 1);
        const int64_t shown = int64_t{fe.lastArea[2]} * fe.lastArea[3];
        if (st.glass) {
            // With the glass up the whole field rectangle is shown, since the glass shows what
            // lies under it.
            EXPECT_EQ(shown, fieldArea) << "the glass shows what lies under it";
        } else {
            // Without the glass the shown area stays under half the field, and the Jig's current
            // bounds must fit inside it. The inclusive right edge is left + width - 1.
            EXPECT_LT(shown, fieldArea / 2) << st.x << "," << st.y;
            const TMyRect now = MovingBounds(g);
            EXPECT_GE(now.Left, fe.lastArea[0]);
            EXPECT_GE(now.Top, fe.lastArea[1]);
            EXPECT_LE(now.Right, fe.lastArea[0] + fe.lastArea[2] - 1);
            EXPECT_LE(now.Bottom, fe.lastArea[1] + fe.lastArea[3] - 1);
        }
        if (!st.glass) {
            // The reference is the back buffer area with the moving layer drawn over it. It must
            // match the view byte for byte.
            DrawArea(g, ref, f.fieldRect, AREA_BACK_BUFFER);
            DrawArea(g, ref, f.fieldRect, AREA_MOVING);
            ASSERT_EQ(std::memcmp(ref.bits, f.view.bits, static_cast<size_t>(ref.size)), 0)
                << "step to " << st.x << "," << st.y;
        }
    }
    FieldMouseUp(g, MB_LEFT, 0, fx + 30, fy + 30);
}

// A press on a loose Jig while the view shows the plain scene lifts it by
// redrawing only where it lies; the back buffer and the view must be what
// the full preparation gives. With the glass up the full one runs.
TEST_F(MousePlay, LiftingAJigRedrawsOnlyWhereItLayYetMatchesTheFullPreparation)
{
    Make();
    TField& f = g.Field;
    TMyBmp back, view;
    ASSERT_TRUE(BmpCreate24(back, f.view.width, f.view.height));
    ASSERT_TRUE(BmpCreate24(view, f.view.width, f.view.height));
    const int64_t fieldArea = int64_t{f.fieldRect.Width} * f.fieldRect.Height;
    // Three pieces, each lifted once with the glass down and once with it up.
    for (const int32_t k : {7, 2, 11}) {
        for (const bool glass : {false, true}) {
            if (glass != f.glass.win.visible)
                RunFieldCommand(g, MI_GameGlass);
            // A full redraw first leaves the view showing the plain scene only when the glass is
            // down. The partial lift depends on that, as the viewIsScene check confirms.
            RequestFullRedraw(g);
            Redraw(g);
            ASSERT_EQ(f.viewIsScene, !glass);
            int32_t fx, fy;
            PointPicking(k, fx, fy);
            FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
            ASSERT_EQ(f.mode, TMouseMode::DraggingPieces);
            // With the glass up the whole field is shown; without it, only a small area around the
            // lifted piece.
            const int64_t shown = int64_t{fe.lastArea[2]} * fe.lastArea[3];
            if (glass)
                EXPECT_EQ(shown, fieldArea);
            else
                EXPECT_LT(shown, fieldArea / 2) << "piece " << k;
            // Snapshots the back buffer and view made by the press. PrepareDrag with
            // PREPARE_PIECES then rebuilds them by the full preparation, and both must come out
            // unchanged.
            std::memcpy(back.bits, f.backBuffer.bits, static_cast<size_t>(back.size));
            std::memcpy(view.bits, f.view.bits, static_cast<size_t>(view.size));
            PrepareDrag(g, PREPARE_PIECES);
            EXPECT_EQ(std::memcmp(back.bits, f.backBuffer.bits, static_cast<size_t>(back.size)), 0)
                << "back buffer, piece " << k << (glass ? " with the glass" : "");
            // The view is compared only without the glass, because with the glass up the view is
            // not the plain scene.
            if (!glass) {
                EXPECT_EQ(std::memcmp(view.bits, f.view.bits, static_cast<size_t>(view.size)), 0)
                    << "view, piece " << k;
            }
            // Releasing at the press point ends the drag, so the next round starts idle.
            FieldMouseUp(g, MB_LEFT, 0, fx, fy);
        }
    }
}

TEST_F(MousePlay, ADragIntoAPocketAndBack)
{
    Make();
    Isolate({4});
    // Placed at (100,300) on side 0, away from where the pocket is shown.
    P(4).x = 100;
    P(4).y = 300;
    PocketShow(g, MW_POCKET0, true);
    const TMyWin& pocket = g.Field.win[MW_POCKET0];
    ASSERT_TRUE(pocket.visible);
    ASSERT_EQ(pocket.jigCount, 0);
    int32_t fx, fy;
    PointPicking(4, fx, fy);
    // The grab offset from the pointer to the piece's field position must survive the move into
    // the pocket.
    const int32_t grabX = PieceFieldX(g, 4) - fx, grabY = PieceFieldY(g, 4) - fy;
    const int32_t px = (pocket.client.Left + pocket.client.Right) / 2;
    const int32_t py = (pocket.client.Top + pocket.client.Bottom) / 2;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    // A single move into the pocket's client is enough to change the piece's window to the pocket
    // and make the pocket current.
    FieldMouseMove(g, SS_LEFT, px, py);
    EXPECT_EQ(P(4).window, MW_POCKET0);
    EXPECT_EQ(g.Field.current, MW_POCKET0);
    EXPECT_EQ(pocket.jigCount, 1);
    // The caption shows the pocket's count, and the toolbar button's skin index changes from 9 to
    // 10 while the pocket holds a Jig.
    EXPECT_NE(pocket.caption.find("(1)"), std::string::npos) << pocket.caption;
    EXPECT_EQ(g.Menu.buttons[BI_Pocket1].skinIndex, 10);
    // The piece stays under the pointer in the pocket's own coordinates.
    EXPECT_EQ(PieceFieldX(g, 4) - px, grabX);
    EXPECT_EQ(PieceFieldY(g, 4) - py, grabY);
    FieldMouseUp(g, MB_LEFT, 0, px, py);
    EXPECT_EQ(P(4).window, MW_POCKET0);
    // After the drop the pocket's content extent is no longer empty.
    EXPECT_GT(pocket.extentW, 0);

    // Back to the side.
    PointPicking(4, fx, fy);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    // (150,400) is a field point on side 0, outside the pocket, so the drop returns the piece to
    // side 0 and the pocket's count goes back to zero.
    FieldMouseMove(g, SS_LEFT, 150, 400);
    FieldMouseUp(g, MB_LEFT, 0, 150, 400);
    EXPECT_EQ(P(4).window, MW_SIDE0);
    EXPECT_EQ(pocket.jigCount, 0);
    EXPECT_EQ(g.Menu.buttons[BI_Pocket1].skinIndex, 9);
}

TEST_F(MousePlay, DropTargetsAreOtherSidesOrPockets)
{
    Make();
    PocketShow(g, MW_POCKET1, true);
    const TMyWin& pocket = g.Field.win[MW_POCKET1];
    // A point 5 pixels inside the pocket's client.
    const int32_t px = pocket.client.Left + 5, py = pocket.client.Top + 5;
    WinActivate(g, MW_SIDE0);
    EXPECT_EQ(DropTarget(g, px, py), MW_POCKET1);
    // While side 0 is current, a point on side 0 is no target at all.
    EXPECT_EQ(DropTarget(g, 10, 400), WIN_NONE); // the current window itself
    // Two sides never exchange pieces by dragging, even both shown.
    g.Field.win[MW_SIDE1].visible = true;
    // Swaps the first two stacking entries so that side 1 takes side 0's place in the stacking.
    // Even then, a point on the other side is no target.
    std::swap(g.Field.stack[0], g.Field.stack[1]);
    WinActivate(g, MW_SIDE1);
    EXPECT_EQ(DropTarget(g, 10, 400), WIN_NONE);
    // From a pocket, the shown side under the point is a valid target.
    WinActivate(g, MW_POCKET1);
    EXPECT_EQ(DropTarget(g, 10, 400), MW_SIDE0);
    // The thumbnail takes no pieces.
    TMyWin& t = g.Field.win[MW_THUMB];
    t.visible = true;
    // The thumbnail is moved onto side 0 and brought to the front. A point on its client still
    // yields side 0, the window below it.
    WinMoveTo(t, 10, 380);
    WinBringToFront(g, MW_THUMB);
    WinActivate(g, MW_POCKET1);
    EXPECT_EQ(DropTarget(g, t.client.Left + 3, t.client.Top + 3), MW_SIDE0);
}

TEST_F(MousePlay, ClickToDragPicksUpOnAClickAndDropsOnTheNext)
{
    Make();
    Isolate({6, 7});
    // With click-to-drag, a short click picks up and a second click drops.
    g.Play.bClickToDrag = true;
    int32_t fx, fy;
    PointPicking(6, fx, fy);
    const int32_t x0 = PieceFieldX(g, 6), y0 = PieceFieldY(g, 6);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    // The release falls within 1 pixel across and 2 down of the press, so the piece stays lifted.
    FieldMouseUp(g, MB_LEFT, 0, fx + 1, fy + 2);
    ASSERT_EQ(g.Field.mode, TMouseMode::DraggingPieces);
    // A move with no buttons held carries the lifted piece by (+60,+45).
    FieldMouseMove(g, 0, fx + 60, fy + 45);
    EXPECT_EQ(PieceFieldX(g, 6), x0 + 60);
    EXPECT_EQ(PieceFieldY(g, 6), y0 + 45);
    // The second press keeps the drag going; only its release drops the piece.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx + 60, fy + 45, false);
    EXPECT_EQ(g.Field.mode, TMouseMode::DraggingPieces);
    FieldMouseUp(g, MB_LEFT, 0, fx + 60, fy + 45);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(PieceFieldX(g, 6), x0 + 60);

    // A release farther than 1 x 2 pixels from the press drops at once.
    PointPicking(6, fx, fy);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    // A release 2 pixels across drops at once, and so does one 3 pixels down. Each axis beyond its
    // own limit is enough by itself.
    FieldMouseUp(g, MB_LEFT, 0, fx + 2, fy);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    PointPicking(6, fx, fy);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    FieldMouseUp(g, MB_LEFT, 0, fx, fy + 3);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
}

// ----------------------------------------------------- turning and sending

struct TSchemeRow {
    // The row's label, shown through SCOPED_TRACE.
    const char* name;
    // True selects the simple play scheme in place of the default one.
    bool simple;
    // The pressed button and any extra shift keys; the held-button bit is added when the press is
    // made.
    int32_t button, shift;
    int32_t turn;  // quarter turns clockwise the press gives
    bool sent;     // the Jig went to the other side
    bool dragging; // the press started a drag
};

// Each row builds a fresh game, so a turn or send in one row cannot carry over into the next.
TEST_F(MousePlay, PlaySchemesMapButtonsToTurnsSendsAndDrags)
{
    const TSchemeRow rows[] = {
        {"standard right+ctrl", false, MB_RIGHT, SS_CTRL, 1, false, false},
        {"standard left+ctrl", false, MB_LEFT, SS_CTRL, 3, false, false},
        {"standard right", false, MB_RIGHT, 0, 0, true, false},
        {"standard left", false, MB_LEFT, 0, 0, false, true},
        {"standard left+shift", false, MB_LEFT, SS_SHIFT, 0, false, false},
        {"simple right", true, MB_RIGHT, 0, 1, false, false},
        {"simple right+ctrl", true, MB_RIGHT, SS_CTRL, 3, false, false},
        {"simple left+ctrl", true, MB_LEFT, SS_CTRL, 0, false, false},
    };
    TFieldGameSetup setup;
    setup.rotate = true;
    for (const TSchemeRow& r : rows) {
        SCOPED_TRACE(r.name);
        TGame game;
        TFakeFrontEnd f;
        ASSERT_TRUE(MakeFieldGame(game, setup, &f));
        if (r.simple) {
            // The whole play scheme is replaced by a fixed set of values given in PLAY_SCHEME's
            // field order.
            game.Play = PLAY_SCHEME{1, 0, 1, 4, 0, 4, true, false};
        }
        const int32_t k = 12;
        int32_t fx, fy;
        ASSERT_TRUE(PointOnPiece(game, k, fx, fy));
        ASSERT_EQ(HitPiece(game, fx, fy), k);
        // The rotation is saved so the expected value can be taken modulo 4. For example, rotation
        // 3 plus a turn of 3 gives 6 % 4 = 2.
        const uint8_t rot = game.Pieces[k].rotation;
        const int32_t held = r.button == MB_LEFT ? SS_LEFT : SS_RIGHT;
        FieldMouseDown(game, r.button, r.shift | held, fx, fy, false);
        EXPECT_EQ(game.Field.mode == TMouseMode::DraggingPieces, r.dragging);
        // The rotation and window are checked only after the release, so a turn or send may happen
        // on either the press or the release.
        FieldMouseUp(game, r.button, r.shift, fx, fy);
        EXPECT_EQ(game.Pieces[k].rotation, (rot + r.turn) % 4);
        // A sent Jig ends on MW_SIDE1, and any other Jig stays on MW_SIDE0.
        EXPECT_EQ(game.Pieces[k].window, r.sent ? MW_SIDE1 : MW_SIDE0);
        EXPECT_EQ(game.Field.mode, TMouseMode::Idle);
        if (r.turn != 0) { // turned about the pointer: still under it
            EXPECT_EQ(HitPiece(game, fx, fy), k);
        }
    }
}

TEST_F(MousePlay, TheWheelTurnsCounterClockwiseUpwardsWhateverThePair)
{
    TFieldGameSetup setup;
    setup.rotate = true;
    Make(setup);
    const int32_t k = 20;
    int32_t fx, fy;
    PointPicking(k, fx, fy);
    const TILE_P start = P(k);
    // A step up turns a quarter counter-clockwise, which in clockwise quarter turns is +3 modulo
    // 4.
    FieldWheel(g, true, fx, fy);
    EXPECT_EQ(P(k).rotation, (start.rotation + 3) % 4);
    EXPECT_EQ(HitPiece(g, fx, fy), k);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    // Three more steps up make four in all, which brings the rotation back to the start.
    for (int32_t i = 0; i < 3; ++i)
        FieldWheel(g, true, fx, fy);
    // Four quarter turns about the same point come back exactly.
    EXPECT_EQ(P(k).rotation, start.rotation);
    EXPECT_EQ(P(k).x, start.x);
    EXPECT_EQ(P(k).y, start.y);
    // A step down gives +1, one quarter clockwise.
    FieldWheel(g, false, fx, fy);
    EXPECT_EQ(P(k).rotation, (start.rotation + 1) % 4);
    // Outside the field the step is ignored; without rotation nothing turns.
    FieldWheel(g, false, -5, fy);
    EXPECT_EQ(P(k).rotation, (start.rotation + 1) % 4);
    // With CurJigP.Rotate cleared, wheel steps turn nothing.
    g.CurJigP.Rotate = 0;
    FieldWheel(g, false, fx, fy);
    EXPECT_EQ(P(k).rotation, (start.rotation + 1) % 4);
}

TEST_F(MousePlay, ClockwiseTurnOfAJigKeepsItsShapeAboutThePointer)
{
    TFieldGameSetup setup;
    setup.rotate = true;
    Make(setup);
    // Two pieces joined at their true places, rotation 0.
    const int32_t a = 0, b = P(0).neighbours[0] >= 0 ? P(0).neighbours[0] : 1;
    for (int32_t k : {a, b}) {
        P(k).rotation = 0;
        // PieceRecalc refreshes the piece's measures for rotation 0 before its pieceLeft and
        // pieceTop are read.
        PieceRecalc(CutJobOf(g), k);
        // Each piece goes to 300 + pieceLeft and 200 + pieceTop, so the pair keeps the same offset
        // it has in the cut picture. The shared group 1000 makes them one Jig.
        P(k).x = 300 + P(k).pieceLeft;
        P(k).y = 200 + P(k).pieceTop;
        P(k).group = 1000;
    }
    Isolate({a, b});
    int32_t fx, fy;
    PointPicking(a, fx, fy);
    // In the standard scheme a right press with Ctrl turns a quarter clockwise, as the scheme rows
    // show.
    FieldMouseDown(g, MB_RIGHT, SS_CTRL | SS_RIGHT, fx, fy, false);
    FieldMouseUp(g, MB_RIGHT, SS_CTRL, fx, fy);
    ASSERT_EQ(P(a).rotation, 1);
    ASSERT_EQ(P(b).rotation, 1);
    // Both lie where their rotated cut-map boxes say: the relative offset
    // of the boxes in the turned map.
    EXPECT_EQ(P(b).x - P(a).x, P(b).srcX - P(a).srcX);
    EXPECT_EQ(P(b).y - P(a).y, P(b).srcY - P(a).srcY);
    EXPECT_EQ(HitPiece(g, fx, fy), a);
}

TEST_F(MousePlay, TheFrameJigIsNeverTurned)
{
    TFieldGameSetup setup;
    setup.rotate = true;
    setup.border = true;
    Make(setup);
    // FramePiece returns the frame piece's index, or a negative value when the setup gives none.
    const int32_t frame = FramePiece(g);
    ASSERT_GE(frame, 0);
    Isolate({frame});
    int32_t fx, fy;
    PointPicking(frame, fx, fy);
    const TILE_P before = P(frame);
    // The same right press with Ctrl that turns other Jigs changes neither the frame's rotation
    // nor its position.
    FieldMouseDown(g, MB_RIGHT, SS_CTRL | SS_RIGHT, fx, fy, false);
    FieldMouseUp(g, MB_RIGHT, SS_CTRL, fx, fy);
    EXPECT_EQ(P(frame).rotation, 0);
    EXPECT_EQ(P(frame).x, before.x);
    EXPECT_EQ(P(frame).y, before.y);
}

TEST_F(MousePlay, SendingIsOffInSingleWindowPlayAndSpaceSwitchesSides)
{
    Make();
    int32_t fx, fy;
    PointPicking(8, fx, fy);
    // In single-window play a right click leaves the piece where it is.
    g.Play.bSingleWin = true;
    Click(MB_RIGHT, 0, fx, fy);
    EXPECT_EQ(P(8).window, MW_SIDE0);
    g.Play.bSingleWin = false;
    // With two windows the same click sends it to side 1, while side 0 stays the one shown.
    Click(MB_RIGHT, 0, fx, fy);
    EXPECT_EQ(P(8).window, MW_SIDE1);
    EXPECT_EQ(g.Field.sideShown, 0);

    // The command runs on the key's release after its press; a lone press does nothing.
    FormKeyDown(g, KEY_SPACE, 0);
    FormKeyUp(g, KEY_SPACE, 0);
    EXPECT_EQ(g.Field.sideShown, 1);
    EXPECT_TRUE(g.Field.win[MW_SIDE1].visible);
    EXPECT_FALSE(g.Field.win[MW_SIDE0].visible);
    // The toolbar button BI_Win2 shows side 1 as the side in view.
    EXPECT_TRUE(g.Menu.buttons[BI_Win2].pressed);
    // The piece is on show again and can be sent back.
    Click(MB_RIGHT, 0, fx, fy);
    EXPECT_EQ(P(8).window, MW_SIDE0);

    // In single-window play Space does not switch, so sideShown stays 1.
    g.Play.bSingleWin = true;
    FormKeyDown(g, KEY_SPACE, 0);
    FormKeyUp(g, KEY_SPACE, 0);
    EXPECT_EQ(g.Field.sideShown, 1);
}

TEST_F(MousePlay, SpaceCarriesADraggedJigToTheOtherSide)
{
    Make();
    int32_t fx, fy;
    PointPicking(2, fx, fy);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    // Space pressed during a drag moves the lifted Jig to side 1, and the drag then carries on
    // there.
    FormKeyDown(g, KEY_SPACE, 0);
    FormKeyUp(g, KEY_SPACE, 0);
    EXPECT_EQ(P(2).window, MW_SIDE1);
    FieldMouseMove(g, SS_LEFT, fx + 10, fy);
    FieldMouseUp(g, MB_LEFT, 0, fx + 10, fy);
    EXPECT_EQ(P(2).window, MW_SIDE1);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
}

// -------------------------------------------------------- band and select

TEST_F(MousePlay, TheBandSelectsJigsWhoseMiddleThirdItCovers)
{
    Make();
    Isolate({10, 11});
    // Piece 11 lies 300 pixels to the right, so every band tried around piece 10 misses it.
    P(10).x = 100;
    P(10).y = 100;
    P(11).x = 400;
    P(11).y = 100;
    WinActivate(g, MW_SIDE0);
    const TILE_P& t = P(10);
    // For example, a box 90 x 60 gives f = 30 and h = 20. The band must cover at least x + 30 .. x
    // + 59 and y + 20 .. y + 39.
    const int32_t f = t.curW / 3, h = t.curH / 3;
    struct TRow {
        int32_t l, tp, w, ht;
        bool selected;
    } rows[] = {
        {t.x + f, t.y + h, t.curW - 2 * f, t.curH - 2 * h, true},
        {t.x + f + 1, t.y + h, t.curW - 2 * f - 1, t.curH - 2 * h, false},
        {t.x + f, t.y + h, t.curW - 2 * f - 1, t.curH - 2 * h, false},
        {t.x + f, t.y + h + 1, t.curW - 2 * f, t.curH - 2 * h, false},
        {t.x + f, t.y + h, t.curW - 2 * f, t.curH - 2 * h - 1, false},
        {t.x - 50, t.y - 50, t.curW + 100, t.curH + 100, true},
    };
    for (const TRow& r : rows) {
        // Clears any selection before each row, so each row's result stands alone.
        DeselectAll(g);
        // The band is set directly instead of being pulled with the mouse.
        RectSetLTWH(g.Field.band, r.l, r.tp, r.w, r.ht);
        SelectInBand(g);
        EXPECT_EQ(P(10).selected, r.selected) << r.l << "," << r.tp << " " << r.w << "x" << r.ht;
        EXPECT_FALSE(P(11).selected);
        EXPECT_EQ(g.Field.hasSelection, r.selected);
        // The Arrange menu item and toolbar button are enabled exactly when something is selected.
        EXPECT_EQ(g.Menu.items[MI_GameArrange].enabled, r.selected);
        EXPECT_EQ(g.Menu.buttons[BI_Arrange].enabled, r.selected);
    }
}

TEST_F(MousePlay, PullingABandWithTheMouseEitherWay)
{
    Make();
    Isolate({10, 11});
    P(10).x = 100;
    P(10).y = 100;
    P(11).x = 400;
    P(11).y = 300;
    const TILE_P& t = P(10);
    // From the lower right to the upper left: the band is normalised.
    LeftDrag(t.x + t.curW + 10, t.y + t.curH + 10, t.x - 10, t.y - 10);
    EXPECT_TRUE(P(10).selected);
    EXPECT_FALSE(P(11).selected);
    EXPECT_TRUE(g.Field.hasSelection);
    // The selection is the top of the stacking.
    EXPECT_GT(P(10).group, P(11).group);

    // A selection drag moves every selected piece and never joins.
    int32_t fx, fy;
    // A press on a selected piece moves the selection; the 25 pixel drag moves piece 10 by 25 and
    // keeps it selected.
    PointPicking(10, fx, fy);
    const int32_t x0 = P(10).x;
    LeftDrag(fx, fy, fx + 25, fy);
    EXPECT_EQ(P(10).x, x0 + 25);
    EXPECT_TRUE(P(10).selected);
    // A press on empty content clears it.
    LeftDrag(700, 50, 705, 55);
    EXPECT_FALSE(P(10).selected);
    EXPECT_FALSE(g.Field.hasSelection);
}

TEST_F(MousePlay, BringSelectionToFrontRenumbersInDrawingOrder)
{
    Make();
    std::mt19937 rng(3);
    for (int32_t i = 0; i < N(); ++i) {
        // Groups are multiples of 3 in 0..87, so gaps and shared groups both occur, and about one
        // piece in four is selected.
        P(i).group = static_cast<int32_t>(rng() % 30) * 3;
        P(i).selected = rng() % 4 == 0;
    }
    // The expected result is built on a copy. Selected groups are lifted above every other group
    // with their order kept, then renumbered densely.
    std::vector<TILE_P> plain(g.Pieces.begin(), g.Pieces.begin() + N());
    int32_t top = 0;
    for (const TILE_P& t : plain)
        top = std::max(top, t.group);
    for (TILE_P& t : plain)
        if (t.selected)
            t.group += top + 1000;
    std::vector<ORDER_P> order(plain.size());
    // The ascending plain sort fixes the drawing order that the renumbering walks.
    SortPiecesPlain(order, plain, N(), false);
    std::vector<int32_t> want(plain.size());
    int32_t next = -1;
    // Numbers start at 0 and go up by one at each change of group, so pieces in one group share a
    // number. For example, groups 0, 0, 6 and 1099 become 0, 0, 1 and 2.
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || order[k].group != order[k - 1].group)
            ++next;
        want[static_cast<size_t>(order[k].index)] = next;
    }
    BringSelectionToFront(g);
    for (int32_t i = 0; i < N(); ++i)
        EXPECT_EQ(P(i).group, want[static_cast<size_t>(i)]) << i;
}

TEST_F(MousePlay, BringJigToFrontClosesTheGapBelowIt)
{
    Make();
    // Each piece gets its own index as its group.
    for (int32_t i = 0; i < N(); ++i)
        P(i).group = i;
    P(5).group = 4; // pieces 4 and 5 form a Jig
    g.Field.dragged = 5;
    BringJigToFront(g);
    // Both pieces of the Jig go to N() - 1. Every group above the Jig's old group 4 drops by one
    // to close the gap: piece 6 goes from 6 to 5 and the last piece from N() - 1 to N() - 2, while
    // groups below 4 stay.
    EXPECT_EQ(P(4).group, N() - 1);
    EXPECT_EQ(P(5).group, N() - 1);
    EXPECT_EQ(P(3).group, 3);
    EXPECT_EQ(P(6).group, 5);
    EXPECT_EQ(P(N() - 1).group, N() - 2);
    // A weighted Jig stays where it is.
    g.Field.weight.weighted = 7;
    const int32_t before = P(7).group;
    g.Field.dragged = 7;
    BringJigToFront(g);
    EXPECT_EQ(P(7).group, before);
}

// ---------------------------------------------------------------- scrolling

TEST_F(MousePlay, ArrowsThumbsAndContentDragScrollBothSides)
{
    Make();
    // A 1600 x 1200 side inside a smaller window shows both bars.
    SetSideSize(g, 1600, 1200);
    TMyWin& w = g.Field.win[MW_SIDE0];
    ASSERT_TRUE(w.hBarShown && w.vBarShown);
    const TMyRect right = w.buttons[WB_SCROLLRIGHT].rect;
    // One click on the right arrow scrolls to 160, and the thumb's left edge is then scrollX *
    // hTrack.Width / 1600 + hTrack.Left.
    Click(MB_LEFT, 0, right.Left + 5, right.Top + 5);
    EXPECT_EQ(w.scrollX, 160);
    EXPECT_EQ(w.buttons[WB_HTHUMB].rect.Left, 160 * w.hTrack.Width / 1600 + w.hTrack.Left);
    // The other side follows the scroll position.
    EXPECT_EQ(g.Field.win[MW_SIDE1].scrollX, 160);
    // The track below the vertical thumb steps down.
    const TMyRect vt = w.buttons[WB_VTHUMB].rect;
    // A click on the track 10 pixels below the vertical thumb steps down to 120.
    Click(MB_LEFT, 0, vt.Left + 4, vt.Bottom + 10);
    EXPECT_EQ(w.scrollY, 120);
    // Steps stop at the end of the content.
    for (int32_t i = 0; i < 12; ++i)
        Click(MB_LEFT, 0, right.Left + 5, right.Top + 5);
    EXPECT_EQ(w.scrollX, 1600 - w.client.Width);
    const TMyRect left = w.buttons[WB_SCROLLLEFT].rect;
    for (int32_t i = 0; i < 12; ++i)
        Click(MB_LEFT, 0, left.Left + 5, left.Top + 5);
    EXPECT_EQ(w.scrollX, 0);

    // The thumb follows the pointer; the scroll position follows the thumb.
    const TMyRect th = w.buttons[WB_HTHUMB].rect;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, th.Left + 3, th.Top + 3, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_HTHUMB);
    // Only the horizontal part of the move counts: the thumb moves 100 pixels and scrollX becomes
    // 100 * 1600 / hTrack.Width.
    FieldMouseMove(g, SS_LEFT, th.Left + 103, th.Top + 40);
    EXPECT_EQ(w.buttons[WB_HTHUMB].rect.Left, th.Left + 100);
    EXPECT_EQ(w.scrollX, 100 * 1600 / w.hTrack.Width);
    // Dragging the thumb far past the track's end clamps scrollX to the same maximum as the
    // arrows.
    FieldMouseMove(g, SS_LEFT, th.Left + 2000, th.Top);
    EXPECT_EQ(w.scrollX, 1600 - w.client.Width);
    FieldMouseUp(g, MB_LEFT, 0, th.Left + 2000, th.Top);
    // Side 1 has the scroll position the thumb drag reached once the release is done.
    EXPECT_EQ(g.Field.win[MW_SIDE1].scrollX, w.scrollX);

    // The right button on empty content drags the content.
    for (int32_t i = 0; i < N(); ++i)
        P(i).window = MW_SIDE1;
    const int32_t sx = w.scrollX, sy = w.scrollY;
    FieldMouseDown(g, MB_RIGHT, SS_RIGHT, 400, 300, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_CONTENTDRAG);
    EXPECT_EQ(fe.cursor, CURSOR_DRAG_CONTENT);
    // The pointer moves by (+30,+20), and both scroll positions go down, so the content follows
    // the pointer.
    FieldMouseMove(g, SS_RIGHT, 430, 320);
    EXPECT_LT(w.scrollX, sx);
    EXPECT_LT(w.scrollY, sy);
    FieldMouseUp(g, MB_RIGHT, 0, 430, 320);
    EXPECT_EQ(fe.cursor, CURSOR_ARROW);
    EXPECT_EQ(g.Field.winAction.code, HIT_NONE);
}

// ------------------------------------------------------------ keeping Jigs

struct TKeepRow {
    // The row's label, shown through SCOPED_TRACE.
    const char* name;
    // The piece's x position and width before the pull.
    int32_t x, w;
    // The value passed as KeepJigsOnField's last argument.
    bool thorough;
    // The x position the pull must leave.
    int32_t wantX;
};

TEST_F(MousePlay, KeepJigsOnFieldPullsStraysBack)
{
    Make();
    Isolate({0});
    // With TileS 39, the reach c = min(40, 39) = 39. A piece must keep v = max(c, curW * 3 / 4)
    // pixels on the field.
    g.CurJigP.TileS = 39;
    // For width 100, v = 75, so a piece far left comes to -(100 - 75) = -25, and one at -20 is
    // already close enough to stay. For width 40, v = max(39, 30) = 39, so the piece comes to -1.
    // The runaways come to 0.
    const TKeepRow rows[] = {
        {"far left", -200, 100, false, -25},
        {"a little left", -20, 100, false, -20},
        {"far right", 780, 100, false, 725},
        {"thorough, a little left", -20, 100, true, -20},
        {"thorough, further left", -30, 100, true, -25},
        {"narrow piece", -5, 40, false, -1},
        {"runaway", 200000, 100, false, 0},
        {"runaway left", -300000, 100, true, 0},
    };
    for (const TKeepRow& r : rows) {
        SCOPED_TRACE(r.name);
        P(0).x = r.x;
        P(0).y = 100;
        P(0).curW = r.w;
        P(0).curH = 60;
        // Only the x position moves; y stays 100 in every row.
        KeepJigsOnField(g, MW_SIDE0, r.thorough);
        EXPECT_EQ(P(0).x, r.wantX);
        EXPECT_EQ(P(0).y, 100);
    }
    // Restores the measures the rows overwrote, so curW and curH match the piece again.
    PieceRecalc(CutJobOf(g), 0);
}

TEST_F(MousePlay, AJigMovesOnlyWhenEveryPieceIsAstrayUnlessThorough)
{
    Make();
    Isolate({0, 1});
    // Group 1000 joins pieces 0 and 1 into one Jig, and each is 100 x 60 at y 100.
    for (int32_t k : {0, 1}) {
        P(k).group = 1000;
        P(k).curW = 100;
        P(k).curH = 60;
        P(k).y = 100;
    }
    P(0).x = -200;
    P(1).x = -100;
    g.CurJigP.TileS = 39;
    // Piece 1 at -20 is within reach, so the Jig is not moved: the call returns false and piece 0
    // stays at -200.
    P(1).x = -20;
    EXPECT_FALSE(KeepJigsOnField(g, MW_SIDE0, false));
    EXPECT_EQ(P(0).x, -200);
    // Both astray: piece 1 needs 125, piece 0 175; the smaller is taken.
    P(1).x = -150;
    EXPECT_TRUE(KeepJigsOnField(g, MW_SIDE0, false));
    EXPECT_EQ(P(1).x, -25);
    EXPECT_EQ(P(0).x, -75);
    // Now only piece 1 at -30 is astray. Without thorough the Jig stays. With it, the 5 pixel
    // shift piece 1 needs moves both pieces, to -25 and -5.
    P(0).x = -10;
    P(1).x = -30;
    EXPECT_FALSE(KeepJigsOnField(g, MW_SIDE0, false));
    EXPECT_TRUE(KeepJigsOnField(g, MW_SIDE0, true));
    EXPECT_EQ(P(1).x, -25);
    EXPECT_EQ(P(0).x, -5);
    EXPECT_TRUE(g.bModified);
    // Restores both pieces' measures after the sizes set by hand.
    PieceRecalc(CutJobOf(g), 0);
    PieceRecalc(CutJobOf(g), 1);
}

TEST_F(MousePlay, ADropFarOutsideIsPulledBack)
{
    Make();
    Isolate({14});
    int32_t fx, fy;
    PointPicking(14, fx, fy);
    // The move carries the piece so its right edge lands 200 pixels left of field x 0, far beyond
    // any reach.
    const int32_t dx = -(PieceFieldX(g, 14) + P(14).curW + 200);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    FieldMouseMove(g, SS_LEFT, fx + dx, fy);
    FieldMouseUp(g, MB_LEFT, 0, fx + dx, fy);
    const int32_t c = std::min(40, g.CurJigP.TileS);
    // The drop pulls back by the same rule as KeepJigsOnField, leaving v pixels on the field. For
    // example, width 100 with TileS 39 gives v 75 and x -25.
    const int32_t v = std::max(c, P(14).curW * 3 / 4);
    EXPECT_EQ(P(14).x, -(P(14).curW - v));
}

// --------------------------------------------------------------------- keys

TEST_F(MousePlay, AKeyCountsWhenReleasedAfterItsPress)
{
    Make();
    const TMyWin& p3 = g.Field.win[MW_POCKET2];
    // Key '3' toggles the pocket MW_POCKET2: the first press-and-release shows it and the second
    // hides it.
    FormKeyDown(g, '3', 0);
    FormKeyUp(g, '3', 0);
    EXPECT_TRUE(p3.visible);
    FormKeyDown(g, '3', 0);
    FormKeyUp(g, '3', 0);
    EXPECT_FALSE(p3.visible);
    // Pressing 3 and releasing after another key does nothing.
    FormKeyDown(g, '3', 0);
    // A release of another key in between breaks the pair, so the later release of '3' does
    // nothing.
    FormKeyUp(g, '4', 0);
    FormKeyUp(g, '3', 0);
    EXPECT_FALSE(p3.visible);
    EXPECT_FALSE(g.Field.win[MW_POCKET3].visible);
    FormKeyDown(g, '3', 0);
    // Pressing '4' after '3' makes '4' the last press, so releasing '3' runs nothing and pocket 3
    // stays hidden.
    FormKeyDown(g, '4', 0);
    FormKeyUp(g, '3', 0);
    EXPECT_FALSE(p3.visible);
    // While the progress panel shows, keys do nothing.
    g.bProgress = true;
    FormKeyDown(g, '3', 0);
    FormKeyUp(g, '3', 0);
    g.bProgress = false;
    EXPECT_FALSE(p3.visible);

    // Commands the field does not run go to the front end; Shift matters.
    FormKeyDown(g, 'S', SS_SHIFT);
    FormKeyUp(g, 'S', SS_SHIFT);
    FormKeyDown(g, 'O', 0);
    FormKeyUp(g, 'O', 0);
    ASSERT_EQ(fe.commands.size(), 2u);
    EXPECT_EQ(fe.commands[0], MI_FileSaveAs);
    EXPECT_EQ(fe.commands[1], MI_FileOpen);
    // A disabled item runs nothing; a disabled submenu hides its shortcuts.
    MenuSetEnabled(g, MI_FileOpen, false);
    FormKeyDown(g, 'O', 0);
    FormKeyUp(g, 'O', 0);
    MenuSetEnabled(g, MI_Pockets, false);
    FormKeyDown(g, '3', 0);
    FormKeyUp(g, '3', 0);
    EXPECT_EQ(fe.commands.size(), 2u);
    EXPECT_FALSE(p3.visible);
}

TEST_F(MousePlay, NothingHappensBeforeAJigsawIsLoaded)
{
    Make();
    // With no jigsaw loaded, a press on a piece stays idle.
    g.Files.bJigLoaded = false;
    int32_t fx, fy;
    ASSERT_TRUE(PointOnPiece(g, 3, fx, fy));
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    g.Files.bJigLoaded = true;
    // A jigsaw is loaded again, but the progress flag alone also keeps the press idle.
    g.bProgress = true;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
}

// ------------------------------------------------------------------- modes

enum class TMouseEvent {
    // The follow-up step that does nothing.
    None,
    // A left press on the piece.
    PressPiece, // left
    PressEmpty, // left, on empty content
    PressPart,  // right, on the pocket's caption
    PartClick,  // right press and release on the pocket's caption
    Release,    // left, where the last press was
    // The weight command, which starts carrying the weight or ends it.
    Weight,     // the weight command
    // Calls FieldMouseCancel.
    Cancel,
};

// One piece alone on side 1 with pocket 1 shown beside it; each mode is
// reached by the events that lead to it in play.
struct TModeGame {
    // The piece, set at (100,100) on MW_SIDE0, with every other piece on MW_SIDE1.
    static constexpr int32_t kPiece = 5;

    ::testing::AssertionResult Make()
    {
        // Returns an AssertionResult so the caller's ASSERT reports which of the setup checks
        // failed.
        if (!MakeFieldGame(g, TFieldGameSetup{}, &fe))
            return ::testing::AssertionFailure() << "no game";
        for (int32_t i = 0; i < PieceCount(g); ++i)
            g.Pieces[static_cast<size_t>(i)].window = i == kPiece ? MW_SIDE0 : MW_SIDE1;
        g.Pieces[kPiece].x = 100;
        g.Pieces[kPiece].y = 100;
        PocketShow(g, MW_POCKET0, true);
        TMyWin& pocket = g.Field.win[MW_POCKET0];
        // The pocket is moved to (480,330), and the checks below make sure it covers neither the
        // piece point nor the empty point.
        WinMoveTo(pocket, 480, 330);
        WinActivate(g, MW_SIDE0);
        g.Field.redrawMode = REDRAW_ALL;
        Redraw(g);
        if (!PointOnPiece(g, kPiece, px, py) || HitPiece(g, px, py) != kPiece)
            return ::testing::AssertionFailure() << "piece not under the pointer";
        // The empty point lies 200 pixels right of the piece point. It must miss every piece and
        // lie inside side 0's client.
        ex = px + 200;
        ey = py;
        if (HitPiece(g, ex, ey) >= 0 || !RectContains(g.Field.win[MW_SIDE0].client, ex, ey))
            return ::testing::AssertionFailure() << "no empty content at " << ex << "," << ey;
        if (RectContains(pocket.frame, px, py) || RectContains(pocket.frame, ex, ey))
            return ::testing::AssertionFailure() << "the pocket covers the points";
        // 20 pixels in and 8 pixels down from the frame's corner is on the caption, as in the
        // window move check above.
        cx = pocket.frame.Left + 20;
        cy = pocket.frame.Top + 8;
        bx = pocket.buttons[WB_CLOSE].rect.Left + 5;
        by = pocket.buttons[WB_CLOSE].rect.Top + 5;
        // Before any press, a release lands on the empty point.
        lastX = ex;
        lastY = ey;
        return ::testing::AssertionSuccess();
    }

    // Records the press point so a later Release happens exactly where the press was.
    void Press(int32_t button, int32_t x, int32_t y)
    {
        FieldMouseDown(g, button, button == MB_LEFT ? SS_LEFT : SS_RIGHT, x, y, false);
        lastX = x;
        lastY = y;
    }

    // Reaches each mode by the events play uses. The window action comes from a left press on the
    // close button, the pending click from a click-to-drag press, and the weight from a hover on
    // empty content followed by the weight command.
    void Enter(TMouseMode m)
    {
        switch (m) {
        case TMouseMode::Idle:
            break;
        case TMouseMode::WindowAction:
            Press(MB_LEFT, bx, by);
            break;
        case TMouseMode::PendingClick:
            g.Play.bClickToDrag = true;
            Press(MB_LEFT, px, py);
            break;
        case TMouseMode::DraggingPieces:
            Press(MB_LEFT, px, py);
            break;
        case TMouseMode::SelectionBand:
            Press(MB_LEFT, ex, ey);
            break;
        case TMouseMode::CarryingWeight:
            FieldMouseMove(g, 0, ex, ey);
            RunCommand(g, MI_GameWeight);
            break;
        }
    }

    // Sends one event. PartClick is a right press and release on the caption, while PressPart
    // leaves the button held.
    void Do(TMouseEvent e)
    {
        switch (e) {
        case TMouseEvent::None:
            break;
        case TMouseEvent::PressPiece:
            Press(MB_LEFT, px, py);
            break;
        case TMouseEvent::PressEmpty:
            Press(MB_LEFT, ex, ey);
            break;
        case TMouseEvent::PressPart:
            Press(MB_RIGHT, cx, cy);
            break;
        case TMouseEvent::PartClick:
            Press(MB_RIGHT, cx, cy);
            FieldMouseUp(g, MB_RIGHT, 0, cx, cy);
            break;
        case TMouseEvent::Release:
            FieldMouseUp(g, MB_LEFT, 0, lastX, lastY);
            break;
        case TMouseEvent::Weight:
            RunCommand(g, MI_GameWeight);
            break;
        case TMouseEvent::Cancel:
            FieldMouseCancel(g);
            break;
        }
    }

    TGame g;
    TFakeFrontEnd fe;
    int32_t px = 0, py = 0; // on the piece
    int32_t ex = 0, ey = 0; // on empty content of side 1
    int32_t cx = 0, cy = 0; // on the pocket's caption
    int32_t bx = 0, by = 0; // on the pocket's close button
    // Where the last press was made, and so where Release happens.
    int32_t lastX = 0, lastY = 0;
};

struct TModeRow {
    const char* name;
    TMouseMode from;
    // The second event follows the first, and None when there is no second.
    TMouseEvent event, then;
    TMouseMode to;
};

// Each row starts from one mode, sends one or two events and checks the resulting mode and what
// that mode must hold.
TEST(MouseModes, EachEventLeadsFromEachModeToItsMode)
{
    using M = TMouseMode;
    using E = TMouseEvent;
    const TModeRow rows[] = {
        {"idle: press on a piece", M::Idle, E::PressPiece, E::None, M::DraggingPieces},
        {"idle: press on empty content", M::Idle, E::PressEmpty, E::None, M::SelectionBand},
        {"idle: press on a window part", M::Idle, E::PressPart, E::None, M::WindowAction},
        {"idle: weight command", M::Idle, E::Weight, E::None, M::CarryingWeight},
        {"idle: release", M::Idle, E::Release, E::None, M::Idle},
        {"idle: cancel", M::Idle, E::Cancel, E::None, M::Idle},
        {"window action: release", M::WindowAction, E::Release, E::None, M::Idle},
        {"window action: press on a piece", M::WindowAction, E::PressPiece, E::None,
         M::DraggingPieces},
        {"window action: cancel", M::WindowAction, E::Cancel, E::None, M::Idle},
        {"dragging: release", M::DraggingPieces, E::Release, E::None, M::Idle},
        {"dragging: a part clicked", M::DraggingPieces, E::PartClick, E::None, M::DraggingPieces},
        {"dragging: a part held", M::DraggingPieces, E::PressPart, E::None, M::WindowAction},
        {"dragging: a part held, cancel", M::DraggingPieces, E::PressPart, E::Cancel, M::Idle},
        {"dragging: weight command", M::DraggingPieces, E::Weight, E::None, M::DraggingPieces},
        {"dragging: cancel", M::DraggingPieces, E::Cancel, E::None, M::Idle},
        {"pending click: release", M::PendingClick, E::Release, E::None, M::DraggingPieces},
        {"pending click: a click, then a press", M::PendingClick, E::Release, E::PressPiece,
         M::DraggingPieces},
        {"pending click: press on a part", M::PendingClick, E::PressPart, E::None, M::PendingClick},
        {"pending click: cancel", M::PendingClick, E::Cancel, E::None, M::Idle},
        {"band: release", M::SelectionBand, E::Release, E::None, M::Idle},
        {"band: a part clicked", M::SelectionBand, E::PartClick, E::None, M::SelectionBand},
        {"band: cancel", M::SelectionBand, E::Cancel, E::None, M::Idle},
        {"weight: press on a piece", M::CarryingWeight, E::PressPiece, E::None, M::CarryingWeight},
        {"weight: press on empty content", M::CarryingWeight, E::PressEmpty, E::None,
         M::CarryingWeight},
        {"weight: release", M::CarryingWeight, E::Release, E::None, M::Idle},
        {"weight: a part clicked", M::CarryingWeight, E::PartClick, E::None, M::CarryingWeight},
        {"weight: a part held, cancel", M::CarryingWeight, E::PressPart, E::Cancel, M::Idle},
        {"weight: weight command", M::CarryingWeight, E::Weight, E::None, M::Idle},
        {"weight: cancel", M::CarryingWeight, E::Cancel, E::None, M::Idle},
    };
    for (const TModeRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh game for each row, so no state carries over between rows.
        TModeGame m;
        ASSERT_TRUE(m.Make());
        const TField& f = m.g.Field;
        m.Enter(r.from);
        // If the events that should reach the starting mode fail to, the row stops here.
        ASSERT_EQ(f.mode, r.from);
        m.Do(r.event);
        m.Do(r.then);
        EXPECT_EQ(f.mode, r.to);
        EXPECT_FALSE(m.g.bBusy);
        switch (r.to) {
        // Idle leaves no lifted piece, no window action, no pressed close button and the arrow
        // cursor. After a redraw the view must equal a full drawing of the field.
        case M::Idle: {
            EXPECT_EQ(f.dragged, -1);
            EXPECT_EQ(f.winAction.code, HIT_NONE);
            EXPECT_FALSE(f.win[MW_POCKET0].buttons[WB_CLOSE].pressed);
            EXPECT_EQ(m.fe.cursor, CURSOR_ARROW);
            // Nothing lifted, no band and no weight is left on the view.
            Redraw(m.g);
            TMyBmp whole;
            ASSERT_TRUE(BmpCreate24(whole, f.view.width, f.view.height));
            DrawArea(m.g, whole, f.fieldRect, AREA_ALL);
            EXPECT_EQ(std::memcmp(whole.bits, f.view.bits, static_cast<size_t>(whole.size)), 0);
            break;
        }
        case M::WindowAction:
            EXPECT_NE(f.winAction.code, HIT_NONE);
            break;
        case M::DraggingPieces:
        // In both modes the piece counts as lifted, so dragged names it.
        case M::PendingClick:
            EXPECT_EQ(f.dragged, TModeGame::kPiece);
            break;
        case M::SelectionBand:
        case M::CarryingWeight:
            break;
        }
        // After a cancel nothing was finished: the pocket stays shown, nothing is selected or
        // weighted, and the piece stays at x 100 on MW_SIDE0.
        if (r.event == E::Cancel || r.then == E::Cancel) {
            // A cancel finishes nothing: no click closed the pocket, nothing
            // was selected or weighted, the piece lies where it was.
            EXPECT_TRUE(f.win[MW_POCKET0].visible);
            EXPECT_FALSE(m.g.Pieces[TModeGame::kPiece].selected);
            EXPECT_FALSE(f.hasSelection);
            EXPECT_EQ(f.weight.weighted, -1);
            EXPECT_EQ(m.g.Pieces[TModeGame::kPiece].x, 100);
            EXPECT_EQ(m.g.Pieces[TModeGame::kPiece].window, MW_SIDE0);
        }
    }
}

// A content drag that is cancelled hands the pointer back and keeps the
// scroll position it reached, on both sides.
TEST_F(MousePlay, ACancelledContentDragGivesThePointerBack)
{
    Make();
    SetSideSize(g, 1600, 1200);
    // All pieces go to side 1, so the right press at (400,300) falls on empty content of side 0.
    for (int32_t i = 0; i < N(); ++i)
        P(i).window = MW_SIDE1;
    const TMyWin& w = g.Field.win[MW_SIDE0];
    FieldMouseDown(g, MB_RIGHT, SS_RIGHT, 400, 300, false);
    ASSERT_EQ(g.Field.mode, TMouseMode::WindowAction);
    ASSERT_EQ(fe.cursor, CURSOR_DRAG_CONTENT);
    // The pointer moves by (-40,-20), which scrolls forward, so scrollX ends above 0.
    FieldMouseMove(g, SS_RIGHT, 360, 280);
    const int32_t sx = w.scrollX, sy = w.scrollY;
    EXPECT_GT(sx, 0);
    FieldMouseCancel(g);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(g.Field.winAction.code, HIT_NONE);
    EXPECT_EQ(fe.cursor, CURSOR_ARROW);
    // The cancel asks for a full redraw.
    EXPECT_EQ(g.Field.redrawMode, REDRAW_ALL);
    EXPECT_EQ(w.scrollX, sx);
    EXPECT_EQ(w.scrollY, sy);
    EXPECT_EQ(g.Field.win[MW_SIDE1].scrollX, sx);
    // The release that follows finds nothing to finish.
    FieldMouseUp(g, MB_RIGHT, 0, 360, 280);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(w.scrollX, sx);
}

} // namespace
