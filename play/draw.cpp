// Painting the field: windows from the skins, pieces straight from the
// picture, cut map and wood layer of their rotation, and the back buffer
// that holds the still scene during drags.
#include "play/draw.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Set only for 64-bit x86 built with GCC or Clang, whose target attributes and
// __builtin_cpu_supports the vector loops use; every other build compiles the plain pixel loops
// alone.
#define VELOR_X86_DRAW_VECTORS 1
#include <immintrin.h>
#else
// With zero, PieceRows always takes PieceRowsPlain.
#define VELOR_X86_DRAW_VECTORS 0
#endif

#include "cutting/looks.h"
#include "play/background.h"
#include "play/commands.h"
#include "play/field.h"
#include "play/join.h"
#include "play/playgame.h"
#include "play/win.h"

namespace {

// Window skin: the inactive window picture starts at column 1, the active
// one at 103; the scroll tracks and their corner box.
constexpr int32_t SKIN_INACTIVE = 1;
// DrawWindow adds fixed offsets (6, 10, 90, 94, 96) to whichever base it picks, so the active and
// inactive pictures share one layout in the skin.
constexpr int32_t SKIN_ACTIVE = 103;
// Skin corners of the scroll tracks and their corner box; DrawWindow stretches one row of the
// vertical track and one column of the horizontal track to the track's length.
constexpr int32_t SKIN_VTRACK_X = 276, SKIN_VTRACK_Y = 21;
constexpr int32_t SKIN_HTRACK_X = 296, SKIN_HTRACK_Y = 1;
constexpr int32_t SKIN_CORNER_X = 276, SKIN_CORNER_Y = 1;
// Grey level that TintBand pulls each channel of the band's area halfway toward: a channel of 0
// becomes 120, and 255 becomes 248 (integer division truncates -7.5 to -7).
constexpr int32_t BAND_TINT = 0xF0;
// Width in pixels of each of the four strips that PlanPiece plans in place of the whole frame
// piece.
constexpr int32_t FRAME_STRIP = 20;

// A bitmap with pixels to read: positive size and memory attached, whatever its bytes per pixel.
bool IsUsable(const TMyBmp& b)
{
    return b.width > 0 && b.height > 0 && b.bits != nullptr;
}

// 24- or 32-bit bitmaps only; the pixel loops here write just the first three bytes of a pixel, so
// a fourth byte keeps its value.
bool IsColour(const TMyBmp& b)
{
    return IsUsable(b) && (b.bytesPerPixel == 3 || b.bytesPerPixel == 4);
}

// Skips empty or negative sizes before BmpBlendBlt, because the skin layouts in DrawWindow and
// DrawWinButton subtract fixed widths (such as f.Width - 12) that small windows can drive to zero
// or below.
void Blend(TMyBmp& target, const TMyRect& clip, int32_t dx, int32_t dy, int32_t w, int32_t h,
           const TMyBmp& skin, int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    if (w > 0 && h > 0)
        BmpBlendBlt(target, dx, dy, w, h, skin, sx, sy, sw, sh, clip);
}

// ------------------------------------------------------------------ pieces

// Everything the pixel rule of one piece needs, fixed before the loop.
struct TPieceLook {
    // Value of the cut map's first byte on this piece's pixels (the piece's regionCode); a pixel
    // with any other value is outside the piece and takes the band rule.
    uint8_t code = 0;
    // Which 3-bit field of a wood pixel's code word belongs to this piece (the piece's woodSlot,
    // checked below WOOD_SLOT_COUNT in PlanPiece).
    int32_t slot = 0;
    // The piece's bit in a wood pixel's slot set; the band is drawn only where the slot set holds
    // all of these bits.
    uint16_t bit = 0;
    // Indexed by distance code: the wood style's colour (bytes B, G, R from
    // the low one, as a pixel lies in memory) and the shadows' multiplier
    // 0..256.
    uint32_t wood[8] = {};
    // Entry 0 is never used, since code 0 draws nothing; eight 32-bit entries let the vector loop
    // load either table as one 32-byte register.
    uint32_t shade[8] = {};
    // Copied from the field's drawLoops; only Fastest lets PieceRows take the AVX2 loop, any other
    // value keeps the plain one.
    TBmpLoops loops = TBmpLoops::Fastest;
};

// One clipped transfer: destination and source rows at the area's top-left.
// Rows of the source beyond the picture (the band right of and below the
// picture in the cut map's margin) carry no piece pixels; they take only
// the band rule.
struct TPieceRun {
    // Top-left pixel of the run in the target.
    uint8_t* dst;
    const uint8_t* pic;
    const uint8_t* mask;
    const uint8_t* wood;
    // All negative: PlanArea sets each to minus its bitmap's stride, so the row below lies one
    // stride lower in memory.
    ptrdiff_t dstStep, picStep, maskStep, woodStep; // bytes to the row below
    int32_t dstBpp, picBpp, maskBpp;
    // Size of the clipped area, the band margin right of and below the picture included.
    int32_t w, h;
    int32_t picCols, picRows; // the part of the area inside the picture
    // One past each bitmap's memory, for the vector loops' wide loads.
    const uint8_t* dstEnd;
    const uint8_t* picEnd;
    const uint8_t* maskEnd;
    const uint8_t* woodEnd;
};

// Saturates a channel: 250 + 20 gives 255 and 10 - 30 gives 0.
inline uint8_t Clamp255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Wood: 0 none, 1 wood colour, 2 shadows.
template <int Wood> inline void BandPixel(uint8_t* d, const uint8_t* wd, const TPieceLook& look)
{
    // With Wood 0 the body compiles away, so pixels outside the piece keep the target's colour.
    if constexpr (Wood != 0) {
        // Bands of neighbouring pieces can share a wood pixel; only one whose slot set holds this
        // piece's bit is touched.
        const uint16_t slots = WoodSlots(wd);
        if ((slots & look.bit) != look.bit)
            return;
        // Reads the piece's 3-bit distance code from the code word, e.g. slot 2 takes bits 6..8;
        // code 0 means this pixel is not in the piece's band.
        const uint32_t k = (WoodCodes(wd) >> (3 * look.slot)) & 7;
        if (k == 0)
            return;
        if constexpr (Wood == 1) {
            // Overwrites the three channels with the precomputed wood colour; the fourth byte of a
            // 32-bit target is left alone.
            const uint32_t c = look.wood[k];
            d[0] = static_cast<uint8_t>(c);
            d[1] = static_cast<uint8_t>(c >> 8);
            d[2] = static_cast<uint8_t>(c >> 16);
        } else {
            // Scales each channel by m / 256: 256 keeps it, 128 halves it (200 becomes 100).
            const uint32_t m = look.shade[k];
            d[0] = static_cast<uint8_t>((d[0] * m) >> 8);
            d[1] = static_cast<uint8_t>((d[1] * m) >> 8);
            d[2] = static_cast<uint8_t>((d[2] * m) >> 8);
        }
    }
}

// Copies the picture's pixel into the target; embossing comes first and inversion of a selected
// piece second, so a selected piece shows its embossed colours inverted.
template <bool Emboss, bool Selected>
inline void PiecePixel(uint8_t* d, const uint8_t* s, const uint8_t* m)
{
    int32_t c0 = s[0], c1 = s[1], c2 = s[2];
    if constexpr (Emboss) {
        // Branch-free: the offset is 0 on most pixels but not predictably so.
        const int32_t e = m[2] - 128;
        c0 = Clamp255(c0 + e);
        c1 = Clamp255(c1 + e);
        c2 = Clamp255(c2 + e);
    }
    if constexpr (Selected) {
        c0 = 255 - c0;
        c1 = 255 - c1;
        c2 = 255 - c2;
    }
    d[0] = static_cast<uint8_t>(c0);
    d[1] = static_cast<uint8_t>(c1);
    d[2] = static_cast<uint8_t>(c2);
}

// Pixels [x, x1) of one row by the plain rule. Bpp 0 takes the sizes from
// the run (any mix of 24- and 32-bit bitmaps); 3 is the field's case.
template <bool Emboss, bool Selected, int Wood, int Bpp>
inline void PieceSpan(const TPieceRun& r, uint8_t* d, const uint8_t* m, const uint8_t* s,
                      const uint8_t* wd, int32_t x, int32_t x1, const TPieceLook& look)
{
    // Bpp 0 reads the three pixel sizes from the run at run time; any other Bpp fixes all three at
    // compile time for the field's all-24-bit case.
    const int32_t db = Bpp ? Bpp : r.dstBpp, mb = Bpp ? Bpp : r.maskBpp, pb = Bpp ? Bpp : r.picBpp;
    d += static_cast<ptrdiff_t>(x) * db;
    m += static_cast<ptrdiff_t>(x) * mb;
    s += static_cast<ptrdiff_t>(x) * pb;
    if constexpr (Wood != 0)
        wd += static_cast<ptrdiff_t>(x) * WOOD_BPP;
    // Each pixel is chosen by the cut map: the piece's code takes the picture's pixel, any other
    // value the band rule, which does nothing without wood.
    for (; x < x1; ++x) {
        if (m[0] == look.code)
            PiecePixel<Emboss, Selected>(d, s, m);
        else
            BandPixel<Wood>(d, wd, look);
        d += db;
        m += mb;
        s += pb;
        if constexpr (Wood != 0)
            wd += WOOD_BPP;
    }
}

// Band pixels [x, w) of a row past the picture's edge.
template <int Wood, int Bpp>
inline void BandSpan(const TPieceRun& r, uint8_t* d, const uint8_t* wd, int32_t x, int32_t w,
                     const TPieceLook& look)
{
    // Past the picture there are only band pixels, so without wood the whole span is skipped.
    if constexpr (Wood != 0) {
        const int32_t db = Bpp ? Bpp : r.dstBpp;
        d += static_cast<ptrdiff_t>(x) * db;
        wd += static_cast<ptrdiff_t>(x) * WOOD_BPP;
        for (; x < w; ++x, d += db, wd += WOOD_BPP)
            BandPixel<Wood>(d, wd, look);
    }
}

template <bool Emboss, bool Selected, int Wood, int Bpp>
void PieceRowsPlain(const TPieceRun& r, const TPieceLook& look)
{
    // Rows above picRows draw the picture part through PieceSpan and the rest of the row through
    // BandSpan; later rows get BandSpan from column 0.
    for (int32_t y = 0; y < r.h; ++y) {
        uint8_t* d = r.dst + y * r.dstStep;
        const uint8_t* m = r.mask + y * r.maskStep;
        // Left null without wood; the Wood 0 instantiations never advance or read it.
        const uint8_t* wd = Wood != 0 ? r.wood + y * r.woodStep : nullptr;
        int32_t x = 0;
        if (y < r.picRows) {
            PieceSpan<Emboss, Selected, Wood, Bpp>(r, d, m, r.pic + y * r.picStep, wd, 0, r.picCols,
                                                   look);
            x = r.picCols;
        }
        BandSpan<Wood, Bpp>(r, d, wd, x, r.w, look);
    }
}

#if VELOR_X86_DRAW_VECTORS

// __builtin_cpu_supports is asked once, on the first call; the static keeps the answer for every
// later piece.
bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// Eight 3-byte pixels as eight 32-bit lanes (B, G, R, 0). The load takes 32
// bytes: the caller keeps eleven pixels of the row ahead of p.
__attribute__((target("avx2"))) inline __m256i Load8(const uint8_t* p)
{
    // _mm256_shuffle_epi8 moves bytes only within each 16-byte half, hence the 32-bit lane permute
    // before it to give each half the bytes of its own four pixels.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                           1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), spread),
                               widen);
}

// Writes exactly 24 bytes.
__attribute__((target("avx2"))) inline void Store8(uint8_t* p, __m256i v)
{
    // The inverse of Load8: drops each lane's top byte, then stores 16 and 8 bytes so nothing
    // after the eighth pixel is written, where a 32-byte store would overwrite the next 8 bytes of
    // the row.
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, narrow), gather);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(out, 1));
}

// The slot sets and code words of eight wood pixels (6 bytes each) as
// 32-bit lanes. Reads 52 bytes from p.
__attribute__((target("avx2"))) inline void LoadWood8(const uint8_t* p, __m256i& slots,
                                                      __m256i& codes)
{
    // Four 16-byte loads 12 bytes apart, two pixels each; the last one starts at byte 36 and ends
    // at 52, four bytes past the 48 that eight pixels occupy, which is why RowFits adds 4 to a
    // wood row.
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 36));
    // Each 16-byte half holds two whole pixels; per half: codes of the
    // first, codes of the second, then the two slot sets.
    const __m256i pick = _mm256_setr_epi8(2, 3, 4, 5, 8, 9, 10, 11, 0, 1, -1, -1, 6, 7, -1, -1, 2,
                                          3, 4, 5, 8, 9, 10, 11, 0, 1, -1, -1, 6, 7, -1, -1);
    const __m256i even = _mm256_shuffle_epi8(_mm256_set_m128i(a2, a0), pick); // pixels 0 1 | 4 5
    const __m256i odd = _mm256_shuffle_epi8(_mm256_set_m128i(a3, a1), pick);  // pixels 2 3 | 6 7
    // The low 64 bits of even and odd in each half give four code words in pixel order, the high
    // 64 bits the matching slot sets.
    codes = _mm256_unpacklo_epi64(even, odd);
    slots = _mm256_unpackhi_epi64(even, odd);
}

// Channels times the lane's multiplier (0..256), shifted right by 8.
__attribute__((target("avx2"))) inline __m256i Shade8(__m256i d, __m256i mult)
{
    // Widens channels to 16 bits against zero, multiplies each by its pixel's multiplier, shifts
    // by 8 and packs back with unsigned saturation; 255 * 256 = 65280 still fits 16 bits, so a
    // multiplier of 256 keeps a channel unchanged.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1,
                                              0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i spreadHi =
        _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9,
                         8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(mult, spreadLo)), 8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(mult, spreadHi)), 8);
    return _mm256_packus_epi16(lo, hi);
}

// Whether 32-byte loads at every 8-pixel step of a row of n pixels stay in
// the bitmap's memory: the last step reads 8 bytes past a 3-byte row and 4
// past a wood row, which only the last row in memory cannot give.
inline bool RowFits(const uint8_t* p, size_t bytes, const uint8_t* end)
{
    // Worked example for 20 pixels: rowBytes is 68; the last step starts at pixel 12, byte 36, and
    // its 32-byte load ends at byte 68. For wood, 20 * 6 + 4 = 124, and the last step's 52-byte
    // read from byte 72 ends at 124.
    return reinterpret_cast<uintptr_t>(p) + bytes <= reinterpret_cast<uintptr_t>(end);
}

// The same rule as PieceRowsPlain for 24-bit bitmaps, eight pixels a step.
// A row's last step ends on its last pixel, overlapping the step before
// it; lanes drawn already are kept as they are (shadows must not darken
// twice).
template <bool Emboss, bool Selected, int Wood>
__attribute__((target("avx2"))) void PieceRowsAvx2(const TPieceRun& r, const TPieceLook& look)
{
    // Lane constants built once per run: the piece code, its slot bit and shift, and the
    // eight-entry colour or multiplier table that a lane permute indexes by distance code.
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i code = _mm256_set1_epi32(look.code);
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i redOf =
        _mm256_setr_epi8(2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1, 2, 2, 2, -1, 6,
                         6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1);
    // XOR with 0x00FFFFFF equals 255 - c on the three channels and leaves each lane's zero top
    // byte as it is.
    const __m256i invert = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i bit = _mm256_set1_epi32(look.bit);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i all = _mm256_set1_epi32(-1);
    // _mm256_srl_epi32 takes its count from a register: the same 3 * slot as the plain rule.
    const __m128i shift = _mm_cvtsi32_si128(3 * look.slot);
    const __m256i table =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Wood == 1 ? look.wood : look.shade));
    const int32_t n = r.picCols;
    // Byte lengths for RowFits: n pixels plus the 8 bytes the last 32-byte load reads past its 24
    // used ones, and for wood the 4 bytes LoadWood8 reads past its 48.
    const size_t rowBytes = static_cast<size_t>(n) * 3 + 8;
    const size_t woodBytes = static_cast<size_t>(n) * WOOD_BPP + 4;

    for (int32_t y = 0; y < r.h; ++y) {
        uint8_t* d = r.dst + y * r.dstStep;
        const uint8_t* m = r.mask + y * r.maskStep;
        const uint8_t* wd = Wood != 0 ? r.wood + y * r.woodStep : nullptr;
        // Rows below the picture hold band pixels only and are drawn by the plain rule.
        if (y >= r.picRows) {
            BandSpan<Wood, 3>(r, d, wd, 0, r.w, look);
            continue;
        }
        const uint8_t* s = r.pic + y * r.picStep;
        int32_t x = 0;
        // The vector loop needs at least eight pixels and every wide load of the row inside its
        // bitmap; otherwise x stays 0 and PieceSpan draws the whole row.
        if (n >= 8 && RowFits(d, rowBytes, r.dstEnd) && RowFits(m, rowBytes, r.maskEnd) &&
            RowFits(s, rowBytes, r.picEnd) && (Wood == 0 || RowFits(wd, woodBytes, r.woodEnd))) {
            for (;;) {
                __m256i keep = all;
                // Worked example, n = 20: steps at 0 and 8 cover pixels 0..15; then x = 16 > 12,
                // so keep selects lanes above 16 - 12 - 1 = 3, i.e. lanes 4..7 (pixels 16..19),
                // and the step runs from x = 12 with lanes 0..3 left as drawn.
                if (x + 8 > n) {
                    // The last step: lanes before x were drawn by the one before.
                    keep = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(x - (n - 8) - 1));
                    x = n - 8;
                }
                const ptrdiff_t o = static_cast<ptrdiff_t>(x) * 3;
                const __m256i mv = Load8(m + o);
                // All-ones lanes where the cut map's first byte equals the piece code and keep
                // allows the lane.
                const __m256i inside =
                    _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(mv, low), code), keep);
                const int insideBits = _mm256_movemask_epi8(inside);
                __m256i band = _mm256_setzero_si256();
                __m256i k = _mm256_setzero_si256();
                if constexpr (Wood != 0) {
                    // When all eight lanes are inside the piece none can take the band rule, so
                    // the wood load is skipped.
                    if (insideBits != -1) {
                        __m256i slots, codes;
                        LoadWood8(wd + static_cast<ptrdiff_t>(x) * WOOD_BPP, slots, codes);
                        k = _mm256_and_si256(_mm256_srl_epi32(codes, shift), seven);
                        const __m256i hasSlot = _mm256_and_si256(
                            _mm256_cmpeq_epi32(_mm256_and_si256(slots, bit), bit), keep);
                        const __m256i noCode = _mm256_cmpeq_epi32(k, _mm256_setzero_si256());
                        // Band lanes hold the piece's slot bit and a non-zero code and lie outside
                        // the piece: the same tests as BandPixel, so band and inside lanes never
                        // overlap.
                        band = _mm256_andnot_si256(_mm256_or_si256(inside, noCode), hasSlot);
                    }
                }
                const int bandBits = _mm256_movemask_epi8(band);
                // A step with nothing to draw leaves the target's eight pixels unread and
                // unwritten.
                if (insideBits != 0 || bandBits != 0) {
                    __m256i out = Load8(d + o);
                    if (insideBits != 0) {
                        __m256i pv = Load8(s + o);
                        if constexpr (Emboss) {
                            const __m256i red = _mm256_shuffle_epi8(mv, redOf);
                            pv = _mm256_subs_epu8(_mm256_adds_epu8(pv, _mm256_subs_epu8(red, bias)),
                                                  _mm256_subs_epu8(bias, red));
                        }
                        if constexpr (Selected)
                            pv = _mm256_xor_si256(pv, invert);
                        // The masks are all-ones or all-zero per 32-bit lane, so blendv picks
                        // whole pixels.
                        out = _mm256_blendv_epi8(out, pv, inside);
                    }
                    if constexpr (Wood == 1) {
                        if (bandBits != 0)
                            out = _mm256_blendv_epi8(out, _mm256_permutevar8x32_epi32(table, k),
                                                     band);
                    } else if constexpr (Wood == 2) {
                        // Shade8 darkens out after the piece blend, but band lanes are disjoint
                        // from inside lanes, so only target pixels outside the piece are darkened.
                        if (bandBits != 0)
                            out = _mm256_blendv_epi8(
                                out, Shade8(out, _mm256_permutevar8x32_epi32(table, k)), band);
                    }
                    Store8(d + o, out);
                }
                x += 8;
                if (x >= n)
                    break;
            }
            // The vector steps covered the whole picture span; x = n leaves PieceSpan an empty
            // range before the band past the picture is drawn.
            x = n;
        }
        PieceSpan<Emboss, Selected, Wood, 3>(r, d, m, s, wd, x, n, look);
        BandSpan<Wood, 3>(r, d, wd, n, r.w, look);
    }
}

#endif

template <bool Emboss, bool Selected, int Wood>
void PieceRows(const TPieceRun& r, const TPieceLook& look)
{
    // The vector loop handles 24-bit target, picture and cut map only; any 32-bit mix goes to the
    // plain rule with sizes read from the run.
    const bool field = r.dstBpp == 3 && r.picBpp == 3 && r.maskBpp == 3;
#if VELOR_X86_DRAW_VECTORS
    // Only drawLoops Fastest on a CPU reporting AVX2 takes the vector loop; every other setting
    // runs the plain loop on the same run.
    if (field && look.loops == TBmpLoops::Fastest && CpuHasAvx2()) {
        PieceRowsAvx2<Emboss, Selected, Wood>(r, look);
        return;
    }
#endif
    if (field)
        PieceRowsPlain<Emboss, Selected, Wood, 3>(r, look);
    else
        PieceRowsPlain<Emboss, Selected, Wood, 0>(r, look);
}

template <bool Emboss, bool Selected>
void PieceRowsWood(const TPieceRun& r, const TPieceLook& look, int32_t wood)
{
    // Turns the run-time wood mode into the template argument; any value other than 1 or 2 draws
    // without a band.
    if (wood == 1)
        PieceRows<Emboss, Selected, 1>(r, look);
    else if (wood == 2)
        PieceRows<Emboss, Selected, 2>(r, look);
    else
        PieceRows<Emboss, Selected, 0>(r, look);
}

// The sources of one rotation and the looks in force.
struct TPieceSources {
    // Picture and cut map of the piece's rotation; PlanPiece checks both are colour bitmaps before
    // PlanArea reads them.
    const TMyBmp* pic = nullptr;
    const TMyBmp* mask = nullptr;
    const TMyBmp* wood = nullptr; // null without a band
    // 0 none, 1 wood colour, 2 shadows: the Wood template argument chosen in PieceRowsWood.
    int32_t woodMode = 0;
    // Band width in pixels (1..7) added to the piece's drawn width and height; 0 without a band.
    int32_t woodLen = 0;
    bool emboss = false;
};

// A piece ready to draw: its clipped transfers (four for the frame piece)
// and its looks.
struct TPiecePlan {
    TPieceRun runs[4];
    // How many entries of runs are filled; 0 when everything was clipped away.
    int32_t count = 0;
    TPieceLook look;
    int32_t wood = 0;
    bool emboss = false;
    bool selected = false;
};

// Clips one transfer (client, then clip, then the target, then the sources)
// into a run; false when nothing remains.
bool PlanArea(TMyBmp& target, const TMyRect& client, const TMyRect& clip, const TPieceSources& src,
              int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t sx, int32_t sy, TPieceRun& run)
{
    // Each clip step moves the destination and source origins together, so the pixel under a
    // destination point stays the same.
    if (w <= 0 || h <= 0)
        return false;
    if (!ClipBltToRect(client, dx, dy, w, h, sx, sy) || !ClipBltToRect(clip, dx, dy, w, h, sx, sy))
        return false;
    int32_t sw = w, sh = h;
    if (!ClipBltToBmp(target, dx, dy, w, h, sx, sy, sw, sh))
        return false;
    // Piece records come from saved games too: never read past a source.
    int32_t limitW = src.mask->width, limitH = src.mask->height;
    if (src.wood) {
        limitW = std::min(limitW, src.wood->width);
        limitH = std::min(limitH, src.wood->height);
    }
    // A negative source origin shifts the destination by the same amount, e.g. sx = -3, dx = 10, w
    // = 20 becomes sx 0, dx 13, w 17.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx >= limitW || sy >= limitH)
        return false;
    // Example: a cut map 100 wide with sx = 90 and w = 20 leaves w = 10.
    w = std::min(w, limitW - sx);
    h = std::min(h, limitH - sy);
    if (w <= 0 || h <= 0)
        return false;

    run = TPieceRun{};
    run.w = w;
    run.h = h;
    // Columns and rows still on the picture: with a picture 80 wide, sx = 70 and w = 20, picCols
    // is 10 and the other 10 columns are band only.
    run.picCols = std::clamp(src.pic->width - sx, 0, w);
    run.picRows = std::clamp(src.pic->height - sy, 0, h);
    run.dst = BmpPixelPtr(target, dx, dy);
    // One past each bitmap's last byte, used only by RowFits in the vector loop.
    run.dstEnd = target.bits + target.size;
    run.maskEnd = src.mask->bits + src.mask->size;
    run.picEnd = src.pic->bits + src.pic->size;
    if (src.wood)
        run.woodEnd = src.wood->bits + src.wood->size;
    run.dstStep = -static_cast<ptrdiff_t>(target.stride);
    run.dstBpp = target.bytesPerPixel;
    run.mask = BmpPixelPtr(*src.mask, sx, sy);
    run.maskStep = -static_cast<ptrdiff_t>(src.mask->stride);
    run.maskBpp = src.mask->bytesPerPixel;
    // Without any overlap with the picture, pic stays null and both counts are zero, so the row
    // loops never read it.
    if (run.picCols > 0 && run.picRows > 0) {
        run.pic = BmpPixelPtr(*src.pic, sx, sy);
        run.picStep = -static_cast<ptrdiff_t>(src.pic->stride);
        run.picBpp = src.pic->bytesPerPixel;
    } else {
        run.picCols = run.picRows = 0;
    }
    // Set only when a band is drawn, so runs without one never read the wood layer.
    if (src.wood && src.woodMode != 0) {
        run.wood = BmpPixelPtr(*src.wood, sx, sy);
        run.woodStep = -static_cast<ptrdiff_t>(src.wood->stride);
    }
    return true;
}

void RunPlan(const TPiecePlan& plan)
{
    // Selects one of four template pairs from emboss and selected, so the pixel loops carry no
    // run-time tests for them.
    for (int32_t i = 0; i < plan.count; ++i) {
        const TPieceRun& run = plan.runs[i];
        if (plan.emboss)
            plan.selected ? PieceRowsWood<true, true>(run, plan.look, plan.wood)
                          : PieceRowsWood<true, false>(run, plan.look, plan.wood);
        else
            plan.selected ? PieceRowsWood<false, true>(run, plan.look, plan.wood)
                          : PieceRowsWood<false, false>(run, plan.look, plan.wood);
    }
}

// The rows of a planned piece lie far apart in memory (one page or more
// per row of each bitmap, and pieces scattered over the field), so the
// next piece's rows are fetched while the current one is drawn.
void PrefetchRows(const uint8_t* p, ptrdiff_t step, int32_t rows, size_t bytes)
{
    // One prefetch per 64-byte step along each row plus one at the row's last byte, so the final
    // cache line is requested even when bytes is not a multiple of 64.
    for (int32_t y = 0; y < rows; ++y, p += step) {
        for (size_t i = 0; i < bytes; i += 64)
            __builtin_prefetch(p + i);
        __builtin_prefetch(p + bytes - 1);
    }
}

void PrefetchPlan(const TPiecePlan& plan)
{
    for (int32_t i = 0; i < plan.count; ++i) {
        const TPieceRun& r = plan.runs[i];
        // Every bitmap the run reads or writes: the cut map and target over the whole area, the
        // wood layer when a band is drawn, the picture over its part only.
        PrefetchRows(r.mask, r.maskStep, r.h, static_cast<size_t>(r.w) * r.maskBpp);
        if (plan.wood)
            PrefetchRows(r.wood, r.woodStep, r.h, static_cast<size_t>(r.w) * WOOD_BPP);
        if (r.picCols > 0)
            PrefetchRows(r.pic, r.picStep, r.picRows, static_cast<size_t>(r.picCols) * r.picBpp);
        PrefetchRows(r.dst, r.dstStep, r.h, static_cast<size_t>(r.w) * r.dstBpp);
    }
}

// ------------------------------------------------------------- the scene

struct TSceneFilter {
    // Group of the piece under the mouse; every piece of that group moves with it.
    int32_t draggedGroup = 0;
    bool hasDragged = false;
};

bool IsMoving(const TILE_P& t, const TSceneFilter& f)
{
    // Selected pieces count as moving even when no piece is being dragged by its group.
    return t.selected || (f.hasDragged && t.group == f.draggedGroup);
}

TSceneFilter MakeFilter(const TPlayGame& g)
{
    TSceneFilter f;
    // A dragged index outside 0..PieceCount-1, such as -1, means no group is being dragged.
    const int32_t d = g.Field.dragged;
    if (d >= 0 && d < PieceCount(g)) {
        f.hasDragged = true;
        f.draggedGroup = g.Pieces[static_cast<size_t>(d)].group;
    }
    return f;
}

int32_t OrderCount(const TPlayGame& g)
{
    // Walks no further than the shorter of the pieces and the order list.
    return static_cast<int32_t>(std::min(static_cast<size_t>(PieceCount(g)), g.Order.size()));
}

bool PlanPiece(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t index,
               TPiecePlan& plan);

// Pieces of one window in drawing order; kind 1 leaves the moving ones out,
// kind 2 draws only them. Each piece is planned one step ahead so that its
// memory is on its way while the one before is drawn.
void DrawPiecesOf(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t kind,
                  const TSceneFilter& filter)
{
    const int32_t n = OrderCount(g);
    const int32_t pieces = PieceCount(g);
    // Two plan buffers alternate: one holds the piece waiting to be drawn while the next is
    // planned into the other.
    TPiecePlan plans[2];
    int32_t ready = -1; // index into plans of the planned piece, -1 none
    // The loop runs once past n, so the piece planned last is drawn at i == n.
    for (int32_t i = 0; i <= n; ++i) {
        int32_t next = -1;
        if (i < n) {
            const int32_t k = g.Order[static_cast<size_t>(i)].index;
            if (k < 0 || k >= pieces)
                continue;
            const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
            if (t.window != w.id)
                continue;
            // A non-empty onlyShown list hides every piece not marked in it, pieces past its end
            // included.
            if (!g.Field.onlyShown.empty() && (static_cast<size_t>(k) >= g.Field.onlyShown.size() ||
                                               !g.Field.onlyShown[static_cast<size_t>(k)]))
                continue;
            // AREA_STILL leaves out moving pieces and AREA_MOVING keeps only them; every other
            // kind draws all pieces of the window.
            if (kind == AREA_STILL && IsMoving(t, filter))
                continue;
            if (kind == AREA_MOVING && !IsMoving(t, filter))
                continue;
            // Plans into the buffer not waiting to be drawn: ready 0 gives 1, ready 1 or -1 gives
            // 0.
            next = ready == 0 ? 1 : 0;
            // A piece clipped away is dropped; the waiting piece is still drawn below.
            if (PlanPiece(g, target, clip, w, k, plans[next]))
                PrefetchPlan(plans[next]);
            else
                next = -1;
        }
        // The previous piece is drawn only after the current one was planned and its rows
        // prefetched, which keeps the list's drawing order.
        if (ready >= 0)
            RunPlan(plans[ready]);
        ready = next;
        if (i == n)
            break;
    }
}

void TintBand(TPlayGame& g, TMyBmp& target, const TMyRect& clip)
{
    const TField& f = g.Field;
    // Drawn only while a band is pulled, within the current window, on a colour target.
    if (!BandPulled(f) || f.current < 0 || f.current >= WIN_COUNT || !IsColour(target))
        return;
    const TMyWin& w = f.win[f.current];
    // While it is pulled up or left its edges are crossed; they are swapped
    // as the release normalises them.
    const TMyRect& band = f.band;
    TMyRect r, a, b;
    // The band's edges are content coordinates, sorted and converted to field coordinates here.
    RectSetLTRB(r, ContentToFieldX(w, std::min(band.Left, band.Right)),
                ContentToFieldY(w, std::min(band.Top, band.Bottom)),
                ContentToFieldX(w, std::max(band.Left, band.Right)),
                ContentToFieldY(w, std::max(band.Top, band.Bottom)));
    TMyRect whole;
    RectSetLTWH(whole, 0, 0, target.width, target.height);
    // Clipped to the window's client area, then the caller's clip, then the target's own size.
    if (!RectIntersect(r, w.client, &a) || !RectIntersect(a, clip, &b) ||
        !RectIntersect(b, whole, &a))
        return;
    const int32_t bpp = target.bytesPerPixel;
    // Bottom is inclusive here, while Width counts pixels from Left.
    for (int32_t y = a.Top; y <= a.Bottom; ++y) {
        uint8_t* p = BmpPixelPtr(target, a.Left, y);
        for (int32_t x = 0; x < a.Width; ++x, p += bpp)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(p[c] + (BAND_TINT - p[c]) * 128 / 256);
    }
}

// The texture repeats beyond its own size, so content wider than the field
// still scrolls over a filled background.
void DrawTexture(TMyBmp& target, const TMyRect& area, const TMyBmp& texture, int32_t originX,
                 int32_t originY)
{
    // wrap maps any origin into 0..n-1, negatives too, e.g. -5 with n = 64 gives 59; it works in
    // 64 bits.
    const int32_t tw = texture.width, th = texture.height;
    const auto wrap = [](int64_t v, int32_t n) { return static_cast<int32_t>(((v % n) + n) % n); };
    const int32_t startX = wrap(int64_t{originX}, tw);
    const int32_t startY = wrap(int64_t{originY}, th);
    // Tiles the area with blocks ending at the texture's edge or the area's; the first block of a
    // row or column starts at the wrapped offset, every later one at 0.
    for (int32_t y = area.Top, sy = startY; y <= area.Bottom;) {
        // Example: a texture 64 high with startY 59 gives a first band of tiles 5 pixels tall,
        // then 64 each.
        const int32_t h = std::min(th - sy, area.Bottom - y + 1);
        for (int32_t x = area.Left, sx = startX; x <= area.Right;) {
            const int32_t w = std::min(tw - sx, area.Right - x + 1);
            BmpBlendBlt(target, x, y, w, h, texture, sx, sy, w, h, area);
            x += w;
            sx = 0;
        }
        y += h;
        sy = 0;
    }
}

} // namespace

namespace {

// Everything DrawPiece does before touching pixels.
bool PlanPiece(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t index,
               TPiecePlan& plan)
{
    plan.count = 0;
    if (index < 0 || index >= PieceCount(g) || !IsColour(target) || RectIsEmpty(clip))
        return false;
    const TILE_P& t = g.Pieces[static_cast<size_t>(index)];
    // Only the low two bits select the rotation, so any stored value maps to one of the four
    // bitmap sets.
    const int32_t rot = t.rotation & 3;
    TPieceSources src;
    src.pic = &g.PicBmp[rot];
    src.mask = &g.MaskBmp[rot];
    if (!IsColour(*src.pic) || !IsColour(*src.mask))
        return false;
    // Any non-zero EmbossStyle turns the emboss rule on.
    src.emboss = g.Opt.EmbossStyle != 0;

    TPieceLook& look = plan.look;
    look.code = t.regionCode;
    look.loops = g.Field.drawLoops;
    const TMyBmp& layer = g.WoodBmp[rot];
    const int32_t len = g.Opt.WoodLen;
    // A band is drawn only with a style set, a length of 1..7, a valid slot and a wood layer of
    // WOOD_BPP bytes a pixel; otherwise the piece has no band and its area no margin.
    if (g.Opt.WoodStyle != 0 && len > 0 && len <= 7 && t.woodSlot >= 0 &&
        t.woodSlot < WOOD_SLOT_COUNT && IsUsable(layer) && layer.bytesPerPixel == WOOD_BPP) {
        src.wood = &layer;
        src.woodLen = len;
        // Style 1 is the wood colour; any other non-zero style draws shadows.
        src.woodMode = g.Opt.WoodStyle == 1 ? 1 : 2;
        look.slot = t.woodSlot;
        look.bit = static_cast<uint16_t>(t.woodBit);
        if (src.woodMode == 1) {
            int32_t r, gr, b;
            ColorSplit(g.Opt.WoodColor, r, gr, b);
            // Each distance code darkens the wood colour by 10 per channel: code 1 is the colour
            // itself, code 7 is 60 darker, clamped at 0.
            for (int32_t k = 1; k < 8; ++k)
                look.wood[k] = ClampByte(b - 10 * (k - 1)) |
                               (uint32_t{ClampByte(gr - 10 * (k - 1))} << 8) |
                               (uint32_t{ClampByte(r - 10 * (k - 1))} << 16);
        } else {
            // A band of one pixel has no gradient; it takes the darkest
            // shade rather than dividing by zero.
            const int32_t step = len > 1 ? 112 / (len - 1) : 0;
            // Example, len 5: step 28, so codes 1..5 give multipliers 128, 156, 184, 212 and 240,
            // and codes 6 and 7 reach 256, which keeps the pixel.
            for (int32_t k = 1; k < 8; ++k)
                look.shade[k] =
                    static_cast<uint32_t>(256 - ClampRange(128 - step * (k - 1), 0, 256));
        }
    }
    plan.wood = src.woodMode;
    plan.emboss = src.emboss;
    plan.selected = t.selected;

    // The piece's position is in its window's content; it is converted to field coordinates for
    // the target.
    const int32_t dx = ContentToFieldX(w, t.x);
    const int32_t dy = ContentToFieldY(w, t.y);
    // L widens every planned area by the band's width to the right and below; 0 without a band.
    const int32_t L = src.woodLen;
    if (index == FramePiece(g)) {
        // The frame's inside is transparent: only its four strips are drawn.
        const int32_t W = g.CurJigP.ImageW, H = g.CurJigP.ImageH;
        const int32_t s = FRAME_STRIP;
        struct TStrip {
            int32_t x, y, w, h;
        };
        // Top and bottom strips span the picture's width plus the band; the side strips fill the
        // height between them. With a 400x300 picture and L = 3: top 403x23 at 0,0, bottom 403x23
        // at 0,280, sides 23x257 at 0,23 and 380,23, each read from the same offset in the source.
        const TStrip strips[4] = {{0, 0, W + L, s + L},
                                  {0, H - s, W + L, s + L},
                                  {0, s + L, s + L, H - 2 * s - L},
                                  {W - s, s + L, s + L, H - 2 * s - L}};
        // Strips clipped away are skipped, and the rest are packed from runs[0].
        for (const TStrip& st : strips)
            if (PlanArea(target, w.client, clip, src, dx + st.x, dy + st.y, st.w, st.h,
                         t.srcX + st.x, t.srcY + st.y, plan.runs[plan.count]))
                ++plan.count;
    } else if (PlanArea(target, w.client, clip, src, dx, dy, t.curW + L, t.curH + L, t.srcX, t.srcY,
                        plan.runs[0])) {
        plan.count = 1;
    }
    return plan.count > 0;
}

} // namespace

// Plans and draws one piece at once, without the prefetch DrawPiecesOf uses.
void DrawPiece(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w, int32_t index)
{
    TPiecePlan plan;
    if (PlanPiece(g, target, clip, w, index, plan))
        RunPlan(plan);
}

void DrawWinButton(TMyBmp& target, const TMyBmp& skin, const TMyRect& clip, const TMyWinButton& b)
{
    // The pressed look shows only on the active window; inactive windows show hot or normal.
    const TMyRect& img = b.windowActive ? (b.pressed ? b.skinPressed
                                           : b.hot   ? b.skinActiveHot
                                                     : b.skinActive)
                                        : (b.hot ? b.skinHot : b.skinNormal);
    if (RectIsEmpty(img) || RectIsEmpty(b.rect))
        return;
    const TMyRect& r = b.rect;
    // Three-part stretch: the skin image's left and right n pixels are copied as they are and the
    // one column after the left part is repeated across the middle; a 21 pixel wide image gives n
    // = 9.
    if (b.stretchH) {
        const int32_t n = img.Width / 2 - 1;
        Blend(target, clip, r.Left, r.Top, n, r.Height, skin, img.Left, img.Top, n, img.Height);
        Blend(target, clip, r.Right - n + 1, r.Top, n, r.Height, skin, img.Right - n + 1, img.Top,
              n, img.Height);
        // A button no wider than its two ends gets no middle part.
        if (r.Width > 2 * n)
            Blend(target, clip, r.Left + n, r.Top, r.Width - 2 * n, r.Height, skin, img.Left + n,
                  img.Top, 1, img.Height);
    } else if (b.stretchV) {
        // The same three-part stretch by rows, for buttons that stretch vertically.
        const int32_t n = img.Height / 2 - 1;
        Blend(target, clip, r.Left, r.Top, r.Width, n, skin, img.Left, img.Top, img.Width, n);
        Blend(target, clip, r.Left, r.Bottom - n + 1, r.Width, n, skin, img.Left,
              img.Bottom - n + 1, img.Width, n);
        if (r.Height > 2 * n)
            Blend(target, clip, r.Left, r.Top + n, r.Width, r.Height - 2 * n, skin, img.Left,
                  img.Top + n, img.Width, 1);
    } else {
        Blend(target, clip, r.Left, r.Top, r.Width, r.Height, skin, img.Left, img.Top, img.Width,
              img.Height);
    }
}

void DrawWindow(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w)
{
    if (!IsColour(target))
        return;
    const TMyBmp& skin = g.Field.windowSkin;
    const TMyRect& f = w.frame;
    // Selects which window picture every skin offset below reads from.
    const int32_t b = w.active ? SKIN_ACTIVE : SKIN_INACTIVE;
    const int32_t e = w.border, c = w.captionHeight;

    // Caption strip with the top border: 6 pixel caps from skin columns b and b + 94, and column b
    // + 6 stretched between them.
    if (c > 0) {
        const int32_t h = c + e;
        Blend(target, clip, f.Left, f.Top, 6, h, skin, b, 1, 6, h);
        Blend(target, clip, f.Right - 5, f.Top, 6, h, skin, b + 94, 1, 6, h);
        Blend(target, clip, f.Left + 6, f.Top, f.Width - 12, h, skin, b + 6, 1, 1, h);
    }
    const TMyRect& ink = w.captionInk;
    // The caption text comes from the window's own caption bitmap, centred on the frame but kept
    // inside the caption area, one pixel below the area's middle.
    if (IsUsable(w.captionBmp) && !RectIsEmpty(ink) && !RectIsEmpty(w.captionArea)) {
        const TMyRect& area = w.captionArea;
        const int32_t cw = std::min(ink.Width, area.Width);
        const int32_t ch = std::min(ink.Height, area.Height);
        const int32_t x = std::max(f.Left + (f.Width - cw) / 2, area.Left);
        const int32_t y = area.Top + (area.Height - ch) / 2 + 1;
        Blend(target, clip, x, y, cw, ch, w.captionBmp, ink.Left, ink.Top, cw, ch);
    }
    // Bottom border from skin row 97 with 10 pixel corners; each side border stretches skin row 31
    // over its height, with skin rows 23..27 laid over its top five pixels.
    if (e > 0) {
        const int32_t y0 = f.Bottom - e + 1;
        const int32_t yS = f.Top + e + c;
        const int32_t hS = f.Height - c - 2 * e;
        Blend(target, clip, f.Left + 10, y0, f.Width - 20, e, skin, b + 10, 97, 1, e);
        Blend(target, clip, f.Left, y0, 10, e, skin, b, 97, 10, e);
        Blend(target, clip, f.Right - 9, y0, 10, e, skin, b + 90, 97, 10, e);
        const int32_t xR = f.Right - e + 1;
        Blend(target, clip, f.Left, yS, e, hS, skin, b, 31, e, 1);
        Blend(target, clip, f.Left, yS, e, std::min(5, hS), skin, b, 23, e, std::min(5, hS));
        Blend(target, clip, xR, yS, e, hS, skin, b + 96, 31, e, 1);
        Blend(target, clip, xR, yS, e, std::min(5, hS), skin, b + 96, 23, e, std::min(5, hS));
    }
    // Each track stretches a single skin row (vertical) or column (horizontal) over its length.
    if (w.vBarShown)
        Blend(target, clip, w.vTrack.Left, w.vTrack.Top, w.vTrack.Width, w.vTrack.Height, skin,
              SKIN_VTRACK_X, SKIN_VTRACK_Y, w.vTrack.Width, 1);
    if (w.hBarShown)
        Blend(target, clip, w.hTrack.Left, w.hTrack.Top, w.hTrack.Width, w.hTrack.Height, skin,
              SKIN_HTRACK_X, SKIN_HTRACK_Y, 1, w.hTrack.Height);
    if (w.hBarShown || w.vBarShown)
        Blend(target, clip, w.corner.Left, w.corner.Top, SCROLL_BAR, SCROLL_BAR, skin,
              SKIN_CORNER_X, SKIN_CORNER_Y, SCROLL_BAR, SCROLL_BAR);

    // A texture is drawn only when it is the one loaded in the field and can be drawn; any other
    // texture number paints DEFAULT_BKG, and a non-texture value is filled as the colour itself.
    if (w.fillBackground) {
        TMyRect area;
        if (RectIntersect(w.client, clip, &area)) {
            const TMyBmp& tex = g.Field.texture;
            // The texture origin is the scroll position plus the area's offset in the client, so a
            // partial redraw lines its tiles up with the rest.
            if (IsTextureNo(w.background) && g.Field.textureNum == w.background && IsColour(tex))
                DrawTexture(target, area, tex, w.scrollX + (area.Left - w.client.Left),
                            w.scrollY + (area.Top - w.client.Top));
            else
                BmpFillRect(target, area.Left, area.Top, area.Width, area.Height,
                            IsTextureNo(w.background) ? DEFAULT_BKG : w.background);
        }
    }

    // The glass window takes its four corners and its buttons from the glass skin; every other
    // window uses the window skin.
    const bool glass = w.kind == WK_GLASS;
    const TMyBmp& buttonSkin = glass ? g.Field.glass.skin : skin;
    if (glass)
        for (int32_t i = 0; i < 4; ++i)
            Blend(target, clip, w.cornerPlace[i].Left, w.cornerPlace[i].Top, w.cornerPlace[i].Width,
                  w.cornerPlace[i].Height, buttonSkin, w.cornerSkin[i].Left, w.cornerSkin[i].Top,
                  w.cornerSkin[i].Width, w.cornerSkin[i].Height);
    for (const TMyWinButton& btn : w.buttons)
        if (btn.visible)
            DrawWinButton(target, buttonSkin, clip, btn);
}

// A hint's mark on the thumbnail: the place of the pieces asked about,
// framed twice (dark outside, bright inside) so it shows on any picture.
void DrawHintMark(TPlayGame& g, TMyBmp& target, const TMyRect& clip, const TMyWin& w)
{
    const TMyRect& place = g.Field.hintPlace;
    const int32_t picW = g.CurJigP.ImageW, picH = g.CurJigP.ImageH;
    // Picture coordinates are divided by the picture's size, so a picture without size draws no
    // mark.
    if (RectIsEmpty(place) || picW <= 0 || picH <= 0 || w.client.Width <= 0)
        return;
    // 64-bit products keep large pictures from overflowing; e.g. x = 300 on a 600 wide picture and
    // a 150 wide client lands 75 pixels in.
    auto sx = [&](int64_t x) {
        return w.client.Left + static_cast<int32_t>(x * w.client.Width / picW);
    };
    auto sy = [&](int64_t y) {
        return w.client.Top + static_cast<int32_t>(y * w.client.Height / picH);
    };
    TMyRect area;
    if (!RectIntersect(clip, w.client, &area))
        return;
    const int32_t left = sx(place.Left), top = sy(place.Top);
    // At least two pixels across and down, so even a tiny place gets a visible box.
    const int32_t right = std::max(left + 2, sx(place.Right)),
                  bottom = std::max(top + 2, sy(place.Bottom));
    // One ring of a frame d pixels outside the place.
    auto ring = [&](int32_t d, int32_t colour) {
        // Four one-pixel lines d pixels outside the place, each clipped to the client and clip
        // before filling.
        TMyRect sides[4];
        RectSetLTRB(sides[0], left - d, top - d, right + d, top - d);
        RectSetLTRB(sides[1], left - d, bottom + d, right + d, bottom + d);
        RectSetLTRB(sides[2], left - d, top - d, left - d, bottom + d);
        RectSetLTRB(sides[3], right + d, top - d, right + d, bottom + d);
        for (const TMyRect& r : sides) {
            TMyRect c;
            if (RectIntersect(r, area, &c))
                BmpFillRect(target, c.Left, c.Top, c.Width, c.Height, colour);
        }
    };
    // Rings 0 and 1 bright and rings 2 and 3 dark: two pixels of each.
    ring(0, 0x00FFFF); // yellow (0x00BBGGRR)
    ring(1, 0x00FFFF);
    ring(2, 0x000000);
    ring(3, 0x000000);
}

void DrawArea(TPlayGame& g, TMyBmp& target, const TMyRect& clip, int32_t kind)
{
    TField& f = g.Field;
    if (!IsColour(target) || RectIsEmpty(clip))
        return;
    // Copies the stored still scene into the target; a copy of the back buffer onto itself is
    // skipped.
    if (kind == AREA_BACK_BUFFER) {
        if (&target != &f.backBuffer)
            BmpCopyBlt(target, clip.Left, clip.Top, clip.Width, clip.Height, f.backBuffer,
                       clip.Left, clip.Top);
        return;
    }
    if (kind == AREA_BAND) {
        TintBand(g, target, clip);
        return;
    }
    const bool loaded = g.Files.bJigLoaded;
    // SortPieces runs before any pieces are drawn; with no puzzle loaded only window frames and
    // backgrounds are drawn.
    if (loaded)
        SortPieces(g, false);
    const TSceneFilter filter = MakeFilter(g);
    // Moving pieces are drawn only in the dragged piece's window, with no window under them, over
    // what the target already holds.
    if (kind == AREA_MOVING) {
        if (!loaded || !filter.hasDragged)
            return;
        const int32_t id = g.Pieces[static_cast<size_t>(f.dragged)].window;
        if (id < 0 || id >= WIN_COUNT)
            return;
        DrawPiecesOf(g, target, clip, f.win[id], AREA_MOVING, filter);
        return;
    }
    // Any other kind draws nothing.
    if (kind != AREA_ALL && kind != AREA_STILL && kind != AREA_NOT_CURRENT &&
        kind != AREA_CURRENT && kind != AREA_NO_BAND)
        return;
    // Windows are painted in stack order, so each covers those painted before it.
    for (int32_t s = 0; s < WIN_COUNT; ++s) {
        const int32_t id = f.stack[s];
        if (id < 0 || id >= WIN_COUNT)
            continue;
        const TMyWin& w = f.win[id];
        if (!w.visible || !RectIntersect(w.frame, clip, nullptr))
            continue;
        // AREA_NOT_CURRENT and AREA_CURRENT split the windows so the current one can be drawn over
        // a back buffer holding the rest.
        if (kind == AREA_NOT_CURRENT && id == f.current)
            continue;
        if (kind == AREA_CURRENT && id != f.current)
            continue;
        DrawWindow(g, target, clip, w);
        if (!loaded)
            continue;
        if (w.kind == WK_SIDE || w.kind == WK_POCKET) {
            DrawPiecesOf(g, target, clip, w, kind, filter);
            // The band tint comes after the current window's pieces; AREA_NO_BAND leaves it out.
            if (kind != AREA_NO_BAND && id == f.current)
                TintBand(g, target, clip);
        } else if (w.kind == WK_THUMB) {
            // The thumbnail bitmap is drawn from its top-left at the client's size, then the hint
            // mark over it.
            BmpBlendBlt(target, w.client.Left, w.client.Top, w.client.Width, w.client.Height,
                        g.ThumbBmp, 0, 0, w.client.Width, w.client.Height, clip);
            DrawHintMark(g, target, clip, w);
        }
    }
}

void Redraw(TPlayGame& g)
{
    TField& f = g.Field;
    TMyRect shown;
    // ALL paints the whole field and DIRTY the dirty rectangle into the view; SHOWN and SHOWN_PART
    // paint nothing and only show what the view holds.
    switch (f.redrawMode) {
    case REDRAW_ALL:
        DrawArea(g, f.view, f.fieldRect, AREA_ALL);
        shown = f.fieldRect;
        break;
    case REDRAW_DIRTY:
        DrawArea(g, f.view, f.dirtyRect, AREA_ALL);
        shown = f.dirtyRect;
        break;
    case REDRAW_SHOWN:
        shown = f.fieldRect;
        break;
    case REDRAW_SHOWN_PART:
        // Overlays drawn below may reach beyond the painted part.
        if (f.star.step >= 0 || WeightCarried(f) || f.glass.win.visible)
            shown = f.fieldRect;
        else
            RectIntersect(f.dirtyRect, f.fieldRect, &shown);
        break;
    default:
        return;
    }
    const bool overlays = f.star.step >= 0 || WeightCarried(f) || f.glass.win.visible;
    // viewIsScene marks a view holding the bare scene, which PrepareLift needs: a full paint
    // without overlays sets it, a dirty paint keeps it unless overlays are up, showing only clears
    // it.
    if (f.redrawMode == REDRAW_ALL)
        f.viewIsScene = !overlays;
    else if (f.redrawMode != REDRAW_DIRTY || overlays)
        f.viewIsScene = false;
    // Cleared before the overlays are drawn, so a request they set is kept for the next call.
    f.redrawMode = REDRAW_NONE;
    // Overlays paint over the scene in the view in this order: star, carried weight, glass.
    if (f.star.step >= 0)
        DrawStar(g);
    if (WeightCarried(f))
        DrawWeight(g);
    if (f.glass.win.visible)
        DrawGlass(g);
    if (!RectIsEmpty(shown)) {
        ShowArea(g, shown.Left, shown.Top, shown.Width, shown.Height);
        // Shows the area, then asks the front end to repaint at once.
        if (g.FrontEnd)
            g.FrontEnd->RepaintNow();
    }
}

// Paints the still part into the back buffer, copies that into the view, then paints the moving
// part over it; PREPARE_STILL paints no moving part.
void PrepareDrag(TPlayGame& g, int32_t what)
{
    TField& f = g.Field;
    int32_t still, moving;
    switch (what) {
    case PREPARE_PIECES:
        still = AREA_STILL;
        moving = AREA_MOVING;
        break;
    case PREPARE_WINDOW:
        still = AREA_NOT_CURRENT;
        moving = AREA_CURRENT;
        break;
    case PREPARE_BAND:
        still = AREA_NO_BAND;
        moving = AREA_BAND;
        break;
    case PREPARE_STILL:
        still = AREA_ALL;
        moving = -1;
        break;
    default:
        return;
    }
    DrawArea(g, f.backBuffer, f.fieldRect, still);
    DrawArea(g, f.view, f.fieldRect, AREA_BACK_BUFFER);
    if (moving >= 0)
        DrawArea(g, f.view, f.fieldRect, moving);
}

bool PrepareLift(TPlayGame& g)
{
    TField& f = g.Field;
    // The request is used once: liftFromScene is cleared whether or not the shortcut applies.
    const bool fromScene = f.liftFromScene && f.viewIsScene;
    f.liftFromScene = false;
    // Returns false, doing nothing, when the view is not the bare scene, a selection exists, or
    // the back buffer does not match the view's size.
    if (!fromScene || f.hasSelection || !IsColour(f.backBuffer) ||
        f.backBuffer.width != f.view.width || f.backBuffer.height != f.view.height)
        return false;
    // The still scene is the view except where the lifted Jig lies.
    const TMyRect lifted = MovingBounds(g);
    const TMyRect& fr = f.fieldRect;
    // Saves the view as the still scene, then repaints only the lifted Jig's bounds, the one part
    // that differs from it.
    BmpCopyBlt(f.backBuffer, fr.Left, fr.Top, fr.Width, fr.Height, f.view, fr.Left, fr.Top);
    f.viewIsScene = false;
    // The dirty rectangle becomes the lifted bounds so REDRAW_SHOWN_PART shows just that part,
    // unless overlays make Redraw show the field.
    f.dirtyRect = TMyRect{};
    if (!RectIsEmpty(lifted)) {
        DrawArea(g, f.backBuffer, lifted, AREA_STILL);
        DrawArea(g, f.view, lifted, AREA_BACK_BUFFER);
        DrawArea(g, f.view, lifted, AREA_MOVING);
        f.dirtyRect = lifted;
    }
    f.redrawMode = REDRAW_SHOWN_PART;
    return true;
}

TMyRect MovingBounds(TPlayGame& g)
{
    TMyRect out;
    const TSceneFilter filter = MakeFilter(g);
    if (!g.Files.bJigLoaded || !filter.hasDragged)
        return out;
    const int32_t id = g.Pieces[static_cast<size_t>(g.Field.dragged)].window;
    if (id < 0 || id >= WIN_COUNT)
        return out;
    const TMyWin& w = g.Field.win[id];
    // The wood band widens a piece's drawn area; the widest band is assumed
    // so the bounds never fall short of what was drawn.
    const int32_t L = std::clamp(g.Opt.WoodLen, 0, 7);
    const int32_t frame = FramePiece(g);
    const int32_t n = PieceCount(g);
    for (int32_t k = 0; k < n; ++k) {
        const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
        if (t.window != id || !IsMoving(t, filter))
            continue;
        // The frame piece is measured by the whole picture, as its strips span it.
        const int32_t pw = k == frame ? g.CurJigP.ImageW : t.curW;
        const int32_t ph = k == frame ? g.CurJigP.ImageH : t.curH;
        const int32_t x = ContentToFieldX(w, t.x), y = ContentToFieldY(w, t.y);
        // Bounds are inclusive: a piece 50 wide at x = 10 with L = 3 reaches column 62.
        RectUnion(out, x, y, x + pw + L - 1, y + ph + L - 1);
    }
    TMyRect clipped;
    // Clipped to the window's client area; empty when nothing moving lies there.
    if (RectIsEmpty(out) || !RectIntersect(out, w.client, &clipped))
        return TMyRect{};
    return clipped;
}

void RedrawDrag(TPlayGame& g)
{
    // A piece drag rebuilds the back buffer without the moving pieces; a carried weight keeps the
    // whole scene still, as Redraw draws the weight as an overlay.
    if (PiecesDragged(g.Field))
        PrepareDrag(g, PREPARE_PIECES);
    else if (WeightCarried(g.Field))
        PrepareDrag(g, PREPARE_STILL);
}

void ShowArea(TPlayGame& g, int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Nothing is shown for an empty area or without a front end.
    if (g.FrontEnd && width > 0 && height > 0)
        g.FrontEnd->ShowArea(left, top, width, height);
}

void RequestFullRedraw(TPlayGame& g)
{
    // Takes effect at the next Redraw, which then paints and shows the whole field.
    g.Field.redrawMode = REDRAW_ALL;
}
