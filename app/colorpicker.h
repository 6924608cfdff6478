// What the colour picker shows and how it answers, without the window: the
// 48-colour palette, the default colours, the texture buttons, the colour
// field as a wheel or a square, and the marks on each. The front end shows
// these bitmaps and turns pointer events into the calls below.
#pragma once

#include <cstdint>
#include <vector>

#include "base/mybmp.h"

inline constexpr int32_t PICKER_FIELD_SIZE = 300;
inline constexpr int32_t PICKER_FIELD_HALF = 150;
inline constexpr int32_t PICKER_PALETTE_COUNT = 48; // 6 rows of 8
inline constexpr int32_t PICKER_DEFAULT_MAX = 8;
inline constexpr int32_t PICKER_MARK_TOLERANCE = 5; // per channel

// Where the picker's live choice goes.
enum : int32_t {
    PICK_TARGET_WOOD = -2,     // the options dialog's wood colour
    PICK_TARGET_ALL_WINS = -1, // every play window's background
    // 0..5: the background of that play window
};

enum TGammaShape : int32_t { GAMMA_WHEEL = 0, GAMMA_SQUARE = 1 };

// Colour values are 0x00BBGGRR.
extern const int32_t Palette48[PICKER_PALETTE_COUNT];

// The hue circle in six segments: colour = start + e * step, e = 0..255.
struct THueSegment {
    int32_t start[3]; // red, green, blue
    int32_t step[3];
};
extern const THueSegment HueSegments[6];

// The colour under (x, y) of the field; false where the shape has none
// (outside the wheel, or outside the field).
bool GammaColorAt(int32_t shape, int32_t x, int32_t y, int32_t& colour);

struct TColorPickerState {
    // Set by the caller.
    int32_t PickerColor = 0;
    int32_t PickerTarget = PICK_TARGET_ALL_WINS;
    int32_t DefColors[PICKER_DEFAULT_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool ShowTextures = false;
    int32_t GammaShape = GAMMA_SQUARE;
    int32_t FaceColor = 0xF0F0F0;

    // Marked cells, -1 for none.
    int32_t markedPalette = -1;
    int32_t markedDefault = -1;
    int32_t markedTexture = -1;
    bool hasFieldMark = false;
    TPoint fieldMark;

    // The field's colour per point, row by row, -1 where it has none.
    std::vector<int32_t> fieldColors;
    TMyBmp field;      // 300 x 300 with the mark
    TMyBmp storeField; // the same without it
    TMyBmp palette;    // 232 x 176
    TMyBmp defaults;   // (28 n + 8) x 36, empty without default colours
    TMyBmp textures;   // 544 x 62, empty unless ShowTextures
};

// The default colours in use: those before the first -1.
int32_t DefaultColorCount(const TColorPickerState& s);

// Renders the field for s.GammaShape; points without a colour get the face
// colour. False when memory runs out.
bool RenderGammaField(TColorPickerState& s);

// Draws the palette, the default colours and the texture buttons (buttons
// has BKG_TEXTURE_COUNT entries, empty ones left blank) with the current
// value marked, then the field's mark.
void DrawSwatches(TColorPickerState& s, const TMyBmp* buttons);

// Restores the field from its clean copy and marks the point closest to
// PickerColor (each channel within 5; first found on ties), if any.
void DrawFieldMark(TColorPickerState& s);

// The cell of the palette, the default colours or the texture row under
// (x, y) of that picture; -1 for none.
int32_t PaletteCellAt(int32_t x, int32_t y);
int32_t DefaultCellAt(const TColorPickerState& s, int32_t x, int32_t y);
int32_t TextureCellAt(int32_t x, int32_t y);

// A press on each picture: true when it changed PickerColor (and redrew the
// swatches); the caller then applies the choice to its target.
bool PickFromField(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons);
bool PickFromPalette(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons);
bool PickFromDefaults(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons);
bool PickFromTextures(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons);
