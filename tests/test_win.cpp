// Play windows: kinds and buttons, client sizes and scroll bars, the layout
// of every part, captions, the window set with stacking and activation,
// sides and pockets.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/rotate.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/win.h"
#include "ui/lang.h"

#ifndef VELOR_SOURCE_DIR
// Used when the build gives no source directory, so the language file is then looked for under the
// working directory.
#define VELOR_SOURCE_DIR "."
#endif

namespace {

// Expected rectangle as four inclusive edges, left, top, right and bottom, so a table can state a
// rectangle on one line.
struct TRectV {
    int32_t l, t, r, b;
};

// Checks the four edges and also the size derived from them: a rectangle {5, 7, 154, 136} must
// report Width 150 and Height 130, because both edges are inclusive.
void ExpectRect(const TMyRect& got, TRectV want, const char* what)
{
    EXPECT_EQ(got.Left, want.l) << what;
    EXPECT_EQ(got.Top, want.t) << what;
    EXPECT_EQ(got.Right, want.r) << what;
    EXPECT_EQ(got.Bottom, want.b) << what;
    EXPECT_EQ(got.Width, want.r - want.l + 1) << what;
    EXPECT_EQ(got.Height, want.b - want.t + 1) << what;
}

// True only for the marker rectangle, whose edges are all -1 and which also counts as empty; a
// zero-sized rectangle at another place does not qualify.
bool IsMarker(const TMyRect& r)
{
    return r.Left == -1 && r.Top == -1 && r.Right == -1 && r.Bottom == -1 && RectIsEmpty(r);
}

// A game with the English texts, the menu and every window at its start,
// on a field of the given size.
std::unique_ptr<TGame> MakeWinGame(int32_t fw = 800, int32_t fh = 600)
{
    // The English language file supplies the captions the start-state test compares, such as
    // "First Side" and "Pocket 1 (0)".
    auto g = std::make_unique<TGame>();
    LoadLanguage(*g, std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng");
    // The menu is set up before the windows because the tests read the menu items' checked flags
    // and the toolbar buttons' pressed flags that follow window visibility.
    MenuInit(*g);
    WinInitAll(*g);
    // The field spans the requested size from the origin; both sides then take the whole field as
    // their frame.
    RectSetLTWH(g->Field.fieldRect, 0, 0, fw, fh);
    for (int32_t s = MW_SIDE0; s <= MW_SIDE1; ++s) {
        g->Field.win[s].frame = g->Field.fieldRect;
        // With false no new client size is asked for: the frame stays as set and the client, bars
        // and buttons are laid out inside it.
        WinSetClientSize(g->Field.win[s], false);
    }
    return g;
}

// Gives n pieces, each its own group and so its own Jig, all on the first side and 30 x 40 in
// size. The jig count and extent tests rely on these sizes.
void AddPieces(TGame& g, int32_t n)
{
    AllocPieces(g, n);
    // The total tile count is set to n alongside the allocation, matching the count of pieces
    // handed out.
    g.CurJigP.TotalTileNum = n;
    for (int32_t i = 0; i < n; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(i)];
        t.group = i;
        t.window = MW_SIDE0;
        t.curW = t.pieceWidth = 30;
        t.curH = t.pieceHeight = 40;
    }
}

// For each window kind, WinInit must set the caption height, border and limits, and derive the
// frame extras from them. A pocket with border 4 and caption 18 gets frame extras 8 and 26, and
// minimum frames 86 x 104.
TEST(WinInit, KindTable)
{
    struct TCase {
        uint8_t kind;
        int32_t caption, border, minW;
        bool bars, resizable, byClient, aspect, caps;
    };
    const TCase cases[] = {
        {WK_SIDE, 0, 0, 78, true, false, false, false, false},
        {WK_POCKET, 18, 4, 78, true, true, false, false, true},
        {WK_THUMB, 18, 4, 20, false, true, true, true, true},
        {WK_GLASS, 0, 0, 20, false, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TMyWin w;
        WinInit(w, 5, 7, 150, 130, c.kind);
        EXPECT_EQ(w.kind, c.kind);
        EXPECT_EQ(w.captionHeight, c.caption);
        EXPECT_EQ(w.border, c.border);
        EXPECT_EQ(w.minClientW, c.minW);
        EXPECT_EQ(w.minClientH, c.minW);
        // A maximum of zero means no limit.
        EXPECT_EQ(w.maxClientW, 0);
        EXPECT_EQ(w.hasScrollBars, c.bars);
        EXPECT_EQ(w.resizable, c.resizable);
        EXPECT_EQ(w.dragByClient, c.byClient);
        EXPECT_EQ(w.keepAspect, c.aspect);
        EXPECT_EQ(w.frameExtraW, 2 * c.border);
        EXPECT_EQ(w.frameExtraH, 2 * c.border + c.caption);
        EXPECT_EQ(w.minFrameW, c.minW + 2 * c.border);
        EXPECT_EQ(w.minFrameH, c.minW + 2 * c.border + c.caption);
        // The frame is given as left, top, width and height, so 150 x 130 at (5, 7) ends at (154,
        // 136).
        ExpectRect(w.frame, {5, 7, 154, 136}, "frame");
        // Only pockets and thumbnails get a caption bitmap. It is CAPTION_BMP_W wide, as tall as
        // the caption area, and has four bytes per pixel.
        EXPECT_EQ(w.captionBmp.width > 0, c.caps);
        if (c.caps) {
            EXPECT_EQ(w.captionBmp.width, CAPTION_BMP_W);
            EXPECT_EQ(w.captionBmp.height, w.captionArea.Height);
            EXPECT_EQ(w.captionBmp.bytesPerPixel, 4);
        }
        // Each button knows its own slot in the array.
        for (int32_t i = 0; i < WB_COUNT; ++i)
            EXPECT_EQ(w.buttons[i].index, i);
        // -1 in hotButton means no button is under the mouse. A new window also starts hidden.
        EXPECT_EQ(w.hotButton, -1);
        EXPECT_FALSE(w.visible);
    }
}

TEST(WinInit, ButtonImagesAnchorsAndCodes)
{
    // The glass uses its own skin, so it is checked beside an ordinary pocket.
    TMyWin pocket, glass;
    WinInit(pocket, 0, 0, 200, 150, WK_POCKET);
    WinInit(glass, 0, 0, 240, 240, WK_GLASS);

    // Close with five images 23 apart.
    const TMyWinButton& close = pocket.buttons[WB_CLOSE];
    // Close images are 20 x 20 and sit 23 pixels apart: lefts 2, 25, 48, 71 and 94.
    ExpectRect(close.skinNormal, {2, 110, 21, 129}, "normal");
    ExpectRect(close.skinHot, {25, 110, 44, 129}, "hot");
    ExpectRect(close.skinActive, {48, 110, 67, 129}, "active");
    ExpectRect(close.skinActiveHot, {71, 110, 90, 129}, "active hot");
    ExpectRect(close.skinPressed, {94, 110, 113, 129}, "pressed");
    // The close button is anchored 0 from the frame's right and top; RECT_UNSET on the other two
    // sides means those sides are not anchored.
    EXPECT_EQ(close.anchor.Right, 0);
    EXPECT_EQ(close.anchor.Top, 0);
    EXPECT_EQ(close.anchor.Left, RECT_UNSET);
    EXPECT_EQ(close.anchor.Bottom, RECT_UNSET);
    EXPECT_TRUE(close.visible);

    // Scroll parts: three images 20 apart, the active pair repeating.
    struct TScroll {
        int32_t index, row;
        uint8_t code;
    };
    const TScroll scrolls[] = {
        {WB_SCROLLLEFT, 1, HIT_SCROLLLEFT},  {WB_SCROLLRIGHT, 21, HIT_SCROLLRIGHT},
        {WB_HTHUMB, 41, HIT_HTHUMB},         {WB_SCROLLUP, 61, HIT_SCROLLUP},
        {WB_SCROLLDOWN, 81, HIT_SCROLLDOWN}, {WB_VTHUMB, 101, HIT_VTHUMB}};
    // Scroll images are 17 x 17, in columns at 211, 231 and 251 and rows 20 apart. Active and
    // active-hot reuse the normal and hot images, and only the thumbs stretch along their bar.
    for (const TScroll& s : scrolls) {
        const TMyWinButton& b = pocket.buttons[s.index];
        SCOPED_TRACE(s.index);
        ExpectRect(b.skinNormal, {211, s.row, 227, s.row + 16}, "normal");
        ExpectRect(b.skinHot, {231, s.row, 247, s.row + 16}, "hot");
        ExpectRect(b.skinPressed, {251, s.row, 267, s.row + 16}, "pressed");
        ExpectRect(b.skinActive, {211, s.row, 227, s.row + 16}, "active");
        ExpectRect(b.skinActiveHot, {231, s.row, 247, s.row + 16}, "active hot");
        EXPECT_EQ(b.code, s.code);
        EXPECT_EQ(b.stretchH, s.index == WB_HTHUMB);
        EXPECT_EQ(b.stretchV, s.index == WB_VTHUMB);
    }
    // Anchors follow from border 4, arrow 17 and caption 18. The left arrow sits 4 from the left
    // and bottom, and the right arrow 4 + 17 = 21 from the right. The up arrow sits 4 + 18 = 22
    // from the top, and the down arrow 21 from the bottom.
    EXPECT_EQ(pocket.buttons[WB_SCROLLLEFT].anchor.Left, 4);
    EXPECT_EQ(pocket.buttons[WB_SCROLLLEFT].anchor.Bottom, 4);
    EXPECT_EQ(pocket.buttons[WB_SCROLLRIGHT].anchor.Right, 21);
    EXPECT_EQ(pocket.buttons[WB_SCROLLUP].anchor.Top, 22);
    EXPECT_EQ(pocket.buttons[WB_SCROLLDOWN].anchor.Bottom, 21);
    EXPECT_EQ(pocket.buttons[WB_CLOSE].code, HIT_CLOSE);
    EXPECT_EQ(pocket.buttons[WB_ZOOMUP].code, HIT_ZOOMUP);
    EXPECT_EQ(pocket.buttons[WB_ZOOMDOWN].code, HIT_ZOOMDOWN);

    // The glass: its own skin, buttons centred in the rim's notches.
    const TMyWinButton& gc = glass.buttons[WB_CLOSE];
    // Glass close images are 14 x 14. The zoom images are 27 x 27, with the up and down pair 30
    // pixels apart.
    ExpectRect(gc.skinNormal, {196, 2, 209, 15}, "glass close");
    ExpectRect(gc.skinHot, {213, 2, 226, 15}, "glass close hot");
    EXPECT_EQ(gc.anchor.Right, 16);
    EXPECT_EQ(gc.anchor.Top, 15);
    const TMyWinButton& up = glass.buttons[WB_ZOOMUP];
    const TMyWinButton& down = glass.buttons[WB_ZOOMDOWN];
    ExpectRect(up.skinNormal, {196, 25, 222, 51}, "zoom up");
    ExpectRect(up.skinHot, {226, 25, 252, 51}, "zoom up hot");
    ExpectRect(down.skinNormal, {196, 55, 222, 81}, "zoom down");
    EXPECT_EQ(up.anchor.Left, 9);
    EXPECT_EQ(up.anchor.Top, 8);
    EXPECT_TRUE(up.visible);
    // Only one zoom button starts visible; zoom down starts hidden.
    EXPECT_FALSE(down.visible);
    // Placed on a 240 x 240 frame at the origin.
    ExpectRect(gc.rect, {210, 15, 223, 28}, "glass close place");
    ExpectRect(up.rect, {9, 8, 35, 34}, "zoom place");
    ExpectRect(glass.grip, {214, 215, 234, 235}, "glass grip");
    // Corners are cornerSize 93 square, so the last corner starts at 239 - 93 + 1 = 147.
    ExpectRect(glass.cornerPlace[3], {147, 147, 239, 239}, "corner place");
    ExpectRect(glass.cornerSkin[1], {96, 0, 188, 92}, "corner skin");
}

TEST(WinLayout, PocketWithoutBars)
{
    // A 200 x 150 pocket at (10, 20) ends at (209, 169).
    TMyWin w;
    WinInit(w, 10, 20, 200, 150, WK_POCKET);
    // The client sits inside border 4 and caption 18: left 14, top 20 + 22 = 42, right 205, bottom
    // 165. That gives 192 x 124.
    ExpectRect(w.client, {14, 42, 205, 165}, "client");
    // The close button is at the top right and runs 20 pixels down to 39. The caption area spans
    // 22..182 and covers border and caption, 22 rows.
    ExpectRect(w.buttons[WB_CLOSE].rect, {190, 20, 209, 39}, "close");
    ExpectRect(w.captionArea, {22, 20, 182, 41}, "caption area");
    // The grip is a 21 x 21 square in the frame's lower right corner.
    ExpectRect(w.grip, {189, 149, 209, 169}, "grip");
    ExpectRect(w.leftEdge, {10, 24, 13, 165}, "left edge");
    // The top edge stops at 189, just before the close button. The right edge starts at 40, just
    // below it.
    ExpectRect(w.topEdge, {14, 20, 189, 23}, "top edge");
    ExpectRect(w.rightEdge, {206, 40, 209, 165}, "right edge");
    ExpectRect(w.bottomEdge, {14, 166, 205, 169}, "bottom edge");
    ExpectRect(w.topLeftCorner, {10, 20, 13, 23}, "top left");
    ExpectRect(w.bottomLeftCorner, {10, 166, 13, 169}, "bottom left");
    ExpectRect(w.bottomRightCorner, {206, 166, 209, 169}, "bottom right");
    // Without both bars there is no corner square between them, so corner is the marker.
    EXPECT_TRUE(IsMarker(w.corner));
    // Hidden scroll parts also have empty rectangles, so nothing can hit them.
    for (int32_t i = WB_SCROLLLEFT; i <= WB_VTHUMB; ++i) {
        EXPECT_FALSE(w.buttons[i].visible) << i;
        EXPECT_TRUE(RectIsEmpty(w.buttons[i].rect)) << i;
    }
    EXPECT_TRUE(RectIsEmpty(w.hTrack));
    EXPECT_TRUE(RectIsEmpty(w.vTrack));
}

TEST(WinLayout, PocketWithBothBars)
{
    TMyWin w;
    WinInit(w, 10, 20, 200, 150, WK_POCKET);
    // Content 1000 x 1000 outgrows the 192 x 124 client, so both bars appear.
    w.extentW = 1000;
    w.extentH = 1000;
    WinSetClientSize(w, false);
    EXPECT_TRUE(w.hBarShown);
    EXPECT_TRUE(w.vBarShown);
    ExpectRect(w.frame, {10, 20, 209, 169}, "frame kept");
    // Each bar takes SCROLL_BAR 17 from the client: right 205 - 17 = 188 and bottom 165 - 17 =
    // 148. The client is then 175 x 107.
    ExpectRect(w.client, {14, 42, 188, 148}, "client");
    ExpectRect(w.buttons[WB_SCROLLLEFT].rect, {14, 149, 30, 165}, "left");
    ExpectRect(w.buttons[WB_SCROLLRIGHT].rect, {172, 149, 188, 165}, "right");
    // The horizontal track lies between the arrows: 31..171, 141 pixels.
    ExpectRect(w.hTrack, {31, 149, 171, 165}, "h track");
    // The thumb length is track times client over extent: 141 * 175 / 1000 = 24.675, truncated to
    // 24, so 31..54.
    ExpectRect(w.buttons[WB_HTHUMB].rect, {31, 149, 54, 165}, "h thumb"); // 141 * 175 / 1000
    ExpectRect(w.buttons[WB_SCROLLUP].rect, {189, 42, 205, 58}, "up");
    ExpectRect(w.buttons[WB_SCROLLDOWN].rect, {189, 132, 205, 148}, "down");
    ExpectRect(w.vTrack, {189, 59, 205, 131}, "v track");
    // The vertical track is 59..131, 73 pixels. 73 * 107 / 1000 gives 7, which is raised to the
    // 12-pixel minimum, so 59..70.
    ExpectRect(w.buttons[WB_VTHUMB].rect, {189, 59, 205, 70}, "v thumb at least 12");
    // The corner square fills the 17 x 17 gap where the two bars meet.
    ExpectRect(w.corner, {189, 149, 205, 165}, "corner");
    for (int32_t i = WB_SCROLLLEFT; i <= WB_VTHUMB; ++i)
        EXPECT_TRUE(w.buttons[i].visible) << i;

    // A scroll position past the content's end is pulled back; the thumb
    // follows it.
    w.scrollX = 900;
    WinSetClientSize(w, false);
    // The largest scroll is extent minus client, 1000 - 175 = 825, so 900 comes back to 825.
    EXPECT_EQ(w.scrollX, 1000 - 175);
    // The thumb's left is track start plus track times scroll over extent: 31 + 141 * 825 / 1000 =
    // 31 + 116 = 147.
    EXPECT_EQ(w.buttons[WB_HTHUMB].rect.Left, 31 + 141 * 825 / 1000);
}

TEST(WinSetClientSize, HorizontalBarTakesRoomFromTheClient)
{
    TMyWin w;
    WinInit(w, 0, 0, 50, 50, WK_POCKET);
    w.extentW = 300;
    w.extentH = 0;
    // With true the requested 100 x 100 is the client size. Content 300 wide exceeds it, so the
    // horizontal bar comes out of the requested height.
    WinSetClientSize(w, true, 100, 100);
    EXPECT_TRUE(w.hBarShown);
    EXPECT_FALSE(w.vBarShown);
    EXPECT_EQ(w.client.Width, 100);
    // 100 - 17 = 83 rows remain for the client, while the frame still grows by 8 and 26 to 108 x
    // 126.
    EXPECT_EQ(w.client.Height, 83);
    EXPECT_EQ(w.frame.Width, 108);
    EXPECT_EQ(w.frame.Height, 126);
    // Resizing keeps the frame's left and top.
    EXPECT_EQ(w.frame.Left, 0);
}

TEST(WinSetClientSize, LimitsAspectAndScrollResets)
{
    struct TCase {
        const char* name;
        uint8_t kind;
        int32_t maxW, maxH, extentW, extentH;
        int32_t askW, askH;
        int32_t clientW, clientH;
        bool hBar, vBar;
    };
    // Rows show the resulting client size and bars. A request under the kind's minimum of 78 is
    // raised. The maximum 300 x 200 caps a larger request.
    const TCase cases[] = {
        {"below the minimum", WK_POCKET, 0, 0, 0, 0, 10, 5, 78, 78, false, false},
        {"above the maximum", WK_POCKET, 300, 200, 0, 0, 900, 900, 300, 200, false, false},
        {"no extent, no bars", WK_SIDE, 0, 0, 0, 0, 500, 400, 500, 400, false, false},
        {"both bars", WK_SIDE, 0, 0, 900, 700, 500, 400, 483, 383, true, true},
        {"vertical only", WK_SIDE, 0, 0, 500, 700, 500, 400, 483, 400, false, true},
        {"content fits exactly", WK_SIDE, 0, 0, 500, 400, 500, 400, 500, 400, false, false},
        {"aspect from the maximum", WK_THUMB, 400, 300, 0, 0, 200, 999, 200, 150, false, false},
        {"thumbnail without scroll bars", WK_THUMB, 0, 0, 900, 900, 100, 80, 100, 80, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMyWin w;
        WinInit(w, 3, 4, 100, 100, c.kind);
        w.maxClientW = c.maxW;
        w.maxClientH = c.maxH;
        w.extentW = c.extentW;
        w.extentH = c.extentH;
        // A scroll of 7 is planted so the table can see when a position is reset.
        w.scrollX = w.scrollY = 7;
        WinSetClientSize(w, true, c.askW, c.askH);
        EXPECT_EQ(w.client.Width, c.clientW);
        EXPECT_EQ(w.client.Height, c.clientH);
        EXPECT_EQ(w.hBarShown, c.hBar);
        EXPECT_EQ(w.vBarShown, c.vBar);
        EXPECT_EQ(w.frame.Left, 3);
        EXPECT_EQ(w.frame.Top, 4);
        // Bars shown now were hidden before, so their positions restart.
        if (c.hBar || c.extentW == 0) {
            EXPECT_EQ(w.scrollX, 0);
        }
        // The client ends at the frame's inner edge less a bar's width on each side where a bar
        // shows.
        EXPECT_EQ(w.client.Right, w.frame.Right - w.border - (c.vBar ? SCROLL_BAR : 0));
        EXPECT_EQ(w.client.Bottom, w.frame.Bottom - w.border - (c.hBar ? SCROLL_BAR : 0));
    }
}

TEST(WinSetClientSize, KeepsScrollWhileBarStays)
{
    TMyWin w;
    WinInit(w, 0, 0, 300, 300, WK_SIDE);
    w.extentW = 1000;
    w.extentH = 1000;
    // A 300 x 300 side with 1000 x 1000 content shows both bars before the scroll is set.
    WinSetClientSize(w, false);
    w.scrollX = 200;
    w.scrollY = 300;
    // Resizing while both bars stay keeps both scroll positions.
    WinSetClientSize(w, true, 400, 350);
    EXPECT_EQ(w.scrollX, 200);
    EXPECT_EQ(w.scrollY, 300);
    // Widened past the content: the bar goes and so does the scroll.
    WinSetClientSize(w, true, 1200, 350);
    EXPECT_FALSE(w.hBarShown);
    EXPECT_EQ(w.scrollX, 0);
    EXPECT_EQ(w.scrollY, 300);
}

TEST(WinRelayout, BarsFollowTheDraggedFrameWithoutClamping)
{
    TMyWin w;
    WinInit(w, 0, 0, 300, 300, WK_POCKET);
    w.maxClientW = 200;
    w.extentW = 250;
    w.extentH = 100;
    // The frame is set directly, as a drag would, and WinRelayout lays out inside it. The minimum
    // is not applied, so 40 stays 40, and the 32-pixel client needs a horizontal bar for the
    // 250-wide content.
    RectSetLTWH(w.frame, 0, 0, 40, 300); // below the minimum: kept as it is
    WinRelayout(w);
    EXPECT_EQ(w.frame.Width, 40);
    EXPECT_TRUE(w.hBarShown);
    EXPECT_FALSE(w.vBarShown);
    // The maximum is not applied either. The client is 408 - 8 = 400 even though maxClientW is
    // 200, and 400 holds all 250 pixels, so the bar goes.
    RectSetLTWH(w.frame, 0, 0, 408, 300); // above the maximum: kept too
    WinRelayout(w);
    EXPECT_EQ(w.frame.Width, 408);
    EXPECT_EQ(w.client.Width, 400);
    EXPECT_FALSE(w.hBarShown);
}

TEST(WinLayout, ThumbLengthShowsTheVisibleShare)
{
    // A side 251 wide has a 200-pixel track between its arrows.
    struct TCase {
        int32_t factor, length;
    };
    // Factor 10 gives extent 2510 and a thumb of 200 * 251 / 2510 = 20. Factor 100 gives 2, raised
    // to the minimum 12. Factor 2 gives 100, half the track.
    for (const TCase c : {TCase{10, 20}, TCase{100, 12}, TCase{2, 100}}) {
        TMyWin w;
        WinInit(w, 0, 0, 251, 300, WK_SIDE);
        w.extentW = 251 * c.factor;
        w.extentH = 10;
        WinSetClientSize(w, false);
        ASSERT_TRUE(w.hBarShown);
        ASSERT_FALSE(w.vBarShown);
        EXPECT_EQ(w.hTrack.Width, 200);
        EXPECT_EQ(w.buttons[WB_HTHUMB].rect.Width, c.length) << c.factor;
        // At the far end the thumb ends on the track's last pixel.
        w.scrollX = w.extentW - w.client.Width;
        WinLayout(w);
        EXPECT_LE(w.buttons[WB_HTHUMB].rect.Right, w.hTrack.Right) << c.factor;
        EXPECT_GE(w.buttons[WB_HTHUMB].rect.Left, w.hTrack.Left) << c.factor;
    }
}

TEST(WinClampClientSize, Table)
{
    struct TCase {
        const char* name;
        int32_t w, h;
        bool widthLeads, client;
        int32_t outW, outH;
    };
    // A thumbnail with client limits 40..400 x 30..300.
    const TCase cases[] = {
        {"width leads", 200, 999, true, true, 200, 150},
        {"height leads", 999, 150, false, true, 200, 150},
        {"maximum first", 900, 900, true, true, 400, 300},
        {"minimum first", 1, 1, true, true, 40, 30},
        {"frame sizes", 208, 999, true, false, 208, 176},
    };
    TMyWin w;
    WinInit(w, 0, 0, 100, 100, WK_THUMB);
    w.minClientW = 40;
    w.minClientH = 30;
    w.maxClientW = 400;
    w.maxClientH = 300;
    for (const TCase& c : cases) {
        int32_t cw = c.w, ch = c.h;
        WinClampClientSize(w, cw, ch, c.widthLeads, c.client);
        EXPECT_EQ(cw, c.outW) << c.name;
        EXPECT_EQ(ch, c.outH) << c.name;
    }
    // Without keepAspect only the limits apply.
    w.keepAspect = false;
    int32_t cw = 200, ch = 999;
    // Without the ratio the height is only capped, 999 to 300, and the width is left alone.
    WinClampClientSize(w, cw, ch, true, true);
    EXPECT_EQ(cw, 200);
    EXPECT_EQ(ch, 300);
}

TEST(WinUpdateFrameLimits, AddsTheFrameOrKeepsNoLimit)
{
    TMyWin w;
    WinInit(w, 0, 0, 100, 100, WK_POCKET);
    w.maxClientW = 500;
    w.maxClientH = 0;
    // A set client maximum gains the frame extras: 500 + 8 = 508. A zero maximum stays zero,
    // meaning no limit. The minimum frame height is 78 + 26.
    WinUpdateFrameLimits(w);
    EXPECT_EQ(w.maxFrameW, 508);
    EXPECT_EQ(w.maxFrameH, 0);
    EXPECT_EQ(w.minFrameH, 78 + 26);
}

TEST(WinSetCaption, RendersInkWithAlphaFromCoverage)
{
    TMyWin w;
    WinInit(w, 0, 0, 200, 150, WK_POCKET);
    // The caption is drawn into the caption bitmap, and captionInk records the box of the drawn
    // pixels in bitmap coordinates.
    WinSetCaption(w, "Pocket 1 (3)");
    EXPECT_EQ(w.caption, "Pocket 1 (3)");
    ASSERT_FALSE(RectIsEmpty(w.captionInk));
    EXPECT_LT(w.captionInk.Width, 150);
    EXPECT_GE(w.captionInk.Height, 6);
    // Every pixel: alpha equals the first byte; outside the ink nothing.
    const TMyBmp& b = w.captionBmp;
    int32_t opaque = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const uint8_t* p = BmpPixelPtr(b, x, y);
            ASSERT_EQ(p[3], p[0]) << x << "," << y;
            if (!RectContains(w.captionInk, x, y)) {
                ASSERT_EQ(p[0], 0) << x << "," << y;
            }
            opaque += p[3] == 255;
        }
    EXPECT_GT(opaque, 10);

    // Empty text: no ink.
    WinSetCaption(w, "");
    EXPECT_TRUE(RectIsEmpty(w.captionInk));
    // A text too long for the bitmap ends in an ellipsis inside it.
    WinSetCaption(w, std::string(200, 'W'));
    EXPECT_FALSE(RectIsEmpty(w.captionInk));
    EXPECT_LE(w.captionInk.Right, CAPTION_BMP_W - 1);
    EXPECT_GT(w.captionInk.Right, CAPTION_BMP_W - 40);

    // Without a caption bitmap only the text is kept.
    TMyWin side;
    // A side has no caption bitmap, so its caption text is stored but no ink box is produced.
    WinInit(side, 0, 0, 200, 150, WK_SIDE);
    WinSetCaption(side, "First Side");
    EXPECT_EQ(side.caption, "First Side");
    EXPECT_TRUE(RectIsEmpty(side.captionInk));
    // After WinFreeCaption the bitmap has width 0, and setting a new caption draws nothing.
    WinFreeCaption(w);
    EXPECT_EQ(w.captionBmp.width, 0);
    WinSetCaption(w, "after free");
    EXPECT_TRUE(RectIsEmpty(w.captionInk));
}

TEST(WinInitAll, StartState)
{
    auto g = MakeWinGame();
    TField& f = g->Field;
    // Windows start with ids matching their slots, and the stack in slot order from back to front.
    for (int32_t i = 0; i < WIN_COUNT; ++i) {
        EXPECT_EQ(f.win[i].id, i);
        EXPECT_EQ(f.stack[i], i);
    }
    // Only the first side starts visible and active. It is also the current window, and sideShown
    // is 0.
    EXPECT_TRUE(f.win[MW_SIDE0].visible);
    EXPECT_TRUE(f.win[MW_SIDE0].active);
    EXPECT_FALSE(f.win[MW_SIDE1].visible);
    EXPECT_EQ(f.current, MW_SIDE0);
    EXPECT_EQ(f.sideShown, 0);
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(f.win[s].kind, WK_SIDE);
        EXPECT_TRUE(f.win[s].fillBackground);
        EXPECT_EQ(f.win[s].background, 0x989898);
        // Each side is tied to a toolbar button and a menu item in order. The first side's pair
        // starts checked and pressed, the second's not.
        EXPECT_EQ(f.win[s].toolbarButton, BI_Win1 + s);
        EXPECT_EQ(f.win[s].menuItem, MI_GameWin1 + s);
    }
    EXPECT_EQ(f.win[0].caption, "First Side");
    EXPECT_EQ(f.win[1].caption, "Second Side");
    EXPECT_TRUE(g->Menu.items[MI_GameWin1].checked);
    EXPECT_FALSE(g->Menu.items[MI_GameWin2].checked);
    EXPECT_TRUE(g->Menu.buttons[BI_Win1].pressed);
    EXPECT_FALSE(g->Menu.buttons[BI_Win2].pressed);
    for (int32_t k = 0; k < 4; ++k) {
        const TMyWin& p = f.win[MW_POCKET0 + k];
        EXPECT_EQ(p.kind, WK_POCKET);
        EXPECT_FALSE(p.visible);
        EXPECT_TRUE(p.fillBackground);
        // Pockets start hidden, staggered 50 pixels right and down per pocket, with captions
        // showing a count of 0. Their ink is already drawn while hidden.
        EXPECT_EQ(p.frame.Left, 50 * k);
        EXPECT_EQ(p.frame.Top, 50 * k);
        EXPECT_EQ(p.toolbarButton, BI_Pocket1 + k);
        EXPECT_EQ(p.menuItem, MI_PocketsPocket1 + k);
        EXPECT_EQ(p.caption, "Pocket " + std::to_string(k + 1) + " (0)");
        EXPECT_FALSE(RectIsEmpty(p.captionInk));
    }
    const TMyWin& t = f.win[MW_THUMB];
    EXPECT_EQ(t.kind, WK_THUMB);
    EXPECT_FALSE(t.visible);
    // Unlike sides and pockets, the thumbnail does not fill its background.
    EXPECT_FALSE(t.fillBackground);
    EXPECT_EQ(t.caption, "Thumbnail");
    EXPECT_EQ(t.toolbarButton, BI_Thumb);
    EXPECT_EQ(t.menuItem, MI_GameThumb);
    // The glass is held apart from the win array. Its client starts 240 square inside limits
    // 240..480, with 93-pixel corners and a 38-pixel keep-visible margin.
    const TMyWin& gl = f.glass.win;
    EXPECT_EQ(gl.kind, WK_GLASS);
    EXPECT_FALSE(gl.visible);
    EXPECT_EQ(gl.minClientW, 240);
    EXPECT_EQ(gl.maxClientH, 480);
    EXPECT_EQ(gl.cornerSize, 93);
    EXPECT_EQ(gl.keepVisible, 38);
    EXPECT_EQ(gl.client.Width, 240);
    EXPECT_EQ(gl.client.Height, 240);
    EXPECT_EQ(gl.menuItem, MI_GameGlass);
}

TEST(WinStack, BringToFrontMovesFloatingWindowsOnly)
{
    auto g = MakeWinGame();
    TField& f = g->Field;
    // A side: nothing changes, not even the current window.
    WinActivate(*g, MW_POCKET1);
    WinBringToFront(*g, MW_SIDE0);
    EXPECT_EQ(f.current, MW_POCKET1);
    for (int32_t i = 0; i < WIN_COUNT; ++i)
        EXPECT_EQ(f.stack[i], i);
    // A pocket goes last; those after it move up one.
    WinBringToFront(*g, MW_POCKET0);
    const int32_t want[WIN_COUNT] = {0, 1, 3, 4, 5, 6, 2};
    for (int32_t i = 0; i < WIN_COUNT; ++i)
        EXPECT_EQ(f.stack[i], want[i]) << i;
    EXPECT_EQ(f.current, MW_POCKET0);
    EXPECT_TRUE(f.win[MW_POCKET0].active);
    EXPECT_FALSE(f.win[MW_POCKET1].active);
    // The glass is not in the list.
    WinBringToFront(*g, WIN_GLASS);
    EXPECT_EQ(f.current, MW_POCKET0);
}

TEST(WinStack, ActivationMovesActiveFlagsAndCaptions)
{
    auto g = MakeWinGame();
    TField& f = g->Field;
    WinActivate(*g, MW_POCKET2);
    EXPECT_EQ(f.current, MW_POCKET2);
    EXPECT_TRUE(f.win[MW_POCKET2].active);
    // Activation also sets windowActive on the window's buttons and clears it on the others.
    EXPECT_TRUE(f.win[MW_POCKET2].buttons[WB_CLOSE].windowActive);
    EXPECT_FALSE(f.win[MW_SIDE0].active);
    EXPECT_FALSE(f.win[MW_SIDE0].buttons[WB_SCROLLUP].windowActive);
    EXPECT_EQ(CurrentPlayWindow(*g), MW_POCKET2);
    // The Select All caption follows the current play window. Once the glass is active, the side
    // on show is the play window and the caption changes.
    const std::string pocketCaption = g->Menu.items[MI_GameSelectAll].caption;
    WinActivate(*g, WIN_GLASS);
    EXPECT_TRUE(f.glass.win.active);
    EXPECT_FALSE(f.win[MW_POCKET2].active);
    // The glass is not a play window: the side on show is.
    EXPECT_EQ(CurrentPlayWindow(*g), MW_SIDE0);
    EXPECT_NE(g->Menu.items[MI_GameSelectAll].caption, pocketCaption);
    // WIN_NONE leaves no window active, the glass included.
    WinActivate(*g, WIN_NONE);
    EXPECT_EQ(f.current, WIN_NONE);
    for (const TMyWin& w : f.win)
        EXPECT_FALSE(w.active);
    EXPECT_FALSE(f.glass.win.active);
}

TEST(WinStack, HidingTheActivePocketActivatesTheSideOnShow)
{
    // This is run with each side on show, so the window activated after hiding must be that side
    // and not always the first.
    for (int32_t side = 0; side < 2; ++side) {
        auto g = MakeWinGame();
        ShowSide(*g, side);
        WinSetVisible(*g, MW_POCKET1, true);
        WinBringToFront(*g, MW_POCKET1);
        ASSERT_EQ(g->Field.current, MW_POCKET1);
        WinSetVisible(*g, MW_POCKET1, false);
        EXPECT_FALSE(g->Field.win[MW_POCKET1].active);
        EXPECT_EQ(g->Field.current, side);
        EXPECT_TRUE(g->Field.win[side].active);
        // Hiding a hidden window changes nothing.
        WinActivate(*g, MW_THUMB);
        WinSetVisible(*g, MW_POCKET1, false);
        EXPECT_EQ(g->Field.current, MW_THUMB);
    }
}

TEST(ShowSide, SwitchesMenuToolbarAndCarriesDraggedPieces)
{
    auto g = MakeWinGame();
    AddPieces(*g, 6);
    TField& f = g->Field;
    // Pieces 0 and 1 form the dragged Jig, 3 is selected, 4 lies in a
    // pocket, 5 stays.
    g->Pieces[1].group = 0;
    g->Pieces[3].selected = true;
    g->Pieces[4].window = MW_POCKET0;
    f.mode = TMouseMode::DraggingPieces;
    f.dragged = 1;
    ShowSide(*g, 1);
    EXPECT_EQ(f.sideShown, 1);
    EXPECT_TRUE(f.win[1].visible);
    EXPECT_FALSE(f.win[0].visible);
    EXPECT_FALSE(f.win[0].active);
    EXPECT_EQ(f.current, MW_SIDE1);
    EXPECT_TRUE(g->Menu.items[MI_GameWin2].checked);
    EXPECT_FALSE(g->Menu.items[MI_GameWin1].checked);
    EXPECT_TRUE(g->Menu.buttons[BI_Win2].pressed);
    EXPECT_FALSE(g->Menu.buttons[BI_Win1].pressed);
    // The dragged Jig (pieces 0 and 1) and the selected piece 3 go along to side 1. Piece 2 and
    // piece 5 stay on side 0, and piece 4 stays in its pocket.
    const uint8_t want[6] = {1, 1, 0, 1, MW_POCKET0, 0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(g->Pieces[static_cast<size_t>(i)].window, want[i]) << i;

    // Dragged out of a pocket: nothing moves.
    f.dragged = 4;
    ShowSide(*g, 0);
    EXPECT_EQ(g->Pieces[4].window, MW_POCKET0);
    EXPECT_EQ(g->Pieces[0].window, 1);
    // Not dragging: nothing moves.
    f.mode = TMouseMode::Idle;
    f.dragged = 0;
    ShowSide(*g, 0);
    EXPECT_EQ(g->Pieces[0].window, 1);
}

TEST(WinKeepInField, Table)
{
    struct TCase {
        const char* name;
        int32_t ref;
        int32_t left, top, width, height;
        int32_t wantLeft, wantTop;
    };
    // Field 800 x 600. Glass margin 38; a pocket's s = 22, d = 44.
    const TCase cases[] = {
        {"glass off the left", WIN_GLASS, -230, 100, 240, 240, 38 - 240, 100},
        {"glass just visible", WIN_GLASS, -200, 100, 240, 240, -200, 100},
        {"glass off the right", WIN_GLASS, 790, 100, 240, 240, 762, 100},
        {"glass off the top", WIN_GLASS, 100, -300, 240, 240, 100, 38 - 240},
        {"glass off the bottom", WIN_GLASS, 100, 599, 240, 240, 100, 562},
        {"pocket off the left", MW_POCKET0, -170, 100, 200, 150, 44 - 200, 100},
        {"pocket off the right", MW_POCKET0, 790, 100, 200, 150, 756, 100},
        {"pocket above", MW_POCKET0, 100, -5, 200, 150, 100, 0},
        {"pocket below", MW_POCKET0, 100, 590, 200, 150, 100, 578},
        {"pocket inside", MW_POCKET0, 100, 100, 200, 150, 100, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = MakeWinGame();
        TMyWin& w = WinRef(*g, c.ref);
        w.visible = true;
        RectSetLTWH(w.frame, c.left, c.top, c.width, c.height);
        // Laying out first puts the client and buttons at the planted frame. The checks after the
        // call then show that the window was laid out again at its new place.
        WinLayout(w);
        WinKeepInField(*g);
        EXPECT_EQ(w.frame.Left, c.wantLeft);
        EXPECT_EQ(w.frame.Top, c.wantTop);
        EXPECT_EQ(w.frame.Width, c.width);
        // Laid out at the new place.
        EXPECT_EQ(w.client.Left, w.frame.Left + w.border);
        EXPECT_EQ(w.client.Top, w.frame.Top + w.border + w.captionHeight);
    }
    // Hidden windows stay where they are.
    auto g = MakeWinGame();
    RectSetLTWH(g->Field.win[MW_POCKET2].frame, -500, -500, 200, 150);
    WinKeepInField(*g);
    EXPECT_EQ(g->Field.win[MW_POCKET2].frame.Left, -500);
}

TEST(Pockets, ShowPlacesAnEmptyPocketBesideTheOthers)
{
    struct TCase {
        const char* name;
        bool otherShown;
        int32_t otherLeft, otherTop;
        int32_t wantLeft, wantTop;
    };
    // Each row gives the place where a newly shown empty pocket 3 must land. With none shown it
    // sits at the top right, 800 - 200 = 600. Beside pocket 1 at (300, 50) it goes 40 left and 40
    // down, to (260, 90).
    const TCase cases[] = {
        {"none shown", false, 0, 0, 600, 0},
        {"beside pocket 1", true, 300, 50, 260, 90},
        {"near the bottom", true, 300, 500, 260, 450},
        {"no room left of it", true, 20, 50, 0, 90},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = MakeWinGame(800, 600);
        TMyWin& other = g->Field.win[MW_POCKET0];
        if (c.otherShown) {
            RectSetLTWH(other.frame, c.otherLeft, c.otherTop, 200, 150);
            WinSetClientSize(other, false);
            // Showing an empty pocket places it anew, so the frame is set again afterwards to keep
            // the other pocket exactly where the row says.
            PocketShow(*g, MW_POCKET0, true);
            RectSetLTWH(other.frame, c.otherLeft, c.otherTop, 200, 150);
            WinSetClientSize(other, false);
        }
        // Redraw is cleared first so the test can see PocketShow ask for a full redraw.
        g->Field.redrawMode = REDRAW_NONE;
        PocketShow(*g, MW_POCKET2, true);
        const TMyWin& w = g->Field.win[MW_POCKET2];
        EXPECT_TRUE(w.visible);
        EXPECT_EQ(w.frame.Left, c.wantLeft);
        EXPECT_EQ(w.frame.Top, c.wantTop);
        EXPECT_EQ(w.frame.Width, 200);
        EXPECT_EQ(w.frame.Height, 150);
        // A shown pocket goes to the front and becomes current. Its menu item is checked and its
        // toolbar button pressed.
        EXPECT_EQ(g->Field.stack[WIN_COUNT - 1], MW_POCKET2);
        EXPECT_EQ(g->Field.current, MW_POCKET2);
        EXPECT_TRUE(g->Menu.items[MI_PocketsPocket3].checked);
        EXPECT_TRUE(g->Menu.buttons[BI_Pocket3].pressed);
        EXPECT_EQ(g->Field.redrawMode, REDRAW_ALL);
    }
}

TEST(Pockets, ShowKeepsAPocketHoldingJigsAndHideUnchecks)
{
    auto g = MakeWinGame();
    AddPieces(*g, 4);
    g->Pieces[2].window = MW_POCKET1;
    TMyWin& w = g->Field.win[MW_POCKET1];
    RectSetLTWH(w.frame, 33, 44, 200, 150);
    WinSetClientSize(w, false);
    // A pocket holding a Jig keeps its planted place when shown. Its caption counts the Jig, and
    // its toolbar button uses skin 10.
    PocketShow(*g, MW_POCKET1, true);
    EXPECT_EQ(w.jigCount, 1);
    EXPECT_EQ(w.frame.Left, 33);
    EXPECT_EQ(w.frame.Top, 44);
    EXPECT_EQ(w.caption, "Pocket 2 (1)");
    EXPECT_EQ(g->Menu.buttons[BI_Pocket2].skinIndex, 10);
    // Hiding unchecks the menu item and releases the button but keeps skin 10. The first side
    // becomes current again.
    PocketShow(*g, MW_POCKET1, false);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(g->Menu.items[MI_PocketsPocket2].checked);
    EXPECT_FALSE(g->Menu.buttons[BI_Pocket2].pressed);
    EXPECT_EQ(g->Menu.buttons[BI_Pocket2].skinIndex, 10);
    EXPECT_EQ(g->Field.current, MW_SIDE0);
}

TEST(Pockets, UpdateCountsJigsAndSetsSkinColumn)
{
    auto g = MakeWinGame();
    AddPieces(*g, 6);
    // Pocket 1 (id 2): pieces 0, 1 in one Jig and piece 2 alone.
    for (int32_t i = 0; i < 3; ++i)
        g->Pieces[static_cast<size_t>(i)].window = MW_POCKET0;
    g->Pieces[1].group = 0;
    // Jigs are counted by group: pieces 0 and 1 share group 0 and piece 2 has its own, so 2 Jigs.
    // The caption and skin 10 follow. Pocket 1 stays hidden, so its button is not pressed.
    PocketUpdate(*g, MW_POCKET0);
    const TMyWin& w = g->Field.win[MW_POCKET0];
    EXPECT_EQ(w.jigCount, 2);
    EXPECT_EQ(w.caption, "Pocket 1 (2)");
    EXPECT_EQ(g->Menu.buttons[BI_Pocket1].skinIndex, 10);
    EXPECT_FALSE(g->Menu.buttons[BI_Pocket1].pressed);
    PocketUpdate(*g, MW_POCKET3);
    EXPECT_EQ(g->Field.win[MW_POCKET3].jigCount, 0);
    // An empty pocket gets skin 9.
    EXPECT_EQ(g->Menu.buttons[BI_Pocket4].skinIndex, 9);
    // Sides and the thumbnail are not pockets.
    PocketUpdate(*g, MW_SIDE0);
    EXPECT_EQ(g->Field.win[MW_SIDE0].jigCount, 0);
}

TEST(Pockets, ExtentFollowsPiecesWithinTheMaximum)
{
    auto g = MakeWinGame();
    AddPieces(*g, 3);
    TMyWin& w = g->Field.win[MW_POCKET0];
    RectSetLTWH(w.frame, 0, 0, 200, 150);
    g->Pieces[0].window = g->Pieces[1].window = MW_POCKET0;
    // Extent is the farthest piece edge in the pocket: 100 + 30 = 130 across and 300 + 40 = 340
    // down. Against the 192 x 124 client only the height overflows, so only the vertical bar
    // shows.
    g->Pieces[0].x = 100;
    g->Pieces[0].y = 10;
    g->Pieces[1].x = 20;
    g->Pieces[1].y = 300;
    g->Pieces[2].x = 5000; // on the side: does not count
    WinUpdateExtent(*g, MW_POCKET0);
    EXPECT_EQ(w.extentW, 130);
    EXPECT_EQ(w.extentH, 340);
    EXPECT_TRUE(w.vBarShown);
    EXPECT_FALSE(w.hBarShown);
    // The client maximum caps the extent, to 120 x 320.
    w.maxClientW = 120;
    w.maxClientH = 320;
    WinUpdateExtent(*g, MW_POCKET0);
    EXPECT_EQ(w.extentW, 120);
    EXPECT_EQ(w.extentH, 320);
    // Empty: nothing to scroll.
    g->Pieces[0].window = g->Pieces[1].window = MW_SIDE0;
    w.scrollY = 40;
    WinUpdateExtent(*g, MW_POCKET0);
    EXPECT_EQ(w.extentW, 0);
    EXPECT_FALSE(w.vBarShown);
    EXPECT_EQ(w.scrollY, 0);
}

TEST(WinCopyGeometry, SidesStayAlike)
{
    auto g = MakeWinGame();
    TMyWin& a = g->Field.win[MW_SIDE0];
    TMyWin& b = g->Field.win[MW_SIDE1];
    a.extentW = 2000;
    a.extentH = 1500;
    WinSetClientSize(a, false);
    a.scrollX = 300;
    WinLayout(a);
    // Copying brings over the scroll, extent, bars and every laid-out rectangle, including the
    // thumb's place and visibility. The target keeps its own windowActive and visible flags.
    WinCopyGeometry(b, a);
    EXPECT_EQ(b.scrollX, 300);
    EXPECT_EQ(b.extentW, 2000);
    EXPECT_TRUE(b.hBarShown && b.vBarShown);
    ExpectRect(b.client, {a.client.Left, a.client.Top, a.client.Right, a.client.Bottom}, "client");
    ExpectRect(b.buttons[WB_HTHUMB].rect,
               {a.buttons[WB_HTHUMB].rect.Left, a.buttons[WB_HTHUMB].rect.Top,
                a.buttons[WB_HTHUMB].rect.Right, a.buttons[WB_HTHUMB].rect.Bottom},
               "thumb");
    EXPECT_TRUE(b.buttons[WB_HTHUMB].visible);
    // The copy keeps its own activity.
    EXPECT_FALSE(b.buttons[WB_HTHUMB].windowActive);
    EXPECT_FALSE(b.visible);
}

TEST(WinButtons, ResetAndActiveFlags)
{
    TMyWin w;
    WinInit(w, 0, 0, 200, 150, WK_POCKET);
    w.buttons[WB_CLOSE].hot = w.buttons[WB_CLOSE].pressed = true;
    w.buttons[WB_VTHUMB].hot = true;
    w.hotButton = WB_CLOSE;
    // Resetting clears every hot and pressed flag and sets hotButton back to -1, none.
    WinResetButtons(w);
    for (const TMyWinButton& b : w.buttons)
        EXPECT_FALSE(b.hot || b.pressed);
    EXPECT_EQ(w.hotButton, -1);
    WinSetButtonsActive(w, true);
    for (const TMyWinButton& b : w.buttons)
        EXPECT_TRUE(b.windowActive);
    // Moving keeps the size and lays out again. The close button's right becomes 40 + 199 = 239,
    // and the client top 50 + 4 + 18 = 72.
    WinMoveTo(w, 40, 50);
    EXPECT_EQ(w.frame.Left, 40);
    EXPECT_EQ(w.frame.Width, 200);
    EXPECT_EQ(w.buttons[WB_CLOSE].rect.Right, 239);
    EXPECT_EQ(w.client.Top, 72);
}

TEST(PieceGeometry, RotatedBoxesFollowTheTurnedMaps)
{
    // A piece 30 wide and 50 high at (12, 7) of a 200 x 100 picture whose
    // maps carry the 5-pixel margin.
    TGame g;
    g.CurJigP.TotalTileNum = 1;
    AllocPieces(g, 1);
    // Maps for rotations 1 and 3 are turned, 105 x 205, while rotations 0 and 2 are 205 x 105.
    BmpCreate24(g.MaskBmp[0], 205, 105);
    BmpCreate24(g.MaskBmp[1], 105, 205);
    BmpCreate24(g.MaskBmp[2], 205, 105);
    BmpCreate24(g.MaskBmp[3], 105, 205);
    TILE_P& t = g.Pieces[0];
    t.pieceLeft = 12;
    t.pieceTop = 7;
    t.pieceWidth = 30;
    t.pieceHeight = 50;
    struct TCase {
        uint8_t rotation;
        int32_t srcX, srcY, curW, curH;
    };
    // Each turn swaps the piece's width and height and mirrors one source coordinate against the
    // map's far edge less the 5-pixel margin. Rotation 1 gives x = 105 - 50 - 7 - 5 = 43 and y =
    // 12. Rotation 2 gives 158 and 43. Rotation 3 gives 7 and 158.
    const TCase cases[] = {{0, 12, 7, 30, 50},
                           {1, 105 - 50 - 7 - 5, 12, 50, 30},
                           {2, 205 - 30 - 12 - 5, 105 - 50 - 7 - 5, 30, 50},
                           {3, 7, 205 - 30 - 12 - 5, 50, 30}};
    for (const TCase& c : cases) {
        t.rotation = c.rotation;
        // PieceRecalc works on the cut job taken from the game and recomputes the source box and
        // current size for the piece's rotation.
        PieceRecalc(CutJobOf(g), 0);
        EXPECT_EQ(t.srcX, c.srcX) << int{c.rotation};
        EXPECT_EQ(t.srcY, c.srcY) << int{c.rotation};
        EXPECT_EQ(t.curW, c.curW) << int{c.rotation};
        EXPECT_EQ(t.curH, c.curH) << int{c.rotation};
    }
}

TEST(WinCoordinates, ContentAndFieldPointsRoundTrip)
{
    TMyWin w;
    WinInit(w, 10, 20, 200, 150, WK_POCKET);
    w.scrollX = 35;
    w.scrollY = 7;
    // A field point is client start plus content coordinate minus scroll: 14 + 0 - 35 = -21 across
    // and 42 - 7 = 35 down.
    EXPECT_EQ(ContentToFieldX(w, 0), 14 - 35);
    EXPECT_EQ(ContentToFieldY(w, 0), 42 - 7);
    // Converting there and back must return every value, including negative ones and ones far past
    // the client.
    for (int32_t x : {-100, 0, 57, 3000}) {
        EXPECT_EQ(FieldToContentX(w, ContentToFieldX(w, x)), x);
        EXPECT_EQ(FieldToContentY(w, ContentToFieldY(w, x)), x);
    }
    const TMyRect m = RectMarker();
    EXPECT_TRUE(IsMarker(m));
    // The marker meets no rectangle, not even a real frame; nullptr means no intersection result
    // is wanted.
    EXPECT_FALSE(RectIntersect(m, w.frame, nullptr));
}

} // namespace
