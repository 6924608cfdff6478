// BMP reader/writer, PNG and JPEG codecs.
#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/png.h"
#include "tests/support/messages.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector rather than an
// error, which the callers check.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The sample JPEG lives in the test data directory given at build time.
std::string AquaPath()
{
    return std::string(VELOR_TEST_DATA_DIR) + "/aqua.jpg";
}

// Stores the low 16 bits of x little-endian at v[at]; v must already hold at + 2 bytes.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// Little-endian 32-bit store, the byte order of every BMP header field built below: 0x00FF0000
// becomes 00 00 FF 00.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = uint8_t(x >> (8 * i));
}

// A bitmap of random pixels (and alpha when 32-bit), fixed seed.
TMyBmp RandomBmp(int32_t w, int32_t h, int bpp, uint32_t seed)
{
    TMyBmp b;
    EXPECT_TRUE(bpp == 4 ? BmpCreate32(b, w, h) : BmpCreate24(b, w, h));
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; y++) {
        uint8_t* p = BmpRowPtr(b, y);
        // Only the w × bpp pixel bytes of each row are randomised; row padding is left as created,
        // which is why SamePixels skips it.
        for (int32_t i = 0; i < w * bpp; i++)
            p[i] = uint8_t(rng());
    }
    return b;
}

// Compares the pixel bytes (not the row padding) of two bitmaps.
::testing::AssertionResult SamePixels(const TMyBmp& a, const TMyBmp& b)
{
    // A shape mismatch is reported first, with both shapes, because comparing rows of different
    // lengths would mean nothing.
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
        return ::testing::AssertionFailure()
               << "shape " << a.width << "x" << a.height << "x" << a.bytesPerPixel << " vs "
               << b.width << "x" << b.height << "x" << b.bytesPerPixel;
    for (int32_t y = 0; y < a.height; y++) {
        // Only width × bytesPerPixel bytes per row are compared; padding may differ between two
        // bitmaps holding the same picture.
        if (std::memcmp(BmpRowPtr(a, y), BmpRowPtr(b, y), size_t(a.width) * a.bytesPerPixel) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- BMP ----

TEST(BmpFile, RoundTripKeepsEveryPixelAndWritesAPlainHeader)
{
    struct Case {
        int32_t w, h;
        int bpp;
    };
    // Widths 1, 3, 5 and 13 give 24-bit rows of 3, 9, 15 and 39 bytes, each needing padding; 64 ×
    // 3 = 192 needs none, and 32-bit rows never do.
    const Case cases[] = {{1, 1, 3}, {3, 2, 3}, {5, 7, 3}, {13, 4, 3}, {64, 3, 3},
                          {1, 1, 4}, {3, 5, 4}, {7, 2, 4}, {33, 9, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bpp));
        // The seed comes from the size, so each case gets its own reproducible pixels.
        TMyBmp src = RandomBmp(c.w, c.h, c.bpp, uint32_t(c.w * 100 + c.h));
        // Random bytes could leave every alpha byte zero, which the reader takes as no alpha (see
        // the opaque test below); one known non-zero byte keeps hasAlpha expected true.
        if (c.bpp == 4)
            BmpRowPtr(src, 0)[3] = 7; // at least one non-zero alpha byte
        std::vector<uint8_t> file;
        ASSERT_TRUE(BmpWriteMemory(src, file));
        // Rows are padded to a multiple of 4 bytes: for 5 pixels × 3 bytes, (120 + 31) / 32 × 4 =
        // 16.
        const uint32_t stride = (uint32_t(c.w) * c.bpp * 8 + 31) / 32 * 4;
        // The file is exactly the 14-byte file header, the 40-byte info header and the padded
        // rows, with no palette or masks.
        ASSERT_EQ(file.size(), 54 + size_t(stride) * c.h);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(file[10] | file[11] << 8, 54);      // pixel offset
        EXPECT_EQ(file[14], 40);                      // info header size
        EXPECT_EQ(file[28], c.bpp * 8);               // bits per pixel
        EXPECT_EQ(file[30] | file[31] | file[32], 0); // BI_RGB
        EXPECT_EQ(file[22] | file[23] << 8, c.h);     // positive height: bottom-up
        // Bottom-up: the file's first row is the picture's last one.
        EXPECT_EQ(0, std::memcmp(&file[54], BmpRowPtr(src, c.h - 1), size_t(c.w) * c.bpp));

        TMyBmp back;
        TMessage error;
        // The reader must accept what the writer made and give back the same pixels.
        ASSERT_TRUE(BmpReadMemory(file.data(), file.size(), back, &error)) << error;
        EXPECT_TRUE(SamePixels(src, back));
        EXPECT_EQ(back.hasAlpha, c.bpp == 4);

        // The cross-check with Qt's reader covers only 24-bit files; it compares the low 24 bits
        // of each QRgb with R, G, B taken from the source bytes.
        if (c.bpp == 3) {
            // Another reader sees the same picture.
            QImage q;
            ASSERT_TRUE(q.loadFromData(file.data(), int(file.size()), "BMP"));
            ASSERT_EQ(q.width(), c.w);
            for (int32_t y = 0; y < c.h; y++)
                for (int32_t x = 0; x < c.w; x++) {
                    const uint8_t* p = BmpPixelPtr(src, x, y);
                    ASSERT_EQ(q.pixel(x, y) & 0xFFFFFF, uint32_t(p[2] << 16 | p[1] << 8 | p[0]));
                }
        }
    }
}

TEST(BmpFile, FileRoundTripReplacesTheTargetAtomically)
{
    // One directory per run seed and process, so test processes running side by side use separate
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("velor-bmp-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.bmp").string();
    {
        // Existing contents make sure the write has to replace a file that is already there.
        std::ofstream(path) << "old content";
    }
    TMyBmp src = RandomBmp(31, 17, 3, 5);
    TMessage error;
    ASSERT_TRUE(BmpWriteFile(path, src, &error)) << error;
    // After a successful write no file named path + ".part" may be left behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    TMyBmp back;
    ASSERT_TRUE(BmpReadFile(path, back, &error)) << error;
    EXPECT_TRUE(SamePixels(src, back));

    TMyBmp empty;
    // An empty bitmap cannot be written; the message names the target path.
    EXPECT_FALSE(BmpWriteFile(path, empty, &error));
    EXPECT_EQ(error.key, "MS_BmpCantWrite");
    EXPECT_EQ(error.args, std::vector<std::string>{path});
    const std::string missing = (dir / "missing.bmp").string();
    // A missing file gives the open error with the path and the system's text for ENOENT.
    EXPECT_FALSE(BmpReadFile(missing, back, &error));
    EXPECT_EQ(error.key, "MS_CantOpenFile");
    ASSERT_EQ(error.args.size(), 2u);
    EXPECT_EQ(error.args[0], missing);
    EXPECT_EQ(error.args[1], std::strerror(ENOENT));
    // The failed read leaves back holding the pixels of the earlier successful read.
    EXPECT_TRUE(SamePixels(src, back)); // unchanged by the failed read
    std::filesystem::remove_all(dir);
}

// Builds a BMP file: file header, info header, table (palette or masks),
// then the pixel rows as given.
struct BmpBytes {
    // infoSize selects the header layout: 12 writes the short core header with 16-bit fields, any
    // other value the 40-byte layout's fields, with room reserved for the full size.
    uint32_t infoSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::vector<uint8_t> table;
    std::vector<uint8_t> masksInHeader; // placed at info offset 40 (V2+ headers)
    std::vector<uint8_t> pixels;

    std::vector<uint8_t> Build() const
    {
        // The buffer first holds only headers and table, so its size at this point is the pixel
        // offset written at byte 10; pixels are appended afterwards and the total size at byte 2
        // is written last.
        std::vector<uint8_t> f(14 + infoSize + table.size());
        f[0] = 'B';
        f[1] = 'M';
        Put32(f, 10, uint32_t(f.size()));
        Put32(f, 14, infoSize);
        if (infoSize == 12) {
            Put16(f, 18, uint32_t(width));
            Put16(f, 20, uint32_t(height));
            Put16(f, 22, 1);
            Put16(f, 24, bpp);
        } else {
            Put32(f, 18, uint32_t(width));
            Put32(f, 22, uint32_t(height));
            Put16(f, 26, 1);
            Put16(f, 28, bpp);
            Put32(f, 30, compression);
            Put32(f, 46, colorsUsed);
            // Masks go at 54, just past the first 40 bytes of the info header, so they fill a
            // larger header's mask fields.
            std::copy(masksInHeader.begin(), masksInHeader.end(), f.begin() + 54);
        }
        // The table sits right after the info header and ends at the pixel offset.
        std::copy(table.begin(), table.end(), f.begin() + 14 + infoSize);
        f.insert(f.end(), pixels.begin(), pixels.end());
        Put32(f, 2, uint32_t(f.size()));
        return f;
    }
};

// Picture of the fixtures: colour of (x, y) as B, G, R (, A).
uint8_t Chan(int32_t x, int32_t y, int c)
{
    // The value mixes x, y and channel index, so a swapped row, column or channel gives a
    // different byte; it wraps modulo 256.
    return uint8_t(x * 40 + y * 90 + c * 70 + 11);
}

// Rows of a w x h picture as stored: 24/32-bit pixels from Chan, 8-bit
// indices (x + 2y) % 5; bottom-up unless topDown; rows padded to 4 bytes.
std::vector<uint8_t> Rows(int32_t w, int32_t h, int bpp, bool topDown)
{
    // The same 4-byte padding as a BMP row: 5 pixels at 1 byte give 8, at 3 bytes give 16.
    const size_t stride = (size_t(w) * bpp * 8 + 31) / 32 * 4;
    std::vector<uint8_t> out(stride * h);
    for (int32_t r = 0; r < h; r++) {
        // Stored row r holds picture row y: the last picture row comes first unless topDown.
        const int32_t y = topDown ? r : h - 1 - r;
        for (int32_t x = 0; x < w; x++) {
            uint8_t* p = &out[r * stride + size_t(x) * bpp];
            if (bpp == 1)
                p[0] = uint8_t((x + 2 * y) % 5);
            else
                for (int c = 0; c < bpp; c++)
                    p[c] = Chan(x, y, c);
        }
    }
    return out;
}

// Five entries in file order B, G, R, plus a zero fourth byte when entrySize is 4; entry i is B 10
// + i, G 100 + i, R 200 + i.
std::vector<uint8_t> Palette5(size_t entrySize)
{
    std::vector<uint8_t> pal;
    for (int i = 0; i < 5; i++) {
        pal.push_back(uint8_t(10 + i));  // B
        pal.push_back(uint8_t(100 + i)); // G
        pal.push_back(uint8_t(200 + i)); // R
        if (entrySize == 4)
            pal.push_back(0);
    }
    return pal;
}

// Little-endian R, G and B masks (and alpha when asked) for pixels stored as B, G, R, A.
std::vector<uint8_t> StandardMasks(bool alpha)
{
    std::vector<uint8_t> m(alpha ? 16 : 12);
    Put32(m, 0, 0x00FF0000);
    Put32(m, 4, 0x0000FF00);
    Put32(m, 8, 0x000000FF);
    if (alpha)
        Put32(m, 12, 0xFF000000);
    return m;
}

TEST(BmpFile, ReadsPaletteTopDownBitFieldAndCoreVariants)
{
    const int32_t W = 5, H = 3;
    struct Case {
        const char* name;
        BmpBytes bytes;
        int outBpp;
        bool opaque = false; // no alpha mask: alpha 255
    };
    // make builds a W × H file with bpp bytes per pixel and the given header size; topDown stores
    // a negative height and rows in picture order.
    auto make = [&](uint32_t info, int bpp, bool topDown) {
        BmpBytes b;
        b.infoSize = info;
        b.width = W;
        b.height = topDown ? -H : H;
        b.bpp = uint16_t(bpp * 8);
        b.pixels = Rows(W, H, bpp, topDown);
        return b;
    };
    std::vector<Case> cases;
    {
        BmpBytes b = make(40, 1, false);
        b.table = Palette5(4);
        b.colorsUsed = 5;
        cases.push_back({"8-bit bottom-up", b, 3});
        b = make(40, 1, true);
        b.table = Palette5(4);
        // With colorsUsed 0 the table must hold all 256 entries, so it is padded with zeros behind
        // the five used ones.
        b.table.resize(256 * 4); // colorsUsed 0 means a full table
        cases.push_back({"8-bit top-down, full palette", b, 3});
        b = make(12, 1, false);
        // The core header uses 3-byte entries and has no colour count, so the reader takes the
        // count from the space between header and pixels.
        b.table = Palette5(3); // only 5 entries fit before the pixels
        cases.push_back({"8-bit core header", b, 3});
        cases.push_back({"24-bit bottom-up", make(40, 3, false), 3});
        cases.push_back({"24-bit top-down", make(40, 3, true), 3});
        cases.push_back({"24-bit V4 header", make(108, 3, false), 3});
        cases.push_back({"24-bit core header", make(12, 3, false), 3});
        cases.push_back({"32-bit top-down", make(40, 4, true), 4});
        b = make(40, 4, false);
        b.compression = 3;
        b.table = StandardMasks(false);
        // With no alpha mask the fourth byte is ignored and every alpha is expected to read 255.
        cases.push_back({"32-bit bit fields", b, 4, true});
        b = make(124, 4, true);
        b.compression = 3;
        b.masksInHeader = StandardMasks(true);
        // The V5 header carries its own four masks, alpha included, so the stored alpha bytes are
        // kept.
        cases.push_back({"32-bit V5 bit fields", b, 4});
        b = make(40, 3, false);
        // The 24-bit rows are 15 bytes in a 16-byte stride; dropping the final byte removes only
        // the last row's padding.
        b.pixels.pop_back(); // 5 * 3 = 15 bytes, padding dropped
        cases.push_back({"last row without padding", b, 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = c.bytes.Build();
        TMyBmp out;
        TMessage error;
        ASSERT_TRUE(BmpReadMemory(file.data(), file.size(), out, &error)) << error;
        ASSERT_EQ(out.width, W);
        ASSERT_EQ(out.height, H);
        ASSERT_EQ(out.bytesPerPixel, c.outBpp);
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++) {
                const uint8_t* p = BmpPixelPtr(out, x, y);
                for (int ch = 0; ch < c.outBpp; ch++) {
                    // want comes from the fixture: Chan for direct colour, or for 8-bit files
                    // palette entry i = (x + 2y) % 5 as B, G, R; pixel (3, 1) has index 0 and
                    // reads 10, 100, 200.
                    uint8_t want = ch == 3 && c.opaque ? 255 : Chan(x, y, ch);
                    if (c.bytes.bpp == 8) {
                        const int i = (x + 2 * y) % 5;
                        want = uint8_t(ch == 0 ? 10 + i : ch == 1 ? 100 + i : 200 + i);
                    }
                    ASSERT_EQ(p[ch], want) << "pixel " << x << "," << y << " channel " << ch;
                }
            }
    }
}

TEST(BmpFile, ThirtyTwoBitWithoutAlphaIsOpaque)
{
    // Writers that ignore the fourth byte leave it zero, and an "alpha 0"
    // mask says the same: shown opaque, colours kept.
    BmpBytes b;
    b.width = 4;
    b.height = 2;
    b.bpp = 32;
    b.pixels = Rows(4, 2, 4, false);
    // Every fourth byte is alpha, and each one is zeroed.
    for (size_t i = 3; i < b.pixels.size(); i += 4)
        b.pixels[i] = 0;
    for (bool viaMask : {false, true}) {
        BmpBytes c = b;
        if (viaMask) {
            // The rows are rebuilt with their non-zero Chan alpha bytes, so only the zero alpha
            // mask can make these pixels opaque.
            c.pixels = Rows(4, 2, 4, false); // alpha bytes non-zero but masked out
            // A 56-byte header holds four masks at offset 40; growing the 12-byte mask set to 16
            // adds an all-zero alpha mask.
            c.infoSize = 56;
            c.compression = 3;
            c.masksInHeader = StandardMasks(false);
            c.masksInHeader.resize(16, 0);
        }
        const std::vector<uint8_t> file = c.Build();
        TMyBmp out;
        TMessage error;
        ASSERT_TRUE(BmpReadMemory(file.data(), file.size(), out, &error)) << error;
        for (int32_t y = 0; y < 2; y++)
            for (int32_t x = 0; x < 4; x++) {
                // Both files must read as fully opaque, with colour channels unchanged.
                EXPECT_EQ(BmpGetAlpha(out, x, y), 255);
                EXPECT_EQ(BmpPixelPtr(out, x, y)[1], Chan(x, y, 1));
            }
    }
}

TEST(BmpFile, RefusesBrokenFilesWithAMessageAndKeepsTheTarget)
{
    BmpBytes good;
    good.width = 3;
    good.height = 2;
    good.pixels = Rows(3, 2, 3, false);
    // valid is a 3 × 2 24-bit file: 54 header bytes plus two 12-byte rows.
    const std::vector<uint8_t> valid = good.Build();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
        std::vector<std::string> args = {};
    };
    std::vector<Case> cases;
    // patched copies valid and overwrites one little-endian field at a byte offset; bytes picks a
    // 16- or 32-bit field.
    auto patched = [&](size_t at, uint32_t value, int bytes = 4) {
        std::vector<uint8_t> v = valid;
        if (bytes == 2)
            Put16(v, at, value);
        else
            Put32(v, at, value);
        return v;
    };
    cases.push_back({"empty", {}, "MS_NotBmp"});
    cases.push_back({"two bytes", {'B', 'M'}, "MS_BmpNoHeader"});
    cases.push_back({"GIF", {'G', 'I', 'F', '8', '9', 'a'}, "MS_NotBmp"});
    // Thirty bytes end inside the 40-byte info header. In the next case the rows need 12 + 9 = 21
    // bytes, since the last row may skip its padding, but only 24 − 9 = 15 remain.
    cases.push_back({"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 30),
                     "MS_BmpShortHeader"});
    // Rows of 12 bytes, the last one without its 3 bytes of padding.
    cases.push_back({"pixels cut",
                     std::vector<uint8_t>(valid.begin(), valid.end() - 9),
                     "MS_BmpShortPixels",
                     {"21", "15"}});
    // Byte 10 is the pixel offset; a value past the file's end and one inside the 54 header bytes
    // are both refused with the value as argument.
    cases.push_back({"offset past end", patched(10, 5000), "MS_BmpPixelOffset", {"5000"}});
    cases.push_back({"offset inside header", patched(10, 20), "MS_BmpPixelOffset", {"20"}});
    // A 64-byte info header is refused, though the reader accepts sizes 12, 40, 56, 108 and 124 in
    // the tests above.
    cases.push_back({"header size 64", patched(14, 64), "MS_BmpHeaderSize", {"64"}});
    // Byte 18 holds the width and byte 22 the height; a zero or negative side is refused, and both
    // sides are given back as signed numbers.
    cases.push_back({"width 0", patched(18, 0), "MS_BmpSize", {"0", "2"}});
    cases.push_back({"height 0", patched(22, 0), "MS_BmpSize", {"3", "0"}});
    cases.push_back({"negative width", patched(18, uint32_t(-3)), "MS_BmpSize", {"-3", "2"}});
    // A width of 100000 is refused as too large on its own.
    cases.push_back({"width 100000", patched(18, 100000), "MS_BmpTooLarge", {"100000", "2"}});
    // INT32_MIN is a top-down height whose magnitude does not fit a signed 32-bit value; the
    // message gives it as 2147483648.
    cases.push_back(
        {"height INT32_MIN", patched(22, 0x80000000u), "MS_BmpTooLarge", {"3", "2147483648"}});
    {
        std::vector<uint8_t> v = patched(18, 30000);
        Put32(v, 22, 30000); // sides fine, pixel count above the limit
        cases.push_back({"30000 x 30000", v, "MS_BmpTooLarge", {"30000", "30000"}});
    }
    // Byte 26 holds the plane count and byte 28 the bit count; 1, 4, 16 and 0 bits are each
    // refused with the count as argument.
    cases.push_back({"2 planes", patched(26, 2, 2), "MS_BmpPlanes", {"2"}});
    cases.push_back({"1 bit", patched(28, 1, 2), "MS_BmpBitCount", {"1"}});
    cases.push_back({"4 bit", patched(28, 4, 2), "MS_BmpBitCount", {"4"}});
    cases.push_back({"16 bit", patched(28, 16, 2), "MS_BmpBitCount", {"16"}});
    cases.push_back({"0 bit", patched(28, 0, 2), "MS_BmpBitCount", {"0"}});
    // Byte 30 is the compression field: 1 and 2 share one message, 4 has its own, an unknown 9
    // gives its value, and 3 (bit fields) is refused for a 24-bit file.
    cases.push_back({"RLE8", patched(30, 1), "MS_BmpRle"});
    cases.push_back({"RLE4", patched(30, 2), "MS_BmpRle"});
    cases.push_back({"embedded JPEG", patched(30, 4), "MS_BmpEmbedded"});
    cases.push_back({"compression 9", patched(30, 9), "MS_BmpCompression", {"9"}});
    cases.push_back({"bit fields at 24 bits", patched(30, 3), "MS_BmpBitFieldsDepth"});
    {
        BmpBytes b = good;
        b.bpp = 32;
        b.compression = 3;
        b.table = StandardMasks(false);
        // A red mask of 0x0000F800 does not cover a whole byte, and the file is refused for it.
        Put32(b.table, 0, 0x0000F800); // 5-6-5 style mask
        b.pixels = Rows(3, 2, 4, false);
        cases.push_back({"odd masks", b.Build(), "MS_BmpMasks"});
        // Cutting the table to 4 bytes moves the pixel offset up, leaving no room for three masks.
        b.table.resize(4);
        cases.push_back({"masks cut by the pixel offset", b.Build(), "MS_BmpShortMasks"});
    }
    {
        BmpBytes b = good;
        b.bpp = 8;
        // A colour count above 256 is refused with the count as argument.
        b.colorsUsed = 300;
        b.table = std::vector<uint8_t>(300 * 4);
        b.pixels = Rows(3, 2, 1, false);
        cases.push_back({"300 colours", b.Build(), "MS_BmpPaletteSize", {"300"}});
        b.colorsUsed = 0;
        b.table.clear();
        // An 8-bit file with colorsUsed 0 and no table leaves no room for a palette before the
        // pixel offset.
        cases.push_back({"no room for a palette", b.Build(), "MS_BmpNoPalette"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A live 2 × 2 target; after each refusal its pixel pointer and width must be unchanged,
        // so a failed read must not replace it.
        TMyBmp out = RandomBmp(2, 2, 3, 1);
        uint8_t* const before = out.bits;
        TMessage error;
        EXPECT_FALSE(BmpReadMemory(c.bytes.data(), c.bytes.size(), out, &error));
        EXPECT_EQ(error.key, c.key) << error;
        EXPECT_EQ(error.args, c.args) << error;
        EXPECT_EQ(out.bits, before);
        EXPECT_EQ(out.width, 2);
    }
}

TEST(BmpFile, EveryShortPrefixOfAValidFileIsRefused)
{
    BmpBytes b;
    b.width = 7;
    b.height = 3;
    b.bpp = 8;
    b.table = Palette5(4);
    b.colorsUsed = 5;
    b.pixels = Rows(7, 3, 1, false);
    const std::vector<uint8_t> file = b.Build();
    // The last row may lack its padding (1 byte here), no more.
    const size_t shortest = file.size() - 1;
    // Every prefix from 0 bytes up must be refused except the one lacking only the last padding
    // byte: 7 one-byte pixels fill an 8-byte row.
    for (size_t n = 0; n < file.size(); n++) {
        std::vector<uint8_t> prefix(file.begin(), file.begin() + n); // exact size for ASan
        TMyBmp out;
        TMessage error;
        EXPECT_EQ(BmpReadMemory(prefix.data(), prefix.size(), out, &error), n >= shortest)
            << "prefix of " << n << " bytes: " << error;
    }
}

// ---------------------------------------------------------------- PNG ----

struct TestPng {
    // Describes a PNG to encode: header fields, optional palette and tRNS data, and rows already
    // packed in PNG's own byte layout.
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlace = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns; // palette alphas
    bool greyTrns = false;     // grey value 0 transparent
    std::vector<std::vector<uint8_t>> rows;
};

// libpng write callback: appends each block to the vector registered as the io pointer.
void WritePngToVector(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Plain data only in this frame: libpng may longjmp out of it.
bool EncodePngRaw(png_structp png, png_infop info, const TestPng& t, png_bytepp rows, int w, int h)
{
    // libpng reports errors by a longjmp back to here; returning false then lets EncodePng still
    // free the structs.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), t.bitDepth, t.colorType,
                 t.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!t.palette.empty())
        png_set_PLTE(png, info, t.palette.data(), int(t.palette.size()));
    // Zero-initialised, so with greyTrns the transparent grey value is 0.
    png_color_16 grey{};
    if (!t.trns.empty() || t.greyTrns)
        png_set_tRNS(png, info, t.trns.empty() ? nullptr : t.trns.data(), int(t.trns.size()),
                     &grey);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

std::vector<uint8_t> EncodePng(const TestPng& t, int w)
{
    std::vector<uint8_t> out;
    // The io pointer is the local vector, so the callback fills it as libpng writes.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WritePngToVector, nullptr);
    // libpng wants an array of row pointers; they point into t.rows, which outlives the call.
    std::vector<png_bytep> rows;
    for (const auto& r : t.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    const bool ok = EncodePngRaw(png, info, t, rows.data(), w, int(t.rows.size()));
    // The structs are destroyed whether encoding worked or not; a failure is reported afterwards
    // and whatever bytes were written are returned.
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

TEST(PngCodec, DecodesEveryColourTypeToBgrWithAlphaOnlyWhenPresent)
{
    const int W = 9, H = 5;
    // Truth: B, G, R, A of pixel (x, y) for each kind.
    struct Case {
        const char* name;
        TestPng png;
        std::function<std::array<uint8_t, 4>(int, int)> truth;
        bool alpha;
    };
    // Truth colours are B, G, R, A while rows are written R, G, B, so a decoder that skipped the
    // channel swap would fail.
    auto rgb = [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(x * 20), uint8_t(y * 50), uint8_t(x * 7 + y), 255};
    };
    // Alpha values run modulo 256 and include 0.
    auto alphaOf = [](int x, int y) { return uint8_t((x * 31 + y * 17) % 256); };
    auto grey = [](int x, int y) {
        const uint8_t g = uint8_t(x * 25 + y * 3);
        return std::array<uint8_t, 4>{g, g, g, 255};
    };
    const png_color pal[3] = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}}; // R, G, B
    auto palIndex = [](int x, int y) { return (x + y) % 3; };

    std::vector<Case> cases;
    // add builds H rows by calling put for each pixel, then stores the case with its truth
    // function.
    auto add = [&](const char* name, TestPng t, auto truth, bool alpha,
                   std::function<void(std::vector<uint8_t>&, int, int)> put) {
        for (int y = 0; y < H; y++) {
            std::vector<uint8_t> row;
            for (int x = 0; x < W; x++)
                put(row, x, y);
            t.rows.push_back(row);
        }
        cases.push_back({name, t, truth, alpha});
    };
    // 16-bit samples are written big-endian with v in both bytes, v × 257, which reduces to
    // exactly v at 8 bits.
    auto be16 = [](std::vector<uint8_t>& r, uint8_t v) {
        r.push_back(v); // v * 257: both bytes v
        r.push_back(v);
    };
    add("RGB", {}, rgb, false, [&](auto& r, int x, int y) {
        auto c = rgb(x, y);
        r.insert(r.end(), {c[2], c[1], c[0]});
    });
    TestPng rgba;
    rgba.colorType = PNG_COLOR_TYPE_RGBA;
    add(
        "RGBA", rgba,
        [&](int x, int y) {
            auto c = rgb(x, y);
            c[3] = alphaOf(x, y);
            return c;
        },
        true,
        [&](auto& r, int x, int y) {
            auto c = rgb(x, y);
            r.insert(r.end(), {c[2], c[1], c[0], alphaOf(x, y)});
        });
    TestPng rgba16 = rgba;
    rgba16.bitDepth = 16;
    rgba16.interlace = true;
    add(
        "RGBA 16-bit interlaced", rgba16,
        [&](int x, int y) {
            auto c = rgb(x, y);
            c[3] = alphaOf(x, y);
            return c;
        },
        true,
        [&](auto& r, int x, int y) {
            auto c = rgb(x, y);
            for (uint8_t v : {c[2], c[1], c[0], alphaOf(x, y)})
                be16(r, v);
        });
    TestPng g8;
    g8.colorType = PNG_COLOR_TYPE_GRAY;
    add("grey", g8, grey, false, [&](auto& r, int x, int y) { r.push_back(grey(x, y)[0]); });
    TestPng g1 = g8;
    g1.bitDepth = 1;
    auto bit = [](int x, int y) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        return std::array<uint8_t, 4>{v, v, v, 255};
    };
    // 1-bit rows pack eight pixels per byte, most significant bit first; a 9-pixel row takes 2
    // bytes, x = 8 starting the second.
    add("grey 1-bit", g1, bit, false, [&](auto& r, int x, int y) {
        if (x % 8 == 0)
            r.push_back(0);
        if (bit(x, y)[0])
            r.back() |= uint8_t(0x80 >> (x % 8));
    });
    TestPng ga;
    ga.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    add(
        "grey + alpha", ga,
        [&](int x, int y) {
            auto c = grey(x, y);
            c[3] = alphaOf(x, y);
            return c;
        },
        true,
        [&](auto& r, int x, int y) {
            r.insert(r.end(), {grey(x, y)[0], alphaOf(x, y)});
        });
    TestPng gt = g8;
    gt.greyTrns = true;
    add(
        "grey + tRNS", gt,
        [&](int x, int y) {
            auto c = grey(x, y);
            // The grey value x × 25 + y × 3 stays below 256 here and is zero only at (0, 0), so
            // that pixel alone is transparent.
            c[3] = c[0] == 0 ? 0 : 255;
            return c;
        },
        true, [&](auto& r, int x, int y) { r.push_back(grey(x, y)[0]); });
    TestPng p8;
    p8.colorType = PNG_COLOR_TYPE_PALETTE;
    p8.palette.assign(pal, pal + 3);
    // Entries come back as B, G, R; with tRNS, entry 0 gets alpha 0, entry 1 gets 128, and entry
    // 2, past the two-value list, stays 255.
    auto palTruth = [&](int x, int y, bool withTrns) {
        const int i = palIndex(x, y);
        const png_color& c = pal[i];
        const uint8_t a = !withTrns ? 255 : i == 0 ? 0 : i == 1 ? 128 : 255;
        return std::array<uint8_t, 4>{c.blue, c.green, c.red, a};
    };
    add(
        "palette", p8, [&](int x, int y) { return palTruth(x, y, false); }, false,
        [&](auto& r, int x, int y) { r.push_back(uint8_t(palIndex(x, y))); });
    TestPng pt = p8;
    pt.bitDepth = 2;
    pt.trns = {0, 128}; // third entry has no alpha: opaque
    add(
        "palette 2-bit + tRNS", pt, [&](int x, int y) { return palTruth(x, y, true); }, true,
        [&](auto& r, int x, int y) {
            if (x % 4 == 0)
                r.push_back(0);
            // 2-bit indices sit four to a byte from the top bits: x % 4 = 0 shifts by 6 and x % 4
            // = 3 by 0.
            r.back() |= uint8_t(palIndex(x, y) << (6 - 2 * (x % 4)));
        });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = EncodePng(c.png, W);
        TMyBmp out;
        TMessage error;
        ASSERT_TRUE(BmpLoadPng(out, file.data(), file.size(), &error)) << error;
        ASSERT_EQ(out.width, W);
        ASSERT_EQ(out.height, H);
        // Output has 4 bytes per pixel exactly when the source carries alpha, whether as a channel
        // or through tRNS; otherwise 3.
        ASSERT_EQ(out.bytesPerPixel, c.alpha ? 4 : 3);
        EXPECT_EQ(out.hasAlpha, c.alpha);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const auto want = c.truth(x, y);
                const uint8_t* p = BmpPixelPtr(out, x, y);
                for (int ch = 0; ch < out.bytesPerPixel; ch++)
                    ASSERT_EQ(p[ch], want[ch]) << "pixel " << x << "," << y << " channel " << ch;
            }
    }
}

TEST(PngCodec, QtWrittenPngDecodesLikeQtReadsIt)
{
    // ARGB32 is not premultiplied, so the decoder's straight alpha bytes can be compared with
    // src.pixel directly.
    QImage src(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); y++)
        for (int x = 0; x < src.width(); x++)
            src.setPixel(x, y, qRgba(x * 6, y * 11, (x * y) % 256, 40 + x * 5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(src.save(&buffer, "PNG"));
    TMyBmp out;
    TMessage error;
    ASSERT_TRUE(BmpLoadPng(out, reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()), &error))
        << error;
    ASSERT_EQ(out.bytesPerPixel, 4);
    for (int y = 0; y < src.height(); y++)
        for (int x = 0; x < src.width(); x++) {
            const QRgb q = src.pixel(x, y);
            const uint8_t* p = BmpPixelPtr(out, x, y);
            // B, G, R, A bytes packed as 0xAARRGGBB must equal the QRgb value.
            ASSERT_EQ(uint32_t(p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]), q) << x << "," << y;
        }
}

// A PNG chunk with its CRC.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // The chunk is written as a big-endian length, then type and data, then the CRC-32 of type
    // plus data computed with zlib.
    const uint32_t n = uint32_t(data.size());
    for (int i = 3; i >= 0; i--)
        out.push_back(uint8_t(n >> (8 * i)));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int i = 3; i >= 0; i--)
        out.push_back(uint8_t(crc >> (8 * i)));
}

std::vector<uint8_t> PngWithHeader(uint32_t w, uint32_t h, const std::vector<uint8_t>& idat)
{
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr(13);
    for (int i = 0; i < 4; i++) {
        ihdr[i] = uint8_t(w >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(h >> (24 - 8 * i));
    }
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // RGB
    // IHDR bytes 10 to 12 stay 0: default compression and filter, no interlace.
    AppendChunk(f, "IHDR", ihdr);
    AppendChunk(f, "IDAT", idat);
    AppendChunk(f, "IEND", {});
    return f;
}

TEST(PngCodec, RefusesBrokenFilesWithoutTouchingTheTarget)
{
    TestPng t;
    for (int y = 0; y < 6; y++)
        t.rows.push_back(std::vector<uint8_t>(8 * 3, uint8_t(y * 40)));
    // good is an 8 × 6 RGB file made by libpng.
    const std::vector<uint8_t> good = EncodePng(t, 8);
    // A deflate stream of a few bytes for a picture that would need 2.7 GB.
    const std::vector<uint8_t> tinyIdat = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
    };
    std::vector<Case> cases = {
        {"empty", {}, "MS_NotPng"},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "MS_PngCutShort"},
        {"cut in IHDR", std::vector<uint8_t>(good.begin(), good.begin() + 20), "MS_PngCutShort"},
        {"cut in IDAT", std::vector<uint8_t>(good.begin(), good.end() - 20), "MS_PngCutShort"},
        {"40000 wide", PngWithHeader(40000, 10, tinyIdat), "MS_PngInvalid"},
        {"30000 x 30000", PngWithHeader(30000, 30000, tinyIdat), "MS_PngTooLarge"},
        {"13000 x 13000 from 8 bytes", PngWithHeader(13000, 13000, tinyIdat), "MS_PngTooShort"},
        {"empty IDAT", PngWithHeader(8, 6, tinyIdat), "MS_PngInvalid"},
    };
    std::vector<uint8_t> badCrc = good;
    // 8 signature bytes, 4 length bytes, 4 type bytes and 13 data bytes put IHDR's CRC at byte 29.
    badCrc[29] ^= 0xFF; // IHDR's CRC
    cases.push_back({"IHDR CRC", badCrc, "MS_PngInvalid"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same live-target check as for BMP: a refusal must leave the pixel pointer in place.
        TMyBmp out = RandomBmp(2, 2, 3, 1);
        uint8_t* const before = out.bits;
        TMessage error;
        EXPECT_FALSE(BmpLoadPng(out, c.bytes.data(), c.bytes.size(), &error));
        EXPECT_EQ(error.key, c.key) << error;
        EXPECT_EQ(out.bits, before);
    }
}

TEST(PngCodec, ResourcesAreNumberedFilesInTheResourceFolder)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("velor-png-res-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    TestPng t;
    t.colorType = PNG_COLOR_TYPE_RGBA;
    t.rows.assign(3, std::vector<uint8_t>(4 * 4, 200));
    const std::vector<uint8_t> file = EncodePng(t, 4);
    // Resource 101 is stored as 101.png in the folder.
    std::ofstream(dir / "101.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    TMyBmp b = RandomBmp(2, 2, 3, 1);
    TMessage error;
    ASSERT_TRUE(BmpLoadPngResource(b, dir.string(), 101, &error)) << error;
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.bytesPerPixel, 4);
    // With a trailing slash on the folder the message still names dir/102.png.
    EXPECT_FALSE(BmpLoadPngResource(b, dir.string() + "/", 102, &error));
    EXPECT_EQ(error.key, "MS_CantOpenFile");
    ASSERT_FALSE(error.args.empty());
    EXPECT_EQ(error.args[0], (dir / "102.png").string());
    // Unlike the codec refusals above, a failed resource load leaves the target empty.
    EXPECT_EQ(b.width, 0); // cleared first
    std::filesystem::remove_all(dir);
}

// --------------------------------------------------------------- JPEG ----

TEST(JpegCodec, DecodesTheSamplePhotoLikeQt)
{
    // ReadFileBytes gives an empty vector for a missing file, and the assert turns that into a
    // clear failure.
    const std::vector<uint8_t> file = ReadFileBytes(AquaPath());
    ASSERT_FALSE(file.empty());
    TMyBmp out;
    TMessage error;
    ASSERT_TRUE(JpegDecodeMemory(file.data(), file.size(), out, &error)) << error;
    // Qt's decode, converted to 32-bit RGB, is the reference picture.
    const QImage q =
        QImage(QString::fromStdString(AquaPath())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(q.isNull());
    ASSERT_EQ(out.width, q.width());
    ASSERT_EQ(out.height, q.height());
    EXPECT_EQ(out.width, 1600);
    EXPECT_EQ(out.bytesPerPixel, 3);
    uint64_t sum = 0;
    int worst = 0;
    for (int y = 0; y < q.height(); y++) {
        const auto* row = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        const uint8_t* p = BmpRowPtr(out, y);
        for (int x = 0; x < q.width(); x++, p += 3) {
            // Per-channel absolute differences: the mean must stay below 1 level and the worst
            // below 32, so only small rounding differences between decoders pass.
            for (int d : {std::abs(p[0] - qBlue(row[x])), std::abs(p[1] - qGreen(row[x])),
                          std::abs(p[2] - qRed(row[x]))}) {
                sum += uint64_t(d);
                worst = std::max(worst, d);
            }
        }
    }
    const double mean = double(sum) / (3.0 * q.width() * q.height());
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(worst, 32);

    TMyBmp viaFile;
    // Loading from the path must give exactly the bytes that decoding from memory gave.
    ASSERT_TRUE(ImageLoadJpeg(viaFile, AquaPath(), &error)) << error;
    EXPECT_TRUE(SamePixels(out, viaFile));
}

// Smooth test picture: JPEG keeps it within a few levels.
TMyBmp Gradient(int32_t w, int32_t h, int bpp)
{
    // Blue runs 0..252 across, green 0..250 down, red 113..152 along the diagonal; the alpha byte
    // of 32-bit sources is zero.
    TMyBmp b;
    EXPECT_TRUE(bpp == 4 ? BmpCreate32(b, w, h) : BmpCreate24(b, w, h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t* p = BmpPixelPtr(b, x, y);
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(128 + (x - y) / 4);
            if (bpp == 4)
                p[3] = 0; // ignored by the encoder
        }
    return b;
}

TEST(JpegCodec, EncodesBaselineJfifThatDecodesBackClose)
{
    const uint8_t jfif[12] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01};
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(bpp);
        const TMyBmp src = Gradient(97, 61, bpp);
        std::vector<uint8_t> file;
        TMessage error;
        ASSERT_TRUE(JpegEncodeMemory(src, 92, file, &error)) << error;
        ASSERT_GT(file.size(), 12u);
        // The file must start with the 12 bytes above, and byte 12, the minor version, must be 1.
        EXPECT_EQ(0, std::memcmp(file.data(), jfif, 12));
        EXPECT_EQ(file[12], 0x01); // minor version: 1.01
        // Baseline: an SOF0 marker and no progressive SOF2.
        bool sof0 = false, sof2 = false;
        // Every byte pair is scanned for the two frame markers; inside entropy data a 0xFF is
        // followed by a stuffed 0x00, so it cannot pose as one.
        for (size_t i = 0; i + 1 < file.size(); i++) {
            sof0 |= file[i] == 0xFF && file[i + 1] == 0xC0;
            sof2 |= file[i] == 0xFF && file[i + 1] == 0xC2;
        }
        EXPECT_TRUE(sof0);
        EXPECT_FALSE(sof2);
        // The file ends with the end-of-image marker.
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file[file.size() - 1], 0xD9);

        TMyBmp back;
        ASSERT_TRUE(JpegDecodeMemory(file.data(), file.size(), back, &error)) << error;
        ASSERT_EQ(back.width, 97);
        ASSERT_EQ(back.height, 61);
        ASSERT_EQ(back.bytesPerPixel, 3);
        uint64_t sum = 0;
        for (int32_t y = 0; y < 61; y++)
            for (int32_t x = 0; x < 97; x++)
                for (int c = 0; c < 3; c++)
                    sum +=
                        uint64_t(std::abs(BmpPixelPtr(back, x, y)[c] - BmpPixelPtr(src, x, y)[c]));
        // Mean absolute error below 2 levels over all 97 × 61 × 3 bytes at quality 92.
        EXPECT_LT(double(sum) / (97.0 * 61 * 3), 2.0);
    }
    TMyBmp empty;
    std::vector<uint8_t> file;
    TMessage error;
    // An empty bitmap is refused under its own key.
    EXPECT_FALSE(JpegEncodeMemory(empty, 90, file, &error));
    EXPECT_EQ(error.key, "MS_JpegEncodeEmpty");
}

TEST(JpegCodec, GreyPicturesBecomeBgr)
{
    // Grey steps of 12 levels across; saved as JPEG at quality 95, it must decode to three equal
    // channels within 6 levels of x × 12.
    QImage grey(20, 10, QImage::Format_Grayscale8);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            grey.scanLine(y)[x] = uchar(x * 12);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buffer, "JPEG", 95));
    TMyBmp out;
    TMessage error;
    ASSERT_TRUE(JpegDecodeMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 size_t(bytes.size()), out, &error))
        << error;
    ASSERT_EQ(out.bytesPerPixel, 3);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) {
            const uint8_t* p = BmpPixelPtr(out, x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_NEAR(p[0], x * 12, 6);
        }
}

// A CMYK JPEG through libjpeg directly (no other writer makes them).
std::vector<uint8_t> CmykJpeg()
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buf and sets size as compression proceeds; the bytes are copied out
    // and buf is then freed here.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = 8;
    c.image_height = 8;
    // Four CMYK components, every sample 100.
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(32, 100);
    while (c.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buf, buf + size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

// The file with its baseline frame header claiming w x h; the picture data
// stays as it was.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h)
{
    // Walk the marker segments to the frame header.
    for (size_t i = 2; i + 8 < jpeg.size() && jpeg[i] == 0xFF;
         i += 2 + size_t(jpeg[i + 2] << 8 | jpeg[i + 3])) {
        // In an SOF0 segment byte i + 4 is sample precision, then height and width big-endian;
        // 14000 is stored as 0x36, 0xB0.
        if (jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

TEST(JpegCodec, RefusesDataThatEndsBeforeTheFrameIsFull)
{
    // small is a 64 × 64 file from the encoder under test; a null message pointer is accepted.
    std::vector<uint8_t> small;
    ASSERT_TRUE(JpegEncodeMemory(Gradient(64, 64, 3), 90, small, nullptr));
    const std::vector<uint8_t> aqua = ReadFileBytes(AquaPath());
    auto prefix = [&](size_t n) { return std::vector<uint8_t>(small.begin(), small.begin() + n); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"cut at a quarter", prefix(small.size() / 4)},
        {"cut at half", prefix(small.size() / 2)},
        {"cut 10 bytes early", prefix(small.size() - 10)},
        {"64 x 64 data claiming 14000 x 14000", WithFrameSize(small, 14000, 14000)},
        // Too little for the doubled height, yet enough bits to pass the
        // check before allocation: the decoder has to notice.
        {"64 x 64 data claiming 64 x 128", WithFrameSize(small, 64, 128)},
        {"1600 x 1000 data claiming 1600 x 1200", WithFrameSize(aqua, 1600, 1200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must differ from small, which proves WithFrameSize found the frame header.
        ASSERT_NE(c.bytes, small);
        TMyBmp out;
        TMessage error;
        EXPECT_FALSE(JpegDecodeMemory(c.bytes.data(), c.bytes.size(), out, &error));
        EXPECT_EQ(error.key, "MS_JpegCutShort") << error;
        // With a fresh target, a refused decode leaves no pixels at all.
        EXPECT_EQ(out.bits, nullptr);
    }
    TMyBmp out;
    TMessage error;
    // The unchanged file still decodes to 64 × 64, so the refusals above come from the cuts and
    // the patched sizes.
    ASSERT_TRUE(JpegDecodeMemory(small.data(), small.size(), out, &error)) << error;
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 64);
}

TEST(JpegCodec, RefusesBrokenAndUnsupportedFiles)
{
    const std::vector<uint8_t> aqua = ReadFileBytes(AquaPath());
    // More than 2000 bytes, so the 100- and 1000-byte prefixes both end well inside the file.
    ASSERT_GT(aqua.size(), 2000u);
    auto prefix = [&](size_t n) { return std::vector<uint8_t>(aqua.begin(), aqua.begin() + n); };
    // Walk the marker segments to the frame header and change the size.
    // 30000 x 30000: sides fine, too many pixels.
    const std::vector<uint8_t> huge = WithFrameSize(aqua, 30000, 30000);
    ASSERT_NE(huge, aqua);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* key;
        // maxPixels is the caller's limit passed to the decoder; most cases use
        // PICTURE_MAX_PIXELS, one sets it just below the sample's 1600 × 1000.
        int64_t maxPixels;
    };
    const Case cases[] = {
        {"empty", {}, "MS_NotJpeg", PICTURE_MAX_PIXELS},
        {"SOI only", {0xFF, 0xD8, 0xFF}, "MS_JpegCutShort", PICTURE_MAX_PIXELS},
        {"two SOI markers",
         {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xE0},
         "MS_JpegInvalid",
         PICTURE_MAX_PIXELS},
        {"cut in the header", prefix(100), "MS_JpegCutShort", PICTURE_MAX_PIXELS},
        {"cut at 1000 bytes", prefix(1000), "MS_JpegCutShort", PICTURE_MAX_PIXELS},
        {"cut at half", prefix(aqua.size() / 2), "MS_JpegCutShort", PICTURE_MAX_PIXELS},
        {"cut 100 bytes early", prefix(aqua.size() - 100), "MS_JpegCutShort", PICTURE_MAX_PIXELS},
        {"30000 x 30000", huge, "MS_JpegTooLarge", PICTURE_MAX_PIXELS},
        {"above the caller's limit", aqua, "MS_JpegTooLarge", 1600 * 1000 - 1},
        {"CMYK", CmykJpeg(), "MS_JpegCmyk", PICTURE_MAX_PIXELS},
        // The decoder reads ahead into the end marker: without it the last
        // rows cannot be told from a cut file.
        {"no end marker", prefix(aqua.size() - 2), "MS_JpegCutShort", PICTURE_MAX_PIXELS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMyBmp out = RandomBmp(2, 2, 3, 1);
        uint8_t* const before = out.bits;
        TMessage error;
        // After each refusal the live target must keep its pixel pointer.
        EXPECT_FALSE(JpegDecodeMemory(c.bytes.data(), c.bytes.size(), out, &error, c.maxPixels));
        EXPECT_EQ(error.key, c.key) << error;
        // libjpeg's own reason is passed on as it gave it.
        if (error.key == "MS_JpegInvalid") {
            ASSERT_EQ(error.args.size(), 1u);
            EXPECT_FALSE(error.args[0].empty());
        }
        EXPECT_EQ(out.bits, before);
    }
    TMyBmp out;
    TMessage error;
    ASSERT_TRUE(ImageLoadJpeg(out, AquaPath(), &error)) << error;
    const std::string missing = std::string(VELOR_TEST_DATA_DIR) + "/no-such.jpg";
    // A missing file gives the open error, with the path as first argument.
    EXPECT_FALSE(ImageLoadJpeg(out, missing, &error));
    EXPECT_EQ(error.key, "MS_CantOpenFile");
    ASSERT_FALSE(error.args.empty());
    EXPECT_EQ(error.args[0], missing);
    // A file that reads but does not decode names itself around the
    // decoder's reason.
    const std::string notJpeg = (std::filesystem::temp_directory_path() /
                                 ("velor-not-a-jpeg-" + std::to_string(getpid()) + ".jpg"))
                                    .string();
    std::ofstream(notJpeg) << "plain text";
    EXPECT_FALSE(ImageLoadJpeg(out, notJpeg, &error));
    std::filesystem::remove(notJpeg);
    EXPECT_EQ(error.key, "MS_InFile");
    EXPECT_EQ(error.args, std::vector<std::string>{notJpeg});
    // The outer message wraps one detail holding the decoder's own key.
    ASSERT_EQ(error.details.size(), 1u);
    EXPECT_EQ(error.details[0].key, "MS_NotJpeg");
    EXPECT_EQ(out.width, 1600); // kept from the last success
}

// ------------------------------------------------------ fuzz findings ----

TEST(CodecCrashers, KeptFuzzFindingsAreRefusedWithAMessage)
{
    // Inputs that once made a reader fault (see fuzz/): each is a broken
    // file that must now give a clean refusal. Under ASan a regression shows
    // as a fault here.
    const auto dir = std::filesystem::path(VELOR_TEST_DATA_DIR) / "crashers";
    // seen counts only files with a handled extension.
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
        TMyBmp out;
        TMessage error;
        bool ok = false;
        // The extension picks the reader; any other file is skipped before it is counted.
        if (ext == ".bmp")
            ok = BmpReadMemory(bytes.data(), bytes.size(), out, &error);
        else if (ext == ".png")
            ok = BmpLoadPng(out, bytes.data(), bytes.size(), &error);
        else if (ext == ".jpg")
            ok = JpegDecodeMemory(bytes.data(), bytes.size(), out, &error);
        else
            continue;
        seen++;
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.key.empty());
        // A refused read into a fresh target leaves its width at 0.
        EXPECT_EQ(out.width, 0);
    }
    // Fails if the folder holds no findings, so an empty or misplaced folder cannot pass silently.
    EXPECT_GT(seen, 0) << "no findings under " << dir;
}

} // namespace
