// Piece looks. Each piece is visited once per rotation: its pixels in its
// box become rows of bits, from which the band and the emboss follow with a
// few word operations per row, visiting single pixels only where something
// is written (the band) or where a run falls short (the emboss edge).
#include "cutting/looks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "cutting/rotate.h"

#if defined(__linux__)
#endif

namespace {

// Direction order of the weights: left, up, right, down, up-left, up-right,
// down-right, down-left.
enum { DIR_L, DIR_U, DIR_R, DIR_D, DIR_UL, DIR_UR, DIR_DR, DIR_DL, DIR_COUNT };
constexpr int32_t DIR_DX[DIR_COUNT] = {-1, 0, 1, 0, -1, 1, 1, -1};
constexpr int32_t DIR_DY[DIR_COUNT] = {0, -1, 0, 1, -1, -1, 1, 1};

struct TEmbossStyle {
    int32_t reach;
    int32_t weights[DIR_COUNT];
};

constexpr TEmbossStyle EMBOSS_STYLES[3] = {
    {2, {20, 20, -20, -20, 40, 10, -40, -10}}, // paper
    {3, {10, 10, -10, -10, 20, 5, -20, -5}},   // cardboard
    {4, {8, 8, -8, -8, 12, 5, -12, -5}},       // fat card
};
constexpr int32_t MAX_REACH = 4;
// Boxes up to this size are fetched ahead (a piece of the smaller levels).
constexpr int32_t PREFETCH_AREA = 128 * 128;

// Any style above the known ones is shown as fat card by the options dialog.
const TEmbossStyle* EmbossStyleOf(int32_t style)
{
    if (style <= 0)
        return nullptr;
    return &EMBOSS_STYLES[std::min(style, 3) - 1];
}

bool IsDiagonal(int dir)
{
    return dir >= DIR_UL;
}

// Codes are three bits wide.
int32_t UsableWoodLen(const TCutJob& job)
{
    return std::clamp(job.Opt.WoodLen, 0, 7);
}

struct TBox {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Contains(int32_t px, int32_t py) const
    {
        return px >= x && py >= y && px - x < w && py - y < h;
    }
};

// Pieces come from saved games too: a box reaching outside the map is cut
// down to it instead of being trusted.
TBox ClipBox(int64_t x, int64_t y, int64_t w, int64_t h, int32_t mapW, int32_t mapH)
{
    const int64_t x1 = std::max<int64_t>(x, 0), y1 = std::max<int64_t>(y, 0);
    const int64_t x2 = std::min<int64_t>(x + w, mapW), y2 = std::min<int64_t>(y + h, mapH);
    if (x2 <= x1 || y2 <= y1)
        return {};
    return {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2 - x1),
            static_cast<int32_t>(y2 - y1)};
}

// The piece rectangle in rotation r, grown to the right and down, held to
// the map it is used on.
TBox BoxOf(const TCutJob& job, int32_t index, int32_t r, int32_t mapW, int32_t mapH, int32_t growBy)
{
    const TPieceBox b = PieceRotatedBox(job, index, r);
    if (b.w <= 0 || b.h <= 0)
        return {};
    return ClipBox(b.srcX, b.srcY, int64_t{b.w} + growBy, int64_t{b.h} + growBy, mapW, mapH);
}

bool IsUsableMap(const TMyBmp& map)
{
    return map.bits && map.width > 0 && map.height > 0 &&
           (map.bytesPerPixel == 3 || map.bytesPerPixel == 4);
}

bool IsUsableLayer(const TMyBmp& layer)
{
    return layer.bits && layer.width > 0 && layer.height > 0 && layer.bytesPerPixel == WOOD_BPP &&
           layer.stride == layer.width * WOOD_BPP;
}

// A piece's slot fields, checked: saved games carry them byte for byte.
bool SlotOf(const TILE_P& t, int32_t& slot, uint16_t& bit)
{
    if (t.woodSlot < 0 || t.woodSlot >= WOOD_SLOT_COUNT || t.woodBit != (1 << t.woodSlot))
        return false;
    slot = t.woodSlot;
    bit = static_cast<uint16_t>(t.woodBit);
    return true;
}

// Pieces are visited in index order, along the rows of the grid, and each
// touches a few cache lines in each of some dozens of rows of the map and
// the layer: too many rows for the hardware to see a stream in. The next
// piece's lines are asked for while this one is worked on.
void PrefetchBox(const TMyBmp& b, const TBox& box)
{
    const size_t bytes = static_cast<size_t>(box.w) * b.bytesPerPixel;
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        const uint8_t* row = BmpPixelPtr(b, box.x, y);
        for (size_t i = 0; i < bytes; i += 64)
            __builtin_prefetch(row + i, 1);
        __builtin_prefetch(row + bytes - 1, 1);
    }
}

// A piece's pixels in its box as rows of bits (bit i of a row = pixel
// box.x + i), with PAD empty rows above and below so that looking up to
// PAD rows away needs no test. Rows have room for the band's shift too.
constexpr int32_t PAD = 8;

struct TBits {
    std::vector<uint64_t> rows;
    int32_t words = 0; // per row

    const uint64_t* Row(int32_t j) const
    {
        return rows.data() + static_cast<size_t>(j + PAD) * static_cast<size_t>(words);
    }
    uint64_t* Row(int32_t j)
    {
        return rows.data() + static_cast<size_t>(j + PAD) * static_cast<size_t>(words);
    }
};

// Working memory of one rotation's pass, grown as larger pieces come.
struct TScratch {
    TBits mask;
    std::vector<uint64_t> shifted, covered, runs;
    std::vector<int32_t> sums;

    void Fit(const TBox& b, int32_t woodLen)
    {
        mask.words = (b.w + woodLen + 63) / 64;
        const size_t words = static_cast<size_t>(mask.words);
        const size_t need = (static_cast<size_t>(b.h) + 2 * PAD) * words;
        if (mask.rows.size() < need)
            mask.rows.resize(need);
        std::fill(mask.rows.begin(), mask.rows.begin() + PAD * words, 0);
        std::fill(mask.rows.begin() + static_cast<ptrdiff_t>(need - PAD * words),
                  mask.rows.begin() + static_cast<ptrdiff_t>(need), 0);
        if (shifted.size() < words) {
            shifted.resize(words);
            covered.resize(words);
            runs.resize(words);
            sums.assign(words * 64, 0);
        }
    }
};

// The mask rows from the map's blue bytes; false when the piece has no
// pixel in its box.
template <int Bpp> bool BuildMaskT(const TMyBmp& map, const TBox& b, uint8_t code, TBits& m)
{
    uint64_t any = 0;
    for (int32_t j = 0; j < b.h; ++j) {
        const uint8_t* src = BmpPixelPtr(map, b.x, b.y + j);
        uint64_t* dst = m.Row(j);
        int32_t i = 0;
        for (int32_t w = 0; w < m.words; ++w) {
            const int32_t end = std::min(b.w, i + 64);
            uint64_t bits = 0;
            for (int32_t bit = 0; i < end; ++i, ++bit)
                bits |= uint64_t{src[i * Bpp] == code} << bit;
            dst[w] = bits;
            any |= bits;
        }
    }
    return any != 0;
}

bool BuildMask(const TMyBmp& map, const TBox& b, uint8_t code, TBits& m)
{
    return map.bytesPerPixel == 3 ? BuildMaskT<3>(map, b, code, m) : BuildMaskT<4>(map, b, code, m);
}

// out bit i = in bit (i + off); bits from outside the row are 0.
inline void ShiftFrom(const uint64_t* in, int32_t words, int32_t off, uint64_t* out)
{
    if (words == 1 && off > -64 && off < 64) { // most pieces are narrower than 64
        out[0] = off >= 0 ? in[0] >> off : in[0] << -off;
        return;
    }
    if (off == 0) {
        std::copy(in, in + words, out);
        return;
    }
    const int32_t wordOff = off >= 0 ? off / 64 : -((-off + 63) / 64);
    const int32_t bitOff = off - wordOff * 64; // 0..63
    auto word = [&](int32_t k) { return k >= 0 && k < words ? in[k] : uint64_t{0}; };
    for (int32_t w = 0; w < words; ++w) {
        const int32_t k = w + wordOff;
        out[w] = bitOff == 0 ? word(k) : (word(k) >> bitOff) | (word(k + 1) << (64 - bitOff));
    }
}

template <class F> inline void ForEachBit(uint64_t bits, int32_t base, F f)
{
    while (bits) {
        f(base + __builtin_ctzll(bits));
        bits &= bits - 1;
    }
}

// Marks the band of one piece: a layer pixel gets the smallest shift A
// (0..len) at which the piece moved A pixels right and A down covers it,
// found row by row from the mask rows A above shifted A to the right; each
// pixel the piece reaches is written once. Pixels it does not reach keep
// what earlier pieces wrote.
void MarkWood(TMyBmp& layer, const TBox& b, const TBits& m, int32_t slot, uint16_t bit, int32_t len,
              uint64_t* shifted, uint64_t* covered)
{
    const int32_t gw = std::min(b.w + len, layer.width - b.x);
    const int32_t gh = std::min(b.h + len, layer.height - b.y);
    const int32_t shift = 3 * slot;
    const uint32_t keep = ~(uint32_t{7} << shift);
    for (int32_t j = 0; j < gh; ++j) {
        std::fill(covered, covered + m.words, 0);
        uint8_t* row = BmpPixelPtr(layer, b.x, b.y + j);
        for (int32_t a = 0; a <= len; ++a) {
            if (j - a < 0)
                break;
            if (j - a >= b.h)
                continue;
            ShiftFrom(m.Row(j - a), m.words, -a, shifted);
            for (int32_t w = 0; w < m.words; ++w) {
                const uint64_t fresh = shifted[w] & ~covered[w];
                covered[w] |= shifted[w];
                ForEachBit(fresh, w * 64, [&](int32_t i) {
                    if (i >= gw)
                        return;
                    uint8_t* p = row + static_cast<ptrdiff_t>(i) * WOOD_BPP;
                    p[0] |= static_cast<uint8_t>(bit);
                    p[1] |= static_cast<uint8_t>(bit >> 8);
                    WoodSetCodes(p, (WoodCodes(p) & keep) | (uint32_t(a) << shift));
                });
            }
        }
    }
}

// MarkWood for a piece whose rows and band fit in one word.
void MarkWoodNarrow(TMyBmp& layer, const TBox& b, const TBits& m, int32_t slot, uint16_t bit,
                    int32_t len)
{
    const int32_t gw = std::min(b.w + len, layer.width - b.x);
    const int32_t gh = std::min(b.h + len, layer.height - b.y);
    const int32_t shift = 3 * slot;
    const uint32_t keep = ~(uint32_t{7} << shift);
    const uint64_t inside = gw >= 64 ? ~uint64_t{0} : (uint64_t{1} << gw) - 1;
    for (int32_t j = 0; j < gh; ++j) {
        uint8_t* row = BmpPixelPtr(layer, b.x, b.y + j);
        uint64_t covered = 0;
        for (int32_t a = std::max(0, j - b.h + 1); a <= len && a <= j; ++a) {
            const uint64_t shifted = (*m.Row(j - a) << a) & inside;
            ForEachBit(shifted & ~covered, 0, [&](int32_t i) {
                uint8_t* p = row + static_cast<ptrdiff_t>(i) * WOOD_BPP;
                p[0] |= static_cast<uint8_t>(bit);
                p[1] |= static_cast<uint8_t>(bit >> 8);
                WoodSetCodes(p, (WoodCodes(p) & keep) | (uint32_t(a) << shift));
            });
            covered |= shifted;
        }
    }
}

// The emboss sum of a pixel is c_dir(n_dir) summed over the directions,
// n_dir its run of piece pixels that way (0..reach) and c_dir(n) =
// (128 r - D) x weight when D <= 128 r, scaled like the distances. c_dir(n)
// is 0 from some run on (the direction's depth), so a pixel deep inside
// adds nothing, and only the few pixels whose run falls short of the depth
// in some direction are visited, once for each such direction.
struct TEmbossDir {
    int dir;
    int32_t depth;            // c(n) = 0 for every n >= depth
    int32_t c[MAX_REACH + 1]; // c(n), n < depth
};

struct TEmbossTable {
    TEmbossDir dirs[DIR_COUNT];
    int32_t count = 0;
};

TEmbossTable MakeEmbossTable(const TEmbossStyle& s)
{
    TEmbossTable t;
    const int32_t limit = 128 * s.reach;
    for (int dir = 0; dir < DIR_COUNT; ++dir) {
        TEmbossDir d{dir, 0, {}};
        for (int32_t n = 0; n <= s.reach; ++n) {
            const int32_t dist = (IsDiagonal(dir) ? 181 : 128) * (n + 1);
            d.c[n] = dist <= limit ? (limit - dist) * s.weights[dir] : 0;
            if (d.c[n] != 0)
                d.depth = n + 1;
        }
        if (d.depth > 0)
            t.dirs[t.count++] = d;
    }
    return t;
}

template <int Bpp>
void EmbossPieceT(TMyBmp& map, const TBox& b, const TBits& m, const TEmbossTable& t, TScratch& sc)
{
    const int32_t words = (b.w + 63) / 64;
    int32_t* sums = sc.sums.data();
    uint64_t* shifted = sc.shifted.data();
    uint64_t* runs = sc.runs.data(); // pixels whose run reaches k so far
    uint64_t* visited = sc.covered.data();
    for (int32_t j = 0; j < b.h; ++j) {
        const uint64_t* row = m.Row(j);
        std::fill(visited, visited + words, 0);
        for (int32_t s = 0; s < t.count; ++s) {
            const TEmbossDir& d = t.dirs[s];
            std::copy(row, row + words, runs);
            for (int32_t k = 1; k <= d.depth; ++k) {
                ShiftFrom(m.Row(j + DIR_DY[d.dir] * k), m.words, DIR_DX[d.dir] * k, shifted);
                const int32_t c = d.c[k - 1];
                for (int32_t w = 0; w < words; ++w) {
                    const uint64_t longer = runs[w] & shifted[w];
                    const uint64_t exact = runs[w] & ~longer; // run k - 1
                    runs[w] = longer;
                    if (c == 0 || exact == 0)
                        continue;
                    visited[w] |= exact;
                    ForEachBit(exact, w * 64, [&](int32_t i) { sums[i] += c; });
                }
            }
        }
        uint8_t* px = BmpPixelPtr(map, b.x, b.y + j);
        for (int32_t w = 0; w < words; ++w)
            ForEachBit(visited[w], w * 64, [&](int32_t i) {
                const int32_t e = std::clamp(sums[i] / 128, -127, 127);
                sums[i] = 0;
                if (e != 0)
                    px[static_cast<ptrdiff_t>(i) * Bpp + 2] = static_cast<uint8_t>(128 + e);
            });
    }
}

// EmbossPieceT for a piece narrower than a word: every row in a register.
template <int Bpp>
void EmbossNarrowT(TMyBmp& map, const TBox& b, const TBits& m, const TEmbossTable& t, int32_t* sums)
{
    for (int32_t j = 0; j < b.h; ++j) {
        const uint64_t row = *m.Row(j);
        if (row == 0)
            continue;
        uint64_t visited = 0;
        for (int32_t s = 0; s < t.count; ++s) {
            const TEmbossDir& d = t.dirs[s];
            uint64_t runs = row;
            for (int32_t k = 1; k <= d.depth; ++k) {
                const uint64_t from = *m.Row(j + DIR_DY[d.dir] * k);
                const int32_t off = DIR_DX[d.dir] * k;
                const uint64_t longer = runs & (off >= 0 ? from >> off : from << -off);
                const uint64_t exact = runs & ~longer;
                runs = longer;
                const int32_t c = d.c[k - 1];
                if (c == 0 || exact == 0)
                    continue;
                visited |= exact;
                ForEachBit(exact, 0, [&](int32_t i) { sums[i] += c; });
            }
        }
        uint8_t* px = BmpPixelPtr(map, b.x, b.y + j);
        ForEachBit(visited, 0, [&](int32_t i) {
            const int32_t e = std::clamp(sums[i] / 128, -127, 127);
            sums[i] = 0;
            if (e != 0)
                px[static_cast<ptrdiff_t>(i) * Bpp + 2] = static_cast<uint8_t>(128 + e);
        });
    }
}

// Joined neighbours of piece k with an index not below k's, each once.
int32_t JoinedPartners(const TCutJob& job, int32_t k, int32_t (&out)[9])
{
    const int32_t n = PieceCount(job);
    const TILE_P& t = job.Pieces[static_cast<size_t>(k)];
    int32_t count = 0;
    for (int16_t q : t.neighbours) {
        if (q < k || q >= n || job.Pieces[static_cast<size_t>(q)].group != t.group)
            continue;
        if (q == k || std::find(out, out + count, q) != out + count)
            continue;
        out[count++] = q;
    }
    return count;
}

} // namespace

int32_t WoodLenOf(int32_t woodStyle)
{
    return woodStyle == 0 ? 0 : woodStyle == 1 ? 3 : 5;
}

int32_t WoodSlotOf(const TCutJob& job, int32_t index)
{
    if (job.CurJigP.BorderStyle == 1 && index == PieceCount(job) - 1)
        return FRAME_WOOD_SLOT;
    if (index < 0)
        return 0;
    // A grid without columns can only come from a damaged file: count the
    // pieces as one row then.
    const int32_t px = job.CurJigP.TilePX > 0 ? job.CurJigP.TilePX : INT32_MAX;
    return ((index / px) % 3) * 3 + (index % px) % 3;
}

void AssignWoodSlots(const TCutJob& job)
{
    const int32_t n = PieceCount(job);
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = job.Pieces[static_cast<size_t>(k)];
        t.woodSlot = WoodSlotOf(job, k);
    }
    // A relaxed Voronoi cell can drift next to a cell of the same slot two
    // or three columns away; sharing a slot would merge their bands. Such a
    // piece takes the lowest slot none of its neighbours has.
    if (job.CurJigP.ShapeStyle < 4) {
        const int32_t frame = job.CurJigP.BorderStyle == 1 ? n - 1 : -1;
        for (int32_t k = 0; k < n; ++k) {
            if (k == frame)
                continue;
            TILE_P& t = job.Pieces[static_cast<size_t>(k)];
            // Earlier pieces are settled; a clash with one of them moves this
            // piece, to a slot no neighbour, settled or not, has yet.
            uint32_t used = 0;
            bool clash = false;
            for (int16_t q : t.neighbours) {
                if (q < 0 || q >= n || q == k)
                    continue;
                const int32_t slot = job.Pieces[static_cast<size_t>(q)].woodSlot;
                used |= 1u << slot;
                clash = clash || (q < k && slot == t.woodSlot);
            }
            if (!clash)
                continue;
            for (int32_t slot = 0; slot < FRAME_WOOD_SLOT; ++slot)
                if ((used & (1u << slot)) == 0) {
                    t.woodSlot = slot;
                    break;
                }
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = job.Pieces[static_cast<size_t>(k)];
        t.woodBit = 1 << t.woodSlot;
    }
}

bool MakeWoodLayer(TMyBmp& layer, int32_t width, int32_t height)
{
    return BmpCreatePacked(layer, width, height, WOOD_BPP);
}

TSeamCut SeamRule(int32_t own, int32_t other)
{
    if (own > 0)
        return other == 0 || other < own ? SEAM_CLEAR_OWN
               : own < other             ? SEAM_CLEAR_OTHER
                                         : SEAM_KEEP;
    return other > 0 ? SEAM_CLEAR_OTHER : SEAM_KEEP;
}

void WoodClearSeams(const TCutJob& job, TMyBmp& layer, int32_t r, int32_t k,
                    const int32_t* partners, int32_t partnerCount)
{
    const int32_t n = PieceCount(job);
    if (!IsUsableLayer(layer) || k < 0 || k >= n || !partners)
        return;
    int32_t kSlot;
    uint16_t kBit;
    if (!SlotOf(job.Pieces[static_cast<size_t>(k)], kSlot, kBit))
        return;
    const int32_t len = UsableWoodLen(job);
    const TBox box = BoxOf(job, k, r, layer.width, layer.height, len);
    if (box.Empty())
        return;

    struct TPartner {
        int32_t index;
        TBox box;
        int32_t slot;
        uint16_t bit;
    };
    TPartner part[9];
    int32_t count = 0;
    for (int32_t i = 0; i < partnerCount && count < 9; ++i) {
        const int32_t q = partners[i];
        if (q < 0 || q >= n || q == k ||
            std::any_of(part, part + count, [q](const TPartner& o) { return o.index == q; }))
            continue;
        TPartner p;
        p.index = q;
        if (!SlotOf(job.Pieces[static_cast<size_t>(q)], p.slot, p.bit))
            continue;
        p.box = BoxOf(job, q, r, layer.width, layer.height, len);
        if (!p.box.Empty())
            part[count++] = p;
    }
    if (count == 0)
        return;

    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        uint8_t* p = BmpPixelPtr(layer, box.x, y);
        for (int32_t x = box.x; x < box.x + box.w; ++x, p += WOOD_BPP) {
            const uint16_t set = WoodSlots(p);
            if (!(set & kBit) || set == kBit)
                continue;
            // The piece's own code is taken once: a band it loses to one
            // partner still decides against the next.
            const int32_t own = WoodCode(p, kSlot);
            for (int32_t i = 0; i < count; ++i) {
                const TPartner& q = part[i];
                if (!(set & q.bit) || !q.box.Contains(x, y))
                    continue;
                const TSeamCut cut = SeamRule(own, WoodCode(p, q.slot));
                if (cut == SEAM_CLEAR_OWN)
                    WoodClearCode(p, kSlot);
                else if (cut == SEAM_CLEAR_OTHER)
                    WoodClearCode(p, q.slot);
            }
        }
    }
}

void BuildLooksFor(const TCutJob& job, TMyBmp& map, TMyBmp& layer, int32_t r)
{
    const TEmbossStyle* emboss = EmbossStyleOf(job.Opt.EmbossStyle);
    bool wood = job.Opt.WoodStyle != 0;
    if (!wood)
        BmpFree(layer);
    if (!IsUsableMap(map) || (!wood && !emboss))
        return;
    if (wood && !(IsUsableLayer(layer) && layer.width == map.width && layer.height == map.height))
        wood = MakeWoodLayer(layer, map.width, map.height);
    const int32_t len = wood ? UsableWoodLen(job) : 0;
    const TEmbossTable table = emboss ? MakeEmbossTable(*emboss) : TEmbossTable{};

    // Wood and emboss are done together per piece: the band reads only blue
    // bytes and writes the layer, the emboss reads only blue bytes and
    // writes red ones, so neither sees the other's work.
    const int32_t n = PieceCount(job);
    TScratch scratch;
    TBox next = n > 0 ? BoxOf(job, 0, r, map.width, map.height, 0) : TBox{};
    if (wood)
        AssignWoodSlots(job);
    for (int32_t k = 0; k < n; ++k) {
        TILE_P& t = job.Pieces[static_cast<size_t>(k)];
        const TBox box = next;
        next = k + 1 < n ? BoxOf(job, k + 1, r, map.width, map.height, 0) : TBox{};
        if (!next.Empty() && next.w * next.h <= PREFETCH_AREA) {
            PrefetchBox(map, next);
            if (wood)
                PrefetchBox(layer, ClipBox(next.x, next.y, int64_t{next.w} + len,
                                           int64_t{next.h} + len, layer.width, layer.height));
        }
        if (box.Empty())
            continue;
        scratch.Fit(box, len);
        if (!BuildMask(map, box, t.regionCode, scratch.mask))
            continue;
        const uint16_t bit = static_cast<uint16_t>(t.woodBit);
        if (wood && scratch.mask.words == 1)
            MarkWoodNarrow(layer, box, scratch.mask, t.woodSlot, bit, len);
        else if (wood)
            MarkWood(layer, box, scratch.mask, t.woodSlot, bit, len, scratch.shifted.data(),
                     scratch.covered.data());
        if (emboss) {
            const bool narrow = box.w <= 64;
            if (map.bytesPerPixel == 3)
                narrow ? EmbossNarrowT<3>(map, box, scratch.mask, table, scratch.sums.data())
                       : EmbossPieceT<3>(map, box, scratch.mask, table, scratch);
            else
                narrow ? EmbossNarrowT<4>(map, box, scratch.mask, table, scratch.sums.data())
                       : EmbossPieceT<4>(map, box, scratch.mask, table, scratch);
        }
    }

    if (!wood)
        return;
    // Inside a Jig no band lies over a piece of the same Jig.
    for (int32_t k = 0; k < n; ++k) {
        int32_t partners[9];
        const int32_t count = JoinedPartners(job, k, partners);
        if (count > 0)
            WoodClearSeams(job, layer, r, k, partners, count);
    }
}

void BuildLooks(const TCutJob& job)
{
    FreeWoodLayers(job);
    job.Opt.WoodLen = WoodLenOf(job.Opt.WoodStyle);
    if (job.Opt.EmbossStyle == 0 && job.Opt.WoodStyle == 0)
        return;
    const int32_t last = job.CurJigP.Rotate ? 3 : 0;
    for (int32_t r = 0; r <= last; ++r) {
        BuildLooksFor(job, job.MaskBmp[r], job.WoodBmp[r], r);
        CutProgressStep(job);
    }
}

void ResetEmboss(TMyBmp& map)
{
    if (!IsUsableMap(map))
        return;
    const int32_t bpp = map.bytesPerPixel;
    for (int32_t y = 0; y < map.height; ++y) {
        uint8_t* p = BmpRowPtr(map, y);
        for (int32_t x = 0; x < map.width; ++x, p += bpp) {
            p[1] = 0;
            p[2] = 128;
        }
    }
}

void FreeWoodLayers(const TCutJob& job)
{
    for (TMyBmp& layer : job.WoodBmp)
        BmpFree(layer);
}

void PreviewLooks(TMyBmp& dest, const TMyBmp& mask, const TMyBmp& picture, int32_t woodColor,
                  int32_t woodStyle, int32_t embossStyle)
{
    if (!IsUsableMap(dest) || !IsUsableMap(mask) || !IsUsableMap(picture))
        return;
    const int32_t w = std::min({dest.width, mask.width, picture.width});
    const int32_t h = std::min({dest.height, mask.height, picture.height});
    auto inside = [&](int32_t x, int32_t y) { return BmpPixelPtr(mask, x, y)[0] == 0; };

    const int32_t band = WoodLenOf(woodStyle);
    const uint8_t woodRgb[3] = {static_cast<uint8_t>(woodColor >> 16),
                                static_cast<uint8_t>(woodColor >> 8),
                                static_cast<uint8_t>(woodColor)}; // blue, green, red
    for (int32_t y = 0; band > 0 && y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (inside(x, y))
                continue;
            int32_t k = 1;
            while (k <= band && x - k >= 0 && y - k >= 0 && !inside(x - k, y - k))
                ++k;
            if (k > band || x - k < 0 || y - k < 0)
                continue;
            uint8_t* p = BmpPixelPtr(dest, x, y);
            if (woodStyle == 1) {
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = ClampByte(woodRgb[ch] - 10 * (k - 1));
            } else {
                const int32_t s = ClampRange(128 - 28 * (k - 1), 0, 256);
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = static_cast<uint8_t>((p[ch] * (256 - s)) >> 8);
            }
        }

    const TEmbossStyle* style = EmbossStyleOf(embossStyle);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!inside(x, y))
                continue;
            int32_t shade = 0;
            if (style) {
                double sum = 0;
                for (int dir = 0; dir < DIR_COUNT; ++dir) {
                    int32_t n = 0;
                    int32_t px = x + DIR_DX[dir], py = y + DIR_DY[dir];
                    while (n < style->reach && px >= 0 && py >= 0 && px < w && py < h &&
                           inside(px, py)) {
                        ++n;
                        px += DIR_DX[dir];
                        py += DIR_DY[dir];
                    }
                    const double run = (n + 1) * (IsDiagonal(dir) ? std::sqrt(2.0) : 1.0);
                    if (run <= style->reach)
                        sum += style->weights[dir] * (style->reach - run);
                }
                shade = static_cast<int32_t>(std::nearbyint(std::clamp(sum, -127.0, 127.0)));
            }
            const uint8_t* src = BmpPixelPtr(picture, x, y);
            uint8_t* p = BmpPixelPtr(dest, x, y);
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = ClampByte(src[ch] + shade);
        }
}
