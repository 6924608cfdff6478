// The Game and Pockets commands: Arrange, Gather, the weight, the glass,
// Tile and Cascade, backgrounds, full screen and the command dispatch.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/gamecmds.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/join.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"
#include "tests/support/textures.h"

namespace {

// Counts the three front-end hooks the tests below need; the base records forwarded commands,
// messages and the answers to give.
class TCommandFrontEnd : public TFakeFrontEnd {
  public:
    void Minimize() override { ++minimized; }
    void ShowMenu() override { ++menus; }
    void FullScreenChanged() override { ++fullScreens; }
    int minimized = 0;
    int menus = 0;
    int fullScreens = 0;
};

class Commands : public ::testing::Test {
  protected:
    void Make(const TFieldGameSetup& setup = {}) { ASSERT_TRUE(MakeFieldGame(g, setup, &fe)); }

    int32_t N() const { return PieceCount(g); }
    TILE_P& P(int32_t k) { return g.Pieces[static_cast<size_t>(k)]; }

    // Leaves only the pieces in keep on side 0, moves all others to side 1 and activates side 0,
    // so commands act on just those pieces.
    void Isolate(const std::vector<int32_t>& keep)
    {
        for (int32_t i = 0; i < N(); ++i)
            P(i).window =
                std::find(keep.begin(), keep.end(), i) != keep.end() ? MW_SIDE0 : MW_SIDE1;
        WinActivate(g, MW_SIDE0);
    }

    TGame g;
    TCommandFrontEnd fe;
};

// ------------------------------------------------------------------ Arrange

struct TArrangeRow {
    const char* name;
    // extentW and extentH of side 0, which bound the grid.
    int32_t areaW, areaH; // side 0's extent
    // Expected column count and the column and row pitch.
    int32_t cols, colW, rowH;
};

TEST_F(Commands, ArrangeLaysLoosePiecesOnAGridFromTheSelectionsCorner)
{
    Make();
    // The pitch expected when the area has room: a tile plus its margin.
    const int32_t p = g.CurJigP.TileS + g.CurJigP.MarginS;
    // In the narrow row the pitches match 60 / 2 = 30 and 200 / 6 rounded down to 33.
    const TArrangeRow rows[] = {
        // 10 pieces on 1000 x 600: 4 x 2 is too few, 5 x 2 beats 4 x 3.
        {"wide", 1000, 600, 5, p, p},
        // 800 x 600: 4 x 3.
        {"field", 800, 600, 4, p, p},
        // 60 x 200: 2 x 6, squeezed into the area.
        {"narrow", 60, 200, 2, 30, 33},
    };
    for (const TArrangeRow& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int32_t> loose = {2, 5, 7, 11, 13, 17, 19, 23, 29, 31};
        // Pieces 40 and 41 form a selected Jig that stays where it is.
        std::vector<int32_t> keep = loose;
        keep.push_back(40);
        keep.push_back(41);
        keep.push_back(44); // unselected, stays too
        Isolate(keep);
        // Every piece is made its own Jig and unselected, so only what is set below counts.
        for (int32_t i = 0; i < N(); ++i) {
            P(i).group = i;
            P(i).selected = false;
        }
        for (size_t k = 0; k < loose.size(); ++k) {
            // Scattered loose pieces all lie right of x 140 and below y 180, so the grid's corner
            // comes from the selected Jig of 40 and 41.
            P(loose[k]).x = 150 + 37 * static_cast<int32_t>(k);
            P(loose[k]).y = 300 - 11 * static_cast<int32_t>(k);
            P(loose[k]).selected = true;
        }
        P(41).group = 40;
        P(40).selected = P(41).selected = true;
        P(40).x = 140;
        P(40).y = 320;
        P(41).x = 300;
        P(41).y = 180;
        const TILE_P before44 = P(44);
        g.Field.hasSelection = true;
        // Each row sets its own area on side 0.
        g.Field.win[MW_SIDE0].extentW = r.areaW;
        g.Field.win[MW_SIDE0].extentH = r.areaH;
        const int32_t ox = 140, oy = 180; // the selected Jig's piece 41 is highest

        ASSERT_TRUE(RunFieldCommand(g, MI_GameArrange));
        // Multisets compare the cells filled without fixing which piece takes which cell.
        std::multiset<std::pair<int32_t, int32_t>> got, want;
        for (int32_t i : loose)
            got.insert({P(i).x, P(i).y});
        for (int32_t k = 0; k < 10; ++k)
            want.insert({ox + r.colW * (k % r.cols), oy + r.rowH * (k / r.cols)});
        EXPECT_EQ(got, want);
        // The selected Jig and the unselected piece 44 are expected not to move.
        EXPECT_EQ(P(40).x, 140);
        EXPECT_EQ(P(41).y, 180);
        EXPECT_EQ(P(44).x, before44.x);
        EXPECT_TRUE(g.bModified);
    }
    // Without a selection nothing moves.
    g.Field.hasSelection = false;
    const int32_t x2 = P(2).x;
    // A one-pixel nudge shows whether Arrange moves anything.
    P(2).x += 1;
    RunFieldCommand(g, MI_GameArrange);
    EXPECT_EQ(P(2).x, x2 + 1);
}

// ------------------------------------------------------------------- Gather

TEST_F(Commands, GatherAsksThenPutsEverythingOnTheFirstSide)
{
    Make();
    for (int32_t i = 0; i < N(); ++i)
        P(i).window = static_cast<uint8_t>(i % 3 == 0 ? 1 : i % 3 == 1 ? 4 : 0);
    PocketShow(g, MW_POCKET2, true);
    ASSERT_GT(g.Field.win[MW_POCKET2].jigCount, 0);

    // From the menu it is the command layer's, since it asks first.
    EXPECT_FALSE(RunFieldCommand(g, MI_GameGather));
    RunCommand(g, MI_GameGather);
    EXPECT_EQ(fe.commands, std::vector<int>{MI_GameGather});
    EXPECT_TRUE(fe.messages.empty());

    // Answering no leaves every piece where it was and clears the busy flag.
    fe.answer = ANSWER_NO;
    EXPECT_FALSE(GatherCommand(g));
    ASSERT_EQ(fe.messages.size(), 1u);
    EXPECT_EQ(fe.messages[0], "Gather all pieces onto the first side?");
    EXPECT_EQ(P(0).window, MW_SIDE1);
    EXPECT_FALSE(g.bBusy);

    fe.answer = ANSWER_YES;
    EXPECT_TRUE(GatherCommand(g));
    EXPECT_FALSE(g.bBusy);
    for (int32_t i = 0; i < N(); ++i)
        ASSERT_EQ(P(i).window, MW_SIDE0);
    // All four pockets are expected hidden and empty, with a count of 0 in their captions.
    for (int32_t ref = MW_POCKET0; ref <= MW_POCKET3; ++ref) {
        EXPECT_FALSE(g.Field.win[ref].visible);
        EXPECT_EQ(g.Field.win[ref].jigCount, 0);
        EXPECT_NE(g.Field.win[ref].caption.find("(0)"), std::string::npos);
    }
    EXPECT_EQ(g.Field.sideShown, 0);
    EXPECT_EQ(g.Field.current, MW_SIDE0);
}

TEST_F(Commands, GatherPutsAJigOfHalfThePiecesUnderAllOthers)
{
    Make();
    fe.answer = ANSWER_YES;
    const int32_t n = N();
    // The groups are reset on each pass, so the two sizes are independent.
    for (int32_t size : {29, 20}) {
        SCOPED_TRACE(size);
        // Pieces 10.. form one Jig numbered 100.
        for (int32_t i = 0; i < n; ++i)
            P(i).group = i >= 10 && i < 10 + size ? 100 : i;
        std::vector<int32_t> before(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            before[static_cast<size_t>(i)] = P(i).group;
        GatherCommand(g);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t b = before[static_cast<size_t>(i)];
            // A Jig with at least half of the pieces is expected to become group 0 with every
            // other group number raised by one; a smaller Jig leaves all numbers as they were.
            if (size * 2 >= n) {
                EXPECT_EQ(P(i).group, b == 100 ? 0 : b + 1) << i;
            } else {
                EXPECT_EQ(P(i).group, b) << i;
            }
        }
    }
}

// ------------------------------------------------------------------- weight

TEST_F(Commands, TheWeightPinsTheDraggedJigAndComesOffAgain)
{
    Make();
    int32_t fx, fy;
    // PointOnPiece gives a field point lying on piece 15.
    ASSERT_TRUE(PointOnPiece(g, 15, fx, fy));
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    ASSERT_EQ(g.Field.dragged, 15);
    // While piece 15 is dragged, the weight pins it: its group is expected to become 0, with the
    // item checked and renamed.
    RunCommand(g, MI_GameWeight);
    EXPECT_EQ(g.Field.weight.weighted, 15);
    EXPECT_EQ(P(15).group, 0);
    EXPECT_TRUE(g.Menu.items[MI_GameWeight].checked);
    EXPECT_EQ(g.Menu.items[MI_GameWeight].caption, "Remove &Weight");
    // The button's skin index is 15 while a weight is on and 14 when it is off.
    EXPECT_EQ(g.Menu.buttons[BI_Weight].skinIndex, 15);
    FieldMouseUp(g, MB_LEFT, 0, fx, fy);

    // Weighted: skipped by Select All and by bring-to-front.
    RunCommand(g, MI_GameSelectAll);
    EXPECT_FALSE(P(15).selected);
    EXPECT_TRUE(P(16).selected);
    EXPECT_EQ(P(15).group, 0);
    RunCommand(g, MI_GameSelectAll); // clears, then selects again
    EXPECT_TRUE(g.Field.hasSelection);

    RunCommand(g, MI_GameWeight);
    EXPECT_EQ(g.Field.weight.weighted, -1);
    EXPECT_FALSE(g.Menu.items[MI_GameWeight].checked);
    EXPECT_EQ(g.Menu.items[MI_GameWeight].caption, "&Weight");
    EXPECT_EQ(g.Menu.buttons[BI_Weight].skinIndex, 14);
}

TEST_F(Commands, ACarriedWeightFollowsThePointerAndDropsOnAPiece)
{
    Make();
    // Only pieces 15 and 16 remain on side 0, far apart.
    Isolate({15, 16});
    P(15).x = 100;
    P(15).y = 100;
    P(16).x = 300;
    P(16).y = 300;
    // With no piece dragged, the command starts carrying the weight from the last pointer
    // position, here (400, 50).
    FieldMouseMove(g, 0, 400, 50);
    RunCommand(g, MI_GameWeight);
    TWeightState& wt = g.Field.weight;
    ASSERT_EQ(g.Field.mode, TMouseMode::CarryingWeight);
    EXPECT_EQ(wt.pointerX, 400);
    EXPECT_EQ(wt.window, MW_SIDE0);

    // Over a pocket the weight takes it as its window.
    PocketShow(g, MW_POCKET0, true);
    WinActivate(g, MW_SIDE0);
    const TMyWin& pocket = g.Field.win[MW_POCKET0];
    FieldMouseMove(g, 0, pocket.client.Left + 10, pocket.client.Top + 10);
    EXPECT_EQ(wt.window, MW_POCKET0);
    EXPECT_EQ(g.Field.current, MW_POCKET0);
    PocketShow(g, MW_POCKET0, false);

    int32_t fx, fy;
    ASSERT_TRUE(PointOnPiece(g, 16, fx, fy));
    FieldMouseMove(g, 0, fx, fy);
    EXPECT_EQ(wt.pointerX, fx);
    // The weight is centred across the pointer with its bottom 4 pixels below it: drawY + height =
    // fy + 4.
    EXPECT_EQ(wt.drawX, fx - wt.width / 2);
    EXPECT_EQ(wt.drawY, fy - wt.height + 4);
    // A press while carrying does nothing but the release drops it.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    EXPECT_EQ(g.Field.mode, TMouseMode::CarryingWeight);
    FieldMouseUp(g, MB_LEFT, 0, fx, fy);
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    // Dropping on piece 16 pins it as the drag did for 15.
    EXPECT_EQ(wt.weighted, 16);
    EXPECT_EQ(P(16).group, 0);
    EXPECT_EQ(g.Menu.buttons[BI_Weight].skinIndex, 15);

    // Carried again and stopped by the command itself.
    RunCommand(g, MI_GameWeight); // removes the weight
    RunCommand(g, MI_GameWeight); // starts carrying
    EXPECT_EQ(g.Field.mode, TMouseMode::CarryingWeight);
    RunCommand(g, MI_GameWeight); // stops carrying
    EXPECT_EQ(g.Field.mode, TMouseMode::Idle);
    EXPECT_EQ(wt.weighted, -1);
    // A pointer off the field starts it at (-100, -100).
    g.Field.pointerX = -5;
    RunCommand(g, MI_GameWeight);
    EXPECT_EQ(wt.pointerX, -100);
    EXPECT_EQ(wt.pointerY, -100);
}

// -------------------------------------------------------------------- glass

TEST_F(Commands, GlassLensMaskAndMapping)
{
    Make();
    RunCommand(g, MI_GameGlass);
    GLASS_P& glass = g.Field.glass;
    ASSERT_TRUE(glass.win.visible);
    EXPECT_TRUE(g.Menu.items[MI_GameGlass].checked);
    EXPECT_TRUE(g.Menu.buttons[BI_Glass].pressed);
    EXPECT_EQ(glass.win.frame.Left, 0);
    // The radii are half of the 240-pixel lens.
    EXPECT_EQ(glass.radiusX, 120.0);
    EXPECT_EQ(glass.radiusY, 120.0);

    const TMyBmp& mask = glass.lensMask;
    // Mask values: 0 off the lens, 255 on it, 0xF2 and 0x0D on its rim.
    int32_t light = 0, dark = 0;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            const uint8_t* p = BmpPixelPtr(mask, x, y);
            const int32_t d = (x - 120) + (y - 120);
            switch (p[0]) {
            case 0:
                break;
            case 255:
                break;
            case 0xF2:
                ++light;
                // Light rim pixels may lie only in the upper-left half, where (x - 120) + (y -
                // 120) is at most 2; dark ones only in the lower-right half.
                ASSERT_LE(d, 2) << x << "," << y;
                break;
            case 0x0D:
                ++dark;
                ASSERT_GE(d, -2) << x << "," << y;
                break;
            default:
                FAIL() << "mask value " << int(p[0]) << " at " << x << "," << y;
            }
        }
    EXPECT_GT(light, 300);
    EXPECT_GT(dark, 300);
    EXPECT_EQ(BmpPixelPtr(mask, 120, 120)[0], 255);
    EXPECT_EQ(BmpPixelPtr(mask, 2, 2)[0], 0);
    EXPECT_EQ(BmpPixelPtr(mask, 300, 300)[0], 0);

    // After moving, GlassLayout recomputes the client and lens position.
    WinMoveTo(glass.win, 100, 50);
    GlassLayout(g);
    struct TRow {
        int32_t zoom, x, y;
        bool mapped;
        int32_t mx, my;
    } rows[] = {
        {2, 220, 170, true, 220, 170}, {2, 110, 170, true, 165, 170},
        {2, 220, 51, true, 220, 110},  {2, 101, 51, false, 101, 51},
        {3, 110, 170, true, 183, 170}, {3, 339, 289, false, 339, 289},
        {3, 50, 170, false, 50, 170},
    };
    for (const TRow& r : rows) {
        glass.zoom = r.zoom;
        int32_t x = r.x, y = r.y;
        EXPECT_EQ(GlassMapPoint(g, x, y), r.mapped) << r.x << "," << r.y;
        EXPECT_EQ(x, r.mx);
        EXPECT_EQ(y, r.my);
    }
    // Once the glass is hidden, no point is mapped.
    RunCommand(g, MI_GameGlass);
    EXPECT_FALSE(glass.win.visible);
    int32_t x = 220, y = 170;
    EXPECT_FALSE(GlassMapPoint(g, x, y));
}

TEST_F(Commands, TheLensShowsTheSceneMagnifiedAroundItsCentre)
{
    TFieldGameSetup setup;
    setup.fieldW = 640;
    setup.fieldH = 480;
    Make(setup);
    GLASS_P& glass = g.Field.glass;
    RunCommand(g, MI_GameGlass);
    TMyBmp& view = g.Field.view;
    // A colour that depends on position, so each source pixel can be told apart.
    auto pattern = [](int32_t x, int32_t y) {
        return ColorRGB((x * 7) & 255, (y * 5) & 255, (x + 3 * y) & 255);
    };
    for (int32_t zoom : {2, 3}) {
        // A left edge of -150 puts part of the lens off the field.
        for (int32_t left : {200, -150}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " at " << left);
            GlassSetZoom(g, zoom);
            WinMoveTo(glass.win, left, 100);
            GlassLayout(g);
            for (int32_t y = 0; y < view.height; ++y)
                for (int32_t x = 0; x < view.width; ++x)
                    BmpSetPixel(view, x, y, pattern(x, y));
            // Off the lens the glass's own frame shows over the scene.
            TMyBmp framed;
            ASSERT_TRUE(BmpCopyFromBitmap(framed, view));
            DrawWindow(g, framed, g.Field.fieldRect, glass.win);
            DrawGlass(g);
            const TMyRect& c = glass.win.client;
            // half is the source half-width: at zoom 2, 60, so 120 source pixels fill the
            // 240-pixel lens.
            const int32_t half = 120 / zoom;
            int32_t inside = 0;
            for (int32_t j = 0; j < 240; ++j)
                for (int32_t i = 0; i < 240; ++i) {
                    const int32_t vx = c.Left + i, vy = c.Top + j;
                    // Columns off the view are not checked.
                    if (vx < 0 || vx >= 640)
                        continue;
                    const uint8_t m = BmpPixelPtr(glass.lensMask, i, j)[0];
                    const int32_t got = BmpGetPixel(view, vx, vy);
                    if (m == 0) {
                        ASSERT_EQ(got, BmpGetPixel(framed, vx, vy)) << i << "," << j;
                    } else if (m == 255) {
                        // Lens pixel i shows source pixel centre - half + i / zoom; e.g. zoom 2, i
                        // 100 gives 120 - 60 + 50 = 110 from the client's left.
                        const int32_t sx = c.Left + 120 - half + i / zoom;
                        const int32_t sy = c.Top + 120 - half + j / zoom;
                        // A source point left of the field is expected to show black.
                        const int32_t want = sx >= 0 ? pattern(sx, sy) : 0;
                        ASSERT_EQ(got, want) << i << "," << j;
                        ++inside;
                    }
                }
            EXPECT_GT(inside, 5000);
        }
    }
}

TEST_F(Commands, GlassButtonsGripAndFrameWithTheMouse)
{
    Make();
    GLASS_P& glass = g.Field.glass;
    // A skin whose corner tiles are opaque everywhere.
    ASSERT_TRUE(BmpCreate32(glass.skin, GLASS_SKIN_W, GLASS_SKIN_H));
    for (int32_t y = 0; y < GLASS_SKIN_H; ++y)
        for (int32_t x = 0; x < GLASS_SKIN_W; ++x)
            BmpPixelPtr(glass.skin, x, y)[3] = 255;
    RunCommand(g, MI_GameGlass);
    WinMoveTo(glass.win, 300, 200);
    GlassLayout(g);
    ASSERT_EQ(glass.zoom, 2);
    const TMyRect up = glass.win.buttons[WB_ZOOMUP].rect;
    // A press records the button action; the zoom changes only on release.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, up.Left + 5, up.Top + 5, false);
    EXPECT_EQ(g.Field.current, WIN_GLASS);
    EXPECT_EQ(g.Field.winAction.code, HIT_ZOOMUP);
    FieldMouseUp(g, MB_LEFT, 0, up.Left + 5, up.Top + 5);
    EXPECT_EQ(glass.zoom, 3);
    // At zoom 3 the zoom-up button is hidden and zoom-down shown.
    EXPECT_FALSE(glass.win.buttons[WB_ZOOMUP].visible);
    EXPECT_TRUE(glass.win.buttons[WB_ZOOMDOWN].visible);
    const TMyRect down = glass.win.buttons[WB_ZOOMDOWN].rect;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, down.Left + 5, down.Top + 5, false);
    FieldMouseUp(g, MB_LEFT, 0, down.Left + 5, down.Top + 5);
    EXPECT_EQ(glass.zoom, 2);

    // The grip's lower-right triangle resizes within 240..480.
    const TMyRect grip = glass.win.grip;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, grip.Right - 2, grip.Bottom - 2, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_BOTTOMRIGHT);
    // Moving 60 right and 40 down from the 240-pixel start gives a client 300 wide and 280 high,
    // so the radii become 150 and 140.
    FieldMouseMove(g, SS_LEFT, grip.Right + 58, grip.Bottom + 38);
    EXPECT_EQ(glass.win.client.Width, 300);
    EXPECT_EQ(glass.radiusX, 150.0);
    EXPECT_EQ(glass.radiusY, 140.0);
    // The width stops at 480 however far the pointer goes.
    FieldMouseMove(g, SS_LEFT, grip.Right + 600, grip.Bottom + 600);
    EXPECT_EQ(glass.win.client.Width, 480);
    // The height stops at 240.
    FieldMouseMove(g, SS_LEFT, grip.Right - 200, grip.Bottom - 200);
    EXPECT_EQ(glass.win.client.Height, 240);
    FieldMouseUp(g, MB_LEFT, 0, grip.Right - 200, grip.Bottom - 200);

    // A corner tile off the lens moves the glass.
    const TMyRect f = glass.win.frame;
    // A press 3 pixels into the frame, 60 down, lands on a corner tile off the lens.
    FieldMouseDown(g, MB_LEFT, SS_LEFT, f.Left + 3, f.Top + 60, false);
    ASSERT_EQ(g.Field.winAction.code, HIT_MOVE);
    // The frame moves by the pointer's (40, 20).
    FieldMouseMove(g, SS_LEFT, f.Left + 43, f.Top + 80);
    EXPECT_EQ(glass.win.frame.Left, f.Left + 40);
    EXPECT_EQ(glass.win.frame.Top, f.Top + 20);
    FieldMouseUp(g, MB_LEFT, 0, f.Left + 43, f.Top + 80);

    // The close button hides it.
    const TMyRect close = glass.win.buttons[WB_CLOSE].rect;
    FieldMouseDown(g, MB_LEFT, SS_LEFT, close.Left + 3, close.Top + 3, false);
    FieldMouseUp(g, MB_LEFT, 0, close.Left + 3, close.Top + 3);
    EXPECT_FALSE(glass.win.visible);
    EXPECT_FALSE(g.Menu.items[MI_GameGlass].checked);
}

TEST_F(Commands, APressInsideTheLensPicksWhatTheLensShows)
{
    Make();
    // Only piece 21 is on side 0, at (330, 250).
    Isolate({21});
    P(21).x = 330;
    P(21).y = 250;
    RunCommand(g, MI_GameGlass);
    GLASS_P& glass = g.Field.glass;
    WinMoveTo(glass.win, 250, 150);
    GlassLayout(g);
    // A lens point whose mapped point lies on piece 21 but that does not
    // lie on it itself.
    int32_t lx = -1, ly = -1;
    // Looks for a lens point that maps onto piece 21 but is not on it itself, so the drag can come
    // only from the mapping.
    for (int32_t y = glass.win.client.Top; y <= glass.win.client.Bottom && lx < 0; ++y)
        for (int32_t x = glass.win.client.Left; x <= glass.win.client.Right && lx < 0; ++x) {
            int32_t mx = x, my = y;
            if (GlassMapPoint(g, mx, my) && HitPiece(g, mx, my) == 21 && HitPiece(g, x, y) < 0) {
                lx = x;
                ly = y;
            }
        }
    ASSERT_GE(lx, 0);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, lx, ly, false);
    EXPECT_EQ(g.Field.dragged, 21);
    EXPECT_EQ(g.Field.mode, TMouseMode::DraggingPieces);
    FieldMouseUp(g, MB_LEFT, 0, lx, ly);
}

// ------------------------------------------------------ pockets and thumb

TEST_F(Commands, TileAndCascadeLayOutTheVisiblePockets)
{
    Make();
    PocketShow(g, MW_POCKET1, true);
    PocketShow(g, MW_POCKET3, true);
    // Two visible pockets on 800 x 600 share a 200-wide column at x 600, each 600 / 2 = 300 high.
    ASSERT_TRUE(RunFieldCommand(g, MI_PocketsTile));
    const TMyRect& a = g.Field.win[MW_POCKET1].frame;
    const TMyRect& b = g.Field.win[MW_POCKET3].frame;
    EXPECT_EQ(a.Left, 600);
    EXPECT_EQ(a.Top, 0);
    EXPECT_EQ(a.Width, 200);
    EXPECT_EQ(a.Height, 300);
    EXPECT_EQ(b.Left, 600);
    EXPECT_EQ(b.Top, 300);
    EXPECT_EQ(b.Height, 300);
    EXPECT_FALSE(g.Field.win[MW_POCKET0].visible);

    PocketShow(g, MW_POCKET3, false);
    // A hidden pocket with a Jig in it is shown by the layout.
    P(0).window = MW_POCKET2;
    ASSERT_TRUE(RunFieldCommand(g, MI_PocketsCascade));
    EXPECT_TRUE(g.Field.win[MW_POCKET2].visible);
    EXPECT_EQ(g.Field.win[MW_POCKET2].frame.Left, 800 - 200 - 60 + 30 + 30);
    // Three pockets on 800 x 600.
    PocketShow(g, MW_POCKET0, true);
    ASSERT_TRUE(RunFieldCommand(g, MI_PocketsCascade));
    // Each step is 30 across and 34 down, the first starting at 800 - 200 - 60 = 540 for three
    // pockets, each 498 high.
    const int32_t wantX[] = {540, 570, 600}, wantY[] = {0, 34, 68};
    int32_t k = 0;
    for (int32_t ref : {MW_POCKET0, MW_POCKET1, MW_POCKET2}) {
        const TMyRect& f = g.Field.win[ref].frame;
        EXPECT_EQ(f.Left, wantX[k]) << ref;
        EXPECT_EQ(f.Top, wantY[k]) << ref;
        EXPECT_EQ(f.Width, 200) << ref;
        EXPECT_EQ(f.Height, 498) << ref;
        ++k;
    }
    // The last laid out is on top.
    EXPECT_EQ(g.Field.stack[WIN_COUNT - 1], MW_POCKET2);
}

TEST_F(Commands, ThumbnailAndPocketCommandsToggleWithTheirStates)
{
    Make();
    // Counts redraw requests so the command's closing full redraw can be seen.
    const int32_t areas = fe.showAreas;
    RunCommand(g, MI_GameThumb);
    const TMyWin& t = g.Field.win[MW_THUMB];
    EXPECT_TRUE(t.visible);
    EXPECT_EQ(t.frame.Left, 0);
    EXPECT_EQ(t.frame.Top, 0);
    EXPECT_EQ(g.Field.stack[WIN_COUNT - 1], MW_THUMB);
    EXPECT_TRUE(g.Menu.items[MI_GameThumb].checked);
    EXPECT_TRUE(g.Menu.buttons[BI_Thumb].pressed);
    // Every command ends with a full redraw.
    EXPECT_GT(fe.showAreas, areas);
    // The last area shown covers the whole 800 x 600 field.
    EXPECT_EQ(fe.lastArea[2], 800);
    EXPECT_EQ(fe.lastArea[3], 600);
    RunCommand(g, MI_GameThumb);
    EXPECT_FALSE(t.visible);
    EXPECT_FALSE(g.Menu.buttons[BI_Thumb].pressed);

    // The pocket commands use their item's tag.
    RunCommand(g, MI_PocketsPocket2);
    EXPECT_TRUE(g.Field.win[MW_POCKET1].visible);
    EXPECT_TRUE(g.Menu.buttons[BI_Pocket2].pressed);
    RunCommand(g, MI_PocketsPocket2);
    EXPECT_FALSE(g.Field.win[MW_POCKET1].visible);

    // Sides by command, with the selection cleared.
    RunCommand(g, MI_GameSelectAll);
    ASSERT_TRUE(g.Field.hasSelection);
    // Switching sides is expected to clear the selection and disable Arrange.
    RunCommand(g, MI_GameWin2);
    EXPECT_EQ(g.Field.sideShown, 1);
    EXPECT_FALSE(g.Field.hasSelection);
    EXPECT_FALSE(g.Menu.items[MI_GameArrange].enabled);
    RunCommand(g, MI_GameWin1);
    EXPECT_EQ(g.Field.sideShown, 0);
}

TEST_F(Commands, DispatchRunsFieldCommandsHereAndTheRestThroughTheFrontEnd)
{
    Make();
    // Commands outside the field are forwarded to the front end in order.
    RunCommand(g, MI_FileOpen);
    RunCommand(g, MI_Options);
    ASSERT_EQ(fe.commands.size(), 2u);
    EXPECT_EQ(fe.commands[0], MI_FileOpen);
    EXPECT_EQ(fe.commands[1], MI_Options);
    RunCommand(g, MI_Menu);
    EXPECT_EQ(fe.menus, 1);
    RunCommand(g, MI_Min);
    EXPECT_EQ(fe.minimized, 1);
    // Disabled items do nothing, not even forwarding; -1 and MI_COUNT are out of range and
    // ignored, so the count stays 2.
    MenuSetEnabled(g, MI_FileDownload, false);
    RunCommand(g, MI_FileDownload);
    MenuSetEnabled(g, MI_GameThumb, false);
    RunCommand(g, MI_GameThumb);
    RunCommand(g, -1);
    RunCommand(g, MI_COUNT);
    EXPECT_EQ(fe.commands.size(), 2u);
    EXPECT_FALSE(g.Field.win[MW_THUMB].visible);
    // A command outside the field layer returns false and leaves the busy flag clear.
    EXPECT_FALSE(RunFieldCommand(g, MI_FileSave));
    EXPECT_FALSE(g.bBusy);
}

// -------------------------------------------------------------- backgrounds

TEST_F(Commands, BackgroundsKeptOnOkRestoredOnCancel)
{
    Make();
    // pickedBackground is what the front end's background dialog returns.
    fe.pickedBackground = 0x123456;
    RunCommand(g, MI_GameBkgAll);
    EXPECT_EQ(g.lBkg, 0x123456);
    for (int32_t ref = MW_SIDE0; ref <= MW_POCKET3; ++ref) {
        EXPECT_EQ(g.WinBkg[ref], 0x123456);
        EXPECT_EQ(g.Field.win[ref].background, 0x123456);
    }
    EXPECT_TRUE(g.bModified);

    PocketShow(g, MW_POCKET1, true);
    fe.pickedBackground = 0x654321;
    // Only the current window, the pocket just shown, takes the new colour.
    RunCommand(g, MI_GameBkgCur);
    EXPECT_EQ(g.WinBkg[MW_POCKET1], 0x654321);
    EXPECT_EQ(g.WinBkg[MW_SIDE0], 0x123456);

    // A texture that cannot be had turns grey, for all windows and lBkg.
    fe.pickedBackground = 14;
    RunCommand(g, MI_GameBkgAll);
    EXPECT_EQ(g.lBkg, DEFAULT_BKG);
    EXPECT_EQ(g.WinBkg[MW_POCKET1], DEFAULT_BKG);

    // Cancel restores what was there, normalised: one texture at a time and
    // only one that loads. Texture 12 has its picture, 13 has none.
    TTestTextures textures("commands", {12});
    g.Files.sBkgDir = textures.Dir();
    g.WinBkg[MW_SIDE0] = 13;
    g.WinBkg[MW_SIDE1] = 12;
    g.WinBkg[MW_POCKET0] = 12;
    g.WinBkg[MW_POCKET1] = 0x222222;
    // -1 is the cancel answer, so the values set just above are restored through the
    // normalisation.
    fe.pickedBackground = -1;
    RunCommand(g, MI_GameBkgAll);
    // Side 0 holds texture 13, which has no picture, so it turns grey, and so do the windows with
    // texture 12; the colour of the second pocket is kept.
    const int32_t want1[6] = {DEFAULT_BKG, DEFAULT_BKG, DEFAULT_BKG,
                              0x222222,    DEFAULT_BKG, DEFAULT_BKG};
    // 13 came first but cannot be loaded: its windows turn grey, and 12
    // lost to it.
    for (int32_t ref = 0; ref < 6; ++ref)
        EXPECT_EQ(g.WinBkg[ref], want1[ref]) << ref;

    // With 12 first it loads and stays, and 13 turns grey.
    g.WinBkg[MW_SIDE0] = 12;
    g.WinBkg[MW_SIDE1] = 13;
    NormaliseBackgrounds(g);
    EXPECT_EQ(g.WinBkg[MW_SIDE0], 12);
    EXPECT_EQ(g.Field.win[MW_SIDE0].background, 12);
    EXPECT_EQ(g.WinBkg[MW_SIDE1], DEFAULT_BKG);
}

// -------------------------------------------------------------- full screen

TEST_F(Commands, FullScreenTogglesStateAndScalesJigCentres)
{
    TFieldGameSetup setup;
    // A 1200 x 900 screen for the full-screen mode.
    setup.screenW = 1200;
    setup.screenH = 900;
    Make(setup);
    RunCommand(g, MI_FullScreen);
    EXPECT_TRUE(g.bFullScreen);
    EXPECT_EQ(fe.fullScreens, 1);
    EXPECT_TRUE(g.Menu.items[MI_FullScreen].checked);
    EXPECT_TRUE(g.Menu.buttons[BI_FullScreen].pressed);
    EXPECT_TRUE(g.Menu.buttons[BI_Min].visible);
    EXPECT_TRUE(g.Menu.buttons[BI_Close].visible);

    // Pieces 3 and 4 form one Jig, 30 stands alone.
    Isolate({3, 4, 30});
    P(4).group = P(3).group;
    P(3).x = 100;
    P(3).y = 200;
    P(4).x = 160;
    P(4).y = 230;
    P(30).x = 401;
    P(30).y = 77;
    // A copy of the pieces before scaling, for the box sizes.
    const std::vector<TILE_P> before(g.Pieces.begin(), g.Pieces.begin() + N());
    // The field grows from 800 x 600 to 1000 x 660.
    FullScreenApply(g, 800, 600, 1000, 660);
    EXPECT_EQ(FieldW(g), 1000);
    EXPECT_EQ(g.Field.win[MW_SIDE0].extentW, 1000);
    // Centre c of a box moves by round(c * new / old - c), halves to even,
    // done here in exact integers: (l + r) * (new - old) / (2 * old).
    auto shift = [](int64_t sum, int64_t oldSize, int64_t newSize) {
        const int64_t num = sum * (newSize - oldSize), den = 2 * oldSize;
        // Rounds num / den to nearest with halves to even; e.g. sum 4 from 800 to 1000 gives 800 /
        // 1600 = 0.5, and q 0 is even, so the shift is 0.
        int64_t q = num / den, r = num % den;
        if (2 * r > den || (2 * r == den && (q & 1)))
            ++q;
        return q;
    };
    auto box = [&](std::initializer_list<int32_t> ks, bool horizontal) {
        // Returns left plus right edge, twice the centre, with the right edge inclusive (x + curW
        // - 1), so no halving is lost.
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int32_t k : ks) {
            const TILE_P& t = before[static_cast<size_t>(k)];
            lo = std::min<int64_t>(lo, horizontal ? t.x : t.y);
            hi = std::max<int64_t>(hi, horizontal ? t.x + t.curW - 1 : t.y + t.curH - 1);
        }
        return lo + hi;
    };
    // One shift for the whole Jig, so pieces 3 and 4 keep their 60 and 30 pixel offsets.
    const int64_t jx = shift(box({3, 4}, true), 800, 1000);
    const int64_t jy = shift(box({3, 4}, false), 600, 660);
    EXPECT_EQ(P(3).x, 100 + jx);
    EXPECT_EQ(P(4).x, 160 + jx);
    EXPECT_EQ(P(3).y, 200 + jy);
    EXPECT_EQ(P(4).y, 230 + jy);
    EXPECT_EQ(P(30).x, 401 + shift(box({30}, true), 800, 1000));
    EXPECT_EQ(P(30).y, 77 + shift(box({30}, false), 600, 660));

    // A second toggle leaves full screen and hides the minimise button again.
    RunCommand(g, MI_FullScreen);
    EXPECT_FALSE(g.bFullScreen);
    EXPECT_FALSE(g.Menu.buttons[BI_Min].visible);
    EXPECT_FALSE(g.Menu.buttons[BI_FullScreen].pressed);
}

} // namespace
