// Bitmap engine: rectangles, clipping, transfers, resampling, turns, fills.
// The fast loops are checked against slow references written straight from
// the rules, over whole bitmaps with random content (fixed seeds).
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/mybmp.h"

namespace {

using Rng = std::mt19937;

// Draws uniformly from lo to hi with both ends included. Each call builds a fresh distribution
// over the shared engine, so for a fixed seed the order of calls alone fixes every value a test
// sees.
int32_t Rand(Rng& rng, int32_t lo, int32_t hi)
{
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// A bpp of 4 makes a 32-bit record and any other value makes a 24-bit one. A failed create is only
// a non-fatal expectation, and the record is still returned.
TMyBmp Make(int32_t w, int32_t h, int32_t bpp)
{
    TMyBmp b;
    const bool ok = bpp == 4 ? BmpCreate32(b, w, h) : BmpCreate24(b, w, h);
    EXPECT_TRUE(ok) << w << "x" << h << "x" << bpp;
    return b;
}

// Random bytes everywhere, padding included, so stray writes show up.
TMyBmp MakeRandom(int32_t w, int32_t h, int32_t bpp, Rng& rng)
{
    // Filling all size bytes includes the row padding past width x bpp. Byte-for-byte comparisons
    // can then catch writes that land in the padding.
    TMyBmp b = Make(w, h, bpp);
    for (int32_t i = 0; i < b.size; ++i)
        b.bits[i] = static_cast<uint8_t>(rng());
    return b;
}

// Depends on Make giving the same stride for the same width, height and depth. The memcpy of size
// bytes then duplicates pixels and padding exactly.
TMyBmp Clone(const TMyBmp& s)
{
    TMyBmp b = Make(s.width, s.height, s.bytesPerPixel);
    std::memcpy(b.bits, s.bits, static_cast<size_t>(s.size));
    return b;
}

// Size, width and height must match before the bytes are compared. Padding bytes count too, which
// is why the random fill covers them.
bool SameBytes(const TMyBmp& a, const TMyBmp& b)
{
    return a.size == b.size && a.width == b.width && a.height == b.height &&
           std::memcmp(a.bits, b.bits, static_cast<size_t>(a.size)) == 0;
}

// Runs a check once with the processor's vector loops and once with the
// portable ones.
template <class Fn> void BothLoopKinds(Fn fn)
{
    // A fresh lambda call per loop kind. Tests that re-seed their engine inside the lambda
    // therefore run the same cases under both loop kinds, and SCOPED_TRACE labels any failure with
    // the kind.
    for (const TBmpLoops loops : {TBmpLoops::Fastest, TBmpLoops::Portable}) {
        SCOPED_TRACE(loops == TBmpLoops::Fastest ? "vector loops" : "portable loops");
        fn(loops);
    }
}

// ---------------------------------------------------------------- rectangles

TEST(MyRect, SetAndContain)
{
    // A default rectangle is empty, with its edges at RECT_UNSET.
    TMyRect r;
    EXPECT_TRUE(RectIsEmpty(r));
    EXPECT_EQ(r.Left, RECT_UNSET);
    // Right and Bottom are inclusive: 10 + 5 - 1 = 14 and 20 + 3 - 1 = 22. The cases below show
    // the corners inside and one step past them outside.
    RectSetLTWH(r, 10, 20, 5, 3);
    EXPECT_EQ(r.Right, 14);
    EXPECT_EQ(r.Bottom, 22);
    EXPECT_FALSE(RectIsEmpty(r));
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {{14, 22, true},  {15, 22, false}, {10, 20, true}, {9, 20, false},
                 {10, 19, false}, {14, 23, false}, {12, 21, true}};
    for (const Case& c : cases)
        EXPECT_EQ(RectContains(r, c.x, c.y), c.inside) << c.x << "," << c.y;

    // From edges the sizes are derived the same inclusive way: 6 - (-3) + 1 = 10 wide, and 4 - 4 +
    // 1 = 1 high.
    RectSetLTRB(r, -3, 4, 6, 4);
    EXPECT_EQ(r.Width, 10);
    EXPECT_EQ(r.Height, 1);
    RectClear(r);
    EXPECT_TRUE(RectIsEmpty(r));
    EXPECT_EQ(r.Bottom, RECT_UNSET);
    EXPECT_EQ(r.Width, 0);
}

TEST(MyRect, MoveGrowInflate)
{
    TMyRect r;
    RectSetLTWH(r, 10, 20, 5, 3);
    // Moving keeps the size: 5 x 3 at (0, 1) ends at Right 0 + 5 - 1 = 4 and Bottom 1 + 3 - 1 = 3.
    RectMoveTo(r, 0, 1);
    EXPECT_EQ(r.Right, 4);
    EXPECT_EQ(r.Bottom, 3);
    EXPECT_EQ(r.Width, 5);
    RectSetRightBottom(r, 9, 1);
    EXPECT_EQ(r.Width, 10);
    EXPECT_EQ(r.Height, 1);
    // Grow shifts Left and Top by the first pair and adds the second pair to the sizes. Left 0 - 1
    // = -1, Top 1 - 2 = -1, Width 10 + 3 = 13, Height 1 + 4 = 5, so Right = -1 + 13 - 1 = 11 and
    // Bottom = -1 + 5 - 1 = 3.
    RectGrow(r, -1, -2, 3, 4);
    EXPECT_EQ(r.Left, -1);
    EXPECT_EQ(r.Top, -1);
    EXPECT_EQ(r.Width, 13);
    EXPECT_EQ(r.Height, 5);
    EXPECT_EQ(r.Right, 11);
    EXPECT_EQ(r.Bottom, 3);
    // Inflate adds to each edge instead: Left -2, Top 1, Right 14, Bottom 3 - 4 = -1. The sizes
    // are then derived from the edges, 17 wide and -1 - 1 + 1 = -1 high, and a negative height
    // counts as empty.
    RectInflate(r, -1, 2, 3, -4);
    EXPECT_EQ(r.Left, -2);
    EXPECT_EQ(r.Top, 1);
    EXPECT_EQ(r.Right, 14);
    EXPECT_EQ(r.Bottom, -1);
    EXPECT_EQ(r.Width, 17);
    EXPECT_EQ(r.Height, -1);
    EXPECT_TRUE(RectIsEmpty(r));
}

TEST(MyRect, Union)
{
    TMyRect r;
    // On an empty rectangle the union simply takes the given edges, so the sizes come out
    // inclusive: 9 - 4 + 1 = 6 and 7 - 5 + 1 = 3.
    RectUnion(r, 4, 5, 9, 7);
    EXPECT_EQ(r.Left, 4);
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Right, 9);
    EXPECT_EQ(r.Bottom, 7);
    EXPECT_EQ(r.Width, 6);
    EXPECT_EQ(r.Height, 3);
    // After that it keeps the smaller Left/Top and the larger Right/Bottom: (4, 1) to (12, 7), 9 x
    // 7.
    RectUnion(r, 6, 1, 12, 6);
    EXPECT_EQ(r.Left, 4);
    EXPECT_EQ(r.Top, 1);
    EXPECT_EQ(r.Right, 12);
    EXPECT_EQ(r.Bottom, 7);
    EXPECT_EQ(r.Width, 9);
    EXPECT_EQ(r.Height, 7);
    // Only the unset edges take the new value unconditionally.
    TMyRect half;
    // Only Left is set. Left keeps 50 as the smaller value, the unset edges take 2, 70 and 3, and
    // the width becomes 70 - 50 + 1 = 21.
    half.Left = 50;
    RectUnion(half, 60, 2, 70, 3);
    EXPECT_EQ(half.Left, 50);
    EXPECT_EQ(half.Right, 70);
    EXPECT_EQ(half.Width, 21);
}

TEST(MyRect, Intersect)
{
    struct Case {
        int32_t a[4], b[4]; // left, top, right, bottom
        bool overlap;
        int32_t out[4];
    } cases[] = {
        {{0, 0, 9, 9}, {9, 3, 20, 5}, true, {9, 3, 9, 5}},   // one shared column
        {{0, 0, 9, 9}, {10, 0, 20, 9}, false, {0, 0, 0, 0}}, // touching, apart
        {{0, 0, 9, 9}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},    // inside
        {{5, 5, 9, 9}, {0, 0, 20, 5}, true, {5, 5, 9, 5}},   // one shared row
        {{0, 0, 9, 9}, {0, 10, 9, 12}, false, {0, 0, 0, 0}},
        {{-5, -5, 0, 0}, {0, 0, 3, 3}, true, {0, 0, 0, 0}},
    };
    // Edges are inclusive, so rectangles that share just one column, one row or one corner pixel
    // still overlap, while touching at 9 and 10 does not.
    for (const Case& c : cases) {
        TMyRect a, b, out;
        RectSetLTRB(a, c.a[0], c.a[1], c.a[2], c.a[3]);
        RectSetLTRB(b, c.b[0], c.b[1], c.b[2], c.b[3]);
        // The output is filled with unrelated values first, so each result shows it was fully
        // rewritten. On no overlap it is reset to empty with unset edges.
        RectSetLTWH(out, 1, 2, 3, 4);
        ASSERT_EQ(RectIntersect(a, b, &out), c.overlap);
        // With the arguments swapped and no output rectangle, the answer must be the same.
        ASSERT_EQ(RectIntersect(b, a, nullptr), c.overlap);
        if (c.overlap) {
            EXPECT_EQ(out.Left, c.out[0]);
            EXPECT_EQ(out.Top, c.out[1]);
            EXPECT_EQ(out.Right, c.out[2]);
            EXPECT_EQ(out.Bottom, c.out[3]);
            EXPECT_EQ(out.Width, c.out[2] - c.out[0] + 1);
        } else {
            EXPECT_TRUE(RectIsEmpty(out));
            EXPECT_EQ(out.Left, RECT_UNSET);
        }
    }
    // Empty rectangles overlap nothing, not even each other at their
    // unset edges.
    TMyRect e1, e2, big, out;
    // Even a huge rectangle finds no overlap with an empty one, and the output is still reset to
    // empty.
    RectSetLTRB(big, -20000, -20000, 20000, 20000);
    EXPECT_FALSE(RectIntersect(e1, e2, &out));
    EXPECT_FALSE(RectIntersect(e1, big, &out));
    EXPECT_TRUE(RectIsEmpty(out));
}

// ------------------------------------------------------------ bitmap records

TEST(MyBmp, CreateLayout)
{
    // Each stride is width x bytes per pixel rounded up to a multiple of four: 1 x 3 = 3 gives 4,
    // 10 x 3 = 30 gives 32, 5 x 3 = 15 gives 16. Exact multiples such as 12 and 28 stay as they
    // are.
    struct Case {
        int32_t w, h, bpp, stride;
    } cases[] = {{1, 1, 3, 4}, {10, 3, 3, 32}, {4, 2, 3, 12}, {7, 5, 4, 28}, {5, 1, 3, 16}};
    for (const Case& c : cases) {
        // A new record is zero-filled, owns its memory (bits equals the owned pointer), and has
        // alpha only at four bytes per pixel.
        TMyBmp b = Make(c.w, c.h, c.bpp);
        EXPECT_EQ(b.stride, c.stride);
        EXPECT_EQ(b.size, c.stride * c.h);
        EXPECT_EQ(b.bytesPerPixel, c.bpp);
        EXPECT_EQ(b.hasAlpha, c.bpp == 4);
        EXPECT_NE(b.bitmap, nullptr);
        EXPECT_EQ(b.bits, b.bitmap.get());
        for (int32_t i = 0; i < b.size; ++i)
            ASSERT_EQ(b.bits[i], 0);
        // Row 0 is the last row in memory.
        EXPECT_EQ(BmpRowPtr(b, 0), b.bits + (c.h - 1) * c.stride);
        // Row h - 1 is the first row in memory, so pixel (1, h - 1) sits one pixel, bpp bytes,
        // from the start of bits.
        EXPECT_EQ(BmpPixelPtr(b, 1, c.h - 1), b.bits + c.bpp);
    }
}

TEST(MyBmp, CreateRefusesBadSizes)
{
    struct Case {
        int32_t w, h;
        bool alpha;
    } cases[] = {{0, 5, false},
                 {5, 0, false},
                 {-1, 5, true},
                 {5, -7, false},
                 {BMP_MAX_SIDE + 1, 1, false},
                 {1, BMP_MAX_SIDE + 1, true},
                 {BMP_MAX_SIDE, BMP_MAX_SIDE, false}, // over 2 GB
                 {BMP_MAX_SIDE, 20000, true}};
    for (const Case& c : cases) {
        // Each case starts from a valid 3 x 3 record, so a refused create must also release what
        // the record held and leave it empty.
        TMyBmp b = Make(3, 3, 3);
        const bool ok = c.alpha ? BmpCreate32(b, c.w, c.h) : BmpCreate24(b, c.w, c.h);
        EXPECT_FALSE(ok) << c.w << "x" << c.h;
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.bits, nullptr);
        EXPECT_EQ(b.bitmap, nullptr);
    }
    // The largest side is fine on its own.
    TMyBmp wide;
    // Only the product of the sides is refused, so BMP_MAX_SIDE wide by 2 high is created.
    EXPECT_TRUE(BmpCreate24(wide, BMP_MAX_SIDE, 2));
}

TEST(MyBmp, AttachFreeClear)
{
    // The vector has 129 bytes, one more than the 4 rows x 32 bytes the views below describe, and
    // it stays owned by the vector throughout.
    std::vector<uint8_t> mem(32 * 4 + 1, 0);
    TMyBmp b = Make(2, 2, 4);
    // The given stride of 30 is shorter than 10 x 3 = 30 rounded up to 32. The call returns false,
    // but the record still becomes a view of mem with stride 32 and size 128, and its own earlier
    // memory is released.
    EXPECT_FALSE(BmpAttach(b, mem.data(), 10, 4, 3, 30));
    EXPECT_EQ(b.bitmap, nullptr); // the owned memory went
    EXPECT_EQ(b.stride, 32);
    EXPECT_EQ(b.size, 128);
    EXPECT_EQ(b.bits, mem.data());
    // Image row 0 is memory row 3, so x = 9 starts at byte 3 x 32 + 27. The colour's top byte 0x11
    // is stored first and its low byte 0x33 third.
    BmpSetPixel(b, 9, 0, 0x112233);
    EXPECT_EQ(mem[3 * 32 + 27], 0x11); // image row 0 is the last memory row
    EXPECT_EQ(mem[3 * 32 + 29], 0x33);

    // With a stride that already fits and four bytes per pixel, the call succeeds and the view has
    // alpha.
    EXPECT_TRUE(BmpAttach(b, mem.data(), 8, 4, 4, 32));
    EXPECT_TRUE(b.hasAlpha);
    BmpFree(b); // a view: the memory stays with its owner
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.bits, nullptr);
    EXPECT_EQ(mem.size(), 129u);

    struct Bad {
        uint8_t* bits;
        int32_t w, h, bpp, stride;
    } bad[] = {{nullptr, 4, 4, 3, 12},     {mem.data(), 0, 4, 3, 12},
               {mem.data(), 4, 4, 2, 12},  {mem.data(), 5, 4, 3, 12},
               {mem.data(), 4, 4, 3, -12}, {mem.data(), 1 << 20, 1, 1, 1 << 20}};
    for (const Bad& c : bad) {
        TMyBmp v;
        EXPECT_FALSE(BmpAttach(v, c.bits, c.w, c.h, c.bpp, c.stride));
        EXPECT_EQ(v.width, 0);
        EXPECT_EQ(v.bits, nullptr);
    }

    // Own memory described anew stays owned, within its size.
    TMyBmp own = Make(4, 4, 4);
    uint8_t* ownBits = own.bits;
    // Re-describing a record's own memory keeps ownership while the new layout fits. Here 8 x 3 =
    // 24 bytes by 2 rows gives a size of 48.
    EXPECT_FALSE(BmpAttach(own, ownBits, 8, 2, 3, 24));
    EXPECT_EQ(own.bitmap.get(), ownBits);
    EXPECT_EQ(own.width, 8);
    // The fit is checked against the size from the last description, 48, not the 64 bytes first
    // allocated. At 9 wide the stride is 28, 28 x 2 = 56 exceeds 48, and the record is emptied.
    EXPECT_FALSE(BmpAttach(own, ownBits, 9, 2, 3, 28)); // 56 bytes > 48
    EXPECT_EQ(own.bitmap, nullptr);
    EXPECT_EQ(own.width, 0);

    TMyBmp owned = Make(3, 3, 3);
    // BmpClear drops the owned memory and zeroes the size.
    BmpClear(owned);
    EXPECT_EQ(owned.bitmap, nullptr);
    EXPECT_EQ(owned.size, 0);
    BmpFree(owned); // harmless on an empty record
    EXPECT_EQ(owned.width, 0);
}

TEST(MyBmp, PixelAccess)
{
    TMyBmp b = Make(5, 4, 3);
    BmpSetPixel(b, 2, 1, 0x00AABBCC);
    // Row y = 1 of a 4-high bitmap is memory row 4 - 1 - 1 = 2. With stride 16 (5 x 3 rounded up)
    // and x = 2 at 3 bytes each, the pixel starts at byte 2 x 16 + 6 = 38.
    const uint8_t* p = b.bits + (4 - 1 - 1) * b.stride + 2 * 3;
    EXPECT_EQ(p[0], 0xAA); // blue first
    EXPECT_EQ(p[1], 0xBB);
    EXPECT_EQ(p[2], 0xCC);
    EXPECT_EQ(BmpGetPixel(b, 2, 1), 0x00AABBCC);
    BmpSetPixel(b, 0, 0, 0x7F123456); // the top byte is not a colour
    // Only the low 24 bits are stored, so the read-back drops 0x7F.
    EXPECT_EQ(BmpGetPixel(b, 0, 0), 0x123456);

    struct Outside {
        int32_t x, y;
    } outside[] = {{5, 0}, {0, 4}, {-1, 0}, {0, -1}, {INT32_MIN, 2}, {2, INT32_MAX}};
    // Every coordinate outside, including the int32 extremes, reads -1 as a colour and 0 as alpha.
    for (const Outside& o : outside) {
        EXPECT_EQ(BmpGetPixel(b, o.x, o.y), -1);
        EXPECT_EQ(BmpGetAlpha(b, o.x, o.y), 0);
    }
    // A 24-bit bitmap reports alpha 255 for every pixel inside it.
    EXPECT_EQ(BmpGetAlpha(b, 4, 3), 255); // no alpha: opaque

    TMyBmp a = Make(3, 3, 4);
    // The fourth byte of a 32-bit pixel is its alpha, written here directly through the pixel
    // pointer.
    BmpPixelPtr(a, 1, 2)[3] = 77;
    EXPECT_EQ(BmpGetAlpha(a, 1, 2), 77);
    BmpSetPixel(a, 1, 2, 0x010203);
    EXPECT_EQ(BmpGetAlpha(a, 1, 2), 77); // colour writes keep alpha
    EXPECT_EQ(BmpGetPixel(a, 1, 2), 0x010203);

    TMyBmp empty;
    EXPECT_EQ(BmpGetPixel(empty, 0, 0), -1);
}

TEST(MyBmp, CopyFromBitmapAnyDepth)
{
    Rng rng(11);
    // Sources of 1, 3 and 4 bytes per pixel are all tested. Pixel values are compared through
    // BmpGetPixel, so however that reads each depth is the expected result.
    for (const int32_t bpp : {1, 3, 4}) {
        SCOPED_TRACE(bpp);
        const int32_t w = 13, h = 7;
        // The same rounding to four bytes as the library's: 13 wide gives strides of 16, 40 and
        // 52.
        const int32_t stride = (w * bpp + 3) & ~3;
        std::vector<uint8_t> mem(static_cast<size_t>(stride * h));
        for (uint8_t& v : mem)
            v = static_cast<uint8_t>(rng());
        TMyBmp view;
        BmpAttach(view, mem.data(), w, h, bpp, stride);
        // The target starts as a 32-bit record so the test can show the copy replacing it with
        // owned 24-bit memory without alpha.
        TMyBmp copy = Make(2, 2, 4);
        ASSERT_TRUE(BmpCopyFromBitmap(copy, view));
        EXPECT_EQ(copy.bytesPerPixel, 3);
        EXPECT_FALSE(copy.hasAlpha);
        EXPECT_NE(copy.bitmap, nullptr);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(BmpGetPixel(copy, x, y), BmpGetPixel(view, x, y)) << x << "," << y;
        // A copy onto itself, or from a view into its own memory, keeps the
        // picture.
        TMyBmp before = Clone(copy);
        ASSERT_TRUE(BmpCopyFromBitmap(copy, copy));
        EXPECT_TRUE(SameBytes(copy, before));
        TMyBmp inner;
        // The view starts one pixel into copy's first memory row and keeps copy's stride, with one
        // row fewer. Its image row y is memory row h - 2 - y, which is copy's image row y + 1. So
        // view (x, y) equals before (x + 1, y + 1), and the copy must read the old bytes before it
        // overwrites its own memory.
        BmpAttach(inner, BmpRowPtr(copy, h - 1) + 3, w - 1, h - 1, 3, copy.stride);
        ASSERT_TRUE(BmpCopyFromBitmap(copy, inner));
        EXPECT_EQ(copy.width, w - 1);
        for (int32_t y = 0; y < h - 1; ++y)
            for (int32_t x = 0; x < w - 1; ++x)
                ASSERT_EQ(BmpGetPixel(copy, x, y), BmpGetPixel(before, x + 1, y + 1));
    }
    TMyBmp empty, target = Make(2, 2, 3);
    // An empty source fails and also empties the target.
    EXPECT_FALSE(BmpCopyFromBitmap(target, empty));
    EXPECT_EQ(target.width, 0);
}

// ------------------------------------------------------------------ clipping

TEST(MyBmpClip, ClipToBmp)
{
    // Bitmap 10 x 8. The cases trim x, y, w and h in place, so that a left or top overhang shrinks
    // the size by the same amount.
    TMyBmp b = Make(10, 8, 3);
    struct Case {
        int32_t in[4];
        bool ok;
        int32_t out[4]; // when ok
    } cases[] = {
        {{0, 0, 10, 8}, true, {0, 0, 10, 8}},
        {{-3, 2, 5, 3}, true, {0, 2, 2, 3}},
        {{8, -2, 5, 5}, true, {8, 0, 2, 3}},
        {{10, 0, 1, 1}, false, {}},
        {{-5, 0, 5, 1}, false, {}},
        {{0, 7, 4, 9}, true, {0, 7, 4, 1}},
        {{3, 3, 0, 2}, false, {}},
        {{3, 3, 2, -1}, false, {}},
        {{INT32_MIN, 0, INT32_MAX, 1}, false, {}},
        {{-2, -2, INT32_MAX, INT32_MAX}, true, {0, 0, 10, 8}},
    };
    // From (8, -2, 5, 5) the width is cut to 10 - 8 = 2, and the two rows above 0 come off the
    // height, giving 3. Extremes such as INT32_MIN with INT32_MAX, whose end is -1, must be
    // refused without overflow.
    for (const Case& c : cases) {
        int32_t x = c.in[0], y = c.in[1], w = c.in[2], h = c.in[3];
        ASSERT_EQ(ClipToBmp(b, x, y, w, h), c.ok) << c.in[0] << "," << c.in[1];
        if (c.ok) {
            EXPECT_EQ(x, c.out[0]);
            EXPECT_EQ(y, c.out[1]);
            EXPECT_EQ(w, c.out[2]);
            EXPECT_EQ(h, c.out[3]);
        }
    }
}

TEST(MyBmpClip, ClipBltToBmp)
{
    // Destination 20 x 10. When sw equals w, a trim on the left or top moves sx/sy forward by the
    // same amount, and sw/sh shrink with w/h.
    TMyBmp d = Make(20, 10, 3);
    struct Case {
        int32_t in[8]; // dx, dy, w, h, sx, sy, sw, sh
        bool ok;
        int32_t out[8];
    } cases[] = {
        // Plain: the source moves with the destination.
        {{-3, 0, 10, 5, 4, 1, 10, 5}, true, {0, 0, 7, 5, 7, 1, 7, 5}},
        {{15, 8, 10, 5, 0, 0, 10, 5}, true, {15, 8, 5, 2, 0, 0, 5, 2}},
        {{0, -2, 4, 4, 0, 0, 4, 4}, true, {0, 0, 4, 2, 0, 2, 4, 2}},
        // Horizontal replication: sx stays, sw is kept.
        {{-3, 0, 10, 5, 4, 1, 1, 5}, true, {0, 0, 7, 5, 4, 1, 1, 5}},
        // Vertical replication: sy stays, sh is kept.
        {{2, -4, 3, 9, 0, 6, 3, 1}, true, {2, 0, 3, 5, 0, 6, 3, 1}},
        {{20, 0, 5, 5, 0, 0, 5, 5}, false, {}},
        {{-5, 0, 5, 5, 0, 0, 5, 5}, false, {}},
        {{0, 10, 5, 5, 0, 0, 5, 5}, false, {}},
    };
    // First case: dx = -3 cuts 3 columns, giving dx 0, w 7, sx 4 + 3 = 7 and sw 7. When sw differs
    // from w, as in the one-column case, sx and sw stay as given while the rows trim normally.
    for (const Case& c : cases) {
        int32_t v[8];
        std::memcpy(v, c.in, sizeof v);
        ASSERT_EQ(ClipBltToBmp(d, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.ok)
            << c.in[0] << "," << c.in[1];
        for (int i = 0; i < 8 && c.ok; ++i)
            EXPECT_EQ(v[i], c.out[i]) << "field " << i << " of case " << c.in[0] << "," << c.in[1];
    }
}

TEST(MyBmpClip, ClipBltToRect)
{
    TMyRect clip;
    // The clip is inclusive, 5..14 by 2..9, so it is 10 x 8.
    RectSetLTRB(clip, 5, 2, 14, 9);
    struct Case {
        int32_t in[6]; // dx, dy, w, h, sx, sy
        bool ok;
        int32_t out[6];
    } cases[] = {
        {{0, 0, 20, 20, 0, 0}, true, {5, 2, 10, 8, 5, 2}},
        {{10, 3, 10, 3, 1, 1}, true, {10, 3, 5, 3, 1, 1}}, // stops at Right inclusive
        {{15, 3, 10, 3, 1, 1}, false, {}},
        {{0, 0, 5, 5, 0, 0}, false, {}}, // ends just left of Left
        {{6, 9, 2, 2, 7, 7}, true, {6, 9, 2, 1, 7, 7}},
    };
    // Source offsets move with left and top cuts: the first case cuts 5 and 2, giving sx 5 and sy
    // 2. Cuts on the right or bottom leave sx and sy alone, as in the dx = 10 case, which keeps
    // 10..14.
    for (const Case& c : cases) {
        int32_t v[6];
        std::memcpy(v, c.in, sizeof v);
        ASSERT_EQ(ClipBltToRect(clip, v[0], v[1], v[2], v[3], v[4], v[5]), c.ok) << c.in[0];
        for (int i = 0; i < 6 && c.ok; ++i)
            EXPECT_EQ(v[i], c.out[i]) << "field " << i << " of case " << c.in[0];
    }
    TMyRect empty;
    int32_t dx = 0, dy = 0, w = 5, h = 5, sx = 0, sy = 0;
    // An empty clip rectangle accepts nothing.
    EXPECT_FALSE(ClipBltToRect(empty, dx, dy, w, h, sx, sy));
}

// ----------------------------------------------------------------- transfers

enum class BltKind { Copy, Blend, Key };

// Every destination pixel of the unclipped area that lies in d and in clip
// takes the source pixel the rules assign to it; source pixels outside s
// are never read.
void ReferenceBlt(BltKind kind, TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h,
                  const TMyBmp& s, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const TMyRect* clip, int32_t key)
{
    // Repetition applies only to blend and key transfers, and only when exactly one dimension
    // differs from the source's. If both differ, pixels map one to one. A copy ignores sw and sh
    // entirely.
    const bool repH = kind != BltKind::Copy && w != sw && h == sh;
    const bool repV = kind != BltKind::Copy && h != sh && w == sw;
    for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
            const int32_t X = dx + i, Y = dy + j;
            // A repeated column keeps sx for every i, and a repeated row keeps sy for every j.
            const int32_t SX = repH ? sx : sx + i, SY = repV ? sy : sy + j;
            // Pixels are skipped one at a time: outside d, outside the clip, or mapped to a source
            // pixel outside s. No case shortens the whole row, which is the plain rule the
            // library's clipping must match.
            if (X < 0 || Y < 0 || X >= d.width || Y >= d.height)
                continue;
            if (clip && !RectContains(*clip, X, Y))
                continue;
            if (SX < 0 || SY < 0 || SX >= s.width || SY >= s.height)
                continue;
            uint8_t* dp = BmpPixelPtr(d, X, Y);
            const uint8_t* sp = BmpPixelPtr(s, SX, SY);
            // Only a copy between equal depths moves whole pixels, alpha included. Every other
            // path writes the three colour bytes and leaves the destination's alpha byte as it
            // was.
            if (kind == BltKind::Copy && d.bytesPerPixel == s.bytesPerPixel) {
                std::memcpy(dp, sp, static_cast<size_t>(d.bytesPerPixel));
                continue;
            }
            // The key is a GetPixel value, whose bits 16..23 are the first byte in memory. Only an
            // exact match on all three bytes is spared.
            if (kind == BltKind::Key && sp[0] == ((key >> 16) & 255) &&
                sp[1] == ((key >> 8) & 255) && sp[2] == (key & 255))
                continue;
            // For a copy between depths, a key transfer or a 24-bit source, a is 255, and (dp x 0
            // + sp x 255) / 255 gives sp exactly. A blend with alpha 128 of 255 over 0 gives 255 x
            // 128 / 255 = 128, with division truncating.
            const int a = kind == BltKind::Blend && s.bytesPerPixel == 4 ? sp[3] : 255;
            for (int c = 0; c < 3; ++c)
                dp[c] = static_cast<uint8_t>((dp[c] * (255 - a) + sp[c] * a) / 255);
        }
    }
}

// Only the blend takes the loop kind. The copy takes neither clip nor source size, and the key
// transfer takes no loop kind, so those run one way whatever is passed.
void RunBlt(BltKind kind, TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
            int32_t sx, int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip, int32_t key,
            TBmpLoops loops = TBmpLoops::Fastest)
{
    switch (kind) {
    case BltKind::Copy:
        BmpCopyBlt(d, dx, dy, w, h, s, sx, sy);
        break;
    case BltKind::Blend:
        BmpBlendBlt(d, dx, dy, w, h, s, sx, sy, sw, sh, clip, loops);
        break;
    case BltKind::Key:
        BmpKeyBlt(d, dx, dy, w, h, s, sx, sy, sw, sh, clip, key);
        break;
    }
}

// Source alpha with every special value well represented.
void MixAlpha(TMyBmp& s, Rng& rng)
{
    // Only 32-bit sources get alpha set, and 24-bit ones keep their random bytes.
    if (s.bytesPerPixel != 4)
        return;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            // r is 0 to 5, so alpha 0 and alpha 255 each come up about one time in six. That is
            // far more often than a uniform byte would give, and these two are the ones the blend
            // may treat specially.
            const int32_t r = Rand(rng, 0, 5);
            BmpPixelPtr(s, x, y)[3] = static_cast<uint8_t>(r == 0   ? 0
                                                           : r == 1 ? 255
                                                                    : Rand(rng, 0, 255));
        }
}

TEST(MyBmpBlt, MatchesReferenceWithClippingAndReplication)
{
    BothLoopKinds([](TBmpLoops loops) {
        // The engine is re-seeded inside the lambda, so both loop kinds see the same 600 cases.
        Rng rng(2024);
        for (int iter = 0; iter < 600; ++iter) {
            const BltKind kind = static_cast<BltKind>(iter % 3);
            TMyBmp d = MakeRandom(Rand(rng, 1, 70), Rand(rng, 1, 40), Rand(rng, 3, 4), rng);
            TMyBmp s = MakeRandom(Rand(rng, 1, 70), Rand(rng, 1, 40), Rand(rng, 3, 4), rng);
            MixAlpha(s, rng);
            // Key colour taken from the source so that keyed pixels occur.
            const int32_t key = BmpGetPixel(s, 0, 0);
            // Every second row gets the key at x = y mod width, so each source holds several keyed
            // pixels.
            for (int32_t y = 0; y < s.height; y += 2)
                BmpSetPixel(s, y % s.width, y, key);
            // Sizes down to -2 and source origins down to -5 cover empty areas and sources that
            // start outside s.
            int32_t w = Rand(rng, -2, 80), h = Rand(rng, -2, 50);
            int32_t sx = Rand(rng, -5, s.width), sy = Rand(rng, -5, s.height);
            int32_t sw = w, sh = h;
            const int32_t mode = Rand(rng, 0, 3);
            if (mode == 1)
                sw = 1; // one column repeated
            else if (mode == 2)
                sh = 1; // one row repeated
            else if (mode == 3)
                sw = w + 3, sh = h + 1; // both differ: plain copy
            const int32_t dx = Rand(rng, -30, d.width + 5), dy = Rand(rng, -20, d.height + 5);
            TMyRect clip;
            RectSetLTRB(clip, Rand(rng, -10, d.width), Rand(rng, -10, d.height),
                        Rand(rng, -5, d.width + 10), Rand(rng, -5, d.height + 10));
            // The reference works on a clone, and the library on d. A copy gets no clip in the
            // reference because BmpCopyBlt takes none.
            TMyBmp expect = Clone(d);
            ReferenceBlt(kind, expect, dx, dy, w, h, s, sx, sy, sw, sh,
                         kind == BltKind::Copy ? nullptr : &clip, key);
            RunBlt(kind, d, dx, dy, w, h, s, sx, sy, sw, sh, clip, key, loops);
            ASSERT_TRUE(SameBytes(d, expect))
                << "iteration " << iter << " kind " << static_cast<int>(kind) << " mode " << mode
                << " d " << d.width << "x" << d.height << "x" << d.bytesPerPixel << " s " << s.width
                << "x" << s.height << "x" << s.bytesPerPixel << " at " << dx << "," << dy << " "
                << w << "x" << h << " from " << sx << "," << sy;
        }
    });
}

TEST(MyBmpBlt, WideRowsMatchReference)
{
    // Long rows exercise the vector loops' bodies and tails at every offset.
    BothLoopKinds([](TBmpLoops loops) {
        // Widths of 100 to 300 pixels, with sw = w and sh = h, so no repetition: only long rows
        // through the clipping.
        Rng rng(77);
        for (int iter = 0; iter < 40; ++iter) {
            const int32_t dBpp = Rand(rng, 3, 4), sBpp = Rand(rng, 3, 4);
            TMyBmp d = MakeRandom(Rand(rng, 100, 300), Rand(rng, 2, 6), dBpp, rng);
            TMyBmp s = MakeRandom(Rand(rng, 100, 300), Rand(rng, 2, 6), sBpp, rng);
            MixAlpha(s, rng);
            // Runs of opaque and of transparent pixels, as in real sprites.
            for (int32_t y = 0; y < s.height && sBpp == 4; ++y)
                for (int32_t x = Rand(rng, 0, 40); x < s.width; x += Rand(rng, 20, 60))
                    for (int32_t k = 0, a = Rand(rng, 0, 1) * 255; k < 17 && x + k < s.width; ++k)
                        BmpPixelPtr(s, x + k, y)[3] = static_cast<uint8_t>(a);
            const int32_t w = Rand(rng, 1, 300), h = Rand(rng, 1, 6);
            const int32_t dx = Rand(rng, -20, 40), dy = Rand(rng, -1, 2);
            const int32_t sx = Rand(rng, 0, 40), sy = 0;
            TMyRect clip;
            // The clip's right edge stops 0 to 9 pixels short of d, so rows end part-way through a
            // block.
            RectSetLTRB(clip, 0, 0, d.width - 1 - Rand(rng, 0, 9), d.height - 1);
            const int32_t key = BmpGetPixel(s, 3, 0);
            for (const BltKind kind : {BltKind::Blend, BltKind::Key, BltKind::Copy}) {
                TMyBmp got = Clone(d), expect = Clone(d);
                ReferenceBlt(kind, expect, dx, dy, w, h, s, sx, sy, w, h,
                             kind == BltKind::Copy ? nullptr : &clip, key);
                RunBlt(kind, got, dx, dy, w, h, s, sx, sy, w, h, clip, key, loops);
                ASSERT_TRUE(SameBytes(got, expect))
                    << "iteration " << iter << " kind " << static_cast<int>(kind);
            }
        }
    });
}

TEST(MyBmpBlt, WholeRowsOfEveryWidth)
{
    // Rows that end at the end of the pixel memory (image row 0) with every
    // remainder of the vector blocks: a read past the end shows under the
    // address sanitizer.
    BothLoopKinds([](TBmpLoops loops) {
        Rng rng(78);
        // Widths 1 to 40, covering every remainder. The source is always 32-bit, and the clip
        // covers the whole bitmap so nothing else shortens the rows.
        for (int32_t w = 1; w <= 40; ++w) {
            for (const int32_t dBpp : {3, 4}) {
                TMyBmp s = MakeRandom(w, 2, 4, rng);
                MixAlpha(s, rng);
                TMyBmp d = MakeRandom(w, 2, dBpp, rng);
                TMyBmp expect = Clone(d);
                TMyRect clip;
                RectSetLTWH(clip, 0, 0, w, 2);
                // The key argument 0 plays no part in a blend.
                ReferenceBlt(BltKind::Blend, expect, 0, 0, w, 2, s, 0, 0, w, 2, &clip, 0);
                BmpBlendBlt(d, 0, 0, w, 2, s, 0, 0, w, 2, clip, loops);
                ASSERT_TRUE(SameBytes(d, expect)) << w << " wide onto " << dBpp;
            }
        }
    });
}

TEST(MyBmpBlt, ShapesFromTheRules)
{
    // A 1 x 20 source over a 50 x 20 area repeats its column, also when the
    // clip rectangle starts 5 pixels into the area.
    Rng rng(5);
    // Column 1 of a 3-wide source, taken with sw = 1 and sh = 20 = h, repeats across all 50
    // destination columns. Columns 50 to 59 and any left of the clip keep their zeros.
    TMyBmp col = MakeRandom(3, 20, 3, rng);
    for (const int32_t clipLeft : {0, 5}) {
        TMyBmp d = Make(60, 20, 3);
        TMyRect clip;
        RectSetLTRB(clip, clipLeft, 0, 59, 19);
        // The source is 24-bit, so the blend writes the column's colour unchanged.
        BmpBlendBlt(d, 0, 0, 50, 20, col, 1, 0, 1, 20, clip);
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 60; ++x) {
                const int32_t want = x >= clipLeft && x < 50 ? BmpGetPixel(col, 1, y) : 0;
                ASSERT_EQ(BmpGetPixel(d, x, y), want) << x << "," << y;
            }
        }
    }
    // Alpha 128, white over black: 128 in every channel.
    TMyBmp white = Make(1, 1, 4), black = Make(1, 1, 3);
    std::memset(white.bits, 255, 3);
    white.bits[3] = 128;
    TMyRect all;
    RectSetLTWH(all, 0, 0, 1, 1);
    // 255 x 128 / 255 = 128 in each channel gives 0x808080.
    BmpBlendBlt(black, 0, 0, 1, 1, white, 0, 0, 1, 1, all);
    EXPECT_EQ(BmpGetPixel(black, 0, 0), 0x808080);
    // Pure magenta is the key: those pixels stay.
    TMyBmp magenta = Make(2, 1, 3), d = Make(2, 1, 3);
    BmpSetPixel(magenta, 0, 0, 0xFF00FF);
    BmpSetPixel(magenta, 1, 0, 0xFE00FF);
    BmpSetPixel(d, 0, 0, 0x123456);
    RectSetLTWH(all, 0, 0, 2, 1);
    // 0xFE00FF differs from the key in one byte, so it is copied, while the exact 0xFF00FF pixel
    // leaves 0x123456 in place.
    BmpKeyBlt(d, 0, 0, 2, 1, magenta, 0, 0, 2, 1, all, 0xFF00FF);
    EXPECT_EQ(BmpGetPixel(d, 0, 0), 0x123456);
    EXPECT_EQ(BmpGetPixel(d, 1, 0), 0xFE00FF);
    // A copy starting at dx = -3 takes the source from sx + 3.
    TMyBmp src = MakeRandom(10, 1, 3, rng), dst = Make(10, 1, 3);
    // Three columns fall left of the bitmap. Destination x = 0 takes source x 3, and columns 7 to
    // 9 stay zero.
    BmpCopyBlt(dst, -3, 0, 10, 1, src, 0, 0);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(BmpGetPixel(dst, x, 0), x < 7 ? BmpGetPixel(src, x + 3, 0) : 0);
}

TEST(MyBmpBlt, SameBitmapActsOnTheOldPixels)
{
    BothLoopKinds([](TBmpLoops loops) {
        // Source and destination are the same bitmap. The reference reads from a snapshot taken
        // before, so overlapping areas must act as if every source pixel was read before any was
        // written.
        Rng rng(9);
        for (int iter = 0; iter < 60; ++iter) {
            const BltKind kind = static_cast<BltKind>(iter % 3);
            TMyBmp b = MakeRandom(Rand(rng, 5, 40), Rand(rng, 5, 30), Rand(rng, 3, 4), rng);
            MixAlpha(b, rng);
            const int32_t w = Rand(rng, 1, b.width), h = Rand(rng, 1, b.height);
            // The source area lies wholly inside the bitmap, while dx and dy may place the
            // destination partly outside or over it.
            const int32_t sx = Rand(rng, 0, b.width - w), sy = Rand(rng, 0, b.height - h);
            const int32_t dx = Rand(rng, -3, b.width), dy = Rand(rng, -3, b.height);
            TMyRect clip;
            RectSetLTWH(clip, 0, 0, b.width, b.height);
            const int32_t key = BmpGetPixel(b, 1, 1);
            const TMyBmp before = Clone(b);
            TMyBmp expect = Clone(b);
            ReferenceBlt(kind, expect, dx, dy, w, h, before, sx, sy, w, h, &clip, key);
            RunBlt(kind, b, dx, dy, w, h, b, sx, sy, w, h, clip, key, loops);
            ASSERT_TRUE(SameBytes(b, expect)) << "iteration " << iter;
        }
    });
}

TEST(MyBmpBlt, CopyConvertsDepths)
{
    Rng rng(3);
    TMyBmp s32 = MakeRandom(9, 5, 4, rng), s24 = MakeRandom(9, 5, 3, rng);
    TMyBmp d24 = MakeRandom(9, 5, 3, rng), d32 = MakeRandom(9, 5, 4, rng);
    const TMyBmp d32Before = Clone(d32);
    // 32 to 24 bits takes the colour only. 24 to 32 bits writes the colour bytes and leaves every
    // destination alpha byte as it was.
    BmpCopyBlt(d24, 0, 0, 9, 5, s32, 0, 0);
    BmpCopyBlt(d32, 0, 0, 9, 5, s24, 0, 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            EXPECT_EQ(BmpGetPixel(d24, x, y), BmpGetPixel(s32, x, y));
            EXPECT_EQ(BmpGetPixel(d32, x, y), BmpGetPixel(s24, x, y));
            EXPECT_EQ(BmpGetAlpha(d32, x, y), BmpGetAlpha(d32Before, x, y));
        }
}

// ---------------------------------------------------------------- resampling

// Straight from the rule: 15-bit fixed point, position advanced by the step.
void ReferenceStretch(TMyBmp& d, int32_t dw, int32_t dh, const TMyBmp& s, int32_t sw, int32_t sh)
{
    // The step is the distance between source pixels in 1/32768 units. sw 5 over dw 12 gives (4 <<
    // 15) / 12 = 10922. The last position, 11 x 10922 = 120142, is pixel 3 with fraction 21838, so
    // x0 + 1 never passes sw - 1 and the far pixel of the area is only approached.
    const int32_t stepX = ((sw - 1) << 15) / dw, stepY = ((sh - 1) << 15) / dh;
    int32_t posY = 0;
    for (int32_t j = 0; j < dh; ++j, posY += stepY) {
        int32_t posX = 0;
        for (int32_t i = 0; i < dw; ++i, posX += stepX) {
            const int32_t x0 = posX >> 15, y0 = posY >> 15;
            const int32_t fx = posX & 0x7FFF, fy = posY & 0x7FFF;
            // x1 and y1 are held to the bitmap, not the area. When sw or sh is 1 the step is 0 and
            // the fraction stays 0, so the clamped neighbour adds nothing.
            const int32_t x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
            // The four weights add up to exactly 32768, so a channel is at most 255 x 32768 >> 15
            // = 255 and needs no clamp.
            const int32_t w10 = (fx * (32768 - fy)) >> 15;
            const int32_t w00 = (32768 - fy) - w10;
            const int32_t w11 = (fx * fy) >> 15;
            const int32_t w01 = fy - w11;
            for (int c = 0; c < 3; ++c) {
                const int32_t v =
                    (BmpPixelPtr(s, x0, y0)[c] * w00 + BmpPixelPtr(s, x1, y0)[c] * w10 +
                     BmpPixelPtr(s, x0, y1)[c] * w01 + BmpPixelPtr(s, x1, y1)[c] * w11) >>
                    15;
                // Only the three colour bytes of the first dw x dh pixels are written. Alpha,
                // padding and the rest of d stay as they were.
                BmpPixelPtr(d, i, j)[c] = static_cast<uint8_t>(v);
            }
        }
    }
}

TEST(MyBmpStretch, MatchesFixedPointReference)
{
    Rng rng(31);
    for (int iter = 0; iter < 150; ++iter) {
        const TMyBmp s = MakeRandom(Rand(rng, 1, 60), Rand(rng, 1, 60), Rand(rng, 3, 4), rng);
        TMyBmp d = MakeRandom(Rand(rng, 1, 90), Rand(rng, 1, 90), Rand(rng, 3, 4), rng);
        // Even iterations stretch whole bitmaps through BmpStretch. Odd ones take areas from the
        // origin through BmpStretchTo, with any mix of depths.
        const bool whole = iter % 2 == 0;
        const int32_t sw = whole ? s.width : Rand(rng, 1, s.width);
        const int32_t sh = whole ? s.height : Rand(rng, 1, s.height);
        const int32_t dw = whole ? d.width : Rand(rng, 1, d.width);
        const int32_t dh = whole ? d.height : Rand(rng, 1, d.height);
        TMyBmp expect = Clone(d);
        ReferenceStretch(expect, dw, dh, s, sw, sh);
        if (whole)
            BmpStretch(d, s);
        else
            BmpStretchTo(d, dw, dh, s, sw, sh);
        ASSERT_TRUE(SameBytes(d, expect))
            << "iteration " << iter << ": " << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
}

TEST(MyBmpStretch, LargeAndEdgeShapes)
{
    Rng rng(32);
    struct Case {
        int32_t sw, sh, dw, dh;
    } cases[] = {{1000, 700, 333, 250}, {50, 40, 1001, 803}, {1, 30, 40, 30},
                 {30, 1, 30, 45},       {1, 1, 9, 9},        {2, 2, 1, 1}};
    for (const Case& c : cases) {
        const TMyBmp s = MakeRandom(c.sw, c.sh, 3, rng);
        TMyBmp d = MakeRandom(c.dw, c.dh, 3, rng);
        TMyBmp expect = Clone(d);
        ReferenceStretch(expect, c.dw, c.dh, s, c.sw, c.sh);
        BmpStretch(d, s);
        ASSERT_TRUE(SameBytes(d, expect)) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        // From a one-column source every destination pixel of a row is alike.
        for (int32_t y = 0; y < c.dh && c.sw == 1; ++y)
            for (int32_t x = 1; x < c.dw; ++x)
                ASSERT_EQ(BmpGetPixel(d, x, y), BmpGetPixel(d, 0, y));
    }
}

TEST(MyBmpStretch, RefusesWhatItCannotDo)
{
    Rng rng(33);
    TMyBmp s = MakeRandom(8, 8, 3, rng);
    TMyBmp d = MakeRandom(8, 8, 3, rng);
    const TMyBmp before = Clone(d);
    // A zero or negative size on either side changes nothing. A destination size of 0 would be a
    // divisor in the step.
    BmpStretchTo(d, 0, 8, s, 8, 8);
    BmpStretchTo(d, 8, 0, s, 8, 8); // would divide by zero
    BmpStretchTo(d, 8, 8, s, 0, 8);
    BmpStretchTo(d, 8, 8, s, 8, -1);
    EXPECT_TRUE(SameBytes(d, before));
    // Areas larger than the bitmaps are held to them.
    TMyBmp expect = Clone(d);
    ReferenceStretch(expect, 8, 8, s, 8, 8);
    // Sizes of 100 are cut to the 8 x 8 bitmaps, giving the same result as stretching 8 x 8 to 8 x
    // 8.
    BmpStretchTo(d, 100, 100, s, 100, 100);
    EXPECT_TRUE(SameBytes(d, expect));
    // Onto itself: the result comes from the old pixels.
    TMyBmp self = MakeRandom(12, 9, 3, rng);
    expect = Clone(self);
    const TMyBmp old = Clone(self);
    // The reference reads the snapshot old, so the in-place stretch must give what a separate
    // source would.
    ReferenceStretch(expect, 12, 9, old, 5, 4);
    BmpStretchTo(self, 12, 9, self, 5, 4);
    EXPECT_TRUE(SameBytes(self, expect));
}

// -------------------------------------------------------------- quarter turns

TEST(MyBmpTurn, MappingAndRoundTrip)
{
    // The turn functions take no loop kind and the lambda ignores it, so this runs the same checks
    // twice.
    BothLoopKinds([](TBmpLoops) {
        Rng rng(41);
        for (const int32_t bpp : {3, 4}) {
            for (const auto& [w, h] :
                 {std::pair{37, 23}, std::pair{1, 9}, std::pair{70, 65}, std::pair{129, 3}}) {
                const TMyBmp s = MakeRandom(w, h, bpp, rng);
                TMyBmp d;
                // Source (x, y) lands at (h - 1 - y, x), and the result is 24-bit even from a
                // 32-bit source. In 37 x 23, for example, (0, 0) goes to (22, 0) and (36, 22) goes
                // to (0, 36).
                ASSERT_TRUE(BmpRotateCW(d, s));
                ASSERT_EQ(d.width, h);
                ASSERT_EQ(d.height, w);
                ASSERT_EQ(d.bytesPerPixel, 3);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(BmpGetPixel(d, h - 1 - y, x), BmpGetPixel(s, x, y))
                            << w << "x" << h << " at " << x << "," << y;
                // Four quarter turns give the picture back (24-bit copy).
                TMyBmp turned;
                // The round trip starts from a 24-bit copy, since one turn of a 32-bit bitmap
                // would already drop alpha. Destination and source are the same record on each
                // turn.
                BmpCopyFromBitmap(turned, s);
                const TMyBmp start = Clone(turned);
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(BmpRotateCW(turned, turned));
                EXPECT_TRUE(SameBytes(turned, start));
            }
        }
    });
}

TEST(MyBmpTurn, MarginBandsAreBlack)
{
    BothLoopKinds([](TBmpLoops) {
        Rng rng(42);
        struct Case {
            int32_t w, h, m;
        } cases[] = {{105, 55, 5}, {40, 33, 0}, {9, 12, 8}, {7, 7, 7}, {6, 4, 50}, {6, 4, -2}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " m " << c.m);
            TMyBmp s = MakeRandom(c.w, c.h, 3, rng);
            // No black pixel in the source, so a black one in d is a band.
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    BmpPixelPtr(s, x, y)[1] |= 1;
            // The destination starts as an unrelated 3 x 3 32-bit record, which the turn replaces
            // with h x w.
            TMyBmp d = MakeRandom(3, 3, 4, rng);
            ASSERT_TRUE(BmpRotateCWMargin(d, s, c.m));
            ASSERT_EQ(d.width, c.h);
            ASSERT_EQ(d.height, c.w);
            // The margin is held between 0 and the shorter side: 50 on 6 x 4 becomes 4, and -2
            // becomes 0.
            const int32_t m = std::clamp(c.m, 0, std::min(c.w, c.h));
            for (int32_t y = 0; y < d.height; ++y) {
                for (int32_t x = 0; x < d.width; ++x) {
                    // The last m columns and the last m rows of d are black. Inside them, d(x, y)
                    // = s(y, h - m - 1 - x): for 105 x 55 with m 5, d(0, 0) is s(0, 49), so source
                    // rows 50 to 54 and columns 100 to 104 are left out.
                    const bool band = x >= c.h - m || y >= c.w - m;
                    const int32_t want = band ? 0 : BmpGetPixel(s, y, c.h - m - 1 - x);
                    ASSERT_EQ(BmpGetPixel(d, x, y), want) << x << "," << y;
                }
            }
        }
    });
    TMyBmp empty, d;
    EXPECT_FALSE(BmpRotateCW(d, empty));
}

// --------------------------------------------------------------------- fills

TEST(MyBmpFill, FillRectTintAndFrame)
{
    Rng rng(51);
    for (const int32_t bpp : {3, 4}) {
        // The same checks run at 24 and 32 bits. The expected bitmap uses BmpSetPixel, so 32-bit
        // alpha and the padding must survive the fill.
        TMyBmp b = MakeRandom(20, 12, bpp, rng);
        TMyBmp expect = Clone(b);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 20; ++x)
                if (x >= 15 && y < 4)
                    BmpSetPixel(expect, x, y, 0x445566);
        // (15, -3) at 9 x 7 is cut to x 15..19 and y 0..3. The colour's top byte 0x7F is dropped.
        BmpFillRect(b, 15, -3, 9, 7, 0x7F445566);
        EXPECT_TRUE(SameBytes(b, expect)) << bpp; // clipped; alpha and padding kept
        BmpFillRect(b, 20, 0, 5, 5, 0);
        BmpFillRect(b, 0, 0, 0, 5, 0);
        EXPECT_TRUE(SameBytes(b, expect)) << bpp;

        // Tint: half the pixel plus half the tint, key pixels spared.
        const int32_t key = BmpGetPixel(b, 2, 2);
        BmpSetPixel(b, 3, 3, key);
        expect = Clone(b);
        const int32_t tint = 0x3399FF;
        for (int32_t y = 1; y < 12; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                uint8_t* p = BmpPixelPtr(expect, x, y);
                if (BmpGetPixel(expect, x, y) == key)
                    continue;
                // Each half is truncated separately: a channel of 255 under 0xFF gives 127 + 127 =
                // 254, not 255.
                p[0] = static_cast<uint8_t>(p[0] / 2 + ((tint >> 16) & 255) / 2);
                p[1] = static_cast<uint8_t>(p[1] / 2 + ((tint >> 8) & 255) / 2);
                p[2] = static_cast<uint8_t>(p[2] / 2 + (tint & 255) / 2);
            }
        // (-4, 1) at 10 x 30 is cut to x 0..5 and y 1..11, matching the loops above.
        BmpTint(b, -4, 1, 10, 30, tint, key);
        EXPECT_TRUE(SameBytes(b, expect)) << bpp;
        EXPECT_EQ(BmpGetPixel(b, 3, 3), key);
    }
    // Frame: the closed outline, nothing inside or outside.
    TMyBmp f = Make(10, 8, 3);
    // A 5 x 4 frame at (2, 1) covers x 2..6 and y 1..4 inclusive, one pixel thick.
    BmpFrame(f, 2, 1, 5, 4, 0xFFFFFF);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool inBox = x >= 2 && x <= 6 && y >= 1 && y <= 4;
            const bool edge = inBox && (x == 2 || x == 6 || y == 1 || y == 4);
            EXPECT_EQ(BmpGetPixel(f, x, y), edge ? 0xFFFFFF : 0) << x << "," << y;
        }
    const TMyBmp framed = Clone(f);
    // A zero width or a negative height draws no pixel at all.
    BmpFrame(f, 4, 4, 0, 3, 0x00FF00);
    BmpFrame(f, 4, 4, 3, -1, 0x00FF00);
    EXPECT_TRUE(SameBytes(f, framed));
}

// The midpoint rule stepped pixel by pixel from the first endpoint.
void ReferenceLine(TMyBmp& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    // The differences use 64 bits because INT32_MAX - INT32_MIN does not fit in 32.
    const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
    const int64_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const bool xMajor = dx >= dy;
    const int64_t n = xMajor ? dx : dy, m = xMajor ? dy : dx;
    // For (1, 2) to (12, 7): n = 11 and m = 5, so the decision starts at -1, stays on row 2 for
    // the second pixel, then rises to 9, which moves to row 3. A decision of exactly 0 does not
    // step the minor axis.
    int64_t x = x1, y = y1, decision = 2 * m - n;
    for (int64_t i = 0; i <= n; ++i) {
        // Pixels off the bitmap are skipped, but the stepping goes on. The n + 1 pixels include
        // both endpoints.
        if (x >= 0 && y >= 0 && x < b.width && y < b.height)
            BmpSetPixel(b, static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
        if (decision > 0) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            decision -= 2 * n;
        }
        decision += 2 * m;
        (xMajor ? x : y) += xMajor ? sx : sy;
    }
}

TEST(MyBmpFill, LinesMatchMidpointReference)
{
    Rng rng(52);
    for (int iter = 0; iter < 400; ++iter) {
        TMyBmp b = MakeRandom(Rand(rng, 1, 50), Rand(rng, 1, 50), Rand(rng, 3, 4), rng);
        // One iteration in four uses ends up to 3000 away, so most of the line lies off the bitmap
        // and only the part crossing it must match.
        const int32_t span = iter % 4 == 0 ? 3000 : 60;
        int32_t x1 = Rand(rng, -span, span), y1 = Rand(rng, -span, span);
        int32_t x2 = Rand(rng, -span, span), y2 = Rand(rng, -span, span);
        // Every 7th iteration is horizontal and every 11th vertical, and iterations divisible by
        // 77 give a single point.
        if (iter % 7 == 0)
            y2 = y1;
        if (iter % 11 == 0)
            x2 = x1;
        TMyBmp expect = Clone(b);
        ReferenceLine(expect, x1, y1, x2, y2, 0x10E0F0);
        BmpLine(b, x1, y1, x2, y2, 0x10E0F0);
        ASSERT_TRUE(SameBytes(b, expect))
            << "iteration " << iter << ": " << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
    // Endpoints are drawn, a single point too; far-off ends cost nothing.
    TMyBmp b = Make(16, 16, 3);
    BmpLine(b, 1, 2, 12, 7, 0xFFFFFF);
    EXPECT_EQ(BmpGetPixel(b, 1, 2), 0xFFFFFF);
    EXPECT_EQ(BmpGetPixel(b, 12, 7), 0xFFFFFF);
    BmpLine(b, 5, 14, 5, 14, 0x00FF00);
    EXPECT_EQ(BmpGetPixel(b, 5, 14), 0x00FF00);
    TMyBmp far = Make(16, 16, 3), farExpect = Make(16, 16, 3);
    // Both spans are 2^32 - 8, so the line is an exact diagonal y = x + 7, and only x 0..8 fall
    // inside. The reference would step about four billion times, so the expected pixels are set by
    // hand.
    BmpLine(far, INT32_MIN, INT32_MIN + 7, INT32_MAX - 7, INT32_MAX, 0xFFFFFF);
    // The diagonal y = x + 7 through the bitmap.
    for (int32_t x = 0; x < 9; ++x)
        BmpSetPixel(farExpect, x, x + 7, 0xFFFFFF);
    EXPECT_TRUE(SameBytes(far, farExpect));
}

// Breadth-first 4-connected fill: the plain definition of the region.
void ReferenceFill(TMyBmp& b, int32_t x, int32_t y, int32_t colour, TMyRect& box)
{
    // The box is the seed pixel even when nothing is filled, as the edge test expects for a seed
    // outside the bitmap.
    RectSetLTRB(box, x, y, x, y);
    const int32_t old = BmpGetPixel(b, x, y);
    // If the seed already has the colour, nothing is filled, which is what keeps the fill from
    // revisiting its own output.
    if (old == -1 || old == colour)
        return;
    // Pixels are recoloured as they are queued, so none is queued twice. Neighbours outside read
    // -1, and a 24-bit colour never equals -1, so those are never taken.
    std::deque<std::pair<int32_t, int32_t>> queue{{x, y}};
    BmpSetPixel(b, x, y, colour);
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        RectUnion(box, px, py, px, py);
        const int32_t nx[4] = {px - 1, px + 1, px, px}, ny[4] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k)
            if (BmpGetPixel(b, nx[k], ny[k]) == old) {
                BmpSetPixel(b, nx[k], ny[k], colour);
                queue.push_back({nx[k], ny[k]});
            }
    }
}

TEST(MyBmpFill, FloodFillMatchesBreadthFirstOnMazes)
{
    Rng rng(53);
    const int32_t colours[3] = {0x000000, 0xFFFFFF, 0x0000FF};
    for (int iter = 0; iter < 120; ++iter) {
        TMyBmp b = MakeRandom(Rand(rng, 1, 90), Rand(rng, 1, 70), Rand(rng, 3, 4), rng);
        // Mostly one colour with walls of others: long winding regions.
        const int32_t wallPercent = Rand(rng, 10, 45);
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x)
                BmpSetPixel(b, x, y, Rand(rng, 0, 99) < wallPercent ? colours[Rand(rng, 1, 2)] : 0);
        // Four fills run one after another on the same bitmap, each compared with a reference
        // built from its current state.
        for (int k = 0; k < 4; ++k) {
            const int32_t x = Rand(rng, 0, b.width - 1), y = Rand(rng, 0, b.height - 1);
            const int32_t colour = colours[Rand(rng, 0, 2)];
            TMyBmp expect = Clone(b);
            TMyRect wantBox, box;
            ReferenceFill(expect, x, y, colour, wantBox);
            BmpFloodFill(b, x, y, colour, &box);
            ASSERT_TRUE(SameBytes(b, expect)) << "iteration " << iter << " seed " << x << "," << y;
            EXPECT_EQ(box.Left, wantBox.Left);
            EXPECT_EQ(box.Top, wantBox.Top);
            EXPECT_EQ(box.Right, wantBox.Right);
            EXPECT_EQ(box.Bottom, wantBox.Bottom);
            EXPECT_EQ(box.Width, wantBox.Width);
            EXPECT_EQ(box.Height, wantBox.Height);
        }
    }
}

TEST(MyBmpFill, FloodFillEdges)
{
    Rng rng(54);
    TMyBmp b = MakeRandom(10, 10, 3, rng);
    BmpSetPixel(b, 4, 4, 0x00FF00);
    const TMyBmp before = Clone(b);
    TMyRect box;
    BmpFloodFill(b, 4, 4, 0x00FF00, &box); // already that colour
    EXPECT_TRUE(SameBytes(b, before));
    EXPECT_EQ(box.Left, 4);
    EXPECT_EQ(box.Top, 4);
    EXPECT_EQ(box.Right, 4);
    EXPECT_EQ(box.Bottom, 4);
    EXPECT_EQ(box.Width, 1);
    // A seed outside the bitmap changes nothing and reports a box of that one point, (-1, 12).
    BmpFloodFill(b, -1, 12, 0x00FF00, &box); // outside
    EXPECT_TRUE(SameBytes(b, before));
    EXPECT_EQ(box.Left, -1);
    EXPECT_EQ(box.Bottom, 12);
    BmpFloodFill(b, 3, 3, 0x00FF00, nullptr); // no box wanted
    EXPECT_EQ(BmpGetPixel(b, 3, 3), 0x00FF00);

    // Bits above the colour cannot make the fill run forever.
    TMyBmp plain = Make(6, 5, 3);
    // 0x7F000000 counts as black, the colour the plain bitmap already has, so nothing is filled
    // and the box stays one pixel.
    BmpFloodFill(plain, 2, 2, 0x7F000000, &box);
    EXPECT_EQ(box.Width, 1);
    // Dropping the top byte leaves 0xFF0000, which spreads over the whole black 6 x 5 bitmap,
    // giving a 6 x 5 box.
    BmpFloodFill(plain, 2, 2, 0x01FF0000, &box);
    EXPECT_EQ(BmpGetPixel(plain, 5, 4), 0xFF0000);
    EXPECT_EQ(box.Width, 6);
    EXPECT_EQ(box.Height, 5);

    // Coordinates up to the largest side fit the segment records.
    TMyBmp wide = Make(BMP_MAX_SIDE, 2, 3);
    BmpSetPixel(wide, 100, 0, 0xFFFFFF);
    // Seeded at the far right of row 1, the fill goes round the single white pixel at (100, 0) to
    // reach (0, 0). The box spans the full width.
    BmpFloodFill(wide, BMP_MAX_SIDE - 1, 1, 0x123456, &box);
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Right, BMP_MAX_SIDE - 1);
    EXPECT_EQ(BmpGetPixel(wide, 0, 0), 0x123456);
    EXPECT_EQ(BmpGetPixel(wide, 100, 0), 0xFFFFFF);
}

// ------------------------------------------------------ colours and numbers

TEST(MyBmpHelpers, ColoursAndClamps)
{
    int32_t r, g, b;
    // A colour is 0x00BBGGRR: r is the low byte, 0xEF, and b is bits 16..23, 0xAB. So ColorRGB(1,
    // 2, 3) packs to 0x030201.
    ColorSplit(0x00AB12EF, r, g, b);
    EXPECT_EQ(r, 0xEF);
    EXPECT_EQ(g, 0x12);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(ColorRGB(r, g, b), 0x00AB12EF);
    EXPECT_EQ(ColorRGB(1, 2, 3), 0x030201);

    struct ByteCase {
        int32_t in;
        uint8_t out;
    } bytes[] = {{-1, 0},    {0, 0},         {17, 17},        {255, 255},
                 {256, 255}, {INT32_MIN, 0}, {INT32_MAX, 255}};
    // Anything below 0 gives 0 and anything above 255 gives 255, including the int32 extremes.
    for (const ByteCase& c : bytes)
        EXPECT_EQ(ClampByte(c.in), c.out) << c.in;

    struct RangeCase {
        int32_t v, lo, hi, out;
    } ranges[] = {{5, 0, 10, 5},   {-1, 0, 10, 0}, {11, 0, 10, 10},
                  {10, 0, 10, 10}, {5, 10, 0, 0}, // crossed bounds: high is tested first
                  {-5, 10, 0, 10}};
    // With lo 10 and hi 0, 5 is above hi and becomes 0, while -5 is not above 0 but is below 10
    // and becomes 10.
    for (const RangeCase& c : ranges)
        EXPECT_EQ(ClampRange(c.v, c.lo, c.hi), c.out) << c.v << " in " << c.lo << ".." << c.hi;
}

TEST(MyBmpHelpers, VectorAngle)
{
    const double pi = std::acos(-1.0);
    struct Case {
        TPoint p1, p2, p3;
        double angle;
    } cases[] = {
        {{5, 0}, {0, 0}, {9, 0}, 0.0},
        {{5, 0}, {0, 0}, {0, 3}, pi / 2},
        {{5, 5}, {1, 1}, {-3, -3}, pi},
        {{2, 0}, {1, 0}, {2, 1}, pi / 4},
        {{1, 1}, {1, 1}, {4, 4}, 0.0}, // zero-length side
        {{1000000, 999999}, {0, 0}, {999999, 999998}, 0.0},
    };
    // The angle is measured at p2 between the sides to p1 and p3, in radians from 0 to pi. A
    // zero-length side gives 0, not NaN. The last pair differs by about 5e-13 radians, since the
    // cross product is -1 over a length product near 2e12, so the result must land near 0 even
    // where rounding could push a cosine past 1.
    for (const Case& c : cases) {
        const double a = VectorAngle(c.p1, c.p2, c.p3);
        EXPECT_FALSE(std::isnan(a));
        EXPECT_NEAR(a, c.angle, 1e-6);
    }
}

} // namespace
