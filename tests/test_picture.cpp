// Picture loading: kinds, decoding, fitting to the screen, thumbnails.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/game.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"
#include "tests/support/filebytes.h"
#include "tests/support/messages.h"

namespace {

// Fixture giving each test its own scratch folder under the system temp directory, named from the
// process id and the test name so parallel runs and separate tests never share files.
class PictureFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = std::filesystem::temp_directory_path() /
              ("velor-picture-" + std::to_string(getpid()) + "-" + info->name());
        // The folder must exist before Write is called, because Write opens files in it without
        // creating parents.
        std::filesystem::create_directories(Dir);
    }
    // Removes the folder and every file the test wrote into it.
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // Writes bytes to a file called name inside Dir, replacing any earlier file of that name, and
    // returns its path. The ofstream is a temporary, so it is closed at the end of the statement
    // and the file is complete before the path is returned.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path Dir;
};

// Narrows each int to uint8_t so character literals like 'J' and hex bytes like 0xFF can sit in
// one list; a value above 255 would wrap modulo 256.
std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

TEST_F(PictureFiles, SniffAndJfifTable)
{
    const std::vector<uint8_t> jfif =
        Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x00});
    // Each variant changes one header byte of the JFIF sample: index 3 turns the APP0 marker into
    // APP1, index 11 sets the major version to 2, and index 5 makes the APP0 length 17 instead of
    // 16. Every variant must stay a JPEG but stop counting as JFIF.
    std::vector<uint8_t> exif = jfif;
    exif[3] = 0xE1;
    std::vector<uint8_t> jfif2 = jfif; // version 2.x
    jfif2[11] = 0x02;
    std::vector<uint8_t> app0Len17 = jfif;
    app0Len17[5] = 0x11;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        TPictureKind kind;
        bool isJfif;
    };
    // The table pins the boundaries. BMP needs an upper-case "BM" plus at least one more byte.
    // JPEG needs FF D8 FF. JFIF needs the whole header, which is more than 11 bytes, with the
    // exact marker, length and major version; the minor version is not checked.
    const Case cases[] = {
        {"empty", {}, PIC_NONE, false},
        {"two bytes of JPEG", Bytes({0xFF, 0xD8}), PIC_NONE, false},
        {"BM and nothing", Bytes({'B', 'M'}), PIC_NONE, false},
        {"BM + one byte", Bytes({'B', 'M', 0}), PIC_BMP, false},
        {"bm lower case", Bytes({'b', 'm', 0}), PIC_NONE, false},
        {"JPEG start only", Bytes({0xFF, 0xD8, 0xFF}), PIC_JPEG, false},
        {"JFIF 1.01, minor version free", jfif, PIC_JPEG, true},
        {"JFIF cut at 11 bytes", std::vector<uint8_t>(jfif.begin(), jfif.begin() + 11), PIC_JPEG,
         false},
        {"Exif", exif, PIC_JPEG, false},
        {"JFIF 2", jfif2, PIC_JPEG, false},
        {"APP0 of 17 bytes", app0Len17, PIC_JPEG, false},
        {"GIF", Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0}), PIC_NONE, false},
        {"PNG", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A}), PIC_NONE, false},
    };
    // Every case is checked twice, once from memory and once through a file holding the same
    // bytes, so the file and memory paths must agree. Write reuses the name "pic", overwriting the
    // previous case's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SniffPictureMemory(c.bytes.data(), c.bytes.size()), c.kind);
        EXPECT_EQ(IsJfifMemory(c.bytes.data(), c.bytes.size()), c.isJfif);
        const std::string path = Write("pic", c.bytes);
        EXPECT_EQ(SniffPicture(path), c.kind);
        EXPECT_EQ(IsJfif(path), c.isJfif);
    }
    // A missing path and a folder both give PIC_NONE and false rather than failing in some other
    // way.
    EXPECT_EQ(SniffPicture((Dir / "missing").string()), PIC_NONE);
    EXPECT_FALSE(IsJfif((Dir / "missing").string()));
    EXPECT_EQ(SniffPicture(Dir.string()), PIC_NONE); // a folder cannot be read
}

TEST_F(PictureFiles, DecodePictureGivesA24BitLoadBmp)
{
    TGame g;
    TMessage error;

    // The sample photo is a JFIF file.
    g.Files.sTempBmp = std::string(VELOR_TEST_DATA_DIR) + "/aqua.jpg";
    // ASSERT stops the test here, because the later checks read LoadBmp, and streaming error
    // prints the decoder's message on failure.
    ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
    EXPECT_EQ(g.LoadBmp.width, 1600);
    EXPECT_EQ(g.LoadBmp.height, 1000);
    EXPECT_EQ(g.LoadBmp.bytesPerPixel, 3);

    // A 32-bit BMP loses its alpha, keeps its colours.
    TMyBmp b32;
    ASSERT_TRUE(BmpCreate32(b32, 5, 3));
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 5; x++) {
            uint8_t* p = BmpPixelPtr(b32, x, y);
            p[0] = uint8_t(x * 50);
            p[1] = uint8_t(y * 80);
            p[2] = 7;
            // Alpha varies and is 0 in column 0, so the check below shows the colour bytes are
            // kept even where the pixel is fully transparent.
            p[3] = uint8_t(x == 0 ? 0 : 90);
        }
    std::vector<uint8_t> bmp;
    // The 32-bit bitmap is round-tripped through BMP bytes in memory and then a file, so
    // DecodePictureFile reads a real 32-bit BMP.
    ASSERT_TRUE(BmpWriteMemory(b32, bmp));
    g.Files.sTempBmp = Write("pic.bmp", bmp);
    ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
    ASSERT_EQ(g.LoadBmp.bytesPerPixel, 3);
    ASSERT_EQ(g.LoadBmp.width, 5);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 5; x++)
            EXPECT_EQ(0, std::memcmp(BmpPixelPtr(g.LoadBmp, x, y), BmpPixelPtr(b32, x, y), 3));

    // Failures leave the picture alone.
    std::vector<uint8_t> exif = ReadBytes(std::string(VELOR_TEST_DATA_DIR) + "/aqua.jpg");
    exif[3] = 0xE1; // the APP0 segment becomes an APP1: a valid JPEG, not JFIF
    // Each failing path is paired with the message key it must report. The empty file and the GIF
    // both report MS_NotBmp. The BMP with its last 10 bytes cut reports MS_BmpShortPixels.
    const std::pair<std::string, std::string> failures[] = {
        {Write("exif.jpg", exif), "MS_PictureNotJfif"},
        {Write("empty", {}), "MS_NotBmp"},
        {Write("gif", Bytes({'G', 'I', 'F', '8', '9', 'a'})), "MS_NotBmp"},
        {Write("cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end() - 10)), "MS_BmpShortPixels"},
        {(Dir / "missing").string(), "MS_CantOpenFile"},
    };
    for (const auto& [path, key] : failures) {
        SCOPED_TRACE(path);
        g.Files.sTempBmp = path;
        // The pixel pointer and width from the successful BMP decode above are recorded, so a
        // failed decode is shown to neither replace the buffer nor change the size.
        uint8_t* const before = g.LoadBmp.bits;
        EXPECT_FALSE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error));
        EXPECT_EQ(error.key, key) << error;
        EXPECT_EQ(g.LoadBmp.bits, before);
        EXPECT_EQ(g.LoadBmp.width, 5);
    }
}

TEST(Picture, ComputeFitSizeTable)
{
    struct Case {
        const char* name;
        int32_t imageW, imageH, availW, availH;
        int32_t fitW, fitH;
    };
    // Worked numbers show results are truncated. 1001x700 into 1000x700 gives a height of
    // 700*1000/1001 = 699.3, so 699. 1000x701 gives a width of 1000*700/701 = 998.6, so 998.
    // 30000x1 would give 0.03 rows but is kept at 1. A zero area or a zero picture leaves the size
    // as it is.
    const Case cases[] = {
        {"smaller: unchanged", 800, 600, 1000, 700, 800, 600},
        {"exact fit: unchanged", 1000, 700, 1000, 700, 1000, 700},
        {"one pixel wider: full width", 1001, 700, 1000, 700, 1000, 699},
        {"one pixel taller: full height", 1000, 701, 1000, 700, 998, 700},
        {"wide: fitted to the width", 3000, 1000, 1000, 700, 1000, 333},
        {"tall: fitted to the height", 1000, 3000, 1000, 700, 233, 700},
        {"same proportions as the area", 2000, 1400, 1000, 700, 1000, 700},
        {"a strip never shrinks to nothing", 30000, 1, 1000, 700, 1000, 1},
        {"no area known: unchanged", 3000, 1000, 0, 0, 3000, 1000},
        {"no picture: unchanged", 0, 0, 1000, 700, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JIG_P p;
        p.ImageW = c.imageW;
        p.ImageH = c.imageH;
        ComputeFitSize(p, c.availW, c.availH);
        EXPECT_EQ(p.FitW, c.fitW);
        EXPECT_EQ(p.FitH, c.fitH);
        // Whatever the case, fitting never enlarges. max with 0 keeps the bound sensible if a size
        // were negative.
        EXPECT_LE(p.FitW, std::max(c.imageW, 0));
        EXPECT_LE(p.FitH, std::max(c.imageH, 0));
    }
}

TEST(Picture, ApplyFitToScreenScalesOnlyWhenAskedAndNeeded)
{
    struct Case {
        const char* name;
        uint8_t fit;
        int32_t fitW, fitH;
        int32_t wantW, wantH;
    };
    // Scaling happens only when FitToScreen is set and the fitted size differs from the picture.
    // With the choice off, a smaller fitted size is ignored.
    const Case cases[] = {
        {"choice off", 0, 50, 30, 100, 60},
        {"fitted size equals the picture", 1, 100, 60, 100, 60},
        {"scaled", 1, 50, 30, 50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TGame per case, so every case starts from the same 100x60 bitmap and sizes.
        TGame g;
        ASSERT_TRUE(BmpCreate24(g.LoadBmp, 100, 60));
        // A solid fill keeps every pixel exactly 0x336699 whatever filter the scaling uses, so the
        // pixel check below can demand equality.
        BmpFillRect(g.LoadBmp, 0, 0, 100, 60, 0x336699);
        g.DlgJigP.ImageW = 100;
        g.DlgJigP.ImageH = 60;
        g.DlgJigP.FitW = c.fitW;
        g.DlgJigP.FitH = c.fitH;
        g.DlgJigP.FitToScreen = c.fit;
        g.CurJigP.ImageW = 100;
        g.CurJigP.ImageH = 60;
        ASSERT_TRUE(FitPicture(g.LoadBmp, g.DlgJigP, g.CurJigP));
        EXPECT_EQ(g.LoadBmp.width, c.wantW);
        EXPECT_EQ(g.LoadBmp.height, c.wantH);
        EXPECT_EQ(g.LoadBmp.bytesPerPixel, 3);
        // CurJigP must follow the bitmap's new size, not keep the loaded one.
        EXPECT_EQ(g.CurJigP.ImageW, c.wantW);
        EXPECT_EQ(g.CurJigP.ImageH, c.wantH);
        for (int32_t y = 0; y < g.LoadBmp.height; y++)
            for (int32_t x = 0; x < g.LoadBmp.width; x++)
                ASSERT_EQ(BmpGetPixel(g.LoadBmp, x, y), 0x336699) << x << "," << y;
    }
}

// Source pixels never equal the background or the overlay colour.
TMyBmp Thumb(int32_t w, int32_t h)
{
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            BmpSetPixel(b, x, y, ColorRGB(40 + x % 150, 30 + y % 200, 200));
    return b;
}

TEST(Picture, DrawFittedPlacesScalesAndMarksThumbnails)
{
    constexpr int32_t BKG = 0x0F0F0F;
    constexpr int32_t MARK = 0x00FF00;
    TMyBmp mark;
    ASSERT_TRUE(BmpCreate24(mark, 16, 16));
    BmpFillRect(mark, 0, 0, 16, 16, MARK);

    struct Case {
        const char* name;
        int32_t w, h, boxW, boxH;
        int32_t left, top, dw, dh;
        bool withMark;
    };
    // Pictures are centred with truncation. 180x135 in 240x180 sits at (30, 22.5 -> 22). 400x100
    // scales to 240x60 with a top of (180-60)/2 = 60. 100x400 scales to 45 wide (100*180/400) with
    // a left of 97.5 -> 97. 2000x3 keeps 1 row at top 89.
    const Case cases[] = {
        {"180 x 135 unscaled in 240 x 180", 180, 135, 240, 180, 30, 22, 180, 135, true},
        {"400 x 300 fills 240 x 180", 400, 300, 240, 180, 0, 0, 240, 180, true},
        {"400 x 100 to 240 x 60", 400, 100, 240, 180, 0, 60, 240, 60, false},
        {"100 x 400 to 45 x 180", 100, 400, 240, 180, 97, 0, 45, 180, true},
        {"200 x 150 fits as it is", 200, 150, 256, 192, 28, 21, 200, 150, false},
        {"small in the info box", 64, 48, 256, 192, 96, 72, 64, 48, true},
        {"2000 x 3 keeps a row", 2000, 3, 240, 180, 0, 89, 240, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMyBmp src = Thumb(c.w, c.h);
        TMyBmp target;
        TMyBmp copy;
        // Arguments after the box size are the optional mark, a bitmap to receive a copy of the
        // source, the background colour, and true to rebuild the target at the box size.
        ASSERT_TRUE(DrawFitted(target, c.boxW, c.boxH, c.withMark ? &mark : nullptr, &copy, BKG,
                               true, src));
        ASSERT_EQ(target.width, c.boxW);
        ASSERT_EQ(target.height, c.boxH);
        ASSERT_EQ(target.bytesPerPixel, 3);
        // The 16x16 mark is expected one pixel up and left of the picture's corner, except along
        // an edge where the picture already touches the box.
        const int32_t mx = c.left > 0 ? c.left - 1 : c.left;
        const int32_t my = c.top > 0 ? c.top - 1 : c.top;
        // Every pixel: mark, picture or background, each exactly where expected.
        for (int32_t y = 0; y < c.boxH; y++)
            for (int32_t x = 0; x < c.boxW; x++) {
                const int32_t px = BmpGetPixel(target, x, y);
                const bool inMark = c.withMark && x >= mx && x < mx + 16 && y >= my && y < my + 16;
                const bool inPicture =
                    x >= c.left && x < c.left + c.dw && y >= c.top && y < c.top + c.dh;
                if (inMark)
                    ASSERT_EQ(px, MARK) << x << "," << y;
                else if (inPicture)
                    ASSERT_TRUE(px != BKG && px != MARK) << x << "," << y;
                else
                    ASSERT_EQ(px, BKG) << x << "," << y;
            }
        // Only for pictures drawn unscaled. Starting at 17 skips every pixel the mark can cover,
        // since the mark reaches at most 15 pixels into the picture.
        if (c.dw == c.w && c.dh == c.h) {
            // Shown at its own size: pixel for pixel (outside the mark).
            for (int32_t y = 17; y < c.h; y++)
                for (int32_t x = 17; x < c.w; x++)
                    ASSERT_EQ(BmpGetPixel(target, c.left + x, c.top + y), BmpGetPixel(src, x, y));
        }
        // The copy keeps the source at full size even when the drawn picture was scaled.
        ASSERT_EQ(copy.width, c.w);
        ASSERT_EQ(copy.height, c.h);
        EXPECT_EQ(BmpGetPixel(copy, c.w - 1, c.h - 1), BmpGetPixel(src, c.w - 1, c.h - 1));
    }
}

TEST(Picture, DrawFittedWithoutRecreateKeepsTheTargetBitmap)
{
    TMyBmp target;
    ASSERT_TRUE(BmpCreate24(target, 300, 200));
    BmpFillRect(target, 0, 0, 300, 200, 0x123456);
    uint8_t* const before = target.bits;
    const TMyBmp src = Thumb(100, 50);
    // With recreate false, drawing stays inside the 240x180 box of the existing 300x200 bitmap.
    // The unscaled 100x50 source lands at ((240-100)/2, (180-50)/2) = (70, 65).
    ASSERT_TRUE(DrawFitted(target, 240, 180, nullptr, nullptr, 0x0F0F0F, false, src));
    EXPECT_EQ(target.bits, before);
    EXPECT_EQ(target.width, 300);
    EXPECT_EQ(BmpGetPixel(target, 0, 0), 0x0F0F0F);
    EXPECT_EQ(BmpGetPixel(target, 239, 179), 0x0F0F0F);
    EXPECT_EQ(BmpGetPixel(target, 240, 0), 0x123456); // outside the box
    EXPECT_EQ(BmpGetPixel(target, 0, 180), 0x123456);
    EXPECT_EQ(BmpGetPixel(target, 70, 65), BmpGetPixel(src, 0, 0));

    TMyBmp empty;
    // An empty source still succeeds and leaves the box filled with background.
    ASSERT_TRUE(DrawFitted(target, 240, 180, nullptr, nullptr, 0x0F0F0F, true, empty));
    EXPECT_EQ(BmpGetPixel(target, 120, 90), 0x0F0F0F);
}

TEST(Picture, DrawFittedShrinksSmoothly)
{
    // Fine stripes one pixel wide average to grey; sampling without a filter
    // would pick stripes and show black or white.
    TMyBmp stripes;
    ASSERT_TRUE(BmpCreate24(stripes, 960, 720));
    // Every even column is white. Shrinking 960 to 240 merges four columns, two white and two not,
    // so each output pixel should average near 128.
    for (int32_t x = 0; x < 960; x += 2)
        BmpFillRect(stripes, x, 0, 1, 720, 0xFFFFFF);
    TMyBmp target;
    ASSERT_TRUE(DrawFitted(target, 240, 180, nullptr, nullptr, 0, true, stripes));
    // Samples start 10 pixels in, keeping away from the box edges, and read one colour byte with a
    // tolerance of 20.
    for (int32_t y = 10; y < 170; y += 7)
        for (int32_t x = 10; x < 230; x += 5) {
            const uint8_t* p = BmpPixelPtr(target, x, y);
            ASSERT_NEAR(p[1], 128, 20) << x << "," << y;
        }
}

} // namespace
