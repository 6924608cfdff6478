// New Jigsaw from Picture: the picture formats a player's own picture may
// come in (a JPEG turned upright by its Exif orientation, PNG, BMP, WebP),
// the flow that makes the jigsaw file in the player's folder, and the maker
// tool on the same pictures. The pictures are made here, in a scratch folder.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
// The encoder comes with the libwebp the game links for decoding.
#include <webp/encode.h>

#include "app/game.h"
#include "app/newjigsaw.h"
#include "base/errorkeys.h"
#include "base/shell.h"
#include "files/jigfile.h"
#include "files/jigmaker.h"
#include "platform/bmpfile.h"
#include "platform/jpeg.h"
#include "platform/picture.h"
#include "platform/png.h"
#include "platform/webp.h"
#include "tests/support/fakefrontend.h"
#include "tests/support/messages.h"
#include "tests/support/runtool.h"
#include "tests/support/savefaults.h"
#include "tests/support/temphome.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth colours, so lossy round trips stay close.
TMyBmp Smooth(int32_t w, int32_t h)
{
    // Each row is filled left to right: the first byte of a pixel ramps from 0 to 255 across the
    // width and the second from 0 to 255 down the height. The third falls from 200 as x + y grows.
    // std::max(1, w - 1) keeps a one-pixel-wide or one-pixel-high picture from dividing by zero.
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, w, h));
    for (int32_t y = 0; y < h; y++) {
        uint8_t* p = BmpRowPtr(b, y);
        for (int32_t x = 0; x < w; x++, p += 3) {
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
            p[2] = static_cast<uint8_t>(200 - (x + y) * 150 / (w + h));
        }
    }
    return b;
}

// Flat 16 x 16 blocks of six colours, no two alike and no arrangement the
// same under any turn or mirror: JPEG keeps such blocks nearly exact.
TMyBmp Blocks()
{
    // The block at column x / 16 and row y / 16 takes entry (y / 16) * 3 + x / 16, so the picture
    // is three blocks across and two down: 48 x 32 pixels.
    static const int32_t COLOURS[6] = {0x2020E0, 0x20E020, 0xE02020, 0x20E0E0, 0xE0E020, 0x808080};
    TMyBmp b;
    EXPECT_TRUE(BmpCreate24(b, 48, 32));
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 48; x++)
            BmpSetPixel(b, x, y, COLOURS[(y / 16) * 3 + x / 16]);
    return b;
}

// Averages the absolute difference over every byte of two 24-bit pictures. A size or depth
// mismatch returns 1e9, far above any tolerance the tests allow, so such a picture always fails
// their EXPECT_LT.
double MeanAbsDiff(const TMyBmp& a, const TMyBmp& b)
{
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != 3 || b.bytesPerPixel != 3)
        return 1e9;
    double sum = 0;
    for (int32_t y = 0; y < a.height; y++) {
        const uint8_t* p = BmpRowPtr(a, y);
        const uint8_t* q = BmpRowPtr(b, y);
        for (int32_t x = 0; x < a.width * 3; x++)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (double(a.width) * a.height * 3);
}

// Returns the largest single byte difference. 1000 on a size mismatch lies above the 255 any two
// bytes can differ by, so an exact-match check fails. Unlike MeanAbsDiff it does not look at
// bytesPerPixel.
int MaxAbsDiff(const TMyBmp& a, const TMyBmp& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1000;
    int most = 0;
    for (int32_t y = 0; y < a.height; y++) {
        const uint8_t* p = BmpRowPtr(a, y);
        const uint8_t* q = BmpRowPtr(b, y);
        for (int32_t x = 0; x < a.width * 3; x++)
            most = std::max(most, std::abs(int(p[x]) - int(q[x])));
    }
    return most;
}

// Top row first, no padding: what the encoders take.
Bytes TopDown(const TMyBmp& b)
{
    // Copies width * bytesPerPixel bytes of each row, dropping whatever lies beyond that in a
    // stored row. The rows go out in y order starting from 0.
    Bytes rows;
    const size_t row = size_t(b.width) * size_t(b.bytesPerPixel);
    for (int32_t y = 0; y < b.height; y++)
        rows.insert(rows.end(), BmpRowPtr(b, y), BmpRowPtr(b, y) + row);
    return rows;
}

// Encodes in memory; a failed encode is reported through EXPECT_TRUE and still returns the
// possibly empty buffer, so the test carries on.
Bytes Jpeg(const TMyBmp& b, int quality = 95)
{
    Bytes out;
    EXPECT_TRUE(JpegEncodeMemory(b, quality, out, nullptr));
    return out;
}

Bytes Bmp(const TMyBmp& b)
{
    Bytes out;
    EXPECT_TRUE(BmpWriteMemory(b, out));
    return out;
}

// Reads the whole file as bytes; a missing file gives an empty vector.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Swaps the first and third byte of every pixel before writing, the reverse of the order the WebP
// helper hands to WebPEncodeBGR. The PNG goes through a scratch file on disk and its bytes are
// read back, since the writer takes a path.
Bytes Png(const TMyBmp& b, const fs::path& scratch)
{
    Bytes rgb = TopDown(b);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    EXPECT_TRUE(PngWriteRgbFile(scratch.string(), b.width, b.height, rgb, nullptr));
    return ReadBytes(scratch);
}

// quality < 0: lossless.
Bytes Webp(const TMyBmp& b, float quality = -1)
{
    // Rows go to libwebp top row first with a stride of width * bytesPerPixel, so TopDown must
    // leave no padding. A 4-byte picture goes through the BGRA encoders, keeping its alpha.
    const Bytes rows = TopDown(b);
    uint8_t* encoded = nullptr;
    const int stride = b.width * b.bytesPerPixel;
    size_t n = 0;
    if (b.bytesPerPixel == 4)
        n = quality < 0 ? WebPEncodeLosslessBGRA(rows.data(), b.width, b.height, stride, &encoded)
                        : WebPEncodeBGRA(rows.data(), b.width, b.height, stride, quality, &encoded);
    else
        n = quality < 0 ? WebPEncodeLosslessBGR(rows.data(), b.width, b.height, stride, &encoded)
                        : WebPEncodeBGR(rows.data(), b.width, b.height, stride, quality, &encoded);
    // libwebp returns 0 on failure with no buffer; the test then fails here, and out is built from
    // an empty range.
    EXPECT_GT(n, 0u);
    Bytes out(encoded, encoded + n);
    // The encoded buffer belongs to libwebp and is released with WebPFree once copied.
    WebPFree(encoded);
    return out;
}

// An Exif APP1 segment whose first directory holds a camera make and the
// orientation, in either byte order.
Bytes ExifSegment(int orientation, bool bigEndian)
{
    // put16 and put32 write in the byte order named by bigEndian, matching the "MM" or "II" mark
    // written first. For 42 in little-endian order, put16 gives 2A 00.
    Bytes tiff;
    auto put16 = [&](uint16_t v) {
        const uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v);
        tiff.push_back(bigEndian ? hi : lo);
        tiff.push_back(bigEndian ? lo : hi);
    };
    auto put32 = [&](uint32_t v) {
        put16(uint16_t(bigEndian ? v >> 16 : v));
        put16(uint16_t(bigEndian ? v : v >> 16));
    };
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    // The 8-byte header is two order bytes, the 42 and this 4-byte offset, so the directory starts
    // at offset 8 of the TIFF block.
    put32(8); // the first directory follows the header
    // Two entries of 12 bytes each: tag, type, count, then a 4-byte value field.
    put16(2);
    put16(0x010F); // Make, ASCII, 4 bytes in place
    put16(2);
    put32(4);
    tiff.insert(tiff.end(), {'C', 'a', 'm', 0});
    // The orientation's two bytes are followed by two zero bytes of padding, filling the entry's
    // 4-byte value field.
    put16(0x0112); // Orientation, one SHORT
    put16(3);
    put32(1);
    put16(uint16_t(orientation));
    put16(0);
    put32(0);                              // no next directory
    // For the 38-byte block built here (8 header, 2 count, two entries of 12, 4 next-directory)
    // the length field holds 46 and the whole segment is 48 bytes.
    const size_t length = 8 + tiff.size(); // the length field, "Exif\0\0" and the block
    // The length is written big-endian whatever the TIFF byte order, as JPEG segment lengths
    // always are.
    Bytes seg = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    for (const uint8_t b : tiff)
        seg.push_back(b);
    return seg;
}

// A JPEG as a camera writes it: the Exif segment right after the start,
// with the encoder's JFIF header kept behind it or, as most cameras do,
// left out.
Bytes WithExif(const Bytes& jfif, const Bytes& exif, bool keepJfif)
{
    // The encoder's output must start with an APP0 (JFIF) segment right after the start marker;
    // jfif[4] and jfif[5] are that segment's big-endian length.
    EXPECT_TRUE(IsJfifMemory(jfif.data(), jfif.size()));
    // The length counts its own two bytes but not the marker, so the segment ends at 2 (start) + 2
    // (marker) + length. A length of 16 gives 20.
    const size_t app0End = 4 + (size_t(jfif[4]) << 8 | jfif[5]);
    // Sized first and copied into: GCC 12 at -O3 takes an insert into the
    // two-byte start for an overflow.
    const size_t from = keepJfif ? 2 : app0End;
    // keepJfif copies everything after the start marker, APP0 included; otherwise copying resumes
    // right after APP0. The start marker is written by hand in both cases.
    Bytes out(2 + exif.size() + (jfif.size() - from));
    out[0] = 0xFF;
    out[1] = 0xD8;
    std::copy(exif.begin(), exif.end(), out.begin() + 2);
    std::copy(jfif.begin() + long(from), jfif.end(), out.begin() + 2 + long(exif.size()));
    return out;
}

// The stored picture of a camera held as orientation o shows the upright
// picture U (w x h) with U's pixel (x, y) at the place this gives. Written
// from the Exif definitions of where row 0 and column 0 of the stored
// picture appear: 6, for one, stores row 0 at the right-hand side.
struct TStored {
    // A place in the stored picture, as returned by StoredPlace.
    int32_t x, y;
};
// Orientations 5 to 8 swap the axes, so for them the x of the result ranges over h and the y over
// w. With case 6 and a 48 x 32 upright picture, pixel (0, 0) lands at (0, 47) of a 32 x 48 stored
// picture. Values outside 2 to 8 leave the pixel in place.
TStored StoredPlace(int o, int32_t x, int32_t y, int32_t w, int32_t h)
{
    switch (o) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, w - 1 - x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {h - 1 - y, x};
    default:
        return {x, y};
    }
}

TMyBmp StoredAs(const TMyBmp& upright, int o)
{
    // From orientation 5 on the stored picture is the upright one with width and height exchanged,
    // matching the swapped axes of StoredPlace.
    const bool swap = o >= 5;
    TMyBmp s;
    EXPECT_TRUE(BmpCreate24(s, swap ? upright.height : upright.width,
                            swap ? upright.width : upright.height));
    // Walks the upright picture and scatters each pixel to its stored place; since each mapping is
    // one-to-one, every stored pixel is written exactly once.
    for (int32_t y = 0; y < upright.height; y++)
        for (int32_t x = 0; x < upright.width; x++) {
            const TStored p = StoredPlace(o, x, y, upright.width, upright.height);
            BmpSetPixel(s, p.x, p.y, BmpGetPixel(upright, x, y));
        }
    return s;
}

TEST(PlayerPictures, EveryFormatDecodesToTheReferencePixels)
{
    // The scratch home gives the PNG writer a place for its temporary file.
    TTempHome home("pictures");
    const TMyBmp ref = Smooth(64, 48);
    TMyBmp withAlpha;
    // A 32-bit copy of ref whose left half has alpha 0. overWhite is what decoding it must give:
    // the same picture with those pixels white, so transparent pixels are expected to come out as
    // white.
    ASSERT_TRUE(BmpCreate32(withAlpha, 64, 48));
    TMyBmp overWhite = Smooth(64, 48); // the left half transparent
    for (int32_t y = 0; y < 48; y++)
        for (int32_t x = 0; x < 64; x++) {
            uint8_t* a = BmpPixelPtr(withAlpha, x, y);
            std::memcpy(a, BmpPixelPtr(ref, x, y), 3);
            a[3] = x < 32 ? 0 : 255;
            if (x < 32)
                BmpSetPixel(overWhite, x, y, 0xFFFFFF);
        }
    // Quality 100 keeps the lossy tolerance low; the Exif-only case reuses these same encoded
    // bytes.
    const Bytes jfif = Jpeg(ref, 100);
    struct Case {
        const char* name;
        Bytes file;
        TPictureFormat format;
        const TMyBmp& expected;
        // A tolerance on MeanAbsDiff for the lossy formats. A zero switches the check to
        // MaxAbsDiff, where the byte difference must be zero.
        double meanDiff; // 0: every pixel exact
    };
    const Case cases[] = {
        {"BMP", Bmp(ref), PICFMT_BMP, ref, 0},
        {"PNG", Png(ref, home.Root() / "p.png"), PICFMT_PNG, ref, 0},
        {"WebP lossless", Webp(ref), PICFMT_WEBP, ref, 0},
        {"WebP lossless, alpha over white", Webp(withAlpha), PICFMT_WEBP, overWhite, 0},
        {"WebP lossy", Webp(ref, 95), PICFMT_WEBP, ref, 2.5},
        {"JPEG with JFIF", jfif, PICFMT_JPEG, ref, 1.5},
        {"JPEG with Exif only", WithExif(jfif, ExifSegment(1, false), false), PICFMT_JPEG, ref,
         1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SniffPictureFormat(c.file.data(), c.file.size()), c.format);
        TMyBmp out;
        TMessage error;
        int32_t fullW = 0, fullH = 0;
        // 0 asks for no reduction; fullW and fullH must still report the picture's own size, 64 x
        // 48.
        ASSERT_TRUE(DecodeAnyPicture(c.file.data(), c.file.size(), out, &error, 0, &fullW, &fullH))
            << error;
        // Whatever the source, including the 32-bit WebP, the result is always 24-bit.
        EXPECT_EQ(out.bytesPerPixel, 3);
        EXPECT_EQ(fullW, 64);
        EXPECT_EQ(fullH, 48);
        if (c.meanDiff == 0) {
            EXPECT_EQ(MaxAbsDiff(out, c.expected), 0);
        } else {
            EXPECT_LT(MeanAbsDiff(out, c.expected), c.meanDiff);
        }
    }
    // Anything else is no picture of the player's.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    TMyBmp out;
    TMessage error;
    EXPECT_FALSE(DecodeAnyPicture(gif.data(), gif.size(), out, &error));
    EXPECT_EQ(error.key, "MS_NotAPicture");
}

TEST(PlayerPictures, EachExifOrientationGivesTheUprightPicture)
{
    const TMyBmp upright = Blocks();
    for (int o = 1; o <= 8; o++) {
        // Both byte orders and both header layouts come round in turn.
        const bool bigEndian = o % 2 == 0;
        const bool keepJfif = o % 3 == 0;
        SCOPED_TRACE("orientation " + std::to_string(o) + (bigEndian ? ", MM" : ", II") +
                     (keepJfif ? ", after JFIF" : ", no JFIF"));
        const TMyBmp stored = StoredAs(upright, o);
        // The stored picture is encoded and tagged with o; decoding must undo the turn and give
        // back Blocks().
        const Bytes file = WithExif(Jpeg(stored, 100), ExifSegment(o, bigEndian), keepJfif);
        // The Exif segment comes first even when the JFIF one is kept, so the file is never taken
        // as plain JFIF.
        EXPECT_EQ(IsJfifMemory(file.data(), file.size()), false);
        EXPECT_EQ(JpegExifOrientation(file.data(), file.size()), o);
        TMyBmp out;
        TMessage error;
        int32_t fullW = 0, fullH = 0;
        ASSERT_TRUE(DecodeAnyPicture(file.data(), file.size(), out, &error, 0, &fullW, &fullH))
            << error;
        // The reported full size is the upright one, 48 x 32, even when the stored picture was 32
        // x 48.
        EXPECT_EQ(fullW, 48);
        EXPECT_EQ(fullH, 32);
        // Inside each flat block, away from the colour that JPEG's halved
        // chroma blends across its edges, the colour comes back within a
        // few levels; a block in the wrong place is off by a hundred.
        ASSERT_EQ(out.width, upright.width);
        ASSERT_EQ(out.height, upright.height);
        int most = 0;
        for (int32_t y = 0; y < out.height; y++)
            for (int32_t x = 0; x < out.width; x++) {
                // Only the inner 8 x 8 of each 16 x 16 block is compared: x % 16 and y % 16 must
                // both lie in 4 to 11.
                if (x % 16 < 4 || x % 16 >= 12 || y % 16 < 4 || y % 16 >= 12)
                    continue;
                for (int c = 0; c < 3; c++)
                    most = std::max(
                        most, std::abs(BmpPixelPtr(out, x, y)[c] - BmpPixelPtr(upright, x, y)[c]));
            }
        EXPECT_LE(most, 6);
    }
}

TEST(PlayerPictures, DamagedOrMissingExifLeavesThePictureAsStored)
{
    const Bytes jfif = Jpeg(Blocks(), 90);
    // Index 10 skips the segment header (marker, length, "Exif\0\0"). Then 8 skips the TIFF
    // header, 2 the entry count, 12 the Make entry and 2 the orientation tag. That lands on the
    // low byte of the orientation's type, little-endian here, changing SHORT (3) to LONG (4).
    Bytes badType = ExifSegment(6, false);
    badType[10 + 8 + 2 + 12 + 2] = 4; // the orientation as a LONG
    // In big-endian order byte 7 of the TIFF block is the low byte of the first-directory offset,
    // so the offset becomes 200. That lies past the 38-byte block.
    Bytes pastEnd = ExifSegment(6, true);
    pastEnd[10 + 7] = 200; // the first directory far outside the block
    Bytes noMarker = ExifSegment(6, false);
    // Index 8 is the first zero after "Exif".
    noMarker[8] = 'X'; // "ExifX\0": not Exif
    Bytes cutShort = ExifSegment(6, false);
    // Dropping the last 8 bytes removes the next-directory offset and the orientation entry's
    // value field. The length field's low byte is then set to the new size minus the two marker
    // bytes, so the segment stays well formed while its directory is cut.
    cutShort.resize(cutShort.size() - 8);
    cutShort[3] = uint8_t(cutShort.size() - 2);
    struct Case {
        const char* name;
        Bytes file;
        int orientation;
    };
    // Every damaged or out-of-range case reads as orientation 1 and decodes at the stored 48 x 32.
    // The last case differs from the first ones only in being intact, so it proves the others fail
    // for their damage alone.
    const Case cases[] = {
        {"no Exif", jfif, 1},
        {"orientation 0", WithExif(jfif, ExifSegment(0, false), false), 1},
        {"orientation 9", WithExif(jfif, ExifSegment(9, true), true), 1},
        {"not a SHORT", WithExif(jfif, badType, false), 1},
        {"directory past the end", WithExif(jfif, pastEnd, false), 1},
        {"no Exif signature", WithExif(jfif, noMarker, false), 1},
        {"directory cut short", WithExif(jfif, cutShort, false), 1},
        {"the same, well formed", WithExif(jfif, ExifSegment(6, false), false), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JpegExifOrientation(c.file.data(), c.file.size()), c.orientation);
        TMyBmp out;
        TMessage error;
        ASSERT_TRUE(DecodeAnyPicture(c.file.data(), c.file.size(), out, &error)) << error;
        // Orientation 6 swaps the axes, so only it gives a 32-wide result.
        EXPECT_EQ(out.width, c.orientation == 6 ? 32 : 48);
    }
}

// A large JPEG is decoded no larger than asked, by a whole division, its
// longer side never below the size asked for, upright either way.
TEST(PlayerPictures, LargeJpegsAreDecodedAtTheSizeTheJigsawNeeds)
{
    // 2000 x 1000 with a longer side of 2000, so the reductions below are halves of that side.
    const Bytes landscape = Jpeg(Smooth(2000, 1000), 80);
    const Bytes turned = WithExif(landscape, ExifSegment(6, false), false);
    struct Case {
        const char* name;
        const Bytes& file;
        int32_t reduceTo;
        int32_t w, h; // decoded
        int32_t fullW, fullH;
    };
    // The decoder picks the largest of the divisions by 1, 2, 4 and 8 that keeps the longer side
    // at or above reduceTo. With 1001, half would give 1000, too small, so the full size stays; 10
    // still stops at an eighth, 250 x 125. For the turned picture (upright 1000 x 2000) and 600,
    // half gives 1000, a quarter would give 500 < 600, so the result is 500 x 1000.
    const Case cases[] = {
        {"not asked", landscape, 0, 2000, 1000, 2000, 1000},
        {"the size itself", landscape, 2000, 2000, 1000, 2000, 1000},
        {"just above half", landscape, 1001, 2000, 1000, 2000, 1000},
        {"half", landscape, 1000, 1000, 500, 2000, 1000},
        {"a quarter", landscape, 500, 500, 250, 2000, 1000},
        {"an eighth at most", landscape, 10, 250, 125, 2000, 1000},
        {"turned upright", turned, 600, 500, 1000, 1000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMyBmp out;
        TMessage error;
        int32_t fullW = 0, fullH = 0;
        ASSERT_TRUE(JpegDecodeUpright(c.file.data(), c.file.size(), out, &error, c.reduceTo, &fullW,
                                      &fullH))
            << error;
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        EXPECT_EQ(fullW, c.fullW);
        EXPECT_EQ(fullH, c.fullH);
    }
}

TEST(PlayerPictures, BrokenWebpIsRefusedWithAMessage)
{
    // 40 x 30 lossless: 1200 pixels, the count the size limit at the end is set one below.
    const Bytes good = Webp(Smooth(40, 30));
    // A 3 x 2 picture that every refusal must leave as it was, so a failed decode never overwrites
    // its output.
    TMyBmp untouched = Smooth(3, 2);
    struct Case {
        const char* name;
        Bytes file;
        const char* key;
    };
    Bytes damaged = good;
    // Everything from byte 30 on is flipped, leaving the start of the file intact and damaging the
    // coded data after it.
    for (size_t i = 30; i < damaged.size(); i++)
        damaged[i] ^= 0x5A;
    // Each refusal has its own message key. An empty or wrong-kind RIFF is not WebP, a truncated
    // file is cut short, damaged data is invalid, and an animated file is refused as animated.
    const Case cases[] = {
        {"empty", {}, "MS_NotWebp"},
        {"RIFF of another kind", Bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}),
         "MS_NotWebp"},
        {"cut in the middle", Bytes(good.begin(), good.begin() + long(good.size() / 2)),
         "MS_WebpCutShort"},
        {"header only", Bytes(good.begin(), good.begin() + 12), "MS_WebpCutShort"},
        {"damaged data", damaged, "MS_WebpInvalid"},
        // The extended header alone, its animation flag set: 24 x 16 frames.
        {"animation", Bytes({'R', 'I', 'F', 'F', 22, 0,    0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
                             'X', 10,  0,   0,   0,  0x02, 0, 0, 0,   23,  0,   0,   15,  0,   0}),
         "MS_WebpAnimated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessage error;
        EXPECT_FALSE(WebpDecodeMemory(c.file.data(), c.file.size(), untouched, &error));
        EXPECT_EQ(error.key, c.key);
        EXPECT_EQ(untouched.width, 3);
    }
    TMessage error;
    // The last argument caps the pixel count; 40 * 30 - 1 is one short of the picture, so it is
    // refused as too large.
    EXPECT_FALSE(WebpDecodeMemory(good.data(), good.size(), untouched, &error, 40 * 30 - 1));
    EXPECT_EQ(error.key, "MS_WebpTooLarge");
}

TEST(NewJigsawNames, DefaultsAndChecks)
{
    // Fifty two-byte characters: 100 bytes, at the length limit the checks below accept, while one
    // more character is refused.
    const std::string polish50 = [] {
        std::string s;
        for (int i = 0; i < 50; i++)
            s += "\xC5\xBC"; // ż
        return s;
    }();
    struct DefaultCase {
        std::string path;
        std::string name;
    };
    // The default name drops the folder and the last extension, and strips leading dots and
    // spaces. It turns a backslash into a hyphen, drops control characters and collapses a double
    // dot. It is shortened to what CheckJigsawName accepts: the last case loses its trailing "x".
    // A name of dots alone gives an empty default.
    const DefaultCase defaults[] = {
        {"/photos/Beach at dusk.jpg", "Beach at dusk"},
        {"/photos/noext", "noext"},
        {"/photos/.hidden.png", "hidden"},
        {"/photos/a..b.webp", "a.b"},
        {"/photos/back\\slash.bmp", "back-slash"},
        {"/photos/tab\there.jpg", "tabhere"},
        {"/photos/ ..  spaced .jpg", "spaced"},
        {"/photos/...", ""},
        {"/photos/" + polish50 + "x.jpg", polish50},
    };
    for (const DefaultCase& c : defaults) {
        SCOPED_TRACE(c.path);
        const std::string name = DefaultJigsawName(c.path);
        EXPECT_EQ(name, c.name);
        std::string stem;
        // Each default is accepted by the check unless it is empty, so a non-empty default never
        // needs editing.
        EXPECT_EQ(CheckJigsawName(name, ".vlr", stem, nullptr), !name.empty());
    }

    struct CheckCase {
        std::string name;
        const char* key; // empty when accepted
        std::string stem;
    };
    // Accepted names are trimmed and lose a ".vlr" suffix in any case; inner dots and spaces stay.
    // Refused names are empty or blank, hold a path separator, a double dot, a leading dot, a
    // control character, a NUL or a byte that is not UTF-8, or run past the limit.
    const CheckCase checks[] = {
        {"Harbour", "", "Harbour"},
        {"  Harbour  ", "", "Harbour"},
        {"Harbour.VLR", "", "Harbour"},
        {"v1.2 final", "", "v1.2 final"},
        {polish50, "", polish50},
        {"", "MS_JigsawNameEmpty", ""},
        {"   ", "MS_JigsawNameEmpty", ""},
        {".vlr", "MS_JigsawNameUnsafe", ""},
        {"../evil", "MS_JigsawNameUnsafe", ""},
        {"a/b", "MS_JigsawNameUnsafe", ""},
        {"a\\b", "MS_JigsawNameUnsafe", ""},
        {"..", "MS_JigsawNameUnsafe", ""},
        {"a..b", "MS_JigsawNameUnsafe", ""},
        {".hidden", "MS_JigsawNameUnsafe", ""},
        {"line\nbreak", "MS_JigsawNameUnsafe", ""},
        {std::string("nul\0x", 5), "MS_JigsawNameUnsafe", ""},
        {"bad \xFF byte", "MS_JigsawNameUnsafe", ""},
        {polish50 + "x", "MS_JigsawNameTooLong", ""},
    };
    for (const CheckCase& c : checks) {
        SCOPED_TRACE(c.name);
        // The stem starts as "unchanged" so the last check proves a refusal leaves it untouched.
        std::string stem = "unchanged";
        TMessage error;
        EXPECT_EQ(CheckJigsawName(c.name, ".vlr", stem, &error), *c.key == 0);
        EXPECT_EQ(error.key, c.key);
        EXPECT_EQ(stem, *c.key == 0 ? c.stem : "unchanged");
    }
}

// The flow in a scratch home with the English texts, the fake front end
// recording what the player is told.
class NewJigsawFlow : public testing::Test {
  protected:
    void SetUp() override
    {
        // The fake front end must be in place before the flow runs, since every message and
        // question the player sees goes through it.
        g.FrontEnd = &fe;
        ASSERT_TRUE(LoadLanguage(g, std::string(VELOR_SOURCE_DIR) + "/data/language/english.lng"));
        Folder = home.Root() / "Jigsaws";
        fs::create_directories(Folder);
        Pictures = home.Root() / "Pictures";
        fs::create_directories(Pictures);
        // The jigsaw folder is given with a trailing slash; the made file's path is expected as
        // Folder / name + ".vlr".
        g.Files.sUserJigDir = Folder.string() + "/";
        // The picture an opened jigsaw writes goes to this scratch file, outside Folder, so
        // FolderFiles never sees it.
        g.Files.sTempBmp = (home.Root() / "scratch.tmp").string();
    }

    // Writes a picture file under Pictures, outside the jigsaw folder, and returns its path.
    std::string Picture(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = Pictures / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // Lists the names in the jigsaw folder, so a leftover temporary file or an escaped path shows
    // up as an extra entry.
    std::set<std::string> FolderFiles() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder))
            names.insert(e.path().filename().string());
        return names;
    }

    // The worded message the player sees.
    std::string Shown(const TMessage& m) { return BreakLines(MessageText(g.Lang, m)); }

    // Made is cleared first, so after a refused or cancelled run it stays empty instead of holding
    // the previous jigsaw's path.
    bool Make(const std::string& picture, const std::string& name, const std::string& info = {},
              const TNewJigsawHooks& hooks = {})
    {
        Made.clear();
        return NewJigsawFromPicture(g, picture, name, info, Made, hooks);
    }

    TTempHome home{"newjigsaw"};
    TFakeFrontEnd fe;
    TGame g;
    fs::path Folder;
    fs::path Pictures;
    std::string Made;
};

TEST_F(NewJigsawFlow, AMadeJigsawOpensWithItsNameInfoAndSize)
{
    const TMyBmp wide = Smooth(2400, 1500);
    const TMyBmp tall = Smooth(1000, 2000);
    const TMyBmp thin = Smooth(200, 3400); // stored lying, to be turned upright
    struct Case {
        const char* name;
        std::string picture;
        std::string info;  // as given
        std::string shown; // as read back
        int32_t w, h;
        double meanDiff;      // against the source shrunk to w x h
        const TMyBmp* source; // upright
    };
    const TMyBmp small = Smooth(640, 400);
    // The longer side is capped at 1600 and the other scaled to match, and a smaller picture is
    // kept as it is. 2400 x 1500 becomes 1600 x 1000 and 1000 x 2000 becomes 800 x 1600. The
    // turned 200 x 3400 becomes 94 x 1600, since 200 * 1600 / 3400 is 94.1.
    const Case cases[] = {
        {"Harbour", Picture("harbour.png", Png(small, home.Root() / "p.png")),
         "Harbour\nPhoto: me \xC3\x9C", "Harbour\nPhoto: me \xC3\x9C", 640, 400, 2.0, &small},
        {"Wide photo", Picture("wide.jpg", Jpeg(wide)), "", "Wide photo", 1600, 1000, 2.0, &wide},
        {"Tall", Picture("tall.webp", Webp(tall, 90)), "Tall one", "Tall one", 800, 1600, 2.5,
         &tall},
        {"Smallest", Picture("smallest.bmp", Bmp(Smooth(JIG_MIN_SIDE, JIG_MIN_SIDE))), "",
         "Smallest", JIG_MIN_SIDE, JIG_MIN_SIDE, 0, nullptr},
        {"Upright",
         Picture("thin.jpg", WithExif(Jpeg(StoredAs(thin, 6)), ExifSegment(6, true), false)), "",
         "Upright", 94, 1600, 3.0, &thin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On failure the first message shown is printed, since it names what went wrong.
        ASSERT_TRUE(Make(c.picture, c.name, c.info)) << (fe.messages.empty() ? "" : fe.messages[0]);
        EXPECT_TRUE(fe.messages.empty());
        EXPECT_EQ(Made, (Folder / (std::string(c.name) + ".vlr")).string());

        TJigRead examined;
        // Examining fills g.DlgJigP with the jigsaw's picture size without opening it.
        ASSERT_TRUE(ReadJigsaw(g, Made, JIG_EXAMINE, examined)) << examined.Error;
        EXPECT_EQ(g.DlgJigP.ImageW, c.w);
        EXPECT_EQ(g.DlgJigP.ImageH, c.h);
        TJigRead opened;
        // Opening reads back the info text and writes the jigsaw's picture to g.Files.sTempBmp; an
        // empty info comes back as the jigsaw's name.
        ASSERT_TRUE(ReadJigsaw(g, Made, JIG_OPEN, opened)) << opened.Error;
        EXPECT_EQ(opened.Info, c.shown);
        TMessage error;
        ASSERT_TRUE(DecodePictureFile(g.Files.sTempBmp, g.LoadBmp, &error)) << error;
        // The scratch picture is removed so the next case decodes only what its own jigsaw wrote.
        fs::remove(g.Files.sTempBmp);
        ASSERT_EQ(g.LoadBmp.width, c.w);
        ASSERT_EQ(g.LoadBmp.height, c.h);
        if (c.source) {
            TMyBmp expected;
            ASSERT_TRUE(BmpCreate24(expected, c.w, c.h));
            // The source is shrunk to the jigsaw's size and compared; the smallest case has no
            // source, so only its size is checked.
            ShrinkInto(expected, *c.source);
            EXPECT_LT(MeanAbsDiff(g.LoadBmp, expected), c.meanDiff);
        }
    }
    // Nothing but the jigsaws themselves.
    EXPECT_EQ(FolderFiles(), (std::set<std::string>{"Harbour.vlr", "Wide photo.vlr", "Tall.vlr",
                                                    "Smallest.vlr", "Upright.vlr"}));
}

TEST_F(NewJigsawFlow, ATinyPictureIsRefusedWithTheMessage)
{
    struct Case {
        const char* file;
        int32_t w, h;           // the picture
        int32_t shownW, shownH; // at the jigsaw's size
        bool made;
    };
    // The limit applies after scaling to the jigsaw's size, and the message quotes that scaled
    // size. 4000 x 149 scales by 0.4 to 1600 x 59.6, rounded to 60, and is made; 148 gives 59.2,
    // rounded to 59, and is refused.
    const Case cases[] = {
        {"narrow.bmp", JIG_MIN_SIDE - 1, 200, JIG_MIN_SIDE - 1, 200, false},
        {"low.png", 200, JIG_MIN_SIDE - 1, 200, JIG_MIN_SIDE - 1, false},
        // Scaled to 1600 pixels, the shorter side keeps 59.6 and 59.2.
        {"panorama.bmp", 4000, 149, 1600, 60, true},
        {"thinner.bmp", 4000, 148, 1600, 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fe.messages.clear();
        const TMyBmp p = Smooth(c.w, c.h);
        const std::string path = Picture(
            c.file, std::string(c.file).ends_with(".png") ? Png(p, home.Root() / "p.png") : Bmp(p));
        EXPECT_EQ(Make(path, "Tiny"), c.made);
        if (c.made) {
            EXPECT_TRUE(fe.messages.empty());
            // A made jigsaw is removed so the empty-folder check of the later cases holds.
            fs::remove(Made);
            continue;
        }
        ASSERT_EQ(fe.messages.size(), 1u);
        EXPECT_EQ(fe.messages[0], Shown(ErrorMessage(MS_JigsawPictureTooSmall, c.file, c.shownW,
                                                     c.shownH, JIG_MIN_SIDE)));
        EXPECT_TRUE(FolderFiles().empty());
    }
}

TEST_F(NewJigsawFlow, AnExistingNameIsReplacedOnlyWhenThePlayerSaysSo)
{
    const std::string picture = Picture("new.png", Png(Smooth(120, 90), home.Root() / "p.png"));
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        int answer;
        bool replaced;
    };
    for (const Case c : {Case{ANSWER_NO, false}, Case{ANSWER_YES, true}}) {
        SCOPED_TRACE(c.answer);
        // The old file is three bytes that cannot be read as a jigsaw, so examining it afterwards
        // tells whether it was replaced.
        std::ofstream(Folder / "Lake.vlr", std::ios::binary).write("old", 3);
        fe.messages.clear();
        fe.answer = c.answer;
        EXPECT_EQ(Make(picture, "Lake"), c.replaced);
        ASSERT_EQ(fe.messages.size(), 1u);
        EXPECT_EQ(fe.messages[0],
                  Shown(TMessage::Keyed("Load/Save Form", "Q_OverwriteFile", {"Lake.vlr"}, 0)));
        EXPECT_EQ(ReadBytes(Folder / "Lake.vlr") == old, !c.replaced);
        // Only the one file is left: the run leaves nothing else in the folder, whichever the
        // answer.
        EXPECT_EQ(FolderFiles(), std::set<std::string>{"Lake.vlr"});
        TJigRead r;
        EXPECT_EQ(ReadJigsaw(g, (Folder / "Lake.vlr").string(), JIG_EXAMINE, r), c.replaced);
    }
}

// Every disk step of the save fails in turn, for a new name and over an old
// jigsaw: the folder keeps exactly what it had, and the player hears once.
TEST_F(NewJigsawFlow, AFailureMidwayLeavesNothingBehind)
{
    const std::string picture = Picture("p.webp", Webp(Smooth(200, 150)));
    // -1 fails no step but records each one, giving the number of disk steps a successful save
    // takes; there are at least four.
    TFailAfterSteps counter(-1);
    TNewJigsawHooks counting;
    counting.Faults = &counter;
    ASSERT_TRUE(Make(picture, "Counted", "", counting));
    const size_t steps = counter.Steps.size();
    ASSERT_GE(steps, 4u);
    fs::remove(Made);

    for (const bool replacing : {false, true}) {
        for (size_t k = 0; k < steps; k++) {
            SCOPED_TRACE((replacing ? "replacing, step " : "new, step ") + std::to_string(k));
            if (replacing)
                std::ofstream(Folder / "Broken.vlr", std::ios::binary).write("old", 3);
            fe.messages.clear();
            fe.answer = ANSWER_YES;
            // Fails the k-th recorded step; FailedStep then reports which step that was.
            TFailAfterSteps faults{int32_t(k)};
            TNewJigsawHooks hooks;
            hooks.Faults = &faults;
            const bool made = Make(picture, "Broken", "", hooks);
            TSaveStep failed{};
            ASSERT_TRUE(faults.FailedStep(failed));
            // Once the file has its name it is whole: only the folder's
            // sync is left, and that failing does not undo the jigsaw.
            const bool named = failed == TSaveStep::SyncFolder;
            EXPECT_EQ(made, named);
            // When replacing, the overwrite question is one message; a failure before the folder
            // sync adds one more, the write error.
            EXPECT_EQ(fe.messages.size(), size_t(replacing) + size_t(!named));
            // A failed write reports a full disk, the other steps EIO.
            const int err = failed == TSaveStep::Write ? ENOSPC : EIO;
            if (!named) {
                EXPECT_EQ(fe.messages.back(),
                          Shown(ErrorMessage(MS_CantWriteFile, (Folder / "Broken.vlr").string(),
                                             std::strerror(err))));
            }
            // After a failure before the rename the folder holds only what it had: nothing for a
            // new name, the old bytes when replacing.
            const bool present = replacing || named;
            EXPECT_EQ(FolderFiles(),
                      present ? std::set<std::string>{"Broken.vlr"} : std::set<std::string>{});
            if (replacing && !named) {
                EXPECT_EQ(ReadBytes(Folder / "Broken.vlr"), (Bytes{'o', 'l', 'd'}));
            }
            if (named) {
                TJigRead r;
                EXPECT_TRUE(ReadJigsaw(g, (Folder / "Broken.vlr").string(), JIG_EXAMINE, r));
            }
            // The file is removed so each step starts from the same folder.
            fs::remove(Folder / "Broken.vlr");
        }
    }
}

// The cancel is asked after every step; stopped at any of them, the
// folder keeps what it had and nothing is said.
TEST_F(NewJigsawFlow, ACancelAtAnyStepLeavesNothingBehind)
{
    const std::string picture = Picture("p.jpg", Jpeg(Smooth(300, 200)));
    int asked = 0;
    TNewJigsawHooks counting;
    // Always answers "go on" while counting how often it is asked; the count sets how many cancel
    // points are tried.
    counting.Cancelled = [&]() {
        ++asked;
        return false;
    };
    ASSERT_TRUE(Make(picture, "Counted", "", counting));
    fs::remove(Made);
    ASSERT_GE(asked, 4);

    for (const bool replacing : {false, true}) {
        for (int k = 1; k <= asked; k++) {
            SCOPED_TRACE((replacing ? "replacing, cancel " : "new, cancel ") + std::to_string(k));
            if (replacing)
                std::ofstream(Folder / "Stopped.vlr", std::ios::binary).write("old", 3);
            fe.messages.clear();
            fe.answer = ANSWER_YES;
            int calls = 0;
            TNewJigsawHooks hooks;
            // Returns true only on call k. Calls must then equal k, so the flow stops asking once
            // told to cancel.
            hooks.Cancelled = [&]() { return ++calls == k; };
            EXPECT_FALSE(Make(picture, "Stopped", "", hooks));
            EXPECT_EQ(calls, k);
            // A cancel is never reported; the only message is the overwrite question when
            // replacing.
            EXPECT_EQ(fe.messages.size(), size_t(replacing)); // the question alone
            EXPECT_TRUE(Made.empty());
            EXPECT_EQ(FolderFiles(),
                      replacing ? std::set<std::string>{"Stopped.vlr"} : std::set<std::string>{});
            if (replacing) {
                EXPECT_EQ(ReadBytes(Folder / "Stopped.vlr"), (Bytes{'o', 'l', 'd'}));
            }
            fs::remove(Folder / "Stopped.vlr");
        }
    }
    // However the run ends, the busy and progress states are cleared.
    EXPECT_FALSE(g.bBusy);
    EXPECT_FALSE(g.bProgress);
}

TEST_F(NewJigsawFlow, AHostileNameIsRefusedAndNothingIsWritten)
{
    const std::string picture = Picture("p.bmp", Bmp(Smooth(100, 80)));
    struct Case {
        std::string name;
        TMessage shown;
    };
    // Each bad name is refused with the message for its kind, quoting the name as given where the
    // kind takes it; too long quotes JIGSAW_NAME_MAX.
    const Case cases[] = {
        {"../escaped", ErrorMessage(MS_JigsawNameUnsafe, "../escaped")},
        {"sub/dir", ErrorMessage(MS_JigsawNameUnsafe, "sub/dir")},
        {"..", ErrorMessage(MS_JigsawNameUnsafe, "..")},
        {"", ErrorMessage(MS_JigsawNameEmpty)},
        {std::string(JIGSAW_NAME_MAX + 1, 'x'),
         ErrorMessage(MS_JigsawNameTooLong, JIGSAW_NAME_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fe.messages.clear();
        EXPECT_FALSE(Make(picture, c.name));
        ASSERT_EQ(fe.messages.size(), 1u);
        EXPECT_EQ(fe.messages[0], Shown(c.shown));
    }
    // Nothing reached the folder, its parent through "..", or a subfolder.
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_FALSE(fs::exists(home.Root() / "escaped.vlr"));
    EXPECT_FALSE(fs::exists(Folder / "sub"));
}

TEST_F(NewJigsawFlow, APictureThatIsNoneIsRefusedWithTheDecodersWord)
{
    // Bytes that are no picture, behind a .jpg name: the format is judged from the content.
    const std::string path = Picture("notes.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '!'});
    EXPECT_FALSE(Make(path, "Notes"));
    ASSERT_EQ(fe.messages.size(), 1u);
    // The decoder's refusal is shown inside the file message, with the picture's path.
    EXPECT_EQ(fe.messages[0],
              Shown(ErrorMessageWith(MS_InFile, ErrorMessage(MS_NotAPicture), path)));
    EXPECT_TRUE(FolderFiles().empty());
}

// The maker tool takes the same pictures: a WebP, and a camera's JPEG that
// it turns upright.
TEST(NewJigsawTool, TakesWebpAndTurnsExifPhotosUpright)
{
#ifndef VELOR_MAKE_JIGSAW
    // Without the tool's path from the build there is nothing to run, so the test is skipped.
    GTEST_SKIP() << "velor-make-jigsaw is not built in this configuration";
#else
    TTempHome home("makejigsaw-tool");
    const fs::path dir = home.Root();
    // Writes bytes to the scratch folder and returns the file's path.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream((dir / name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (dir / name).string();
    };
    const std::string webp = write("leaf.webp", Webp(Smooth(300, 200), 90));
    // Orientation 8 swaps the axes, so the 300 x 200 stored picture must give a 200 x 300 jigsaw.
    const std::string camera =
        write("camera.jpg", WithExif(Jpeg(Smooth(300, 200)), ExifSegment(8, false), false));
    struct Case {
        const std::string& picture;
        int32_t w, h;
    };
    TGame g;
    for (const Case& c : {Case{webp, 300, 200}, Case{camera, 200, 300}}) {
        SCOPED_TRACE(c.picture);
        // Both cases write the same output path; each run must succeed and be examined before the
        // next.
        const std::string out = (dir / "made.vlr").string();
        // The tool gets the picture and the output path; its output goes to a log file and is
        // printed if it fails.
        const TToolRun run = RunTool(VELOR_MAKE_JIGSAW, {c.picture, out}, (dir / "log").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        TJigRead r;
        // The same examine as the in-game flow checks the picture size the tool stored.
        ASSERT_TRUE(ReadJigsaw(g, out, JIG_EXAMINE, r)) << r.Error;
        EXPECT_EQ(g.DlgJigP.ImageW, c.w);
        EXPECT_EQ(g.DlgJigP.ImageH, c.h);
    }
#endif
}

} // namespace
