// Bitmap engine: every loop works on raw rows with pointer stepping; the
// per-pixel rule is a template argument so the compiler sees one tight loop
// per pixel format.
#include "base/mybmp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELOR_X86_VECTOR_LOOPS 1
#include <immintrin.h>
#else
#define VELOR_X86_VECTOR_LOOPS 0
#endif

namespace {

int32_t Sat32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsColourBpp(int32_t bpp)
{
    return bpp == 3 || bpp == 4;
}

bool IsUsable(const TMyBmp& b)
{
    return b.width > 0 && b.height > 0 && b.bits != nullptr;
}

struct Bgr {
    uint8_t b, g, r;
};

Bgr SplitBgr(int32_t colour)
{
    return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
            static_cast<uint8_t>(colour)};
}

inline void Put3(uint8_t* p, Bgr c)
{
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

inline bool Is3(const uint8_t* p, Bgr c)
{
    return p[0] == c.b && p[1] == c.g && p[2] == c.r;
}

// Colour bytes of one pixel; an 8-bit bitmap holds a grey level.
template <int Bpp> inline void Copy3(uint8_t* d, const uint8_t* s)
{
    if constexpr (Bpp == 1) {
        d[0] = d[1] = d[2] = s[0];
    } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

bool MemoryOverlaps(const TMyBmp& a, const TMyBmp& b)
{
    auto a0 = reinterpret_cast<uintptr_t>(a.bits);
    auto b0 = reinterpret_cast<uintptr_t>(b.bits);
    return a0 < b0 + static_cast<uint32_t>(b.size) && b0 < a0 + static_cast<uint32_t>(a.size);
}

// Pictures of 4000 x 3000 pixels are made several times per game; touching
// their memory page by page for the first time costs more than all the pixel
// work on them. Large pages cut that cost by an order of magnitude. Only the
// 2 MB aligned middle of the block is advised; the rest stays as it is.
void AdviseHugePages([[maybe_unused]] uint8_t* p, [[maybe_unused]] size_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;
    if (n < 2 * HUGE_PAGE)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

bool CreateBmp(TMyBmp& b, int32_t width, int32_t height, int32_t bpp, bool padRows = true)
{
    BmpFree(b);
    if (width <= 0 || height <= 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE)
        return false;
    const int64_t row = int64_t{width} * bpp;
    const int64_t stride = padRows ? (row + 3) & ~int64_t{3} : row;
    const int64_t size = stride * height;
    if (size > INT32_MAX)
        return false;
    std::unique_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!mem)
        return false;
    AdviseHugePages(mem.get(), static_cast<size_t>(size));
    std::memset(mem.get(), 0, static_cast<size_t>(size));
    b.bits = mem.get();
    b.bitmap = std::move(mem);
    b.bytesPerPixel = bpp;
    b.stride = static_cast<int32_t>(stride);
    b.width = width;
    b.height = height;
    b.size = static_cast<int32_t>(size);
    b.hasAlpha = bpp == 4;
    return true;
}

// Owned copy of an area of s (colour format kept), used when a transfer's
// source and destination share memory.
bool CopyArea(TMyBmp& out, const TMyBmp& s, int32_t sx, int32_t sy, int32_t w, int32_t h)
{
    if (!CreateBmp(out, w, h, s.bytesPerPixel))
        return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(BmpRowPtr(out, y), BmpPixelPtr(s, sx, sy + y),
                    static_cast<size_t>(w) * s.bytesPerPixel);
    return true;
}

// Keeps a transfer inside its source. The callers of the game stay inside on
// their own; this guards against a slip reading foreign memory.
bool ClipToSource(const TMyBmp& s, int32_t& dx, int32_t& dy, int32_t& w, int32_t& h, int32_t& sx,
                  int32_t& sy, bool repH, bool repV)
{
    auto axis = [](int32_t& d, int32_t& n, int32_t& sp, bool rep, int32_t limit) {
        if (rep)
            return sp >= 0 && sp < limit;
        int64_t D = d, N = n, S = sp;
        if (S < 0) {
            N += S;
            D -= S;
            S = 0;
        }
        if (S + N > limit)
            N = limit - S;
        if (N <= 0)
            return false;
        d = Sat32(D);
        n = Sat32(N);
        sp = Sat32(S);
        return true;
    };
    return axis(dx, w, sx, repH, s.width) && axis(dy, h, sy, repV, s.height);
}

// A clipped transfer ready to run: top-left pointers and steps.
struct BltPlan {
    uint8_t* dRow;
    const uint8_t* sRow;
    ptrdiff_t dStride; // bytes from one destination row to the next below
    ptrdiff_t sStride; // the same for the source, 0 when rows replicate
    int32_t w, h;
    bool repH;
};

struct CopyRule {
    template <int SBpp> void Pixel(uint8_t* d, const uint8_t* s) const { Copy3<SBpp>(d, s); }
};

// Rows run bottom-up, in memory order, which the prefetchers follow best.
// The source never shares memory with the destination here, so the order
// does not change the result.
template <int DBpp, int SBpp, bool RepH, class Rule> void RunBlt(const BltPlan& p, Rule rule)
{
    constexpr int sStep = RepH ? 0 : SBpp;
    for (int32_t y = p.h - 1; y >= 0; --y) {
        uint8_t* dp = p.dRow + y * p.dStride;
        const uint8_t* sp = p.sRow + y * p.sStride;
        if constexpr (std::is_same_v<Rule, CopyRule> && DBpp == 3 && SBpp == 3 && !RepH) {
            std::memcpy(dp, sp, static_cast<size_t>(p.w) * DBpp);
            continue;
        }
        for (int32_t x = 0; x < p.w; ++x) {
            rule.template Pixel<SBpp>(dp, sp);
            dp += DBpp;
            sp += sStep;
        }
    }
}

template <int DBpp, int SBpp, class Rule> void DispatchRep(const BltPlan& p, Rule rule)
{
    if (p.repH)
        RunBlt<DBpp, SBpp, true>(p, rule);
    else
        RunBlt<DBpp, SBpp, false>(p, rule);
}

template <class Rule> void DispatchBlt(const BltPlan& p, int32_t dBpp, int32_t sBpp, Rule rule)
{
    if (dBpp == 3 && sBpp == 3)
        DispatchRep<3, 3>(p, rule);
    else if (dBpp == 3 && sBpp == 4)
        DispatchRep<3, 4>(p, rule);
    else if (dBpp == 4 && sBpp == 3)
        DispatchRep<4, 3>(p, rule);
    else
        DispatchRep<4, 4>(p, rule);
}

struct AlphaRule {
    template <int SBpp> void Pixel(uint8_t* d, const uint8_t* s) const
    {
        const uint32_t a = s[3];
        if (a == 255) {
            Copy3<3>(d, s);
        } else if (a != 0) {
            const uint32_t na = 255 - a;
            d[0] = static_cast<uint8_t>((d[0] * na + s[0] * a) / 255);
            d[1] = static_cast<uint8_t>((d[1] * na + s[1] * a) / 255);
            d[2] = static_cast<uint8_t>((d[2] * na + s[2] * a) / 255);
        }
    }
};

struct KeyRule {
    Bgr key;
    template <int SBpp> void Pixel(uint8_t* d, const uint8_t* s) const
    {
        if (!Is3(s, key))
            Copy3<3>(d, s);
    }
};

// The common front of BmpBlendBlt and BmpKeyBlt: replication, both clips,
// then pointers. temp receives a copy of the source area when the two
// bitmaps share memory.
bool PlanMaskedBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
                   int32_t sx, int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip,
                   TMyBmp& temp, BltPlan& plan)
{
    if (!IsUsable(d) || !IsUsable(s) || !IsColourBpp(d.bytesPerPixel) ||
        !IsColourBpp(s.bytesPerPixel))
        return false;
    const bool repH = w != sw && h == sh;
    const bool repV = h != sh && w == sw;
    if (!ClipBltToBmp(d, dx, dy, w, h, sx, sy, sw, sh))
        return false;
    const int32_t sxBefore = sx, syBefore = sy;
    if (!ClipBltToRect(clip, dx, dy, w, h, sx, sy))
        return false;
    if (repH)
        sx = sxBefore;
    if (repV)
        sy = syBefore;
    if (!ClipToSource(s, dx, dy, w, h, sx, sy, repH, repV))
        return false;
    const TMyBmp* src = &s;
    if (MemoryOverlaps(d, s)) {
        if (!CopyArea(temp, s, sx, sy, repH ? 1 : w, repV ? 1 : h))
            return false;
        src = &temp;
        sx = sy = 0;
    }
    plan.dRow = BmpPixelPtr(d, dx, dy);
    plan.sRow = BmpPixelPtr(*src, sx, sy);
    plan.dStride = -static_cast<ptrdiff_t>(d.stride);
    plan.sStride = repV ? 0 : -static_cast<ptrdiff_t>(src->stride);
    plan.w = w;
    plan.h = h;
    plan.repH = repH;
    return true;
}

} // namespace

// ---------------------------------------------------------------- rectangles

void RectClear(TMyRect& r)
{
    r = TMyRect{};
}

void RectSetLTRB(TMyRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    r.Left = left;
    r.Top = top;
    r.Right = right;
    r.Bottom = bottom;
    r.Width = right - left + 1;
    r.Height = bottom - top + 1;
}

void RectSetLTWH(TMyRect& r, int32_t left, int32_t top, int32_t width, int32_t height)
{
    r.Left = left;
    r.Top = top;
    r.Width = width;
    r.Height = height;
    r.Right = left + width - 1;
    r.Bottom = top + height - 1;
}

void RectUnion(TMyRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (r.Left == RECT_UNSET || left < r.Left)
        r.Left = left;
    if (r.Top == RECT_UNSET || top < r.Top)
        r.Top = top;
    if (r.Right == RECT_UNSET || right > r.Right)
        r.Right = right;
    if (r.Bottom == RECT_UNSET || bottom > r.Bottom)
        r.Bottom = bottom;
    r.Width = r.Right - r.Left + 1;
    r.Height = r.Bottom - r.Top + 1;
}

bool RectIsEmpty(const TMyRect& r)
{
    return r.Width <= 0 || r.Height <= 0;
}

bool RectContains(const TMyRect& r, int32_t x, int32_t y)
{
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}

bool RectIntersect(const TMyRect& a, const TMyRect& b, TMyRect* out)
{
    if (out)
        RectClear(*out);
    // An empty rectangle overlaps nothing, even where its unset edges meet.
    if (RectIsEmpty(a) || RectIsEmpty(b))
        return false;
    if (a.Right < b.Left || b.Right < a.Left || a.Bottom < b.Top || b.Bottom < a.Top)
        return false;
    if (out)
        RectSetLTRB(*out, std::max(a.Left, b.Left), std::max(a.Top, b.Top),
                    std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom));
    return true;
}

void RectMoveTo(TMyRect& r, int32_t left, int32_t top)
{
    r.Left = left;
    r.Top = top;
    r.Right = left + r.Width - 1;
    r.Bottom = top + r.Height - 1;
}

void RectSetRightBottom(TMyRect& r, int32_t right, int32_t bottom)
{
    r.Right = right;
    r.Bottom = bottom;
    r.Width = right - r.Left + 1;
    r.Height = bottom - r.Top + 1;
}

void RectGrow(TMyRect& r, int32_t dLeft, int32_t dTop, int32_t dWidth, int32_t dHeight)
{
    RectSetLTWH(r, r.Left + dLeft, r.Top + dTop, r.Width + dWidth, r.Height + dHeight);
}

void RectInflate(TMyRect& r, int32_t dLeft, int32_t dTop, int32_t dRight, int32_t dBottom)
{
    RectSetLTRB(r, r.Left + dLeft, r.Top + dTop, r.Right + dRight, r.Bottom + dBottom);
}

// ------------------------------------------------------------ bitmap records

void BmpClear(TMyBmp& b)
{
    b.bitmap.reset();
    b.bytesPerPixel = 0;
    b.stride = 0;
    b.width = 0;
    b.height = 0;
    b.bits = nullptr;
    b.size = 0;
    b.hasAlpha = false;
}

bool BmpCreate24(TMyBmp& b, int32_t width, int32_t height)
{
    return CreateBmp(b, width, height, 3);
}

bool BmpCreate32(TMyBmp& b, int32_t width, int32_t height)
{
    return CreateBmp(b, width, height, 4);
}

bool BmpCreatePacked(TMyBmp& b, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (bytesPerPixel <= 0 || bytesPerPixel > 16) {
        BmpFree(b);
        return false;
    }
    return CreateBmp(b, width, height, bytesPerPixel, false);
}

bool BmpAttach(TMyBmp& b, uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerPixel,
               int32_t reportedStride)
{
    const int64_t stride = (int64_t{reportedStride} + 3) & ~int64_t{3};
    const int64_t size = stride * height;
    // Describing a record's own memory anew keeps it owned, as long as the
    // description fits; any other memory is a view, and what the record
    // owned goes.
    const bool own = b.bitmap && bits == b.bitmap.get();
    const bool valid =
        bits != nullptr && width > 0 && height > 0 && width <= BMP_MAX_SIDE &&
        height <= BMP_MAX_SIDE && (bytesPerPixel == 1 || IsColourBpp(bytesPerPixel)) &&
        stride >= int64_t{width} * bytesPerPixel && size <= INT32_MAX && (!own || size <= b.size);
    if (!valid || !own)
        BmpClear(b);
    if (!valid)
        return false;
    b.bits = bits;
    b.bytesPerPixel = bytesPerPixel;
    b.stride = static_cast<int32_t>(stride);
    b.width = width;
    b.height = height;
    b.size = static_cast<int32_t>(size);
    b.hasAlpha = bytesPerPixel == 4;
    return b.hasAlpha;
}

void BmpFree(TMyBmp& b)
{
    // Every field goes, not only the sizes: a stale bits pointer would
    // outlive the memory it pointed at.
    if (b.width > 0 || b.bitmap)
        BmpClear(b);
}

bool BmpCopyFromBitmap(TMyBmp& b, const TMyBmp& source)
{
    // Creating b first would free a source that lives in b's memory.
    if (&b == &source || (b.bitmap && IsUsable(source) && MemoryOverlaps(b, source))) {
        TMyBmp copy;
        const bool ok = BmpCopyFromBitmap(copy, source);
        b = std::move(copy);
        return ok;
    }
    if (!IsUsable(source)) {
        BmpFree(b);
        return false;
    }
    if (!BmpCreate24(b, source.width, source.height))
        return false;
    BmpCopyBlt(b, 0, 0, source.width, source.height, source, 0, 0);
    return true;
}

uint8_t* BmpRowPtr(const TMyBmp& b, int32_t y)
{
    return b.bits + static_cast<ptrdiff_t>(b.height - y - 1) * b.stride;
}

uint8_t* BmpPixelPtr(const TMyBmp& b, int32_t x, int32_t y)
{
    return BmpRowPtr(b, y) + static_cast<ptrdiff_t>(x) * b.bytesPerPixel;
}

int32_t BmpGetPixel(const TMyBmp& b, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height || !b.bits)
        return -1;
    const uint8_t* p = BmpPixelPtr(b, x, y);
    if (b.bytesPerPixel == 1)
        return p[0] | (p[0] << 8) | (p[0] << 16);
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

void BmpSetPixel(TMyBmp& b, int32_t x, int32_t y, int32_t colour)
{
    uint8_t* p = BmpPixelPtr(b, x, y);
    if (b.bytesPerPixel == 1)
        p[0] = static_cast<uint8_t>(colour);
    else
        Put3(p, SplitBgr(colour));
}

uint8_t BmpGetAlpha(const TMyBmp& b, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= b.width || y >= b.height || !b.bits)
        return 0;
    if (b.bytesPerPixel != 4)
        return 255;
    return BmpPixelPtr(b, x, y)[3];
}

// ------------------------------------------------------------------ clipping

bool ClipToBmp(const TMyBmp& b, int32_t& x, int32_t& y, int32_t& w, int32_t& h)
{
    auto axis = [](int32_t& p, int32_t& n, int32_t limit) {
        int64_t P = p, N = n;
        if (P < 0) {
            N += P;
            P = 0;
        }
        if (P + N > limit)
            N = limit - P;
        p = Sat32(P);
        n = Sat32(N);
        return P < limit && N > 0;
    };
    return axis(x, w, b.width) && axis(y, h, b.height);
}

bool ClipBltToBmp(const TMyBmp& d, int32_t& dx, int32_t& dy, int32_t& w, int32_t& h, int32_t& sx,
                  int32_t& sy, int32_t& sw, int32_t& sh)
{
    const bool repH = w != sw && h == sh;
    const bool repV = h != sh && w == sw;
    auto axis = [](int32_t& dp, int32_t& n, int32_t& sp, bool rep, int32_t limit) {
        int64_t D = dp, N = n, S = sp;
        if (D < 0) {
            if (!rep)
                S -= D;
            N += D;
            D = 0;
        }
        if (D + N > limit)
            N = limit - D;
        dp = Sat32(D);
        n = Sat32(N);
        sp = Sat32(S);
        return D < limit && N > 0;
    };
    if (!axis(dx, w, sx, repH, d.width) || !axis(dy, h, sy, repV, d.height))
        return false;
    if (!repH)
        sw = w;
    if (!repV)
        sh = h;
    return true;
}

bool ClipBltToRect(const TMyRect& clip, int32_t& dx, int32_t& dy, int32_t& w, int32_t& h,
                   int32_t& sx, int32_t& sy)
{
    auto axis = [](int32_t& dp, int32_t& n, int32_t& sp, int32_t first, int32_t last) {
        int64_t D = dp, N = n, S = sp;
        if (first > D) {
            const int64_t k = first - D;
            N -= k;
            S += k;
            D = first;
        }
        if (D + N > int64_t{last} + 1)
            N = int64_t{last} - D + 1;
        dp = Sat32(D);
        n = Sat32(N);
        sp = Sat32(S);
        return N > 0;
    };
    const bool okX = axis(dx, w, sx, clip.Left, clip.Right);
    const bool okY = axis(dy, h, sy, clip.Top, clip.Bottom);
    return okX && okY;
}

// ----------------------------------------------------------------- transfers

void BmpCopyBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
                int32_t sx, int32_t sy)
{
    if (!IsUsable(d) || !IsUsable(s))
        return;
    int32_t sw = w, sh = h;
    if (!ClipBltToBmp(d, dx, dy, w, h, sx, sy, sw, sh) ||
        !ClipToSource(s, dx, dy, w, h, sx, sy, false, false))
        return;
    if (d.bytesPerPixel == s.bytesPerPixel) {
        // memmove and a row order chosen against the overlap, as a block
        // transfer within one bitmap must behave.
        const size_t bytes = static_cast<size_t>(w) * d.bytesPerPixel;
        const bool upward = BmpPixelPtr(d, dx, dy) > BmpPixelPtr(s, sx, sy);
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = upward ? i : h - 1 - i;
            std::memmove(BmpPixelPtr(d, dx, dy + y), BmpPixelPtr(s, sx, sy + y), bytes);
        }
        return;
    }
    if (!IsColourBpp(d.bytesPerPixel))
        return;
    TMyBmp temp;
    const TMyBmp* src = &s;
    if (MemoryOverlaps(d, s)) {
        if (!CopyArea(temp, s, sx, sy, w, h))
            return;
        src = &temp;
        sx = sy = 0;
    }
    BltPlan plan{BmpPixelPtr(d, dx, dy),
                 BmpPixelPtr(*src, sx, sy),
                 -static_cast<ptrdiff_t>(d.stride),
                 -static_cast<ptrdiff_t>(src->stride),
                 w,
                 h,
                 false};
    const int32_t sBpp = src->bytesPerPixel;
    if (sBpp == 1) {
        if (d.bytesPerPixel == 3)
            RunBlt<3, 1, false>(plan, CopyRule{});
        else
            RunBlt<4, 1, false>(plan, CopyRule{});
        return;
    }
    DispatchBlt(plan, d.bytesPerPixel, sBpp, CopyRule{});
}

// ------------------------------------------------------------ vector loops

namespace {

#if VELOR_X86_VECTOR_LOOPS

bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// (d * (255 - a) + s * a) div 255 for eight pixels of four bytes (d's bytes
// at the places of s's), exactly. With the colour bytes shifted to signed
// (x - 128), one multiply-add of byte pairs gives a s + (255 - a) d - 32640,
// which lies in -32640..32385 and so never saturates; adding 32640 back
// modulo 2^16 gives the true sum, at most 65025. The division is a
// multiply-high by 0x8081 and a shift by 7, exact for every 16-bit value.
// The alpha bytes of the result are meaningless.
__attribute__((target("avx2"))) inline __m256i MixAvx2(__m256i s, __m256i d)
{
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i bias = _mm256_set1_epi16(32640);
    const __m256i magic = _mm256_set1_epi16(int16_t{-32639}); // 0x8081
    const __m256i spreadAlpha =
        _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7,
                         7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i a = _mm256_shuffle_epi8(s, spreadAlpha);
    const __m256i na = _mm256_xor_si256(a, ones);
    const __m256i ss = _mm256_xor_si256(s, flip);
    const __m256i ds = _mm256_xor_si256(d, flip);
    __m256i half[2];
    for (int k = 0; k < 2; ++k) {
        const __m256i weights = k == 0 ? _mm256_unpacklo_epi8(a, na) : _mm256_unpackhi_epi8(a, na);
        const __m256i pixels = k == 0 ? _mm256_unpacklo_epi8(ss, ds) : _mm256_unpackhi_epi8(ss, ds);
        const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(weights, pixels), bias);
        half[k] = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, magic), 7);
    }
    return _mm256_packus_epi16(half[0], half[1]);
}

// Runs of fully transparent or fully opaque pixels, the bulk of real
// sprites, skip the arithmetic eight pixels at a time.
__attribute__((target("avx2"))) void BlendRow32On32Avx2(uint8_t* dp, const uint8_t* sp, int32_t n)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, sp += 32, dp += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        if (_mm256_testz_si256(s, alpha))
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        const __m256i mixed = _mm256_testc_si256(s, alpha) ? s : MixAvx2(s, d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(mixed, d, alpha));
    }
    for (; i < n; ++i, sp += 4, dp += 4)
        AlphaRule{}.Pixel<4>(dp, sp);
}

// Eight 3-byte destination pixels are read as 32 bytes and spread so that
// each 128-bit half holds four, widened to four bytes each, mixed, narrowed
// and gathered back into 24 bytes. The load reaches 32 bytes from dp, which the
// loop condition keeps inside the row; exactly 24 bytes are written, so no
// store overlaps the next block's load.
__attribute__((target("avx2"))) void BlendRow32On24Avx2(uint8_t* dp, const uint8_t* sp, int32_t n)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                           1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int32_t i = 0;
    for (; i + 11 <= n; i += 8, sp += 32, dp += 24) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
        if (_mm256_testz_si256(s, alpha))
            continue;
        __m256i mixed = s;
        if (!_mm256_testc_si256(s, alpha)) {
            const __m256i d = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp)), spread);
            mixed = MixAvx2(s, _mm256_shuffle_epi8(d, widen));
        }
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(mixed, narrow), gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dp + 16), _mm256_extracti128_si256(out, 1));
    }
    for (; i < n; ++i, sp += 4, dp += 3)
        AlphaRule{}.Pixel<4>(dp, sp);
}

#endif

// Alpha blending of a planned transfer with the fastest loop at hand.
void BlendPlanned(const BltPlan& p, int32_t dBpp, TBmpLoops loops)
{
#if VELOR_X86_VECTOR_LOOPS
    if (!p.repH && loops == TBmpLoops::Fastest && CpuHasAvx2()) {
        auto row = dBpp == 4 ? BlendRow32On32Avx2 : BlendRow32On24Avx2;
        // Memory order, as in RunBlt.
        for (int32_t y = p.h - 1; y >= 0; --y)
            row(p.dRow + y * p.dStride, p.sRow + y * p.sStride, p.w);
        return;
    }
#else
    (void)loops;
#endif
    DispatchBlt(p, dBpp, 4, AlphaRule{});
}

} // namespace

void BmpBlendBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip,
                 TBmpLoops loops)
{
    TMyBmp temp;
    BltPlan plan{};
    if (!PlanMaskedBlt(d, dx, dy, w, h, s, sx, sy, sw, sh, clip, temp, plan))
        return;
    if (s.bytesPerPixel == 4)
        BlendPlanned(plan, d.bytesPerPixel, loops);
    else
        DispatchBlt(plan, d.bytesPerPixel, 3, CopyRule{});
}

void BmpKeyBlt(TMyBmp& d, int32_t dx, int32_t dy, int32_t w, int32_t h, const TMyBmp& s, int32_t sx,
               int32_t sy, int32_t sw, int32_t sh, const TMyRect& clip, int32_t key)
{
    TMyBmp temp;
    BltPlan plan{};
    if (!PlanMaskedBlt(d, dx, dy, w, h, s, sx, sy, sw, sh, clip, temp, plan))
        return;
    DispatchBlt(plan, d.bytesPerPixel, s.bytesPerPixel, KeyRule{SplitBgr(key)});
}

// ---------------------------------------------------------------- resampling

namespace {

constexpr int32_t FIX_ONE = 1 << 15;

template <int DBpp, int SBpp>
void StretchRows(const TMyBmp& d, int32_t dw, int32_t dh, const TMyBmp& s, int32_t sh,
                 int32_t stepY, const int32_t* x0Ofs, const int32_t* x1Ofs, const int32_t* fxs)
{
    // Bottom row first: memory order for both bitmaps.
    for (int32_t j = dh - 1; j >= 0; --j) {
        const int32_t posY = j * stepY;
        const int32_t y0 = posY >> 15;
        const int32_t y1 = std::min(y0 + 1, sh - 1);
        const int32_t fy = posY & 0x7FFF;
        const int32_t ify = FIX_ONE - fy;
        const uint8_t* r0 = BmpRowPtr(s, y0);
        const uint8_t* r1 = BmpRowPtr(s, y1);
        uint8_t* dp = BmpRowPtr(d, j);
        for (int32_t i = 0; i < dw; ++i) {
            const int32_t fx = fxs[i];
            const int32_t w10 = (fx * ify) >> 15;
            const int32_t w00 = ify - w10;
            const int32_t w11 = (fx * fy) >> 15;
            const int32_t w01 = fy - w11;
            const uint8_t* p00 = r0 + x0Ofs[i];
            const uint8_t* p10 = r0 + x1Ofs[i];
            const uint8_t* p01 = r1 + x0Ofs[i];
            const uint8_t* p11 = r1 + x1Ofs[i];
            for (int c = 0; c < 3; ++c)
                dp[c] = static_cast<uint8_t>(
                    (p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) >> 15);
            dp += DBpp;
        }
    }
}

} // namespace

void BmpStretch(TMyBmp& d, const TMyBmp& s)
{
    BmpStretchTo(d, d.width, d.height, s, s.width, s.height);
}

void BmpStretchTo(TMyBmp& d, int32_t dw, int32_t dh, const TMyBmp& s, int32_t sw, int32_t sh)
{
    if (!IsUsable(d) || !IsUsable(s) || !IsColourBpp(d.bytesPerPixel) ||
        !IsColourBpp(s.bytesPerPixel))
        return;
    // Areas larger than the bitmaps are cut to them; a zero height would
    // divide by zero in the step.
    dw = std::min(dw, d.width);
    dh = std::min(dh, d.height);
    sw = std::min(sw, s.width);
    sh = std::min(sh, s.height);
    if (sw <= 0 || dw <= 0 || sh <= 0 || dh <= 0)
        return;
    TMyBmp temp;
    const TMyBmp* src = &s;
    if (MemoryOverlaps(d, s)) {
        if (!CopyArea(temp, s, 0, 0, sw, sh))
            return;
        src = &temp;
    }
    const int32_t stepX = static_cast<int32_t>((int64_t{sw - 1} << 15) / dw);
    const int32_t stepY = static_cast<int32_t>((int64_t{sh - 1} << 15) / dh);
    std::vector<int32_t> table(static_cast<size_t>(dw) * 3);
    int32_t* x0Ofs = table.data();
    int32_t* x1Ofs = x0Ofs + dw;
    int32_t* fxs = x1Ofs + dw;
    const int32_t sBpp = src->bytesPerPixel;
    for (int32_t i = 0; i < dw; ++i) {
        const int32_t posX = i * stepX;
        const int32_t x0 = posX >> 15;
        x0Ofs[i] = x0 * sBpp;
        x1Ofs[i] = std::min(x0 + 1, sw - 1) * sBpp;
        fxs[i] = posX & 0x7FFF;
    }
    const int32_t dBpp = d.bytesPerPixel;
    if (dBpp == 3 && sBpp == 3)
        StretchRows<3, 3>(d, dw, dh, *src, sh, stepY, x0Ofs, x1Ofs, fxs);
    else if (dBpp == 3)
        StretchRows<3, 4>(d, dw, dh, *src, sh, stepY, x0Ofs, x1Ofs, fxs);
    else if (sBpp == 3)
        StretchRows<4, 3>(d, dw, dh, *src, sh, stepY, x0Ofs, x1Ofs, fxs);
    else
        StretchRows<4, 4>(d, dw, dh, *src, sh, stepY, x0Ofs, x1Ofs, fxs);
}

// -------------------------------------------------------------- quarter turns

namespace {

// Turns the w x h top-left area of s a quarter clockwise into d, whose
// column of source row y is (h - 1 - y). Square tiles keep both the rows
// read and the rows written in cache. Within a tile a destination row is
// written left to right with 4-byte moves, each overlapping the next pixel,
// which is written right after; the last pixel of a run moves 3 bytes. The
// 4-byte reads may take one byte past a source row, which is the following
// row in memory: the row above in the picture. Only image row 0 ends the
// memory, and it is always read last in a run, with 3 bytes.
template <int SBpp> void TurnArea(TMyBmp& d, const TMyBmp& s, int32_t w, int32_t h)
{
    constexpr int32_t TILE = 64;
    const uint8_t* sRows[TILE];
    for (int32_t ty = 0; ty < h; ty += TILE) {
        const int32_t th = std::min(TILE, h - ty);
        // Listed bottom-up so the destination is written left to right.
        for (int32_t k = 0; k < th; ++k)
            sRows[k] = BmpRowPtr(s, ty + th - 1 - k);
        const ptrdiff_t dCol = static_cast<ptrdiff_t>(h - ty - th) * 3;
        for (int32_t tx = 0; tx < w; tx += TILE) {
            const int32_t txEnd = std::min(tx + TILE, w);
            for (int32_t x = tx; x < txEnd; ++x) {
                uint8_t* dp = BmpRowPtr(d, x) + dCol;
                const ptrdiff_t so = static_cast<ptrdiff_t>(x) * SBpp;
                if constexpr (SBpp == 1) {
                    for (int32_t k = 0; k < th; ++k, dp += 3)
                        Copy3<1>(dp, sRows[k] + so);
                } else {
                    for (int32_t k = 0; k < th - 1; ++k, dp += 3)
                        std::memcpy(dp, sRows[k] + so, 4);
                    Copy3<SBpp>(dp, sRows[th - 1] + so);
                }
            }
        }
    }
}

bool TurnInto(TMyBmp& d, const TMyBmp& s, int32_t m)
{
    if (!IsUsable(s))
        return false;
    if (&d == &s || MemoryOverlaps(d, s)) {
        TMyBmp turned;
        if (!TurnInto(turned, s, m))
            return false;
        d = std::move(turned);
        return true;
    }
    const int32_t sBpp = s.bytesPerPixel;
    if (sBpp != 1 && !IsColourBpp(sBpp))
        return false;
    // New pixels are black, so the margin bands need no filling.
    if (!BmpCreate24(d, s.height, s.width))
        return false;
    m = std::clamp(m, 0, std::min(s.width, s.height));
    const int32_t w = s.width - m, h = s.height - m;
    if (w > 0 && h > 0) {
        if (sBpp == 1)
            TurnArea<1>(d, s, w, h);
        else if (sBpp == 3)
            TurnArea<3>(d, s, w, h);
        else
            TurnArea<4>(d, s, w, h);
    }
    return true;
}

} // namespace

bool BmpRotateCW(TMyBmp& d, const TMyBmp& s)
{
    return TurnInto(d, s, 0);
}

bool BmpRotateCWMargin(TMyBmp& d, const TMyBmp& s, int32_t m)
{
    return TurnInto(d, s, m);
}

// --------------------------------------------------------------------- fills

namespace {

template <int Bpp, class Rule>
void ForArea(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, Rule rule)
{
    uint8_t* row = BmpPixelPtr(b, x, y);
    for (int32_t j = 0; j < h; ++j) {
        uint8_t* p = row;
        for (int32_t i = 0; i < w; ++i) {
            rule(p);
            p += Bpp;
        }
        row -= b.stride;
    }
}

template <class Rule>
void ForAreaAnyBpp(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, Rule rule)
{
    if (b.bytesPerPixel == 3)
        ForArea<3>(b, x, y, w, h, rule);
    else
        ForArea<4>(b, x, y, w, h, rule);
}

// The area must already lie inside b.
void FillClipped(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, Bgr c)
{
    if (b.bytesPerPixel == 4) {
        ForArea<4>(b, x, y, w, h, [c](uint8_t* p) { Put3(p, c); });
        return;
    }
    // One row is built by pixels, the others are copies of it.
    uint8_t* first = BmpPixelPtr(b, x, y);
    for (int32_t i = 0; i < w; ++i)
        Put3(first + 3 * i, c);
    const size_t bytes = static_cast<size_t>(w) * 3;
    for (int32_t j = 1; j < h; ++j)
        std::memcpy(first - static_cast<ptrdiff_t>(j) * b.stride, first, bytes);
}

} // namespace

void BmpTint(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t tint, int32_t key)
{
    if (!IsUsable(b) || !IsColourBpp(b.bytesPerPixel) || !ClipToBmp(b, x, y, w, h))
        return;
    const Bgr t = SplitBgr(tint);
    const Bgr k = SplitBgr(key);
    const uint8_t hb = t.b / 2, hg = t.g / 2, hr = t.r / 2;
    ForAreaAnyBpp(b, x, y, w, h, [=](uint8_t* p) {
        if (Is3(p, k))
            return;
        p[0] = static_cast<uint8_t>(p[0] / 2 + hb);
        p[1] = static_cast<uint8_t>(p[1] / 2 + hg);
        p[2] = static_cast<uint8_t>(p[2] / 2 + hr);
    });
}

void BmpFillRect(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour)
{
    if (!IsUsable(b) || !IsColourBpp(b.bytesPerPixel) || !ClipToBmp(b, x, y, w, h))
        return;
    FillClipped(b, x, y, w, h, SplitBgr(colour));
}

void BmpLine(TMyBmp& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    if (!IsUsable(b) || !IsColourBpp(b.bytesPerPixel))
        return;
    const Bgr c = SplitBgr(colour);
    if (y1 == y2 || x1 == x2) {
        // A point, a row span or a column span: one clipped fill.
        const int64_t w = int64_t{std::max(x1, x2)} - std::min(x1, x2) + 1;
        const int64_t h = int64_t{std::max(y1, y2)} - std::min(y1, y2) + 1;
        int32_t x = std::min(x1, x2), y = std::min(y1, y2);
        int32_t cw = Sat32(w), ch = Sat32(h);
        if (ClipToBmp(b, x, y, cw, ch))
            FillClipped(b, x, y, cw, ch, c);
        return;
    }
    // Midpoint stepping along the longer axis; ties stay on the minor
    // coordinate. Steps that put the major coordinate outside the bitmap
    // are skipped in closed form, so a far-off endpoint costs nothing.
    const int64_t ddx = int64_t{x2} - x1, ddy = int64_t{y2} - y1;
    const bool xMajor = (ddx < 0 ? -ddx : ddx) >= (ddy < 0 ? -ddy : ddy);
    const int64_t major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
    const int64_t dMajor = xMajor ? ddx : ddy, dMinor = xMajor ? ddy : ddx;
    const int64_t n = dMajor < 0 ? -dMajor : dMajor; // steps, > 0
    const int64_t m = dMinor < 0 ? -dMinor : dMinor; // <= n
    const int64_t sMajor = dMajor < 0 ? -1 : 1, sMinor = dMinor < 0 ? -1 : 1;
    const int64_t majorLimit = xMajor ? b.width : b.height;
    const int64_t minorLimit = xMajor ? b.height : b.width;
    // Steps i with 0 <= major0 + sMajor * i < majorLimit.
    int64_t iLo, iHi;
    if (sMajor > 0) {
        iLo = -major0;
        iHi = majorLimit - 1 - major0;
    } else {
        iLo = major0 - (majorLimit - 1);
        iHi = major0;
    }
    iLo = std::max<int64_t>(iLo, 0);
    iHi = std::min(iHi, n);
    if (iLo > iHi)
        return;
    // After i steps the minor offset is ceil((2 i m - n) / (2 n)) and the
    // decision value 2 m (i + 1) - n - 2 n offset. 128-bit products keep
    // lines between any two int32 points exact.
    __extension__ typedef __int128 Wide;
    const Wide num = Wide{2} * m * iLo - n;
    const Wide den = Wide{2} * n;
    Wide off = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    // Bounded by 2 n in size from here on, so 64 bits carry the loop.
    int64_t decision = static_cast<int64_t>(Wide{2} * m * (iLo + 1) - n - Wide{2} * n * off);
    int64_t major = major0 + sMajor * iLo;
    int64_t minor = minor0 + sMinor * static_cast<int64_t>(off);
    for (int64_t i = iLo; i <= iHi; ++i) {
        if (minor >= 0 && minor < minorLimit) {
            const int32_t px = static_cast<int32_t>(xMajor ? major : minor);
            const int32_t py = static_cast<int32_t>(xMajor ? minor : major);
            Put3(BmpPixelPtr(b, px, py), c);
        }
        if (decision > 0) {
            minor += sMinor;
            decision -= 2 * n;
        }
        decision += 2 * m;
        major += sMajor;
    }
}

void BmpFrame(TMyBmp& b, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour)
{
    // No outline for no area: the four lines would cross outside it.
    if (w <= 0 || h <= 0)
        return;
    const int32_t r = Sat32(int64_t{x} + w - 1), btm = Sat32(int64_t{y} + h - 1);
    BmpLine(b, x, y, r, y, colour);
    BmpLine(b, r, y, r, btm, colour);
    BmpLine(b, r, btm, x, btm, colour);
    BmpLine(b, x, btm, x, y, colour);
}

// ----------------------------------------------------------------- seed fill

namespace {

// A row span whose pixels are already recoloured, and the direction of the
// row still to be explored from it. 16-bit fields suffice: sides are below
// 32768.
struct FillSegment {
    int16_t xl, xr, y, dy;
};

template <int Bpp>
void SeedFill(TMyBmp& b, int32_t sx, int32_t sy, Bgr old, Bgr fill, int32_t box[4])
{
    const int32_t W = b.width, H = b.height;
    auto isOld = [old](const uint8_t* row, int32_t x) { return Is3(row + x * Bpp, old); };
    auto paint = [&](uint8_t* row, int32_t l, int32_t r, int32_t y) {
        for (uint8_t* p = row + l * Bpp; p <= row + r * Bpp; p += Bpp)
            Put3(p, fill);
        box[0] = std::min(box[0], l);
        box[2] = std::max(box[2], r);
        box[1] = std::min(box[1], y);
        box[3] = std::max(box[3], y);
    };
    std::vector<FillSegment> stack;
    bool canPush = true;
    auto push = [&](int32_t l, int32_t r, int32_t y, int32_t dy) {
        if (!canPush || y + dy < 0 || y + dy >= H)
            return;
        try {
            stack.push_back({static_cast<int16_t>(l), static_cast<int16_t>(r),
                             static_cast<int16_t>(y), static_cast<int16_t>(dy)});
        } catch (const std::bad_alloc&) {
            // Out of memory: finish what is queued, leave the rest unfilled.
            canPush = false;
        }
    };
    {
        uint8_t* row = BmpRowPtr(b, sy);
        int32_t l = sx, r = sx;
        while (l > 0 && isOld(row, l - 1))
            --l;
        while (r < W - 1 && isOld(row, r + 1))
            ++r;
        paint(row, l, r, sy);
        push(l, r, sy, 1);
        push(l, r, sy, -1);
    }
    while (!stack.empty()) {
        const FillSegment seg = stack.back();
        stack.pop_back();
        const int32_t y = seg.y + seg.dy;
        uint8_t* row = BmpRowPtr(b, y);
        int32_t x = seg.xl;
        int32_t l;
        if (isOld(row, x)) {
            l = x;
            while (l > 0 && isOld(row, l - 1))
                --l;
        } else {
            ++x;
            while (x <= seg.xr && !isOld(row, x))
                ++x;
            if (x > seg.xr)
                continue;
            l = x;
        }
        for (;;) {
            int32_t r = x;
            while (r < W - 1 && isOld(row, r + 1))
                ++r;
            paint(row, l, r, y);
            push(l, r, y, seg.dy);
            if (l < seg.xl)
                push(l, seg.xl - 1, y, -seg.dy);
            if (r > seg.xr)
                push(seg.xr + 1, r, y, -seg.dy);
            x = r + 2;
            while (x <= seg.xr && !isOld(row, x))
                ++x;
            if (x > seg.xr)
                break;
            l = x;
        }
    }
}

} // namespace

void BmpFloodFill(TMyBmp& b, int32_t x, int32_t y, int32_t colour, TMyRect* box)
{
    int32_t bounds[4] = {x, y, x, y};
    const int32_t seed = BmpGetPixel(b, x, y);
    const int32_t target = colour & 0xFFFFFF;
    if (seed != -1 && seed != target && IsColourBpp(b.bytesPerPixel)) {
        if (b.bytesPerPixel == 3)
            SeedFill<3>(b, x, y, SplitBgr(seed), SplitBgr(target), bounds);
        else
            SeedFill<4>(b, x, y, SplitBgr(seed), SplitBgr(target), bounds);
    }
    if (box)
        RectSetLTRB(*box, bounds[0], bounds[1], bounds[2], bounds[3]);
}

// ------------------------------------------------------ colours and numbers

void ColorSplit(int32_t colour, int32_t& r, int32_t& g, int32_t& b)
{
    r = colour & 255;
    g = (colour >> 8) & 255;
    b = (colour >> 16) & 255;
}

int32_t ColorRGB(int32_t r, int32_t g, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u +
                                static_cast<uint32_t>(b) * 65536u);
}

uint8_t ClampByte(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

int32_t ClampRange(int32_t value, int32_t low, int32_t high)
{
    if (value > high)
        return high;
    if (value < low)
        return low;
    return value;
}

double VectorAngle(TPoint p1, TPoint p2, TPoint p3)
{
    const double ux = static_cast<double>(p1.x) - p2.x, uy = static_cast<double>(p1.y) - p2.y;
    const double vx = static_cast<double>(p3.x) - p2.x, vy = static_cast<double>(p3.y) - p2.y;
    const double den = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    // A zero-length side has no direction: 0 rather than NaN, and rounding
    // must not push the cosine out of acos's domain.
    if (den == 0.0)
        return 0.0;
    return std::acos(std::clamp((ux * vx + uy * vy) / den, -1.0, 1.0));
}
