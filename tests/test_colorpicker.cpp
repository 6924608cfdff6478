// The colour picker's field, palette and marks, and the background textures
// the picker offers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/colorpicker.h"
#include "app/game.h"
#include "play/background.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "tests/support/fieldgame.h"
#include "tests/support/textures.h"

namespace {

constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b)
{
    return r | (g << 8) | (b << 16);
}

constexpr int32_t FACE = Rgb(240, 240, 240);

// Builds a picker state and renders it in the order the tests rely on: RenderGammaField first,
// then DrawSwatches with no texture buttons, so the field, palette and defaults bitmaps and every
// mark are ready when it returns.
TColorPickerState Picker(int32_t shape, int32_t colour, bool textures = false)
{
    TColorPickerState s;
    s.GammaShape = shape;
    s.PickerColor = colour;
    s.ShowTextures = textures;
    s.FaceColor = FACE;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(RenderGammaField(s));
    DrawSwatches(s, nullptr);
    return s;
}

} // namespace

// ------------------------------------------------------------ the colour field

struct TFieldPoint {
    // One expected result of GammaColorAt; colour is compared only when has is true.
    int32_t shape, x, y;
    bool has;
    int32_t colour;
};

TEST(ColorField, KnownPointsOfBothShapes)
{
    // The square spans x and y 0..299, so x 300 is already off it; the wheel's centre is (150,
    // 150), so (150, 75) lies half way to the rim.
    const TFieldPoint rows[] = {
        {GAMMA_SQUARE, 0, 150, true, Rgb(255, 0, 0)},
        {GAMMA_SQUARE, 100, 150, true, Rgb(0, 0, 255)},
        {GAMMA_SQUARE, 150, 150, true, Rgb(0, 255, 255)},
        {GAMMA_SQUARE, 299, 150, true, Rgb(255, 6, 0)}, // segment 5, e = 249
        {GAMMA_SQUARE, 10, 299, true, Rgb(2, 0, 1)},
        {GAMMA_SQUARE, 0, 0, true, Rgb(255, 255, 255)},
        {GAMMA_SQUARE, 300, 150, false, 0},
        {GAMMA_WHEEL, 150, 150, true, Rgb(255, 255, 255)},
        {GAMMA_WHEEL, 150, 75, true, Rgb(255, 0, 0)},    // straight up, half way
        {GAMMA_WHEEL, 225, 150, true, Rgb(128, 0, 255)}, // 90 degrees: segment 1, e = 127
        {GAMMA_WHEEL, 0, 0, false, 0},
        {GAMMA_WHEEL, 299, 299, false, 0},
        {GAMMA_WHEEL, 150, 0, false, 0}, // the rim itself is outside
    };
    for (const TFieldPoint& r : rows) {
        // -7 is only a marker; a row with has false never compares colour, so its value does not
        // matter there.
        int32_t colour = -7;
        EXPECT_EQ(GammaColorAt(r.shape, r.x, r.y, colour), r.has)
            << r.shape << " " << r.x << "," << r.y;
        if (r.has) {
            EXPECT_EQ(colour, r.colour) << r.shape << " " << r.x << "," << r.y;
        }
    }
    // The square's top row is white throughout.
    for (int32_t x = 0; x < PICKER_FIELD_SIZE; ++x) {
        int32_t colour = 0;
        ASSERT_TRUE(GammaColorAt(GAMMA_SQUARE, x, 0, colour));
        EXPECT_EQ(colour, Rgb(255, 255, 255)) << x;
    }
}

// What the player sees under a point is what a press there picks.
TEST(ColorField, EveryPixelShowsTheColourAPressPicks)
{
    for (int32_t shape : {GAMMA_WHEEL, GAMMA_SQUARE}) {
        // Rgb(1, 2, 3) matches no palette cell (its palette row below expects cell -1), so no
        // palette mark is drawn in the swatches.
        TColorPickerState s = Picker(shape, Rgb(1, 2, 3));
        int32_t coloured = 0;
        for (int32_t y = 0; y < PICKER_FIELD_SIZE; ++y)
            for (int32_t x = 0; x < PICKER_FIELD_SIZE; ++x) {
                int32_t colour;
                const bool has = GammaColorAt(shape, x, y, colour);
                coloured += has;
                // storeField holds the field without any mark, and points with no colour must show
                // the face colour; ASSERT stops at the first wrong pixel rather than reporting
                // thousands.
                ASSERT_EQ(BmpGetPixel(s.storeField, x, y), has ? colour : FACE)
                    << shape << " " << x << "," << y;
            }
        // The wheel covers about pi r^2 of the square.
        if (shape == GAMMA_WHEEL)
            EXPECT_NEAR(coloured, 70686, 600);
        else
            EXPECT_EQ(coloured, PICKER_FIELD_SIZE * PICKER_FIELD_SIZE);

        // These include the wheel's white centre; PickFromField returns whether PickerColor
        // changed, so a press on the colour already held must return false.
        for (const TPoint p : {TPoint{90, 80}, TPoint{150, 150}, TPoint{222, 190}}) {
            const int32_t before = s.PickerColor;
            const bool changed = PickFromField(s, p.x, p.y, nullptr);
            EXPECT_EQ(changed, before != BmpGetPixel(s.storeField, p.x, p.y));
            EXPECT_EQ(s.PickerColor, BmpGetPixel(s.storeField, p.x, p.y)) << p.x << "," << p.y;
        }
        // Outside the wheel nothing is picked.
        if (shape == GAMMA_WHEEL) {
            const int32_t before = s.PickerColor;
            // (2, 2) is a corner of the square, outside the wheel's circle.
            EXPECT_FALSE(PickFromField(s, 2, 2, nullptr));
            EXPECT_EQ(s.PickerColor, before);
        }
    }
}

// ------------------------------------------------------------------ the mark

struct TMarkRow {
    // Expected mark for a given colour; x and y are checked only when found is true.
    const char* name;
    int32_t shape, colour;
    bool found;
    int32_t x, y;
};

TEST(ColorField, MarkGoesToTheClosestColourFirstFound)
{
    // Ties go to the first match, so the square's white is found at (0, 0) and not at any later
    // point of its top row; 12 is treated as a texture number, so no mark is placed.
    const TMarkRow rows[] = {
        {"exact red on the square", GAMMA_SQUARE, Rgb(255, 0, 0), true, 0, 150},
        {"square's top-left is its first white", GAMMA_SQUARE, Rgb(255, 255, 255), true, 0, 0},
        {"closest to (252, 3, 2) is (255, 3, 3)", GAMMA_SQUARE, Rgb(252, 3, 2), true, 0, 148},
        {"grey exists nowhere on the square", GAMMA_SQUARE, Rgb(128, 128, 128), false, 0, 0},
        {"white is the wheel's centre", GAMMA_WHEEL, Rgb(255, 255, 255), true, 150, 150},
        {"pure red is straight up", GAMMA_WHEEL, Rgb(255, 0, 0), true, 150, 75},
        {"grey exists nowhere on the wheel", GAMMA_WHEEL, Rgb(128, 128, 128), false, 0, 0},
        {"a texture number is no colour", GAMMA_WHEEL, 12, false, 0, 0},
    };
    for (const TMarkRow& r : rows) {
        TColorPickerState s = Picker(r.shape, r.colour);
        EXPECT_EQ(s.hasFieldMark, r.found) << r.name;
        if (!r.found) {
            // With no mark, the shown field must equal the clean copy byte for byte.
            EXPECT_EQ(std::memcmp(s.field.bits, s.storeField.bits, s.field.size), 0) << r.name;
            continue;
        }
        EXPECT_EQ(s.fieldMark.x, r.x) << r.name;
        EXPECT_EQ(s.fieldMark.y, r.y) << r.name;
        // The outline of the 5 x 5 square is inverted, inside it nothing is.
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t x = r.x + dx, y = r.y + dy;
                if (x < 0 || y < 0 || x >= PICKER_FIELD_SIZE || y >= PICKER_FIELD_SIZE)
                    continue;
                const int32_t clean = BmpGetPixel(s.storeField, x, y);
                const bool edge = dx == -2 || dx == 2 || dy == -2 || dy == 2;
                // Inverting keeps the low 24 bits, so clean white 0xFFFFFF is expected to read 0
                // on the outline.
                EXPECT_EQ(BmpGetPixel(s.field, x, y), edge ? (~clean & 0xFFFFFF) : clean)
                    << r.name << " " << dx << "," << dy;
            }
    }
}

// ------------------------------------------------- palette, defaults, textures

TEST(ColorPalette, CellsShowTheirColoursAndTheChoiceIsMarked)
{
    // Distinct colours, the greys in the last row.
    for (int32_t i = 0; i < PICKER_PALETTE_COUNT; ++i)
        for (int32_t j = i + 1; j < PICKER_PALETTE_COUNT; ++j)
            EXPECT_NE(Palette48[i], Palette48[j]) << i << " " << j;
    // Spot checks: cell 44 is the default background and the last cell is white.
    EXPECT_EQ(Palette48[7], Rgb(0, 224, 143));
    EXPECT_EQ(Palette48[44], DEFAULT_BKG);
    EXPECT_EQ(Palette48[47], Rgb(255, 255, 255));

    struct TRow {
        // colour is the picked colour, cell the palette index expected to be marked, border the
        // colour of that cell's outline.
        int32_t colour, cell, border;
    };
    // A colour that is in no cell marks nothing (-1), so every gap pixel stays the face colour.
    const TRow rows[] = {
        {Rgb(0, 0, 0), 40, Rgb(255, 255, 0)}, // the darkest take yellow
        {Rgb(96, 96, 96), 42, Rgb(255, 255, 0)},
        {DEFAULT_BKG, 44, 0},
        {Rgb(224, 143, 0), 31, 0},
        {Rgb(1, 2, 3), -1, 0},
    };
    for (const TRow& r : rows) {
        TColorPickerState s = Picker(GAMMA_SQUARE, r.colour);
        EXPECT_EQ(s.markedPalette, r.cell) << r.colour;
        for (int32_t i = 0; i < PICKER_PALETTE_COUNT; ++i) {
            // Cells sit on a 28-pixel pitch from a 6-pixel margin, eight per row; each is 24
            // pixels wide (x..x+23), so x + 25 falls in the gap before the next cell.
            const int32_t x = 6 + 28 * (i % 8), y = 6 + 28 * (i / 8);
            EXPECT_EQ(BmpGetPixel(s.palette, x + 12, y + 12), Palette48[i]);
            EXPECT_EQ(PaletteCellAt(x, y), i);
            EXPECT_EQ(PaletteCellAt(x + 23, y + 23), i);
            EXPECT_EQ(PaletteCellAt(x + 25, y + 12), -1); // between cells
            // The gap's inner pixel belongs to this cell's border alone.
            EXPECT_EQ(BmpGetPixel(s.palette, x - 1, y - 1), i == r.cell ? r.border : FACE) << i;
        }
    }
    TColorPickerState s = Picker(GAMMA_SQUARE, Rgb(1, 2, 3));
    // (3, 3) is inside the 6-pixel margin, before the first cell.
    EXPECT_FALSE(PickFromPalette(s, 3, 3, nullptr)); // the margin
    // Column 3 of row 2 is cell 2 * 8 + 3 = 19.
    EXPECT_TRUE(PickFromPalette(s, 6 + 28 * 3, 6 + 28 * 2, nullptr));
    EXPECT_EQ(s.PickerColor, Palette48[19]);
    // Picking the colour already held reports no change.
    EXPECT_FALSE(PickFromPalette(s, 6 + 28 * 3, 6 + 28 * 2, nullptr)); // the same again
}

TEST(ColorPalette, DefaultColoursEndAtTheFirstEmptyOne)
{
    struct TRow {
        // Eight default slots, -1 meaning empty; count is how many are expected to be used.
        int32_t defaults[8];
        int32_t count;
    };
    // In the third row the list stops at the -1 in slot 2, so the 5 after it is never counted.
    const TRow rows[] = {
        {{-1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {{DEFAULT_BKG, -1, -1, -1, -1, -1, -1, -1}, 1},
        {{Rgb(122, 104, 73), Rgb(190, 173, 146), -1, 5, -1, -1, -1, -1}, 2},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8},
    };
    for (const TRow& r : rows) {
        TColorPickerState s;
        std::copy(std::begin(r.defaults), std::end(r.defaults), s.DefColors);
        // PickerColor starts as the first default, which is why slot 0 is expected to be marked
        // whenever there is one.
        s.PickerColor = r.defaults[0];
        s.FaceColor = FACE;
        ASSERT_TRUE(RenderGammaField(s));
        DrawSwatches(s, nullptr);
        EXPECT_EQ(DefaultColorCount(s), r.count);
        // Each swatch takes 28 pixels plus 8 in all for the ends, e.g. one swatch gives 36; with
        // no defaults the bitmap has zero width.
        EXPECT_EQ(s.defaults.width, r.count ? 28 * r.count + 8 : 0);
        for (int32_t i = 0; i < r.count; ++i)
            EXPECT_EQ(BmpGetPixel(s.defaults, 6 + 28 * i + 12, 18), r.defaults[i]);
        if (r.count > 0) {
            EXPECT_EQ(s.markedDefault, 0);
            EXPECT_EQ(BmpGetPixel(s.defaults, 4, 4), 0); // the black border
        }
        if (r.count > 1) {
            // 6 + 28 + 5 is five pixels into the second swatch.
            EXPECT_TRUE(PickFromDefaults(s, 6 + 28 + 5, 10, nullptr));
            EXPECT_EQ(s.PickerColor, r.defaults[1]);
        }
        // Just past the last swatch nothing is picked; with no defaults that point is x 11.
        EXPECT_FALSE(PickFromDefaults(s, 6 + 28 * r.count + 5, 10, nullptr));
    }
}

TEST(ColorPalette, TextureButtonsChooseTheirNumbers)
{
    // Pictures exist only for textures 10, 13 and 17; the widths checked below put them on buttons
    // 0, 3 and 7, so button k belongs to texture 10 + k here.
    TTestTextures files("buttons", {10, 13, 17});
    TGame g;
    g.Files.sBkgDir = files.Dir();
    LoadBkgButtons(g);
    for (int32_t k = 0; k < BKG_TEXTURE_COUNT; ++k)
        EXPECT_EQ(g.Field.bkgButtons[k].width, k == 0 || k == 3 || k == 7 ? 63 : 0) << k;

    TColorPickerState s;
    s.ShowTextures = true;
    s.PickerColor = DEFAULT_BKG;
    s.FaceColor = FACE;
    ASSERT_TRUE(RenderGammaField(s));
    DrawSwatches(s, g.Field.bkgButtons);
    // Buttons are laid out 67 pixels apart from x 6; pictures are drawn 6 pixels down, which is
    // why (30, 30) in button 3 matches (30, 24) of its picture.
    ASSERT_EQ(s.textures.width, 544);
    // DEFAULT_BKG is a colour, not a texture number, so no texture button is marked.
    EXPECT_EQ(s.markedTexture, -1);
    // A button shows its picture; a missing one stays blank but works.
    EXPECT_EQ(BmpGetPixel(s.textures, 6 + 67 * 3 + 30, 30),
              BmpGetPixel(g.Field.bkgButtons[3], 30, 24));
    EXPECT_EQ(BmpGetPixel(s.textures, 6 + 67 * 2 + 30, 30), FACE);
    // Button 2 has no picture yet still picks texture 12; picking a texture is expected to clear
    // the palette and field marks.
    EXPECT_TRUE(PickFromTextures(s, 6 + 67 * 2 + 30, 30, g.Field.bkgButtons));
    EXPECT_EQ(s.PickerColor, 12);
    EXPECT_EQ(s.markedTexture, 2);
    EXPECT_EQ(s.markedPalette, -1);
    EXPECT_FALSE(s.hasFieldMark);
    // Two pixels left of button 2 is expected to be its black outline.
    EXPECT_EQ(BmpGetPixel(s.textures, 6 + 67 * 2 - 2, 4), 0);
    FreeBkgButtons(g);
    EXPECT_EQ(g.Field.bkgButtons[3].width, 0);

    // With textures hidden, a press on the button row picks nothing, even with no buttons passed.
    s.ShowTextures = false;
    EXPECT_FALSE(PickFromTextures(s, 6 + 67 * 4 + 30, 30, nullptr));
}

// ------------------------------------------------------------------ textures

class BackgroundTexture : public ::testing::Test {
  protected:
    // A 400 x 300 field, so the 120 x 90 test pictures are smaller than what the texture must
    // cover.
    void SetUp() override
    {
        TFieldGameSetup setup;
        setup.fieldW = 400;
        setup.fieldH = 300;
        ASSERT_TRUE(MakeFieldGame(g, setup, &fe));
    }
    TGame g;
    TFakeFrontEnd fe;
};

TEST_F(BackgroundTexture, LoadsAtTheFieldSizeAndIsDrawn)
{
    TTestTextures files("load", {11, 15}, 120, 90);
    g.Files.sBkgDir = files.Dir();
    // The texture is expected to cover the larger of the view and the side extent in each
    // direction.
    const int32_t w = std::max(g.Field.view.width, g.Field.SideW);
    const int32_t h = std::max(g.Field.view.height, g.Field.SideH);

    ASSERT_TRUE(LoadBkgTexture(g, 15));
    EXPECT_EQ(g.Field.textureNum, 15);
    EXPECT_EQ(g.Field.texture.width, w);
    EXPECT_EQ(g.Field.texture.height, h);
    // Loading the number already held must keep the same pixel buffer, not read and allocate
    // again.
    const uint8_t* held = g.Field.texture.bits;
    EXPECT_TRUE(LoadBkgTexture(g, 15));
    EXPECT_EQ(g.Field.texture.bits, held); // already there: not read again

    // A window of -1 sets the background of all six windows and of lBkg together.
    SetWindowBackground(g, -1, 11);
    EXPECT_EQ(g.lBkg, 11);
    EXPECT_EQ(g.Field.textureNum, 11);
    for (int32_t ref = 0; ref < 6; ++ref)
        EXPECT_EQ(g.WinBkg[ref], 11);
    // The side's client shows the texture, not the grey fallback.
    for (int32_t i = 0; i < PieceCount(g); ++i)
        g.Pieces[static_cast<size_t>(i)].window = MW_SIDE1;
    RequestFullRedraw(g);
    Redraw(g);
    const TMyWin& side = g.Field.win[MW_SIDE0];
    const int32_t x = side.client.Left + 5, y = side.client.Top + 5;
    // The texture is sampled at the side's scroll offset, not at the client's screen position.
    EXPECT_EQ(BmpGetPixel(g.Field.view, x, y),
              BmpGetPixel(g.Field.texture, side.scrollX + 5, side.scrollY + 5));
    EXPECT_NE(BmpGetPixel(g.Field.view, x, y), DEFAULT_BKG);
}

TEST_F(BackgroundTexture, MissingOrDamagedPicturesFallBackToGrey)
{
    TTestTextures files("broken", {10});
    g.Files.sBkgDir = files.Dir();
    // stucco1 is missing; wood1 is not a JPEG; wood2 ends half way.
    files.Write("wood1-1600.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'g'});
    std::vector<uint8_t> cut = TTestTextures::Pattern(14, 200, 150);
    cut.resize(cut.size() / 2);
    files.Write("wood2-1600.jpg", cut);
    // Texture 10 is loaded again before each try, so a failed load is seen to reset textureNum
    // from a loaded state; numbers for which IsTextureNo is false are expected to be kept by
    // SetWindowBackground as colours.
    for (int32_t number : {11, 13, 14, 9, 18}) {
        ASSERT_TRUE(LoadBkgTexture(g, 10));
        EXPECT_FALSE(LoadBkgTexture(g, number)) << number;
        if (IsTextureNo(number)) {
            EXPECT_EQ(g.Field.textureNum, 0) << number;
        }
        SetWindowBackground(g, -1, number);
        EXPECT_EQ(g.lBkg, IsTextureNo(number) ? DEFAULT_BKG : number) << number;
        RequestFullRedraw(g);
        // The redraw must get through with a failed texture.
        Redraw(g);
    }
}
