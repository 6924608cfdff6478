// The canvas helper: text and shapes drawn onto TMyBmp pixels.
#include <QFontDatabase>
#include <QImage>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "platform/canvas.h"

namespace {

// Background and ink are distinct packed colours, so a pixel equal to neither can only come from
// blending; the tests below use that to tell exact drawing from smoothed drawing.
constexpr int32_t BKG = 0x123456;
constexpr int32_t INK = 0xABCDEF;

// Returns a w × h bitmap of the given byte depth (4 selects the 32-bit create, any other value the
// 24-bit one) with every pixel set to colour; a failed create is reported through EXPECT, but the
// bitmap is still returned.
TMyBmp Filled(int32_t w, int32_t h, int bpp, int32_t colour)
{
    TMyBmp b;
    EXPECT_TRUE(bpp == 4 ? BmpCreate32(b, w, h) : BmpCreate24(b, w, h));
    BmpFillRect(b, 0, 0, w, h, colour);
    return b;
}

// Bounding box of the pixels that differ from the background.
struct Box {
    // Starts inverted (left and top at INT32_MAX, right and bottom at -1) so the first differing
    // pixel sets all four edges; if nothing differs the box stays inverted and count stays 0.
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    int64_t count = 0;
};

// Scans every pixel row by row and widens the box around each pixel whose value is not bkg; right
// and bottom are inclusive, so one changed pixel at (5, 7) gives left = right = 5 and top = bottom
// = 7.
Box Changed(const TMyBmp& b, int32_t bkg)
{
    Box box;
    for (int32_t y = 0; y < b.height; y++)
        for (int32_t x = 0; x < b.width; x++)
            if (BmpGetPixel(b, x, y) != bkg) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                box.count++;
            }
    return box;
}

TEST(Canvas, ExactShapesDrawOnlyTheirColourInsideTheirBox)
{
    struct Case {
        const char* name;
        std::function<void(TCanvas&)> draw;
        int32_t left, top, right, bottom; // the box the shape must fill to its edges
    };
    // Each expected box is inclusive and follows from the call's left, top, width and height.
    // FillRect(10, 12, 30, 20) covers x 10..39 and y 12..31, and the upper half arc of a 61 × 61
    // box stops at row 10 + 30 = 40, its centre row. The 5-pixel line grows 2 pixels on every side
    // (18..62, 28..32), while the 6-pixel line puts its extra pixel on the right and bottom
    // (18..63, 28..33).
    const Case cases[] = {
        {"filled rectangle", [](TCanvas& c) { c.FillRect(10, 12, 30, 20, INK); }, 10, 12, 39, 31},
        {"filled circle", [](TCanvas& c) { c.FillEllipse(20, 15, 41, 41, INK); }, 20, 15, 60, 55},
        {"filled ellipse", [](TCanvas& c) { c.FillEllipse(5, 30, 80, 21, INK); }, 5, 30, 84, 50},
        {"ellipse outline", [](TCanvas& c) { c.FrameEllipse(8, 9, 50, 40, INK); }, 8, 9, 57, 48},
        {"thick ellipse outline", [](TCanvas& c) { c.FrameEllipse(8, 9, 50, 40, INK, 5); }, 8, 9,
         57, 48},
        {"upper half arc", [](TCanvas& c) { c.Arc(10, 10, 61, 61, 0, 180, INK); }, 10, 10, 70, 40},
        {"line", [](TCanvas& c) { c.Line(3, 4, 70, 33, INK); }, 3, 4, 70, 33},
        {"steep line backwards", [](TCanvas& c) { c.Line(50, 60, 45, 2, INK); }, 45, 2, 50, 60},
        {"odd-width line", [](TCanvas& c) { c.Line(20, 30, 60, 30, INK, 5); }, 18, 28, 62, 32},
        {"even-width line", [](TCanvas& c) { c.Line(20, 30, 60, 30, INK, 6); }, 18, 28, 63, 33},
        {"thick diagonal", [](TCanvas& c) { c.Line(10, 10, 40, 50, INK, 3); }, 9, 9, 41, 51},
    };
    // Every case is drawn onto both 24- and 32-bit targets, so a shape must land on the same
    // pixels whatever the pixel size.
    for (const Case& c : cases) {
        for (int bpp : {3, 4}) {
            SCOPED_TRACE(std::string(c.name) + (bpp == 4 ? " 32-bit" : " 24-bit"));
            TMyBmp b = Filled(90, 70, bpp, BKG);
            {
                TCanvas canvas(b);
                ASSERT_TRUE(canvas.IsValid());
                // A fresh canvas must start with antialiasing off; the exact-colour check below
                // depends on it.
                EXPECT_FALSE(canvas.Antialias());
                c.draw(canvas);
            }
            // The box must match on all four sides, so a shape one pixel short of or past its
            // bounds fails here.
            const Box box = Changed(b, BKG);
            EXPECT_EQ(box.left, c.left);
            EXPECT_EQ(box.top, c.top);
            EXPECT_EQ(box.right, c.right);
            EXPECT_EQ(box.bottom, c.bottom);
            // No blended pixel anywhere: background or ink.
            for (int32_t y = 0; y < b.height; y++)
                for (int32_t x = 0; x < b.width; x++) {
                    const int32_t p = BmpGetPixel(b, x, y);
                    // ASSERT stops at the first blended pixel instead of reporting thousands of
                    // them; the message gives its position and hex value.
                    ASSERT_TRUE(p == BKG || p == INK) << x << "," << y << ": " << std::hex << p;
                }
        }
    }
}

TEST(Canvas, FilledEllipseIsSymmetricAndLeavesTheCornersAlone)
{
    TMyBmp b = Filled(60, 40, 3, BKG);
    // A temporary canvas is enough here: it draws and is destroyed within the statement, before
    // the reads below.
    TCanvas(b).FillEllipse(0, 0, 60, 40, INK);
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 60; x++) {
            // Mirroring through 59 - x and 39 - y checks left–right and top–bottom symmetry; with
            // even sides both mirror axes fall between pixels.
            ASSERT_EQ(BmpGetPixel(b, x, y), BmpGetPixel(b, 59 - x, y)) << x << "," << y;
            ASSERT_EQ(BmpGetPixel(b, x, y), BmpGetPixel(b, x, 39 - y)) << x << "," << y;
            // Well inside the ellipse: ink; well outside: background.
            const double dx = (x + 0.5 - 30) / 30, dy = (y + 0.5 - 20) / 20;
            // r is the squared normalised distance of the pixel centre from the ellipse centre
            // (30, 20), so r = 1 on the ideal boundary; pixel (30, 20) gives dx = 0.5/30, dy =
            // 0.5/20 and r ≈ 0.0009.
            const double r = dx * dx + dy * dy;
            // Only pixels clearly away from the boundary are checked; the band 0.85 ≤ r ≤ 1.15 is
            // left free so any reasonable rounding of the rim passes.
            if (r < 0.85) {
                ASSERT_EQ(BmpGetPixel(b, x, y), INK) << x << "," << y;
            }
            if (r > 1.15) {
                ASSERT_EQ(BmpGetPixel(b, x, y), BKG) << x << "," << y;
            }
        }
}

TEST(Canvas, EllipseOutlinesAreClosedCurves)
{
    // An outline has no gaps: a 4-connected fill from the centre stays inside
    // it, and every outline pixel continues in two directions.
    const int32_t sizes[][2] = {{3, 3}, {9, 5}, {40, 40}, {61, 17}, {100, 63}, {7, 90}};
    for (const auto& sz : sizes) {
        for (int32_t pen : {1, 2}) {
            SCOPED_TRACE(std::to_string(sz[0]) + "x" + std::to_string(sz[1]) + " pen " +
                         std::to_string(pen));
            const int32_t w = sz[0], h = sz[1];
            // A 2-pixel background border surrounds the w × h box, so the neighbour reads below
            // never leave the bitmap and the top and bottom rows stay outside any outline.
            TMyBmp b = Filled(w + 4, h + 4, 3, BKG);
            TCanvas(b).FrameEllipse(2, 2, w, h, INK, pen);
            for (int32_t y = 0; y < b.height; y++)
                for (int32_t x = 0; x < b.width; x++) {
                    if (BmpGetPixel(b, x, y) != INK)
                        continue;
                    // n counts the ink pixels among the 8 neighbours of an ink pixel; an unbroken
                    // curve gives each of its pixels at least two.
                    int n = 0;
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++)
                            n += (dx || dy) && BmpGetPixel(b, x + dx, y + dy) == INK;
                    // Only a tip on the box's edge of a thin ellipse may end in one neighbour.
                    const bool tip = x == 2 || y == 2 || x == w + 1 || y == h + 1;
                    // A tip is a pixel on the box's outer rows or columns (x = 2 or w + 1, y = 2
                    // or h + 1), where a thin curve may turn back with a single neighbour.
                    ASSERT_GE(n, tip ? 1 : 2) << x << "," << y;
                }
            // The middle of the box: for 9 × 5 that is (2 + 4, 2 + 2) = (6, 4).
            const int32_t cx = 2 + w / 2, cy = 2 + h / 2;
            // A very small outline may put ink on the centre itself; then there is no inside to
            // flood and only the neighbour test applies.
            if (BmpGetPixel(b, cx, cy) == BKG) {
                BmpFloodFill(b, cx, cy, 0x00FF00, nullptr);
                // The flood is 4-connected from inside; had it escaped through a gap it would
                // reach the border rows, so those must still be background.
                for (int32_t x = 0; x < b.width; x++) {
                    ASSERT_EQ(BmpGetPixel(b, x, 0), BKG);
                    ASSERT_EQ(BmpGetPixel(b, x, b.height - 1), BKG);
                }
            }
        }
    }
}

TEST(Canvas, RadialArcDrawsTheUpperLeftHalf)
{
    // From the top-right corner's ray counter-clockwise to the bottom-left's:
    // the half above the falling diagonal, as the magnifier's rim is drawn.
    TMyBmp b = Filled(81, 51, 3, BKG);
    // After the box come two points: the start ray points to (81, 0), the top-right corner, and
    // the end ray to (0, 51), the bottom-left corner.
    TCanvas(b).ArcRadial(0, 0, 81, 51, 81, 0, 0, 51, INK);
    const Box box = Changed(b, BKG);
    // More than 80 ink pixels rules out an arc reduced to a dot or a short stub.
    ASSERT_GT(box.count, 80);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // The rays through the corners meet the outline at 45 and 225 degrees of
    // the unscaled circle: x = 40.5 + 40.5 cos 45, y = 25.5 + 25.5 sin 45.
    EXPECT_GE(box.right, 67);
    // Worked: 40.5 + 40.5 × 0.7071 ≈ 69.1 and 25.5 + 25.5 × 0.7071 ≈ 43.5, so the ranges 67..69
    // and 42..44 accept the endpoint pixel or one or two before it.
    EXPECT_LE(box.right, 69);
    EXPECT_GE(box.bottom, 42);
    EXPECT_LE(box.bottom, 44);
    for (int32_t y = 0; y < 51; y++)
        for (int32_t x = 0; x < 81; x++)
            if (BmpGetPixel(b, x, y) == INK) {
                // Every ink pixel centre must lie above the falling diagonal x/81 + y/51 = 1, with
                // 5 % slack for pixels the pen lays on the line itself.
                ASSERT_LT((x + 0.5) / 81 + (y + 0.5) / 51, 1.05) << x << "," << y;
            }
}

TEST(Canvas, AntialiasingBlendsEdgesWhenAskedFor)
{
    TMyBmp b = Filled(60, 60, 3, BKG);
    {
        TCanvas canvas(b);
        // Antialiasing is switched on before drawing, so the circle's edge pixels should end up
        // between BKG and INK.
        canvas.SetAntialias(true);
        canvas.FillEllipse(5, 5, 50, 50, INK);
    }
    int blended = 0;
    for (int32_t y = 0; y < 60; y++)
        for (int32_t x = 0; x < 60; x++) {
            const int32_t p = BmpGetPixel(b, x, y);
            // A pixel counts as blended when it matches neither colour; the rim of a 50 × 50
            // circle holds well over 50 of them.
            blended += p != BKG && p != INK;
        }
    EXPECT_GT(blended, 50);
}

TEST(Canvas, KeepsEveryPixelItDoesNotDrawOnExactly)
{
    // A 32-bit target with alpha and colour varying per pixel: only the
    // drawn pixels may change, their alpha becomes opaque.
    TMyBmp b;
    ASSERT_TRUE(BmpCreate32(b, 70, 50));
    for (int32_t y = 0; y < 50; y++)
        for (int32_t x = 0; x < 70; x++) {
            // The four bytes are written as independent channels, so each pixel differs from its
            // neighbours and any stray rewrite of an undrawn pixel shows up.
            uint8_t* p = BmpPixelPtr(b, x, y);
            p[0] = uint8_t(x * 3);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t((x * 7 + y * 13) % 256); // includes 0 and odd values
        }
    TMyBmp before;
    ASSERT_TRUE(BmpCreate32(before, 70, 50));
    // before is a byte copy taken ahead of drawing and is the reference for which pixels changed.
    BmpCopyBlt(before, 0, 0, 70, 50, b, 0, 0);
    {
        TCanvas canvas(b);
        canvas.FillEllipse(10, 10, 30, 20, INK);
        canvas.Line(0, 45, 69, 45, INK);
    }
    int drawn = 0;
    for (int32_t y = 0; y < 50; y++)
        for (int32_t x = 0; x < 70; x++) {
            const uint8_t* p = BmpPixelPtr(b, x, y);
            const uint8_t* q = BmpPixelPtr(before, x, y);
            // All four bytes are compared, alpha included, so a pass that rewrote alpha alone
            // would count as drawn and then fail the checks below.
            if (std::memcmp(p, q, 4) == 0)
                continue;
            drawn++;
            ASSERT_EQ(BmpGetPixel(b, x, y), INK) << x << "," << y;
            // A drawn pixel must become fully opaque whatever alpha it had before.
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    EXPECT_GT(drawn, 400);
}

TEST(Canvas, BytesStayCurrentBetweenCalls)
{
    // Drawing and direct byte work interleave: each sees the other's result.
    TMyBmp b = Filled(40, 20, 3, BKG);
    // One canvas stays alive for the whole test while BmpSetPixel writes straight to the bitmap.
    TCanvas canvas(b);
    canvas.FillRect(0, 0, 10, 10, INK);
    // A read right after FillRect must already see the ink; the canvas does not hold its drawing
    // back until it is destroyed.
    EXPECT_EQ(BmpGetPixel(b, 5, 5), INK);
    BmpSetPixel(b, 6, 6, 0x000001);
    // Drawing elsewhere after the direct write must not put back a stale copy of pixel (6, 6).
    canvas.FillRect(20, 0, 10, 10, INK);  // elsewhere
    canvas.Line(0, 15, 39, 15, 0x0000FF); // through nothing drawn before
    EXPECT_EQ(BmpGetPixel(b, 6, 6), 0x000001);
    EXPECT_EQ(BmpGetPixel(b, 25, 5), INK);
    EXPECT_EQ(BmpGetPixel(b, 0, 15), 0x0000FF);
    EXPECT_EQ(BmpGetPixel(b, 39, 15), 0x0000FF);
}

TEST(Canvas, TextInkLiesInItsCellAndHasOnlyTheTextColour)
{
    struct Case {
        const char* family;
        int32_t size;
        bool bold;
        int bpp;
    };
    const Case cases[] = {
        {"Arial", 20, false, 3}, {"Tahoma", 11, true, 4}, {"MS Shell Dlg 2", 13, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // A white background and black text make any antialiased glyph edge show as a grey pixel.
        TMyBmp b = Filled(240, 60, c.bpp, 0xFFFFFF);
        int32_t w = 0, h = 0;
        {
            TCanvas canvas(b);
            // The font is set before measuring, so TextWidth and TextHeight describe the same font
            // that TextOut then draws with.
            canvas.SetFont(c.family, c.size, c.bold);
            w = canvas.TextWidth("Assembled from 120 pieces");
            h = canvas.TextHeight("Assembled from 120 pieces");
            canvas.TextOut(10, 8, "Assembled from 120 pieces", 0x000000);
        }
        // The 25-character string must be wider than five times the size; for size 20 that is more
        // than 100 pixels.
        ASSERT_GT(w, c.size * 5);
        ASSERT_GE(h, c.size);
        const Box box = Changed(b, 0xFFFFFF);
        ASSERT_GT(box.count, 50);
        // Ink within the text cell (a pixel of slack for glyph overhang).
        EXPECT_GE(box.left, 10 - 1);
        EXPECT_LE(box.right, 10 + w);
        EXPECT_GE(box.top, 8);
        EXPECT_LT(box.bottom, 8 + h);
        for (int32_t y = 0; y < b.height; y++)
            for (int32_t x = 0; x < b.width; x++) {
                const int32_t p = BmpGetPixel(b, x, y);
                // Only pure white and black are allowed, so text must be drawn without blended
                // edges.
                ASSERT_TRUE(p == 0xFFFFFF || p == 0) << x << "," << y << ": " << std::hex << p;
            }
    }
}

TEST(Canvas, FontsOfTheOriginalPlatformMapToInstalledOnes)
{
    // Each name, the empty string included, must be replaced by a different name that the font
    // database reports as installed.
    for (const char* f : {"MS Shell Dlg 2", "MS Shell Dlg", "Tahoma", "Arial", ""}) {
        SCOPED_TRACE(f);
        const std::string mapped = CanvasFontFamily(f);
        EXPECT_NE(mapped, f);
        EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(mapped))) << mapped;
    }
    // A lowercase spelling must map as well; the check runs only where that family is installed.
    if (QFontDatabase::hasFamily("Liberation Sans")) {
        EXPECT_EQ(CanvasFontFamily("arial"), "Liberation Sans");
    }
    // A name that is already an installed family passes through unchanged.
    EXPECT_EQ(CanvasFontFamily("DejaVu Serif"), "DejaVu Serif");
    // The expected values match rounding points × 96 / 72: 8 gives 10.67 → 11 and 10 gives 13.33 →
    // 13.
    EXPECT_EQ(FontPointsToPixels(8), 11);
    EXPECT_EQ(FontPointsToPixels(10), 13);
}

TEST(Canvas, EmptyTargetDrawsNothing)
{
    TMyBmp empty;
    TCanvas canvas(empty);
    // A default TMyBmp has no pixels, so the canvas reports itself invalid.
    EXPECT_FALSE(canvas.IsValid());
    // Drawing and writing text on an invalid canvas must do nothing and not fault, while text
    // measuring still gives a positive width.
    canvas.FillEllipse(0, 0, 10, 10, INK);
    canvas.TextOut(0, 0, "x", INK);
    EXPECT_GT(canvas.TextWidth("xx"), 0);
    EXPECT_EQ(empty.width, 0);
}

TEST(Canvas, QImageConversionsRoundTrip)
{
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(bpp);
        // The bitmap starts black and is then overwritten with a channel pattern, so every byte,
        // alpha included, differs across pixels and channels.
        TMyBmp b = Filled(13, 7, bpp, 0);
        for (int32_t y = 0; y < 7; y++)
            for (int32_t x = 0; x < 13; x++) {
                uint8_t* p = BmpPixelPtr(b, x, y);
                for (int c = 0; c < bpp; c++)
                    p[c] = uint8_t(x * 19 + y * 31 + c * 60);
            }
        const QImage q = QImageFromBmp(b);
        ASSERT_EQ(q.width(), 13);
        ASSERT_EQ(q.hasAlphaChannel(), bpp == 4);
        const uint8_t* p = BmpPixelPtr(b, 4, 5);
        // TMyBmp holds B, G, R (then A), so the QImage pixel is built from p[2], p[1], p[0].
        EXPECT_EQ(q.pixel(4, 5), bpp == 4 ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]));
        TMyBmp back;
        // Converting back must give the same byte depth and, row by row, the same 13 × bpp bytes,
        // padding ignored.
        ASSERT_TRUE(BmpFromQImage(back, q));
        ASSERT_EQ(back.bytesPerPixel, bpp);
        for (int32_t y = 0; y < 7; y++)
            ASSERT_EQ(0, std::memcmp(BmpRowPtr(back, y), BmpRowPtr(b, y), 13 * size_t(bpp)));
    }
    TMyBmp keep = Filled(2, 2, 3, INK);
    // A null QImage is refused and the target keeps its old 2 × 2 contents.
    EXPECT_FALSE(BmpFromQImage(keep, QImage()));
    EXPECT_EQ(keep.width, 2);
    // An empty bitmap converts to a null QImage.
    EXPECT_TRUE(QImageFromBmp(TMyBmp()).isNull());
    // Other formats are converted: a grey image becomes 24-bit.
    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(77);
    ASSERT_TRUE(BmpFromQImage(keep, grey));
    EXPECT_EQ(keep.bytesPerPixel, 3);
    // Grey 77 becomes equal B, G and R.
    EXPECT_EQ(BmpGetPixel(keep, 2, 1), ColorRGB(77, 77, 77));
}

} // namespace
