/*
 * Builds the colour picker's bitmaps from a TColorPickerState and maps presses on them back to a
 * chosen value. Colours are packed with red in the low byte. RenderGammaField computes the 300 x
 * 300 square or wheel once, keeping each point's colour in fieldColors and a clean copy in
 * storeField. DrawSwatches redraws the palette, default and texture strips with PickerColor
 * framed, then DrawFieldMark restores the field and rings the closest point. The Pick functions
 * turn a press into a value, and Choose redraws only when that value differs. A field mark can
 * appear only after RenderGammaField has run.
 */
#include "app/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "play/background.h"

namespace {

// Packs red into the low byte, so Rgb(255, 255, 0) is 0x00FFFF; the code below unpacks the same
// layout with & 0xFF and shifts.
constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b)
{
    return r | (g << 8) | (b << 16);
}

constexpr int32_t BLACK = 0;
constexpr int32_t YELLOW = Rgb(255, 255, 0);

// Palette and default cells: 24 x 24 every 28 pixels from (6, 6). Texture
// cells: 63 x 50 every 67 pixels.
constexpr int32_t CELL = 24;
constexpr int32_t CELL_PITCH = 28;
constexpr int32_t CELL_MARGIN = 6;
constexpr int32_t MARK_GROW = 3;
constexpr int32_t PALETTE_W = 232, PALETTE_H = 176;
constexpr int32_t TEXTURE_W = 63, TEXTURE_H = 50, TEXTURE_PITCH = 67;
constexpr int32_t TEXTURES_W = 544, TEXTURES_H = 62;

// Moves e steps along a hue segment; the steps are -1, 0 or 1 and e stays within 0..255, so each
// channel stays within 0..255.
void SegmentColor(int32_t segment, int32_t e, int32_t out[3])
{
    const THueSegment& h = HueSegments[segment];
    for (int32_t c = 0; c < 3; ++c)
        out[c] = h.start[c] + e * h.step[c];
}

// Halves go to the even neighbour, as the field's geometry is defined.
int32_t RoundEven(double v)
{
    return static_cast<int32_t>(std::nearbyint(v));
}

// A marked cell is first drawn as a rectangle 3 pixels larger on each side in the mark colour, and
// the cell painted over it leaves that rectangle showing as a frame.
void DrawCell(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, bool marked,
              int32_t markColour)
{
    if (marked)
        BmpFillRect(b, x - MARK_GROW, y - MARK_GROW, w + 2 * MARK_GROW, h + 2 * MARK_GROW,
                    markColour);
    BmpFillRect(b, x, y, w, h, colour);
}

// Cells of w x h from (6, 6), every pitch pixels across and down.
int32_t CellAt(int32_t x, int32_t y, int32_t columns, int32_t rows, int32_t w, int32_t h,
               int32_t pitchX, int32_t pitchY)
{
    if (x < CELL_MARGIN || y < CELL_MARGIN)
        return -1;
    const int32_t col = (x - CELL_MARGIN) / pitchX, row = (y - CELL_MARGIN) / pitchY;
    // Cells past the last column or row give -1, including any beyond the n default colours.
    if (col >= columns || row >= rows)
        return -1;
    // The remainder within a pitch finds the gaps. For the palette, x = 40 gives column (40 - 6) /
    // 28 = 1 with remainder 6, inside a cell. x = 32 leaves remainder 26, past the 24-pixel cell,
    // so it gives -1.
    if ((x - CELL_MARGIN) % pitchX >= w || (y - CELL_MARGIN) % pitchY >= h)
        return -1;
    return row * columns + col;
}

// Picking the value already chosen reports no change and redraws nothing; a new value is stored
// and all swatches and the field mark are redrawn.
bool Choose(TColorPickerState& s, int32_t value, const TMyBmp* buttons)
{
    if (value == s.PickerColor)
        return false;
    s.PickerColor = value;
    DrawSwatches(s, buttons);
    return true;
}

} // namespace

// clang-format off
const int32_t Palette48[PICKER_PALETTE_COUNT] = {
    Rgb(128, 0, 128), Rgb(160, 0, 160), Rgb(192, 0, 192), Rgb(224, 0, 224),
    Rgb(0, 128, 80),  Rgb(0, 160, 96),  Rgb(0, 192, 128), Rgb(0, 224, 143),
    Rgb(80, 0, 128),  Rgb(96, 0, 160),  Rgb(128, 0, 192), Rgb(144, 0, 224),
    Rgb(0, 128, 0),   Rgb(0, 160, 0),   Rgb(0, 192, 0),   Rgb(0, 224, 0),
    Rgb(0, 0, 128),   Rgb(0, 0, 160),   Rgb(0, 0, 192),   Rgb(0, 0, 224),
    Rgb(128, 128, 0), Rgb(160, 160, 0), Rgb(192, 192, 0), Rgb(224, 224, 0),
    Rgb(0, 80, 128),  Rgb(0, 96, 160),  Rgb(0, 128, 192), Rgb(0, 144, 224),
    Rgb(128, 80, 0),  Rgb(160, 96, 0),  Rgb(192, 128, 0), Rgb(224, 143, 0),
    Rgb(0, 128, 128), Rgb(0, 160, 160), Rgb(0, 192, 192), Rgb(0, 224, 224),
    Rgb(128, 0, 0),   Rgb(160, 0, 0),   Rgb(192, 0, 0),   Rgb(224, 0, 0),
    Rgb(0, 0, 0),     Rgb(64, 64, 64),  Rgb(96, 96, 96),  Rgb(128, 128, 128),
    Rgb(152, 152, 152), Rgb(172, 172, 172), Rgb(192, 192, 192), Rgb(255, 255, 255),
};

const THueSegment HueSegments[6] = {
    {{255, 0, 0}, {0, 0, 1}},     // red to magenta
    {{255, 0, 255}, {-1, 0, 0}},  // magenta to blue
    {{0, 0, 255}, {0, 1, 0}},     // blue to cyan
    {{0, 255, 255}, {0, 0, -1}},  // cyan to green
    {{0, 255, 0}, {1, 0, 0}},     // green to yellow
    {{255, 255, 0}, {0, -1, 0}},  // yellow to red
};
// clang-format on

bool GammaColorAt(int32_t shape, int32_t x, int32_t y, int32_t& colour)
{
    if (x < 0 || y < 0 || x >= PICKER_FIELD_SIZE || y >= PICKER_FIELD_SIZE)
        return false;
    int32_t c[3];
    if (shape == GAMMA_SQUARE) {
        // The hue runs across the field in six 50-pixel bands, with min capping the band at 5. For
        // x = 75, segment = 450 / 300 = 1 and e = (450 - 300) * 255 / 300 = 127, so the
        // magenta-to-blue segment gives (128, 0, 255).
        const int32_t segment = std::min(x * 6 / PICKER_FIELD_SIZE, 5);
        const int32_t e = (x * 6 - PICKER_FIELD_SIZE * segment) * 255 / PICKER_FIELD_SIZE;
        SegmentColor(segment, e, c);
        // Row 150 keeps the pure hue. Rows below it scale each channel down towards 0; rows above
        // raise it towards 255. Row 0 has d = -150, which adds 255 - v, giving white.
        const int32_t d = y - PICKER_FIELD_HALF;
        for (int32_t& v : c) {
            if (d > 0) // towards black at the bottom
                v -= d * v / PICKER_FIELD_HALF;
            else if (d < 0) // towards white at the top
                v += d * (v - 255) / PICKER_FIELD_HALF;
        }
    } else {
        const int32_t dx = x - PICKER_FIELD_HALF, dy = y - PICKER_FIELD_HALF;
        const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        // Points are inside the wheel by rounded distance: l of 150 or more is outside, so the
        // outermost ring has l = 149.
        const int32_t l = RoundEven(length);
        if (l >= PICKER_FIELD_HALF)
            return false;
        // The centre has no angle, so it is set to white directly; the lightening below would also
        // reach white at l = 0.
        if (dx == 0 && dy == 0) {
            colour = Rgb(255, 255, 255);
            return true;
        }
        // The angle from straight up, clockwise.
        double angle = std::acos(std::clamp(-dy / length, -1.0, 1.0));
        // acos gives only 0..pi, so points left of centre are mirrored to pi..2 pi to keep the
        // angle clockwise all the way round.
        if (dx < 0)
            angle = 2 * M_PI - angle;
        int32_t degrees = RoundEven(angle * 180 / M_PI);
        // Only 360 can exceed 359, from rounding just left of straight up; it becomes 0, the same
        // red as straight up.
        if (degrees > 359)
            degrees = 360 - degrees;
        const int32_t segment = degrees / 60;
        // Each 60-degree segment covers e = 0..250 at 1530 / 360 = 4.25 per degree. A point
        // straight right of centre is at 90 degrees, which gives segment 1 and e = 30 * 1530 / 360
        // = 127. That is the same (128, 0, 255) as the square at x = 75.
        const int32_t e = (degrees - 60 * segment) * 1530 / 360;
        SegmentColor(segment, e, c);
        // Radius 75 keeps the hue untouched, and the scaling on either side is linear in the
        // distance from that radius.
        constexpr int32_t half = PICKER_FIELD_HALF / 2;
        for (int32_t& v : c) {
            if (l > half) // black at the rim
                v -= v * (l - half) / half;
            else if (l < half) // white at the centre
                v += (255 - v) * (half - l) / half;
        }
    }
    colour = Rgb(c[0], c[1], c[2]);
    return true;
}

int32_t DefaultColorCount(const TColorPickerState& s)
{
    int32_t n = 0;
    while (n < PICKER_DEFAULT_MAX && s.DefColors[n] != -1)
        ++n;
    return n;
}

bool RenderGammaField(TColorPickerState& s)
{
    constexpr int32_t side = PICKER_FIELD_SIZE;
    // Both bitmaps are created anew on every render; if either cannot be made, nothing is drawn
    // and false is returned.
    if (!BmpCreate24(s.field, side, side) || !BmpCreate24(s.storeField, side, side))
        return false;
    // Every point starts at -1, meaning no colour, and only points that GammaColorAt answers for
    // get a colour. The face colour around the wheel therefore never becomes a mark candidate.
    s.fieldColors.assign(static_cast<size_t>(side) * side, -1);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = BmpRowPtr(s.storeField, y);
        for (int32_t x = 0; x < side; ++x) {
            int32_t colour;
            const bool has = GammaColorAt(s.GammaShape, x, y, colour);
            if (has)
                s.fieldColors[static_cast<size_t>(y) * side + x] = colour;
            else
                colour = s.FaceColor;
            // The 0x00BBGGRR value is written as blue, green, red bytes, the same three bytes
            // DrawFieldMark later inverts.
            row[3 * x] = static_cast<uint8_t>(colour >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(colour);
        }
    }
    BmpCopyBlt(s.field, 0, 0, side, side, s.storeField, 0, 0);
    s.hasFieldMark = false;
    return true;
}

void DrawFieldMark(TColorPickerState& s)
{
    constexpr int32_t side = PICKER_FIELD_SIZE;
    // Until RenderGammaField has made both bitmaps at full size, there is nothing to restore or
    // mark.
    if (s.field.width != side || s.storeField.width != side)
        return;
    BmpCopyBlt(s.field, 0, 0, side, side, s.storeField, 0, 0);
    s.hasFieldMark = false;
    // A texture number is no colour: nothing on the field stands for it.
    if (IsTextureNo(s.PickerColor))
        return;
    const int32_t want[3] = {s.PickerColor & 0xFF, (s.PickerColor >> 8) & 0xFF,
                             (s.PickerColor >> 16) & 0xFF};
    // The search starts just above the largest sum the tolerance allows, 3 * 5 + 1 = 16, so any
    // point within 5 on every channel beats it.
    int32_t best = 3 * PICKER_MARK_TOLERANCE + 1;
    for (int32_t i = 0; i < side * side; ++i) {
        const int32_t c = s.fieldColors[static_cast<size_t>(i)];
        if (c < 0)
            continue;
        const int32_t dr = std::abs((c & 0xFF) - want[0]);
        const int32_t dg = std::abs(((c >> 8) & 0xFF) - want[1]);
        const int32_t db = std::abs(((c >> 16) & 0xFF) - want[2]);
        if (dr > PICKER_MARK_TOLERANCE || dg > PICKER_MARK_TOLERANCE || db > PICKER_MARK_TOLERANCE)
            continue;
        // The strict < keeps the first point in row order among equal sums, and an exact match
        // ends the search.
        if (dr + dg + db < best) {
            best = dr + dg + db;
            s.fieldMark = {i % side, i / side};
            s.hasFieldMark = true;
            if (best == 0)
                break;
        }
    }
    if (!s.hasFieldMark)
        return;
    // Invert the outline of the 5 x 5 square around it.
    for (int32_t y = s.fieldMark.y - 2; y <= s.fieldMark.y + 2; ++y)
        for (int32_t x = s.fieldMark.x - 2; x <= s.fieldMark.x + 2; ++x) {
            const bool edge = std::abs(x - s.fieldMark.x) == 2 || std::abs(y - s.fieldMark.y) == 2;
            if (!edge || x < 0 || y < 0 || x >= side || y >= side)
                continue;
            uint8_t* p = BmpPixelPtr(s.field, x, y);
            for (int32_t k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(255 - p[k]);
        }
}

void DrawSwatches(TColorPickerState& s, const TMyBmp* buttons)
{
    // Marks are cleared first, so a strip that is not drawn, or a value it does not hold, ends
    // with -1.
    s.markedPalette = s.markedDefault = s.markedTexture = -1;

    // The bitmap is reused while its width already matches and is created otherwise. If creation
    // fails, nothing after it is drawn.
    if (s.palette.width != PALETTE_W && !BmpCreate24(s.palette, PALETTE_W, PALETTE_H))
        return;
    BmpFillRect(s.palette, 0, 0, PALETTE_W, PALETTE_H, s.FaceColor);
    // A value that occurs twice in the palette has only its first cell framed.
    for (int32_t i = 0; i < PICKER_PALETTE_COUNT; ++i)
        if (Palette48[i] == s.PickerColor && s.markedPalette < 0)
            s.markedPalette = i;
    for (int32_t i = 0; i < PICKER_PALETTE_COUNT; ++i) {
        const int32_t row = i / 8, col = i % 8;
        // Black cannot frame the darkest cells; they take yellow.
        const int32_t markColour = row == 5 && col <= 3 ? YELLOW : BLACK;
        DrawCell(s.palette, CELL_MARGIN + CELL_PITCH * col, CELL_MARGIN + CELL_PITCH * row, CELL,
                 CELL, Palette48[i], i == s.markedPalette, markColour);
    }

    const int32_t n = DefaultColorCount(s);
    if (n > 0) {
        // The strip's width follows the count: n = 3 gives 28 * 3 + 8 = 92 pixels, so a changed
        // count makes a new bitmap.
        const int32_t w = CELL_PITCH * n + 8, h = 36;
        if (s.defaults.width != w && !BmpCreate24(s.defaults, w, h))
            return;
        BmpFillRect(s.defaults, 0, 0, w, h, s.FaceColor);
        for (int32_t i = 0; i < n; ++i)
            if (s.DefColors[i] == s.PickerColor && s.markedDefault < 0)
                s.markedDefault = i;
        for (int32_t i = 0; i < n; ++i)
            DrawCell(s.defaults, CELL_MARGIN + CELL_PITCH * i, CELL_MARGIN, CELL, CELL,
                     s.DefColors[i], i == s.markedDefault, BLACK);
    } else {
        BmpFree(s.defaults);
    }

    if (s.ShowTextures) {
        if (s.textures.width != TEXTURES_W && !BmpCreate24(s.textures, TEXTURES_W, TEXTURES_H))
            return;
        BmpFillRect(s.textures, 0, 0, TEXTURES_W, TEXTURES_H, s.FaceColor);
        // A texture value maps to its button by its offset from BKG_TEXTURE_FIRST.
        if (IsTextureNo(s.PickerColor))
            s.markedTexture = s.PickerColor - BKG_TEXTURE_FIRST;
        for (int32_t k = 0; k < BKG_TEXTURE_COUNT; ++k) {
            const int32_t x = CELL_MARGIN + TEXTURE_PITCH * k, y = CELL_MARGIN;
            DrawCell(s.textures, x, y, TEXTURE_W, TEXTURE_H, s.FaceColor, k == s.markedTexture,
                     BLACK);
            // A missing button leaves a blank face-coloured cell; a larger one is clipped to 63 x
            // 50.
            if (buttons && buttons[k].width > 0)
                BmpCopyBlt(s.textures, x, y, std::min(buttons[k].width, TEXTURE_W),
                           std::min(buttons[k].height, TEXTURE_H), buttons[k], 0, 0);
        }
    } else {
        BmpFree(s.textures);
    }

    // The field mark is redrawn last, from the same PickerColor the swatches were marked for.
    DrawFieldMark(s);
}

int32_t PaletteCellAt(int32_t x, int32_t y)
{
    return CellAt(x, y, 8, 6, CELL, CELL, CELL_PITCH, CELL_PITCH);
}

int32_t DefaultCellAt(const TColorPickerState& s, int32_t x, int32_t y)
{
    return CellAt(x, y, DefaultColorCount(s), 1, CELL, CELL, CELL_PITCH, CELL_PITCH);
}

int32_t TextureCellAt(int32_t x, int32_t y)
{
    return CellAt(x, y, BKG_TEXTURE_COUNT, 1, TEXTURE_W, TEXTURE_H, TEXTURE_PITCH, TEXTURE_PITCH);
}

bool PickFromField(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons)
{
    int32_t colour;
    if (!GammaColorAt(s.GammaShape, x, y, colour))
        return false;
    return Choose(s, colour, buttons);
}

bool PickFromPalette(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons)
{
    const int32_t cell = PaletteCellAt(x, y);
    // A press between cells or outside the palette changes nothing.
    return cell >= 0 && Choose(s, Palette48[cell], buttons);
}

bool PickFromDefaults(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons)
{
    const int32_t cell = DefaultCellAt(s, x, y);
    return cell >= 0 && Choose(s, s.DefColors[cell], buttons);
}

bool PickFromTextures(TColorPickerState& s, int32_t x, int32_t y, const TMyBmp* buttons)
{
    if (!s.ShowTextures)
        return false;
    const int32_t cell = TextureCellAt(x, y);
    // A texture is chosen as the number BKG_TEXTURE_FIRST plus its cell, not as a colour.
    return cell >= 0 && Choose(s, BKG_TEXTURE_FIRST + cell, buttons);
}
