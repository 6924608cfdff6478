// Field drawing: the piece pixel rule against a plain per-pixel reference,
// the frame piece's strips, clipping, the window skin read at its
// coordinates, backgrounds, the selection band, the drawing kinds composed
// against the whole scene, the back buffer and the redraw modes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "cutting/looks.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/win.h"
#include "tests/support/fieldgame.h"

namespace {

// Checks field drawing against references built inside the test: RefPixel and RefPiece restate the
// piece pixel rule one pixel at a time, skins whose pixels encode their own coordinates reveal
// where each drawn window part was read from, and the composed drawing kinds are compared with the
// whole scene drawn by AREA_ALL. Games come from a hand-built one-piece setup (TMicro,
// TRandomMicro) or from MakeFieldGame through MakeGame. Targets are filled with seeded noise and
// copied with SameCopy first, so a pixel drawn where it should not be, or left undrawn, shows up,
// and FirstDifference names the first pixel that differs. Both drawing loops, TBmpLoops::Fastest
// and Portable, are held to the same reference.
void FillNoise(TMyBmp& b, uint32_t seed)
{
    // A linear congruential generator whose top byte feeds each byte; the seed is taken by value,
    // so the same seed gives the same noise, and only width * bytesPerPixel bytes of each row are
    // written.
    for (int32_t y = 0; y < b.height; ++y) {
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t i = 0; i < b.width * b.bytesPerPixel; ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = static_cast<uint8_t>(seed >> 24);
        }
    }
}

bool SameCopy(TMyBmp& copy, const TMyBmp& b)
{
    // The copy is created 24-bit at b's size; false when creation fails, which callers assert on.
    if (!BmpCreate24(copy, b.width, b.height))
        return false;
    BmpCopyBlt(copy, 0, 0, b.width, b.height, b, 0, 0);
    return true;
}

// "" when both are equal, else the first differing pixel.
std::string FirstDifference(const TMyBmp& a, const TMyBmp& b)
{
    // Bitmaps of different shape never compare equal, whatever their content.
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
        return "sizes differ";
    bool same = true;
    // One memcmp per row over its pixel bytes only, stopping at the first differing row; the
    // slower per-pixel search below runs only to name the difference.
    for (int32_t y = 0; same && y < a.height; ++y)
        same = std::memcmp(BmpRowPtr(a, y), BmpRowPtr(b, y),
                           static_cast<size_t>(a.width) * a.bytesPerPixel) == 0;
    if (same)
        return "";
    // Reports the first differing pixel in row order, with x, y and both colours as six hex
    // digits.
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (BmpGetPixel(a, x, y) != BmpGetPixel(b, x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06X vs %06X", x, y,
                              BmpGetPixel(a, x, y), BmpGetPixel(b, x, y));
                return text;
            }
    return "";
}

// ------------------------------------------------------------ reference

bool WoodOn(const TGame& g, int32_t r)
{
    // The band is drawn only with a wood style set, a positive length and a wood bitmap for that
    // rotation; RefPiece grows the box by WoodLen only then.
    return g.Opt.WoodStyle != 0 && g.Opt.WoodLen > 0 && g.WoodBmp[r].width > 0;
}

// One pixel of a piece transfer, straight from the rule.
void RefPixel(const TGame& g, const TILE_P& t, uint8_t* d, int32_t sx, int32_t sy)
{
    // The mask's byte 0 holds the region code and byte 2 the emboss level. The mask can be larger
    // than the picture, 15 against 10 in TMicro, so a matching code outside the picture falls
    // through to the band.
    const int32_t r = t.rotation;
    const TMyBmp& pic = g.PicBmp[r];
    const TMyBmp& mask = g.MaskBmp[r];
    const uint8_t* m = BmpPixelPtr(mask, sx, sy);
    if (m[0] == t.regionCode && sx < pic.width && sy < pic.height) {
        const uint8_t* s = BmpPixelPtr(pic, sx, sy);
        int32_t c[3] = {s[0], s[1], s[2]};
        // Emboss adds the level's distance from 128 to each channel, clamped; selection then
        // inverts the result. Picture 0x102030 with level 148 gives 0x243444, and selected
        // 0xDBCBBB.
        const int32_t e = m[2] - 128;
        for (int32_t& v : c) {
            if (g.Opt.EmbossStyle != 0 && e != 0)
                v = ClampByte(v + e);
            if (t.selected)
                v = 255 - v;
        }
        for (int i = 0; i < 3; ++i)
            d[i] = static_cast<uint8_t>(c[i]);
        return;
    }
    // Pixels outside the piece get only the band, and only when it is on.
    if (!WoodOn(g, r))
        return;
    const uint8_t* w = BmpPixelPtr(g.WoodBmp[r], sx, sy);
    // The wood bitmap packs a 16-bit slot mask in bytes 0 and 1 and 3-bit codes, one per slot, in
    // bytes 2 to 5.
    const uint32_t w16 = static_cast<uint32_t>(w[0] | (w[1] << 8));
    const uint32_t w32 = static_cast<uint32_t>(w[2] | (w[3] << 8) | (w[4] << 16)) |
                         (static_cast<uint32_t>(w[5]) << 24);
    const uint32_t bit = static_cast<uint32_t>(t.woodBit) & 0xFFFF;
    const int32_t k = static_cast<int32_t>((w32 >> (3 * t.woodSlot)) & 7);
    // The pixel belongs to this piece's band only when its slot bit is set and its slot's code k
    // is not zero.
    if ((w16 & bit) != bit || k <= 0)
        return;
    // Style 1 paints the wood colour, darker by 10 per code step above 1: for 0x4080C0 and code 3,
    // blue 64, green 128 and red 192 drop by 20, giving 0x2C6CAC. ColorSplit gives red, green,
    // blue, written back as blue, green, red.
    if (g.Opt.WoodStyle == 1) {
        int32_t red, green, blue;
        ColorSplit(g.Opt.WoodColor, red, green, blue);
        d[0] = ClampByte(blue - 10 * (k - 1));
        d[1] = ClampByte(green - 10 * (k - 1));
        d[2] = ClampByte(red - 10 * (k - 1));
    } else {
        // Any other style darkens what lies below by s/256, s falling from 128 at code 1 by 112 /
        // (WoodLen - 1) per step. With WoodLen 5 the step is 28: code 1 halves 200 to 100, code 5
        // gives s = 16 and keeps 240/256, 200 to 187.
        const int32_t tt = 112 / (g.Opt.WoodLen - 1);
        const int32_t s = ClampRange(128 - tt * (k - 1), 0, 256);
        for (int i = 0; i < 3; ++i)
            d[i] = static_cast<uint8_t>((d[i] * (256 - s)) >> 8);
    }
}

// The whole piece rectangle (grown by the band), pixel by pixel, clipped
// to the client, the clip and the bitmaps.
void RefPiece(const TGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t k)
{
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const int32_t r = t.rotation;
    // L grows the box right and down by the band length, since the band lies outside the piece's
    // own pixels.
    const int32_t L = WoodOn(g, r) ? g.Opt.WoodLen : 0;
    for (int32_t j = 0; j < t.curH + L; ++j)
        for (int32_t i = 0; i < t.curW + L; ++i) {
            // Each box pixel maps to a field point through the window's scroll, and to a source
            // point by the same offset.
            const int32_t fx = ContentToFieldX(w, t.x + i), fy = ContentToFieldY(w, t.y + j);
            const int32_t sx = t.srcX + i, sy = t.srcY + j;
            // Skipped when outside the client, the clip or the target, and below when outside the
            // mask, so the reference never reads past a bitmap.
            if (!RectContains(w.client, fx, fy) || !RectContains(clip, fx, fy) || fx < 0 ||
                fy < 0 || fx >= target.width || fy >= target.height)
                continue;
            if (sx < 0 || sy < 0 || sx >= g.MaskBmp[r].width || sy >= g.MaskBmp[r].height)
                continue;
            RefPixel(g, t, BmpPixelPtr(target, fx, fy), sx, sy);
        }
}

// nullptr when the game cannot be built; tests assert on it before use.
std::unique_ptr<TGame> MakeGame(const TFieldGameSetup& setup, TFakeFrontEnd* fe = nullptr)
{
    auto g = std::make_unique<TGame>();
    if (!MakeFieldGame(*g, setup, fe))
        return nullptr;
    return g;
}

// ------------------------------------------------------ pieces, the rule

// A one-piece game drawn by hand: the piece's single pixel at (0, 0) of
// every source, the side covering an 80 x 60 field.
struct TMicro {
    std::unique_ptr<TGame> g = std::make_unique<TGame>();
    TMyBmp target;

    // An 80 x 60 field with the side window over it, a 10 x 10 picture and a 15 x 15 mask and wood
    // layer, five extra columns and rows holding the band. The piece sits at content (10, 20),
    // where PixelRuleTable reads the result.
    TMicro()
    {
        TGame& game = *g;
        MenuInit(game);
        WinInitAll(game);
        RectSetLTWH(game.Field.fieldRect, 0, 0, 80, 60);
        game.Field.win[0].frame = game.Field.fieldRect;
        WinSetClientSize(game.Field.win[0], false);
        game.CurJigP.ImageW = 10;
        game.CurJigP.ImageH = 10;
        game.CurJigP.TotalTileNum = 1;
        AllocPieces(game, 1);
        BmpCreate24(game.PicBmp[0], 10, 10);
        BmpCreate24(game.MaskBmp[0], 15, 15);
        MakeWoodLayer(game.WoodBmp[0], 15, 15);
        TILE_P& t = game.Pieces[0];
        t.regionCode = 7;
        t.curW = t.pieceWidth = 1;
        t.curH = t.pieceHeight = 1;
        t.x = 10;
        t.y = 20;
        // woodSlot 4 and woodBit 1 << 4 must agree: the rule reads slot 4's code and needs bit 4
        // in the slot mask.
        t.woodSlot = 4;
        t.woodBit = 1 << 4;
        BmpCreate24(target, 80, 60);
    }
};

TEST(DrawPiece, PixelRuleTable)
{
    // Each case sets the looks, the selection, the mask's code and emboss bytes, the slot mask and
    // codes, the picture pixel and the colour below; want is the one pixel expected at (10, 20).
    struct TCase {
        const char* name;
        uint8_t emboss, wood;
        int32_t woodLen;
        bool selected;
        uint8_t maskBlue, maskRed;
        uint16_t slots;
        uint32_t codes;
        int32_t pic, under, want; // 0x00BBGGRR
    };
    // 12, the bit offset of slot 4's 3-bit code within the packed codes.
    const uint32_t slot4 = 4 * 3;
    // Mask code 7 takes the picture; code 0 reaches the band. "band of another slot" sets bit 3
    // and slot 3's code, which this piece ignores; "slot present, own code 0" sets bit 4 but
    // leaves slot 4's code at 0. Level 228 adds 100, so 0xF0 clamps to 0xFF; level 98 subtracts
    // 30, so 0x10 clamps to 0.
    const TCase cases[] = {
        {"plain piece pixel", 0, 0, 0, false, 7, 128, 0, 0, 0x102030, 0x999999, 0x102030},
        {"emboss offset ignored without emboss", 0, 0, 0, false, 7, 148, 0, 0, 0x102030, 0x999999,
         0x102030},
        {"emboss raises", 1, 0, 0, false, 7, 148, 0, 0, 0x102030, 0x999999, 0x243444},
        {"emboss clamps high", 1, 0, 0, false, 7, 228, 0, 0, 0x10F030, 0x999999, 0x74FF94},
        {"emboss lowers and clamps", 1, 0, 0, false, 7, 98, 0, 0, 0x10F030, 0x999999, 0x00D212},
        {"red byte 128 is the plain colour", 2, 0, 0, false, 7, 128, 0, 0, 0x102030, 0x999999,
         0x102030},
        {"selected inverts", 0, 0, 0, true, 7, 148, 0, 0, 0x102030, 0x999999, 0xEFDFCF},
        {"selected inverts the embossed colour", 1, 0, 0, true, 7, 148, 0, 0, 0x102030, 0x999999,
         0xDBCBBB},
        {"wood code 1 is the wood colour", 0, 1, 3, false, 0, 128, 1 << 4, 1u << slot4, 0, 0x999999,
         0x4080C0},
        {"wood code 3 darkens by 20", 0, 1, 3, false, 0, 128, 1 << 4, 3u << slot4, 0, 0x999999,
         0x2C6CAC},
        {"wood code 7 darkens by 60", 0, 1, 3, false, 0, 128, 1 << 4, 7u << slot4, 0, 0x999999,
         0x044484},
        {"shadow code 1 halves", 0, 2, 5, false, 0, 128, 1 << 4, 1u << slot4, 0, 0xC86432,
         0x643219},
        {"shadow code 5 keeps 240/256", 0, 2, 5, false, 0, 128, 1 << 4, 5u << slot4, 0, 0xC86432,
         0xBB5D2E},
        {"band of another slot", 0, 2, 5, false, 0, 128, 1 << 3, 5u << 9, 0, 0xC86432, 0xC86432},
        {"slot present, own code 0", 0, 2, 5, false, 0, 128, (1 << 4) | (1 << 3), 5u << 9, 0,
         0xC86432, 0xC86432},
        {"another piece without a band", 0, 0, 0, false, 8, 128, 1 << 4, 1u << slot4, 0x102030,
         0xC86432, 0xC86432},
        {"shadows off by length 0", 0, 2, 0, false, 0, 128, 1 << 4, 1u << slot4, 0, 0xC86432,
         0xC86432},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh game per case, so no pixel or option carries over.
        TMicro m;
        TGame& g = *m.g;
        g.Opt.EmbossStyle = c.emboss;
        g.Opt.WoodStyle = c.wood;
        g.Opt.WoodLen = c.woodLen;
        g.Opt.WoodColor = 0x4080C0; // red 192, green 128, blue 64
        g.Pieces[0].selected = c.selected;
        BmpSetPixel(g.PicBmp[0], 0, 0, c.pic);
        uint8_t* mp = BmpPixelPtr(g.MaskBmp[0], 0, 0);
        mp[0] = c.maskBlue;
        mp[2] = c.maskRed;
        uint8_t* wp = BmpPixelPtr(g.WoodBmp[0], 0, 0);
        wp[0] = static_cast<uint8_t>(c.slots);
        wp[1] = static_cast<uint8_t>(c.slots >> 8);
        WoodSetCodes(wp, c.codes);
        BmpFillRect(m.target, 0, 0, 80, 60, c.under);
        // The clip is the whole field, so only the rule decides what is drawn.
        DrawPiece(g, m.target, g.Field.fieldRect, g.Field.win[0], 0);
        EXPECT_EQ(BmpGetPixel(m.target, 10, 20), c.want);
        // Nothing else changes.
        int32_t changed = 0;
        // Every other pixel must still hold the colour below, so the rule writes nothing beyond
        // its one pixel.
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                changed += (x != 10 || y != 20) && BmpGetPixel(m.target, x, y) != c.under;
        EXPECT_EQ(changed, 0);
    }
}

TEST(DrawPiece, HostileRecordsStayInsideTheSources)
{
    struct TCase {
        const char* name;
        int32_t srcX, srcY, curW, curH, woodSlot, rotation;
        uint8_t code;
    };
    // Offsets putting the source off the map on either side, a size near INT32_MAX, a woodSlot
    // beyond or below the packed codes, and a rotation with no bitmaps.
    const TCase cases[] = {
        {"source left of the map", -50, -30, 60, 60, 4, 0, 0},
        {"source past the map", 14, 14, 1000, 1000, 4, 0, 0},
        {"huge size", 0, 0, 2000000000, 2000000000, 4, 0, 0},
        {"slot out of range", 0, 0, 15, 15, 200, 0, 0},
        {"negative slot", 0, 0, 15, 15, -3, 0, 0},
        {"rotation without maps", 0, 0, 5, 5, 4, 3, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMicro m;
        TGame& g = *m.g;
        g.Opt.EmbossStyle = 1;
        g.Opt.WoodStyle = 2;
        g.Opt.WoodLen = 5;
        TILE_P& t = g.Pieces[0];
        t.srcX = c.srcX;
        t.srcY = c.srcY;
        t.curW = c.curW;
        t.curH = c.curH;
        t.woodSlot = c.woodSlot;
        t.rotation = static_cast<uint8_t>(c.rotation);
        t.regionCode = c.code; // the black margin's code
        t.x = 0;
        t.y = 0;
        // Random slot bits and codes in the wood layer so the band paths are taken; the target's
        // noise shows any stray write.
        FillNoise(g.WoodBmp[0], 3);
        FillNoise(m.target, 4);
        TMyBmp before;
        ASSERT_TRUE(SameCopy(before, m.target));
        // The piece starts at content (0, 0), so source point (sx, sy) lands at field (sx - srcX,
        // sy - srcY).
        DrawPiece(g, m.target, g.Field.fieldRect, g.Field.win[0], 0);
        // What was drawn lies where the map's 15 x 15 pixels land.
        TMyRect map;
        // The map's 15 x 15 pixels land at (-srcX, -srcY), for the first case from (50, 30) to
        // (64, 44); every pixel outside must equal the copy taken before drawing.
        RectSetLTWH(map, -c.srcX, -c.srcY, 15, 15);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (!RectContains(map, x, y)) {
                    ASSERT_EQ(BmpGetPixel(m.target, x, y), BmpGetPixel(before, x, y))
                        << x << "," << y;
                }
    }
}

// A 40 x 30 picture whose whole map is one piece's box: codes 7 and 8 in
// irregular runs, emboss offsets and wood codes of slots 4 and 5 at random,
// so that every lane of the vector loop meets every case.
struct TRandomMicro {
    std::unique_ptr<TGame> g = std::make_unique<TGame>();
    // A 64 x 48 field, a 40 x 30 picture, and a 45 x 35 mask and wood layer, five larger to hold a
    // band of length 5.
    TRandomMicro(uint8_t woodStyle, int32_t woodLen, bool emboss, uint32_t seed)
    {
        TGame& game = *g;
        MenuInit(game);
        WinInitAll(game);
        RectSetLTWH(game.Field.fieldRect, 0, 0, 64, 48);
        game.Field.win[0].frame = game.Field.fieldRect;
        WinSetClientSize(game.Field.win[0], false);
        game.CurJigP.ImageW = 40;
        game.CurJigP.ImageH = 30;
        game.CurJigP.TotalTileNum = 1;
        game.Opt.EmbossStyle = emboss ? 1 : 0;
        game.Opt.WoodStyle = woodStyle;
        game.Opt.WoodLen = woodLen;
        game.Opt.WoodColor = 0x2050A0;
        AllocPieces(game, 1);
        BmpCreate24(game.PicBmp[0], 40, 30);
        BmpCreate24(game.MaskBmp[0], 45, 35);
        MakeWoodLayer(game.WoodBmp[0], 45, 35);
        FillNoise(game.PicBmp[0], seed);
        TMyBmp noise;
        BmpCreate24(noise, 45, 35);
        FillNoise(noise, seed + 1);
        for (int32_t y = 0; y < 35; ++y)
            for (int32_t x = 0; x < 45; ++x) {
                const uint8_t* q = BmpPixelPtr(noise, x, y);
                uint8_t* m = BmpPixelPtr(game.MaskBmp[0], x, y);
                // Inside the picture about three pixels in four get a code, 8 where q[1] is below
                // 100 and 7 elsewhere, and the margin gets 0. Half the pixels get an emboss level
                // from 96 to 159, the rest the plain 128.
                m[0] = x < 40 && y < 30 && (q[0] & 3) != 0 ? (q[1] < 100 ? 8 : 7) : 0;
                m[2] = (q[2] & 1) ? static_cast<uint8_t>(96 + (q[2] >> 2)) : 128;
                uint8_t* w = BmpPixelPtr(game.WoodBmp[0], x, y);
                // Slot bits 4 and 5 come from q[0], and bit 4 also from q[1], so this piece's slot
                // is set more often than not.
                const uint16_t slots = static_cast<uint16_t>((q[0] & 0x30) | ((q[1] & 1) << 4));
                w[0] = static_cast<uint8_t>(slots);
                w[1] = 0;
                // Slot 4's code sits at bit 12 and slot 5's at bit 15, each 0 to 7, so a set bit
                // with code 0 is met too.
                WoodSetCodes(w, (uint32_t{q[2]} % 8) << 12 | (uint32_t{q[1]} % 8) << 15);
            }
        // The piece covers the whole picture with region 7 and slot 4, so code 8 pixels and slot 5
        // codes are cases it must skip.
        TILE_P& t = game.Pieces[0];
        t.regionCode = 7;
        t.curW = t.pieceWidth = 40;
        t.curH = t.pieceHeight = 30;
        t.woodSlot = 4;
        t.woodBit = 1 << 4;
    }
};

TEST(DrawPiece, VectorAndPlainLoopsAgreeOnEveryWidth)
{
    struct TLook {
        uint8_t wood;
        int32_t len;
        bool emboss, selected;
    };
    // No looks; shadows with emboss; wood with emboss, selected; shadows without emboss, selected.
    const TLook looks[] = {
        {0, 0, false, false}, {2, 5, true, false}, {1, 3, true, true}, {2, 5, false, true}};
    // Counted so that the final check proves no iteration was skipped.
    int32_t cases = 0;
    for (const TLook& lk : looks)
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            TRandomMicro rm(lk.wood, lk.len, lk.emboss, seed);
            TGame& g = *rm.g;
            g.Pieces[0].selected = lk.selected;
            const TMyWin& side = g.Field.win[0];
            TMyBmp a, b, ref;
            ASSERT_TRUE(BmpCreate24(a, 64, 48) && BmpCreate24(b, 64, 48));
            // Widths 1..45 through the clip; places that end on the target's
            // right edge and top row (the end of its memory) and sources cut
            // at their own top-right corner.
            for (int32_t width = 1; width <= 45; ++width)
                for (int32_t place = 0; place < 3; ++place) {
                    TILE_P& t = g.Pieces[0];
                    // Place 0 lies inside the target; place 1 puts the box at x 19 and y 0, so its
                    // 45 columns end at 64, the target's right edge; place 2 shifts the source by
                    // (10, -3), so the box reads past the map's right and before its first row.
                    t.x = place == 1 ? 64 - 45 : 3;
                    t.y = place == 1 ? 0 : 5;
                    t.srcX = place == 2 ? 10 : 0;
                    t.srcY = place == 2 ? -3 : 0;
                    TMyRect clip;
                    // The clip keeps width columns at the box's left, or at its right for place 1:
                    // width 1 there leaves only column 63.
                    RectSetLTWH(clip, t.x + (place == 1 ? 45 - width : 0), 0, width, 48);
                    // New noise per pass, seeded by width and place, copied to b and ref so all
                    // three start alike.
                    FillNoise(a, static_cast<uint32_t>(width * 3 + place));
                    ASSERT_TRUE(SameCopy(b, a) && SameCopy(ref, a));
                    // The same piece is drawn by the vector and the plain loops on separate
                    // copies.
                    g.Field.drawLoops = TBmpLoops::Fastest;
                    DrawPiece(g, a, clip, side, 0);
                    g.Field.drawLoops = TBmpLoops::Portable;
                    DrawPiece(g, b, clip, side, 0);
                    g.Field.drawLoops = TBmpLoops::Fastest;
                    RefPiece(g, ref, clip, side, 0);
                    // Each loop is held to the reference, not only to the other loop.
                    ASSERT_EQ(FirstDifference(b, ref), "") << width << " " << place;
                    ASSERT_EQ(FirstDifference(a, ref), "") << width << " " << place;
                    ++cases;
                }
        }
    // 4 looks, 2 seeds, 45 widths and 3 places: 1080 comparisons.
    EXPECT_EQ(cases, 4 * 2 * 45 * 3);
}

TEST(DrawPiece, MatchesReferenceForEveryPieceAndLook)
{
    struct TCase {
        const char* name;
        uint8_t emboss, wood, shape;
        bool rotate, border;
    };
    // Four mixes of emboss, wood and shape style, with and without rotation and a border.
    const TCase cases[] = {
        {"shadows and emboss", 1, 2, 0, true, false},
        {"wood and fat emboss", 3, 1, 4, true, true},
        {"no looks", 0, 0, 5, false, false},
        {"shadows with border", 2, 2, 1, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFieldGameSetup setup;
        setup.emboss = c.emboss;
        setup.wood = c.wood;
        setup.shapeStyle = c.shape;
        setup.rotate = c.rotate;
        setup.border = c.border;
        setup.level = 9;
        auto g = MakeGame(setup);
        ASSERT_TRUE(g);
        TMyWin& side = g->Field.win[MW_SIDE0];
        // Scrolled, so that pieces are cut at the client's edges as well.
        side.scrollX = 13;
        side.scrollY = 9;
        const int32_t n = PieceCount(*g);
        const int32_t frame = FramePiece(*g);
        // Every third piece is selected, so inverted and plain pieces both meet the reference.
        for (int32_t k = 0; k < n; k += 3)
            g->Pieces[static_cast<size_t>(k)].selected = true;
        TMyRect clip;
        // A clip inside the field cuts pieces on all four of its sides; each piece is drawn once
        // with it and once with the whole field.
        RectSetLTWH(clip, 40, 30, 500, 400);
        TMyBmp a, b;
        ASSERT_TRUE(BmpCreate24(a, 800, 600) && BmpCreate24(b, 800, 600));
        for (bool vectors : {true, false}) {
            g->Field.drawLoops = vectors ? TBmpLoops::Fastest : TBmpLoops::Portable;
            for (int32_t k = 0; k < n; ++k) {
                // The frame piece draws only its strips; the next test checks it with its inside
                // excluded.
                if (k == frame)
                    continue;
                for (const TMyRect* cl : {&g->Field.fieldRect, &clip}) {
                    FillNoise(a, static_cast<uint32_t>(k));
                    // b takes a's noise before either draws, so only the drawing can differ.
                    BmpCopyBlt(b, 0, 0, 800, 600, a, 0, 0);
                    DrawPiece(*g, a, *cl, side, k);
                    RefPiece(*g, b, *cl, side, k);
                    ASSERT_EQ(FirstDifference(a, b), "") << "piece " << k << " " << vectors;
                }
            }
        }
    }
}

// For no band, wood and shadows, the border's frame piece must match the reference on its strips
// and leave the rectangle inside them untouched.
TEST(DrawPiece, FramePieceDrawsOnlyItsStrips)
{
    for (uint8_t wood : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(wood));
        TFieldGameSetup setup;
        setup.border = true;
        setup.wood = wood;
        auto g = MakeGame(setup);
        ASSERT_TRUE(g);
        const int32_t k = FramePiece(*g);
        ASSERT_GE(k, 0);
        const TMyWin& side = g->Field.win[MW_SIDE0];
        const TILE_P& t = g->Pieces[static_cast<size_t>(k)];
        // L is the band length when the band is on, else 0.
        const int32_t L = WoodOn(*g, 0) ? g->Opt.WoodLen : 0;
        TMyBmp a, b, before;
        ASSERT_TRUE(BmpCreate24(a, 800, 600) && BmpCreate24(b, 800, 600));
        FillNoise(a, 77);
        ASSERT_TRUE(SameCopy(b, a) && SameCopy(before, a));
        DrawPiece(*g, a, g->Field.fieldRect, side, k);
        RefPiece(*g, b, g->Field.fieldRect, side, k);
        const int32_t x0 = ContentToFieldX(side, t.x), y0 = ContentToFieldY(side, t.y);
        TMyRect inside;
        // The inside starts 20 + L pixels in from the frame piece's left and top and ends 21
        // pixels before the picture's right and bottom; pixels there must keep the noise, all
        // others must equal the reference.
        RectSetLTRB(inside, x0 + 20 + L, y0 + 20 + L, x0 + g->CurJigP.ImageW - 21,
                    y0 + g->CurJigP.ImageH - 21);
        int32_t strip = 0;
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x) {
                const TMyBmp& want = RectContains(inside, x, y) ? before : b;
                ASSERT_EQ(BmpGetPixel(a, x, y), BmpGetPixel(want, x, y)) << x << "," << y;
                strip += BmpGetPixel(a, x, y) != BmpGetPixel(before, x, y);
            }
        // More than 8000 changed pixels, four strips 20 wide and at least 100 long, so the strips
        // were drawn at all.
        EXPECT_GT(strip, 4 * 20 * 100);
    }
}

TEST(DrawPiece, PocketCutsPiecesAtTheClientEdge)
{
    auto g = MakeGame(TFieldGameSetup{});
    ASSERT_TRUE(g);
    TField& f = g->Field;
    // Two pieces into pocket 1, one lying across the client's right and
    // bottom edges, the other scrolled half out at the top left.
    TMyWin& w = f.win[MW_POCKET0];
    // A 200 x 150 pocket frame at (100, 80); its client is what lies inside the frame parts.
    RectSetLTWH(w.frame, 100, 80, 200, 150);
    w.visible = true;
    g->Pieces[0].window = g->Pieces[1].window = MW_POCKET0;
    // Piece 0 at content (170, 100) reaches past the client's right and bottom; piece 1 sits at
    // the content origin.
    g->Pieces[0].x = 170;
    g->Pieces[0].y = 100;
    g->Pieces[1].x = 0;
    g->Pieces[1].y = 0;
    WinUpdateExtent(*g, MW_POCKET0);
    // Scrolled to the extent's right end, never below 0, so piece 1 is partly scrolled out on the
    // left.
    w.scrollX = std::max(0, w.extentW - w.client.Width);
    WinLayout(w);
    TMyBmp a, before;
    ASSERT_TRUE(BmpCreate24(a, 800, 600));
    FillNoise(a, 5);
    ASSERT_TRUE(SameCopy(before, a));
    DrawPiece(*g, a, f.fieldRect, w, 0);
    DrawPiece(*g, a, f.fieldRect, w, 1);
    int32_t inside = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const bool changed = BmpGetPixel(a, x, y) != BmpGetPixel(before, x, y);
            // A pixel outside the client must not change.
            if (!RectContains(w.client, x, y)) {
                ASSERT_FALSE(changed) << x << "," << y;
            }
            inside += changed;
        }
    // More than 100 changed pixels inside show the pieces were drawn at all, not only clipped
    // away.
    EXPECT_GT(inside, 100);
}

// ------------------------------------------------------- windows, skins

// A 32-bit skin whose every pixel names its own place: red = y,
// green = x & 255, blue = x >> 8, fully opaque. A drawn pixel then tells
// where in the skin it was taken from.
void MakeAddressSkin(TMyBmp& skin, int32_t w, int32_t h)
{
    // 32-bit so the four bytes hold the address and full alpha; y fits one byte, so only skin rows
    // below 256 can be told apart.
    BmpCreate32(skin, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = BmpPixelPtr(skin, x, y);
            p[0] = static_cast<uint8_t>(x >> 8);
            p[1] = static_cast<uint8_t>(x & 255);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 255;
        }
}

struct TSkinPoint {
    int32_t x, y;
};

TSkinPoint SourceOf(const TMyBmp& target, int32_t x, int32_t y)
{
    const uint8_t* p = BmpPixelPtr(target, x, y);
    // Reverses MakeAddressSkin on a 24-bit target: bytes 0 and 1 are the high and low parts of x,
    // byte 2 is y. Bytes 1, 44, 23 read as (300, 23).
    return {p[0] * 256 + p[1], p[2]};
}

struct TSkinGame {
    std::unique_ptr<TGame> g = std::make_unique<TGame>();
    TMyBmp target;
    TSkinGame()
    {
        MenuInit(*g);
        WinInitAll(*g);
        // A 400 x 300 field and target with both skins address-coded, so every skin read can be
        // traced.
        RectSetLTWH(g->Field.fieldRect, 0, 0, 400, 300);
        MakeAddressSkin(g->Field.windowSkin, WINDOW_SKIN_W, WINDOW_SKIN_H);
        MakeAddressSkin(g->Field.glass.skin, GLASS_SKIN_W, GLASS_SKIN_H);
        BmpCreate24(target, 400, 300);
    }
};

void ExpectSource(const TMyBmp& t, int32_t x, int32_t y, TSkinPoint want, const char* what)
{
    const TSkinPoint got = SourceOf(t, x, y);
    EXPECT_EQ(got.x, want.x) << what << " at " << x << "," << y;
    EXPECT_EQ(got.y, want.y) << what << " at " << x << "," << y;
}

TEST(DrawWindow, FramePartsComeFromTheirSkinPlaces)
{
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        TSkinGame s;
        TMyWin& w = s.g->Field.win[MW_POCKET0];
        RectSetLTWH(w.frame, 10, 20, 200, 150);
        WinSetClientSize(w, false);
        WinSetCaption(w, "");
        w.active = active;
        WinSetButtonsActive(w, active);
        DrawWindow(*s.g, s.target, s.g->Field.fieldRect, w);
        // Active frame images start at skin column 103, inactive ones at 1; every read below is
        // offset by b.
        const int32_t b = active ? 103 : 1;
        // Caption band: both ends and the stretched column.
        for (int32_t j = 0; j < 22; ++j) {
            // The frame at (10, 20) is 200 x 150, so x runs 10 to 209 and y 20 to 169. The caption
            // is 22 rows from skin row 1: six left columns copied, then column b + 6 stretched
            // across the middle.
            for (int32_t i = 0; i < 6; ++i)
                ExpectSource(s.target, 10 + i, 20 + j, {b + i, 1 + j}, "caption left");
            ExpectSource(s.target, 16, 20 + j, {b + 6, 1 + j}, "caption middle");
            ExpectSource(s.target, 150, 20 + j, {b + 6, 1 + j}, "caption middle");
        }
        // Only the caption's last row, y 41 from skin row 22, is sampled for the right end, whose
        // columns 204 to 209 come from b + 94 to b + 99.
        for (int32_t i = 0; i < 6; ++i)
            ExpectSource(s.target, 204 + i, 41, {b + 94 + i, 22}, "caption right");
        // Bottom border: corners and the stretched column.
        for (int32_t j = 0; j < 4; ++j) {
            // The bottom border's rows 166 to 169 come from skin rows 97 to 100: ten-column
            // corners, then column b + 10 stretched between them.
            for (int32_t i = 0; i < 10; ++i) {
                ExpectSource(s.target, 10 + i, 166 + j, {b + i, 97 + j}, "bottom left");
                ExpectSource(s.target, 200 + i, 166 + j, {b + 90 + i, 97 + j}, "bottom right");
            }
            ExpectSource(s.target, 20, 166 + j, {b + 10, 97 + j}, "bottom");
            ExpectSource(s.target, 199, 166 + j, {b + 10, 97 + j}, "bottom");
        }
        // Side bands: five first rows, then row 31 repeated.
        for (int32_t i = 0; i < 4; ++i) {
            // The side bands, four columns wide, start below the caption at y 42: rows 42 to 46
            // from skin rows 23 to 27, then skin row 31 for each row down to 165.
            for (int32_t j = 0; j < 5; ++j) {
                ExpectSource(s.target, 10 + i, 42 + j, {b + i, 23 + j}, "left top");
                ExpectSource(s.target, 206 + i, 42 + j, {b + 96 + i, 23 + j}, "right top");
            }
            for (int32_t y : {47, 100, 165}) {
                ExpectSource(s.target, 10 + i, y, {b + i, 31}, "left");
                ExpectSource(s.target, 206 + i, y, {b + 96 + i, 31}, "right");
            }
        }
        // Background: the plain colour over the client.
        EXPECT_EQ(BmpGetPixel(s.target, 14, 42), 0x989898);
        // The client runs from (14, 42) to (205, 165); with no texture it is the plain grey
        // 0x989898.
        EXPECT_EQ(BmpGetPixel(s.target, 205, 165), 0x989898);
        // Close: the image for the window's state.
        ExpectSource(s.target, 190, 20, {active ? 48 : 2, 110}, "close");
        // The close button covers 190 to 209 by 20 to 39, from skin column 2 when inactive and 48
        // when active, rows 110 to 129.
        ExpectSource(s.target, 209, 39, {active ? 67 : 21, 129}, "close");
    }
}

TEST(DrawWindow, ScrollBarsTracksAndStretchedThumbs)
{
    TSkinGame s;
    TMyWin& w = s.g->Field.win[MW_POCKET0];
    RectSetLTWH(w.frame, 10, 20, 200, 150);
    // An extent of 1000 by 1000 exceeds the client both ways, so both scroll bars and the corner
    // box appear.
    w.extentW = w.extentH = 1000;
    WinSetClientSize(w, false);
    DrawWindow(*s.g, s.target, s.g->Field.fieldRect, w);
    // Left arrow at (14, 149), track from 31 to 171, thumb 31..54.
    for (int32_t j = 0; j < 17; ++j) {
        // The horizontal bar takes rows 149 to 165; its arrows are 17-pixel images from skin (211,
        // 1) and (211, 21).
        ExpectSource(s.target, 14, 149 + j, {211, 1 + j}, "left arrow");
        ExpectSource(s.target, 188, 149 + j, {227, 21 + j}, "right arrow");
        // The thumb's two seven-column ends come from skin columns 211 and 221, and the ten
        // columns between them all repeat column 218.
        for (int32_t i = 0; i < 7; ++i) {
            ExpectSource(s.target, 31 + i, 149 + j, {211 + i, 41 + j}, "thumb left part");
            ExpectSource(s.target, 48 + i, 149 + j, {221 + i, 41 + j}, "thumb right part");
        }
        for (int32_t x = 38; x < 48; ++x)
            ExpectSource(s.target, x, 149 + j, {218, 41 + j}, "thumb middle");
        // The track repeats skin column 296, rows 1 to 17.
        ExpectSource(s.target, 100, 149 + j, {296, 1 + j}, "horizontal track");
        ExpectSource(s.target, 171, 149 + j, {296, 1 + j}, "horizontal track");
    }
    // Vertical: up at (189, 42), track 59..131, thumb 59..70 (12 high).
    for (int32_t i = 0; i < 17; ++i) {
        // The vertical bar takes columns 189 to 205; its up arrow starts at skin row 61, its down
        // arrow ends at skin row 97 at y 148.
        ExpectSource(s.target, 189 + i, 42, {211 + i, 61}, "up arrow");
        ExpectSource(s.target, 189 + i, 148, {211 + i, 97}, "down arrow");
        // A thumb of 12 is shorter than its two 7-pixel ends: the bottom
        // end, drawn second, overlaps the top one.
        for (int32_t j = 0; j < 7; ++j) {
            // With the bottom end drawn over rows 64 to 70, only rows 59 to 63 still show the top
            // end.
            if (j < 5)
                ExpectSource(s.target, 189 + i, 59 + j, {211 + i, 101 + j}, "v thumb top");
            ExpectSource(s.target, 189 + i, 64 + j, {211 + i, 111 + j}, "v thumb bottom");
        }
        // The vertical track and the corner box repeat skin rows 21 and 1 from column 276.
        ExpectSource(s.target, 189 + i, 100, {276 + i, 21}, "vertical track");
        for (int32_t j = 0; j < 17; ++j)
            ExpectSource(s.target, 189 + i, 149 + j, {276 + i, 1 + j}, "corner box");
    }
}

TEST(DrawWinButton, ImageByState)
{
    struct TCase {
        bool windowActive, hot, pressed;
        int32_t skinX;
    };
    // The close button's five images.
    const TCase cases[] = {{false, false, false, 2}, {false, true, false, 25},
                           {false, true, true, 25},  {true, false, false, 48},
                           {true, true, false, 71},  {true, true, true, 94},
                           {true, false, true, 94}};
    // Five close-button images 23 pixels apart at row 110. An inactive window shows 2, or 25 when
    // hot, pressed or not; an active one shows 48, 71 when hot, and 94 whenever pressed.
    for (const TCase& c : cases) {
        TSkinGame s;
        TMyWin& w = s.g->Field.win[MW_POCKET0];
        RectSetLTWH(w.frame, 10, 20, 200, 150);
        WinSetClientSize(w, false);
        TMyWinButton& b = w.buttons[WB_CLOSE];
        b.windowActive = c.windowActive;
        b.hot = c.hot;
        b.pressed = c.pressed;
        DrawWinButton(s.target, s.g->Field.windowSkin, s.g->Field.fieldRect, b);
        // Sampled at (3, 4) inside the button, which maps to skin (skinX + 3, 114).
        ExpectSource(s.target, b.rect.Left + 3, b.rect.Top + 4, {c.skinX + 3, 114}, "close");
    }
    // An empty image draws nothing; a clip cuts the image.
    TSkinGame s;
    // A default button has empty skin rectangles, so drawing it leaves the fill colour.
    TMyWinButton b;
    RectSetLTWH(b.rect, 5, 5, 20, 20);
    BmpFillRect(s.target, 0, 0, 400, 300, 0x123456);
    DrawWinButton(s.target, s.g->Field.windowSkin, s.g->Field.fieldRect, b);
    EXPECT_EQ(BmpGetPixel(s.target, 10, 10), 0x123456);
    // A 20 x 20 image from skin (2, 110) at (5, 5), with a clip ending at column 14: x 14 reads
    // skin column 11, y 10 skin row 115, and column 15 keeps the fill.
    RectSetLTWH(b.skinNormal, 2, 110, 20, 20);
    TMyRect clip;
    RectSetLTWH(clip, 0, 0, 15, 300);
    DrawWinButton(s.target, s.g->Field.windowSkin, clip, b);
    ExpectSource(s.target, 14, 10, {11, 115}, "clipped button");
    EXPECT_EQ(BmpGetPixel(s.target, 15, 10), 0x123456);
}

TEST(DrawWindow, GlassCornersAndButtonsFromTheGlassSkin)
{
    TSkinGame s;
    TMyWin& w = s.g->Field.glass.win;
    // The glass window at (50, 30); its corner tiles come from the glass skin's corners, so the
    // point at (239, 239) from the window reads skin (188, 188).
    WinMoveTo(w, 50, 30);
    DrawWindow(*s.g, s.target, s.g->Field.fieldRect, w);
    ExpectSource(s.target, 50, 30, {0, 0}, "top-left tile");
    ExpectSource(s.target, 50 + 147, 30, {96, 0}, "top-right tile");
    ExpectSource(s.target, 50, 30 + 147 + 92, {0, 188}, "bottom-left tile");
    ExpectSource(s.target, 50 + 239, 30 + 239, {188, 188}, "bottom-right tile");
    // Buttons are drawn after the tiles.
    ExpectSource(s.target, 50 + 9, 30 + 8, {196, 25}, "zoom up");
    // These button pixels overlap tile pixels, so they would read tile addresses if the tiles were
    // drawn last.
    ExpectSource(s.target, 50 + 210, 30 + 15, {196, 2}, "close");
}

TEST(DrawWindow, CaptionCentredOnTheFrame)
{
    struct TCase {
        int32_t inkW, inkH;
    };
    // Ink widths narrower than, close to, and wider than the 200-pixel frame.
    for (const TCase c : {TCase{40, 8}, TCase{150, 12}, TCase{290, 30}}) {
        TSkinGame s;
        TGame& g = *s.g;
        // With the window skin freed the frame parts draw nothing, so on the black target the only
        // white pixels are the caption's ink.
        BmpFree(g.Field.windowSkin);
        TMyWin& w = g.Field.win[MW_POCKET0];
        RectSetLTWH(w.frame, 10, 20, 200, 150);
        WinSetClientSize(w, false);
        // A caption bitmap with a solid white block as its ink.
        TMyBmp& cb = w.captionBmp;
        std::memset(cb.bits, 0, static_cast<size_t>(cb.size));
        // The white block is clipped to the caption bitmap and placed at its column 5, recorded as
        // captionInk.
        const int32_t iw = std::min(c.inkW, cb.width), ih = std::min(c.inkH, cb.height);
        for (int32_t y = 0; y < ih; ++y)
            for (int32_t x = 0; x < iw; ++x) {
                uint8_t* p = BmpPixelPtr(cb, 5 + x, y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        RectSetLTWH(w.captionInk, 5, 0, iw, ih);
        BmpFillRect(s.target, 0, 0, 400, 300, 0);
        DrawWindow(g, s.target, g.Field.fieldRect, w);
        const TMyRect& area = w.captionArea;
        // The ink is clipped to the caption area, centred on the frame but never left of the area,
        // and one row below the area's vertical centre. Width 40 on a frame at 10 of width 200
        // gives x = 10 + 80 = 90 when the area starts left of that.
        const int32_t cw = std::min(iw, area.Width), ch = std::min(ih, area.Height);
        const int32_t x = std::max(w.frame.Left + (w.frame.Width - cw) / 2, area.Left);
        const int32_t y = area.Top + (area.Height - ch) / 2 + 1;
        TMyRect drawn;
        // The drawn box is the union of the white pixels in the top 60 rows and left 300 columns,
        // which hold the caption.
        for (int32_t py = 0; py < 60; ++py)
            for (int32_t px = 0; px < 300; ++px)
                if (BmpGetPixel(s.target, px, py) == 0xFFFFFF)
                    RectUnion(drawn, px, py, px, py);
        EXPECT_EQ(drawn.Left, x) << c.inkW;
        EXPECT_EQ(drawn.Top, y) << c.inkW;
        EXPECT_EQ(drawn.Width, cw) << c.inkW;
        // A caption as high as its area reaches one row into the client,
        // which the background then covers.
        EXPECT_EQ(drawn.Bottom, std::min(y + ch - 1, w.client.Top - 1)) << c.inkW;
    }
}

TEST(DrawWindow, TexturedBackgroundScrollsWithTheContentAndRepeats)
{
    TSkinGame s;
    TGame& g = *s.g;
    // A 50 x 40 noise texture loaded as number 12; a window whose background is 12 shows it.
    BmpCreate24(g.Field.texture, 50, 40);
    FillNoise(g.Field.texture, 9);
    g.Field.textureNum = 12;
    TMyWin& w = g.Field.win[MW_POCKET0];
    RectSetLTWH(w.frame, 10, 20, 200, 150);
    w.extentW = w.extentH = 1000;
    WinSetClientSize(w, false);
    w.scrollX = 77;
    w.scrollY = 31;
    w.background = 12;
    DrawWindow(g, s.target, g.Field.fieldRect, w);
    for (int32_t y = w.client.Top; y <= w.client.Bottom; ++y)
        for (int32_t x = w.client.Left; x <= w.client.Right; ++x) {
            // Each client pixel reads the texture at its content position modulo the texture size,
            // so the pattern scrolls with the content: the client's left column with scrollX 77
            // reads texture column 27.
            const int32_t tx = (x - w.client.Left + w.scrollX) % 50;
            const int32_t ty = (y - w.client.Top + w.scrollY) % 40;
            ASSERT_EQ(BmpGetPixel(s.target, x, y), BmpGetPixel(g.Field.texture, tx, ty))
                << x << "," << y;
        }
    // A texture number that is not the loaded one falls back to grey.
    w.background = 13;
    DrawWindow(g, s.target, g.Field.fieldRect, w);
    EXPECT_EQ(BmpGetPixel(s.target, w.client.Left + 3, w.client.Top + 3), 0x989898);
    // A colour value as background fills the client with that colour.
    w.background = 0x3366AA;
    DrawWindow(g, s.target, g.Field.fieldRect, w);
    EXPECT_EQ(BmpGetPixel(s.target, w.client.Right, w.client.Bottom), 0x3366AA);
}

// ------------------------------------------------------------ the scene

// The moving Jig and the selection on top of everything, as a drag has
// them.
void MakeDragScene(TGame& g, int32_t window)
{
    // top is the highest group present, so the groups set below lie above every other piece.
    const int32_t n = PieceCount(g);
    int32_t top = 0;
    for (int32_t k = 0; k < n; ++k)
        top = std::max(top, g.Pieces[static_cast<size_t>(k)].group);
    // Within a pocket they lie near its content origin, overlapping.
    const bool pocket = window != MW_SIDE0;
    // Pieces 1, 4 and 6 form the moving Jig at group top + 1; pieces 2 and 9 are selected in
    // groups top + 4 and top + 11, above the Jig. The game needs at least ten pieces.
    const int32_t jig[3] = {1, 4, 6};
    for (int32_t i = 0; i < 3; ++i) {
        TILE_P& t = g.Pieces[static_cast<size_t>(jig[i])];
        t.group = top + 1;
        t.window = static_cast<uint8_t>(window);
        if (pocket) {
            t.x = 10 + 25 * i;
            t.y = 15;
        }
    }
    for (int32_t k : {2, 9}) {
        TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        t.selected = true;
        t.group = top + 2 + k;
        t.window = static_cast<uint8_t>(window);
        if (pocket) {
            t.x = 5 * k;
            t.y = 40;
        }
    }
    // Piece 4, one of the Jig, is the one being dragged.
    g.Field.dragged = 4;
    g.Field.mode = TMouseMode::DraggingPieces;
    g.Field.hasSelection = true;
}

TEST(DrawArea, MovingOverStillEqualsTheWholeScene)
{
    // Once in the side window, and once in pocket 1 brought to the front over it.
    for (int32_t window : {MW_SIDE0, MW_POCKET1}) {
        SCOPED_TRACE(window);
        TFieldGameSetup setup;
        setup.rotate = true;
        auto g = MakeGame(setup);
        ASSERT_TRUE(g);
        TField& f = g->Field;
        if (window != MW_SIDE0) {
            TMyWin& p = f.win[window];
            RectSetLTWH(p.frame, 300, 150, 300, 250);
            p.visible = true;
            WinSetClientSize(p, false);
            WinBringToFront(*g, window);
        }
        MakeDragScene(*g, window);
        TMyBmp whole;
        ASSERT_TRUE(BmpCreate24(whole, f.view.width, f.view.height));
        // The reference: the whole scene drawn in one pass.
        DrawArea(*g, whole, f.fieldRect, AREA_ALL);
        FillNoise(f.view, 1);
        // PrepareDrag fills the view with the whole scene and the back buffer with the scene minus
        // the moving pieces; the noise in the view shows any pixel it skips.
        PrepareDrag(*g, PREPARE_PIECES);
        EXPECT_EQ(FirstDifference(f.view, whole), "");
        // The back buffer holds the scene without the moving pieces.
        TMyBmp still;
        ASSERT_TRUE(BmpCreate24(still, f.view.width, f.view.height));
        // The still scene must differ from the whole one, or the moving pieces would not be tested
        // at all.
        DrawArea(*g, still, f.fieldRect, AREA_STILL);
        EXPECT_EQ(FirstDifference(f.backBuffer, still), "");
        EXPECT_NE(FirstDifference(still, whole), "");
        // A drag step: the back buffer, then the moving pieces.
        FillNoise(f.view, 2);
        // The back buffer copied in, then the moving pieces over it, must rebuild the whole scene
        // exactly.
        DrawArea(*g, f.view, f.fieldRect, AREA_BACK_BUFFER);
        DrawArea(*g, f.view, f.fieldRect, AREA_MOVING);
        EXPECT_EQ(FirstDifference(f.view, whole), "");
        // RedrawDrag rebuilds the same while pieces are dragged.
        FillNoise(f.view, 3);
        FillNoise(f.backBuffer, 4);
        // With both buffers noisy, RedrawDrag must rebuild the back buffer as well as the view.
        RedrawDrag(*g);
        EXPECT_EQ(FirstDifference(f.view, whole), "");
    }
}

TEST(DrawArea, CurrentWindowOverTheOthersEqualsTheWholeScene)
{
    auto g = MakeGame(TFieldGameSetup{});
    ASSERT_TRUE(g);
    TField& f = g->Field;
    // Five pieces moved to pocket 2, which PocketShow makes visible and current.
    for (int32_t k = 0; k < 5; ++k)
        g->Pieces[static_cast<size_t>(k)].window = MW_POCKET2;
    PocketShow(*g, MW_POCKET2, true);
    WinUpdateExtent(*g, MW_POCKET2);
    ASSERT_EQ(f.current, MW_POCKET2);
    TMyBmp whole;
    ASSERT_TRUE(BmpCreate24(whole, f.view.width, f.view.height));
    DrawArea(*g, whole, f.fieldRect, AREA_ALL);
    FillNoise(f.view, 8);
    // Preparing a window drag leaves the view as the whole scene and the back buffer without the
    // current window.
    PrepareDrag(*g, PREPARE_WINDOW);
    EXPECT_EQ(FirstDifference(f.view, whole), "");
    // The pocket's pieces are part of it.
    TMyBmp others;
    ASSERT_TRUE(BmpCreate24(others, f.view.width, f.view.height));
    BmpCopyBlt(others, 0, 0, others.width, others.height, f.backBuffer, 0, 0);
    // Without the window and its pieces, the back buffer differs from the whole scene.
    EXPECT_NE(FirstDifference(others, whole), "");
    // Kind 4 alone paints nothing outside the current window's frame.
    FillNoise(others, 9);
    TMyBmp before;
    ASSERT_TRUE(SameCopy(before, others));
    DrawArea(*g, others, f.fieldRect, AREA_CURRENT);
    const TMyRect& fr = f.win[MW_POCKET2].frame;
    // Sampled every third pixel both ways.
    for (int32_t y = 0; y < others.height; y += 3)
        for (int32_t x = 0; x < others.width; x += 3)
            if (!RectContains(fr, x, y)) {
                ASSERT_EQ(BmpGetPixel(others, x, y), BmpGetPixel(before, x, y)) << x << "," << y;
            }
}

TEST(DrawArea, SelectionBandTint)
{
    auto g = MakeGame(TFieldGameSetup{});
    ASSERT_TRUE(g);
    TField& f = g->Field;
    TMyWin& side = f.win[MW_SIDE0];
    // A horizontal scroll of 20 shows the band is placed through the side window's content
    // mapping.
    side.scrollX = 20;
    f.mode = TMouseMode::SelectionBand;
    // Pressed at (400, 300) and pulled up and to the left to (250, 180):
    // the edges cross.
    RectSetLTWH(f.band, 400, 300, 1, 1);
    // The right and bottom are set above and left of the press; the tint covers 250 to 400 by 180
    // to 300 in content, 151 by 121 pixels.
    RectSetRightBottom(f.band, 250, 180);
    TMyBmp plain, tinted;
    ASSERT_TRUE(BmpCreate24(plain, f.view.width, f.view.height) &&
                BmpCreate24(tinted, f.view.width, f.view.height));
    DrawArea(*g, plain, f.fieldRect, AREA_NO_BAND);
    DrawArea(*g, tinted, f.fieldRect, AREA_ALL);
    TMyRect band;
    RectSetLTWH(band, ContentToFieldX(side, 250), ContentToFieldY(side, 180), 151, 121);
    for (int32_t y = 0; y < plain.height; ++y)
        for (int32_t x = 0; x < plain.width; ++x) {
            const uint8_t* p = BmpPixelPtr(plain, x, y);
            const uint8_t* q = BmpPixelPtr(tinted, x, y);
            for (int c = 0; c < 3; ++c) {
                // Each channel moves half way to 240: 0 becomes 120, 200 becomes 220, 240 stays.
                // Outside the band the pixel equals the untinted scene.
                const int32_t want =
                    RectContains(band, x, y) ? p[c] + (240 - p[c]) * 128 / 256 : p[c];
                ASSERT_EQ(q[c], want) << x << "," << y;
            }
        }
    // Kinds 5 and 6 compose to kind 0.
    FillNoise(f.view, 4);
    PrepareDrag(*g, PREPARE_BAND);
    EXPECT_EQ(FirstDifference(f.view, tinted), "");
}

TEST(DrawArea, ThumbnailAndUnknownKinds)
{
    auto g = MakeGame(TFieldGameSetup{});
    ASSERT_TRUE(g);
    TField& f = g->Field;
    TMyWin& t = f.win[MW_THUMB];
    WinMoveTo(t, 20, 30);
    t.visible = true;
    // RenderThumb builds ThumbBmp, which DrawArea copies into the thumbnail window's client from
    // its top-left.
    RenderThumb(*g);
    TMyBmp a;
    ASSERT_TRUE(BmpCreate24(a, f.view.width, f.view.height));
    DrawArea(*g, a, f.fieldRect, AREA_ALL);
    for (int32_t y = 0; y < std::min(t.client.Height, g->ThumbBmp.height); y += 5)
        for (int32_t x = 0; x < std::min(t.client.Width, g->ThumbBmp.width); x += 5)
            ASSERT_EQ(BmpGetPixel(a, t.client.Left + x, t.client.Top + y),
                      BmpGetPixel(g->ThumbBmp, x, y));
    FillNoise(a, 6);
    TMyBmp before;
    ASSERT_TRUE(SameCopy(before, a));
    // Kinds outside the known ones, negatives included, draw nothing.
    for (int32_t kind : {7, 99, -1, 101})
        DrawArea(*g, a, f.fieldRect, kind);
    EXPECT_EQ(FirstDifference(a, before), "");
}

TEST(Redraw, Modes)
{
    // Each mode starts from a noisy view and a 220 x 130 dirty rectangle at (100, 50).
    for (uint8_t mode : {REDRAW_NONE, REDRAW_ALL, REDRAW_DIRTY, REDRAW_SHOWN}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TFakeFrontEnd fe;
        auto g = MakeGame(TFieldGameSetup{}, &fe);
        ASSERT_TRUE(g);
        TField& f = g->Field;
        TMyBmp whole, noise;
        ASSERT_TRUE(BmpCreate24(whole, f.view.width, f.view.height));
        DrawArea(*g, whole, f.fieldRect, AREA_ALL);
        FillNoise(f.view, 10);
        ASSERT_TRUE(SameCopy(noise, f.view));
        RectSetLTWH(f.dirtyRect, 100, 50, 220, 130);
        fe.showAreas = fe.repaints = 0;
        f.redrawMode = mode;
        Redraw(*g);
        // For each mode tried, Redraw returns the mode to REDRAW_NONE.
        EXPECT_EQ(f.redrawMode, REDRAW_NONE);
        // REDRAW_ALL repaints and shows the field; REDRAW_DIRTY repaints and shows only the dirty
        // rectangle; REDRAW_SHOWN repaints nothing but shows the field; REDRAW_NONE does neither.
        const TMyRect shown = mode == REDRAW_DIRTY ? f.dirtyRect : f.fieldRect;
        for (int32_t y = 0; y < f.view.height; ++y)
            for (int32_t x = 0; x < f.view.width; ++x) {
                const bool painted =
                    mode == REDRAW_ALL || (mode == REDRAW_DIRTY && RectContains(f.dirtyRect, x, y));
                const TMyBmp& want = painted ? whole : noise;
                ASSERT_EQ(BmpGetPixel(f.view, x, y), BmpGetPixel(want, x, y)) << x << "," << y;
            }
        if (mode == REDRAW_NONE) {
            EXPECT_EQ(fe.showAreas, 0);
            EXPECT_EQ(fe.repaints, 0);
            continue;
        }
        // Each mode but REDRAW_NONE shows one area and repaints the front end once; lastArea holds
        // left, top, width and height.
        EXPECT_EQ(fe.showAreas, 1);
        EXPECT_EQ(fe.repaints, 1);
        EXPECT_EQ(fe.lastArea[0], shown.Left);
        EXPECT_EQ(fe.lastArea[1], shown.Top);
        EXPECT_EQ(fe.lastArea[2], shown.Width);
        EXPECT_EQ(fe.lastArea[3], shown.Height);
    }
}

TEST(Redraw, RequestFullRedrawAndPrepareStill)
{
    TFakeFrontEnd fe;
    auto g = MakeGame(TFieldGameSetup{}, &fe);
    ASSERT_TRUE(g);
    TField& f = g->Field;
    // RequestFullRedraw only marks the mode.
    RequestFullRedraw(*g);
    EXPECT_EQ(f.redrawMode, REDRAW_ALL);
    // With the weight carried the back buffer holds the whole scene.
    f.redrawMode = REDRAW_NONE;
    // While the weight is carried, RedrawDrag draws the whole scene into both the back buffer and
    // the view, replacing their noise.
    f.mode = TMouseMode::CarryingWeight;
    FillNoise(f.backBuffer, 11);
    RedrawDrag(*g);
    TMyBmp whole;
    ASSERT_TRUE(BmpCreate24(whole, f.view.width, f.view.height));
    DrawArea(*g, whole, f.fieldRect, AREA_ALL);
    EXPECT_EQ(FirstDifference(f.backBuffer, whole), "");
    EXPECT_EQ(FirstDifference(f.view, whole), "");
    // Nothing moving: RedrawDrag leaves both alone.
    f.mode = TMouseMode::Idle;
    FillNoise(f.backBuffer, 12);
    TMyBmp before;
    ASSERT_TRUE(SameCopy(before, f.backBuffer));
    // Idle, nothing moves, so the back buffer keeps its noise.
    RedrawDrag(*g);
    EXPECT_EQ(FirstDifference(f.backBuffer, before), "");
    // A zero-sized area is not shown.
    fe.showAreas = 0;
    // A width of 0 is not passed to the front end; a width of 3 is, once.
    ShowArea(*g, 5, 5, 0, 10);
    EXPECT_EQ(fe.showAreas, 0);
    ShowArea(*g, 5, 5, 3, 10);
    EXPECT_EQ(fe.showAreas, 1);
}

} // namespace
