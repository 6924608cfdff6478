// Generates the play field's background textures, numbers 10 to 17 of the
// colour picker, into data/bkg-pics/: for each, <name>-1600.jpg (1600 x 1000,
// tiled when the content is larger than the screen) and <name>-but.jpg (the
// 63 x 50 button, a part of the texture scaled down).
//
// Regenerate from the project root, with a built tree in build/:
//     build/bin/gen-textures data/bkg-pics
// and commit the results. --preview DIR also writes each texture tiled
// 2 x 2 at half size as PNG and prints how large the steps across the
// tiling seams are beside the picture's ordinary steps, for checking by eye.
//
// Tiling must show no seam, so everything is periodic at the picture size:
// noise lattices wrap after a whole number of cells across each side, board
// rows and parquet blocks repeat at the picture size, and a board or block
// takes its random values from its position modulo the picture, so the
// copy beside it in the tiling is the same board. Each wood is computed in
// its board's own coordinates and so joins up across the picture's edge on
// its own. Random values come from hashes of fixed seeds.
//
// The textures sit behind jigsaw pieces, so they stay calm: mid-light,
// muted colours, grain of low contrast, nothing finer than the pores.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "base/mybmp.h"
#include "platform/jpeg.h"
#include "platform/png.h"
#include "platform/savefile.h"
#include "tools/toolmessage.h"

namespace {

constexpr int W = 1600;
constexpr int H = 1000;
constexpr int BUTTON_W = 63;
constexpr int BUTTON_H = 50;
constexpr int JPEG_QUALITY = 87;

// ---------------------------------------------------------------- colour

struct TRgb {
    float r = 0, g = 0, b = 0;
};

TRgb Hex(uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}

TRgb Mix(const TRgb& a, const TRgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

TRgb operator*(const TRgb& a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A picture in floating point, rows top-down, 0..1 per channel.
struct TImage {
    std::vector<TRgb> px = std::vector<TRgb>(static_cast<size_t>(W) * H);
    TRgb& At(int x, int y) { return px[static_cast<size_t>(y) * W + x]; }
    const TRgb& At(int x, int y) const { return px[static_cast<size_t>(y) * W + x]; }
};

// A scalar field over the picture, for heights.
struct TField {
    std::vector<float> v = std::vector<float>(static_cast<size_t>(W) * H, 0.0f);
    float& At(int x, int y) { return v[static_cast<size_t>(y) * W + x]; }
    // Wraps, so gradients are periodic too.
    float Wrapped(int x, int y) const
    {
        return v[static_cast<size_t>((y + H) % H) * W + (x + W) % W];
    }
};

// ---------------------------------------------------------------- random

uint32_t Mix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c = 0)
{
    return Mix32(Mix32(Mix32(a + 0x9E3779B9u) ^ b) ^ c);
}

// splitmix64: layouts and per-board values, from a fixed seed.
class TRng {
  public:
    explicit TRng(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform(float lo, float hi)
    {
        return lo + (hi - lo) * static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f);
    }
    // Roughly normal with sigma 1 (three uniforms added), never beyond 3.
    float Normal() { return (Uniform(-1, 1) + Uniform(-1, 1) + Uniform(-1, 1)); }
    uint32_t Bits() { return static_cast<uint32_t>(Next() >> 32); }

  private:
    uint64_t state_;
};

// ---------------------------------------------------------------- noise

struct TGrad {
    float x, y;
};

const std::array<TGrad, 16> GRADIENTS = [] {
    std::array<TGrad, 16> g{};
    for (int i = 0; i < 16; ++i) {
        const double a = (i + 0.5) * 2 * std::numbers::pi / 16;
        g[i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return g;
}();

int WrapCell(int c, int period)
{
    const int m = c % period;
    return m < 0 ? m + period : m;
}

// Gradient noise on a lattice that repeats after px x py cells; x and y are
// in cells. About -1..1.
float Noise(float x, float y, int px, int py, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float dx = x - fx, dy = y - fy;
    const int x0 = WrapCell(ix, px), x1 = WrapCell(ix + 1, px);
    const int y0 = WrapCell(iy, py), y1 = WrapCell(iy + 1, py);
    auto corner = [seed](int cx, int cy, float ox, float oy) {
        // One mixing round is plenty for picking one of 16 gradients.
        const uint32_t h = Mix32(static_cast<uint32_t>(cx) * 0x8DA6B343u ^
                                 static_cast<uint32_t>(cy) * 0xD8163841u ^ seed * 0xCB1AB31Fu);
        const TGrad& g = GRADIENTS[h & 15];
        return g.x * ox + g.y * oy;
    };
    const float n00 = corner(x0, y0, dx, dy);
    const float n10 = corner(x1, y0, dx - 1, dy);
    const float n01 = corner(x0, y1, dx, dy - 1);
    const float n11 = corner(x1, y1, dx - 1, dy - 1);
    const float u = dx * dx * dx * (dx * (dx * 6 - 15) + 10);
    const float v = dy * dy * dy * (dy * (dy * 6 - 15) + 10);
    const float a = n00 + (n10 - n00) * u;
    const float b = n01 + (n11 - n01) * u;
    return 1.4f * (a + (b - a) * v);
}

// Noise over the picture: cellsX x cellsY cells at the first octave, doubled
// each octave, so every octave wraps at the picture's edges. Normalised to
// about -1..1.
float TileFbm(float x, float y, int cellsX, int cellsY, int octaves, uint32_t seed,
              float gain = 0.5f)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x * static_cast<float>(cellsX) / W, y * static_cast<float>(cellsY) / H,
                           cellsX, cellsY, seed + 101u * o);
        norm += amp;
        amp *= gain;
        cellsX *= 2;
        cellsY *= 2;
    }
    return sum / norm;
}

// Noise in a board's or block's own coordinates, which need not wrap: the
// board repeats as a whole. x and y in cells.
constexpr int FREE_PERIOD = 1 << 20;

float FreeNoise(float x, float y, uint32_t seed)
{
    return Noise(x, y, FREE_PERIOD, FREE_PERIOD, seed);
}

float FreeFbm(float x, float y, int octaves, uint32_t seed, float gain = 0.5f)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * FreeNoise(x, y, seed + 101u * o);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
    }
    return sum / norm;
}

// ---------------------------------------------------------------- wood

// A kind of wood. Lengths are in pixels; at the plank sizes used one pixel
// is about a millimetre.
struct TWood {
    TRgb early;         // earlywood, the light part of a growth ring
    TRgb late;          // latewood, the dark band at the ring's end
    TRgb knot;          // a knot's heart
    float ringSpacing;  // between rings where they cross the board squarely
    float latewood;     // share of a ring that darkens towards latewood
    float ringContrast; // 0..1: how far latewood goes towards its colour
    float radiusMin;    // the pith's distance from the board's middle, in
    float radiusMax;    //   rings
    float sawnAngle;    // largest angle of the board off flat-sawn, degrees:
                        //   flat-sawn faces show arches, quarter-sawn ones
                        //   (90) straight lines
    float depthDrift;   // change of depth along a whole board, in rings
    float depthWander;  // and its slow wandering, in rings
    float warp;         // wobble of the ring lines
    float warpLength;   // wave length of that wobble along the grain
    float pores;        // strength of the dark pore dashes
    float poreLength;   // their length along the grain
    bool ringPorous;    // pores gather in the earlywood (oak)
    float streaks;      // fine lines along the grain
    float figure;       // curly figure across the grain (maple)
    float knots;        // expected knots per 1000 pixels of board
    float toneSpread;   // brightness differences between boards
    float warmthSpread; // red/blue differences between boards
    float mottle;       // large soft tone changes within a board
    float bands;        // long darker and lighter streaks along the grain
};

struct TKnot {
    float u, v, r; // centre along and across the board, radius
};

// One board or parquet strip: its size and the random values of its piece
// of tree.
struct TBoard {
    float length = 0, width = 0;
    float pith = 0;       // across, from the board's top edge
    float depth = 0;      // at u = 0
    float depthSlope = 0; // per pixel along the board
    float tone = 1, warmth = 0;
    float offU = 0, offV = 0;
    uint32_t seed = 0;
    std::vector<TKnot> knots;
};

TBoard MakeBoard(const TWood& wood, uint64_t seed, float length, float width)
{
    TRng rng(seed);
    TBoard b;
    b.length = length;
    b.width = width;
    b.seed = rng.Bits();
    // Where the pith lies: below the face for a flat-sawn board, off to
    // one side for a quarter-sawn one.
    const float radius = wood.ringSpacing * rng.Uniform(wood.radiusMin, wood.radiusMax);
    const float angle = rng.Uniform(0, wood.sawnAngle) * std::numbers::pi_v<float> / 180;
    const float side = rng.Uniform(0, 1) < 0.5f ? -1.0f : 1.0f;
    b.pith = width / 2 + side * radius * std::sin(angle);
    b.depth = std::max(radius * std::cos(angle), 1.5f * wood.ringSpacing);
    b.depthSlope = wood.ringSpacing * wood.depthDrift * rng.Uniform(-1, 1) / std::max(length, 1.0f);
    b.tone = 1 + wood.toneSpread * rng.Normal() / 2;
    b.warmth = wood.warmthSpread * rng.Normal() / 2;
    b.offU = rng.Uniform(0, 4000);
    b.offV = rng.Uniform(0, 4000);
    const float expected = wood.knots * length / 1000;
    int count = static_cast<int>(expected);
    if (rng.Uniform(0, 1) < expected - static_cast<float>(count))
        ++count;
    for (int i = 0; i < count; ++i) {
        TKnot k;
        k.r = rng.Uniform(0.035f, 0.1f) * width;
        k.u = rng.Uniform(0.1f, 0.9f) * length;
        k.v = rng.Uniform(0.28f, 0.72f) * width;
        b.knots.push_back(k);
    }
    return b;
}

// The wood's colour at (u, v) in the board: u along the grain from the
// board's start, v across from its top edge.
TRgb WoodAt(const TWood& w, const TBoard& b, float u, float v)
{
    const float s = w.ringSpacing;
    const float uu = u + b.offU, vv = v + b.offV;
    // The face cuts the growth rings, cylinders round the pith, at a depth
    // that wanders along the board: rings show as lines that meet in arches
    // where the face comes nearest the pith.
    const float depth =
        b.depth + b.depthSlope * u + w.depthWander * s * FreeNoise(uu / 700, 0.5f, b.seed);
    const float across = v - b.pith;
    float r = std::sqrt(across * across + depth * depth);
    r += w.warp * FreeFbm(uu / w.warpLength, vv / (w.warpLength * 0.12f), 3, b.seed + 11);

    // Knots: the rings bend round them, and they have rings of their own.
    float knotInside = 0, knotRim = 0, knotRings = 0, knotHalo = 0;
    for (const TKnot& k : b.knots) {
        const float du = (u - k.u) / (k.r * 1.25f), dv = (v - k.v) / k.r;
        const float round = std::sqrt(du * du + dv * dv);
        // A knot is no circle: its outline wanders with the angle. Far
        // from it only the bend of the rings shows, which needs no detail.
        const float d =
            round > 4
                ? round
                : round * (1 + 0.12f * FreeNoise(du * 1.5f + 50, dv * 1.5f + 50, b.seed + 51));
        r += k.r * 2.2f / (1 + d * d * 0.35f);
        knotInside = std::max(knotInside, Smooth(1.08f, 0.85f, d));
        knotRim = std::max(knotRim, std::exp(-(d - 0.97f) * (d - 0.97f) / 0.02f));
        knotHalo = std::max(knotHalo, std::exp(-std::max(d - 1, 0.0f) * 1.8f));
        if (d < 1.1f)
            knotRings = 0.5f + 0.5f * std::cos(round * k.r / 2.5f * 2 * std::numbers::pi_v<float>);
    }

    const float t = r / s - std::floor(r / s);
    // Dark towards the ring's end, back to light in about a pixel.
    const float fall = std::min(0.5f, 1.2f / s);
    const float late = Smooth(1 - w.latewood, 1 - fall, t) * Smooth(1.0f, 1 - fall, t);
    float shade = w.ringContrast * late;

    // Pores: short dark dashes along the grain.
    if (w.pores > 0) {
        const float p = FreeNoise(uu / w.poreLength, vv / 1.3f, b.seed + 23);
        float pore = Smooth(0.35f, 0.75f, p) * w.pores;
        if (w.ringPorous)
            pore *= 1.3f - late;
        shade += pore;
    }
    TRgb c = Mix(w.early, w.late, std::clamp(shade, 0.0f, 1.2f));

    float k = 1;
    k += w.streaks * FreeFbm(uu / 260, vv / 2.2f, 2, b.seed + 31);
    k += w.mottle * FreeFbm(uu / 420, vv / 90, 2, b.seed + 37);
    k += w.bands * FreeFbm(uu / 1200, vv / 22, 3, b.seed + 39);
    if (w.figure > 0) {
        const float bend = 14 * FreeNoise(uu / 160, vv / 50, b.seed + 41);
        k += w.figure * std::sin((uu + bend) * 2 * std::numbers::pi_v<float> / 22) *
             (0.6f + 0.4f * FreeNoise(uu / 90, vv / 40, b.seed + 43));
    }
    c = c * k;

    if (knotInside > 0 || knotHalo > 0.05f) {
        c = Mix(c, Mix(c, w.knot, 0.25f), knotHalo * 0.6f);
        const TRgb heart = Mix(w.knot, w.knot * 0.85f, knotRings);
        c = Mix(c, heart, knotInside * 0.9f);
        c = Mix(c, w.knot * 0.75f, knotRim * 0.6f);
    }

    c = c * b.tone;
    c.r *= 1 + b.warmth;
    c.b *= 1 - b.warmth;
    return c;
}

// The joint between boards or strips: a thin dark line on their edge.
struct TJoint {
    TRgb colour;
    float halfWidth; // of the dark line
    float strength;
};

// How much of a pixel whose centre lies d pixels from the edge the joint
// covers.
float JointCover(const TJoint& j, float d)
{
    return std::clamp(j.halfWidth + 0.5f - d, 0.0f, 1.0f) * j.strength;
}

// Boards in rows across the picture, each row cut into boards of random
// lengths, the joints of neighbouring rows kept apart.
struct TPlanks {
    int rowHeight;
    float meanLength;
    float minStagger; // between joints of neighbouring rows
};

void DrawPlanks(TImage& img, const TWood& wood, const TPlanks& layout, uint64_t seed)
{
    const int rows = H / layout.rowHeight;
    TRng rng(seed);
    std::vector<std::vector<float>> cuts(rows);
    auto apart = [&](const std::vector<float>& a, const std::vector<float>& b) {
        for (float x : a)
            for (float y : b) {
                const float d = std::abs(x - y);
                if (std::min(d, W - d) < layout.minStagger)
                    return false;
            }
        return true;
    };
    for (int r = 0; r < rows; ++r) {
        const int count = std::max(1, static_cast<int>(std::lround(W / layout.meanLength)));
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::vector<float> weights(count);
            float sum = 0;
            for (float& wgt : weights)
                sum += (wgt = rng.Uniform(0.55f, 1.45f));
            std::vector<float> c;
            float x = rng.Uniform(0, W);
            for (float wgt : weights) {
                c.push_back(std::fmod(x, static_cast<float>(W)));
                x += W * wgt / sum;
            }
            std::sort(c.begin(), c.end());
            const bool okAbove = r == 0 || apart(c, cuts[r - 1]);
            const bool okBelow = r != rows - 1 || rows < 3 || apart(c, cuts[0]);
            cuts[r] = c;
            if (okAbove && okBelow)
                break;
        }
    }

    const TJoint joint{wood.late * 0.5f, 0.55f, 0.85f};
    std::vector<std::vector<TBoard>> boards(rows);
    for (int r = 0; r < rows; ++r) {
        const std::vector<float>& c = cuts[r];
        for (size_t i = 0; i < c.size(); ++i) {
            const float end = i + 1 < c.size() ? c[i + 1] : c[0] + W;
            boards[r].push_back(MakeBoard(wood, seed * 7919 + static_cast<uint64_t>(r) * 131 + i,
                                          end - c[i], static_cast<float>(layout.rowHeight)));
        }
    }

    // The rows start a little below the top edge, so the tiling's seam runs
    // through boards rather than along a joint.
    const int shift = layout.rowHeight * 2 / 5;
    for (int y = 0; y < H; ++y) {
        const int ry = (y + H - shift) % H;
        const int r = ry / layout.rowHeight;
        const float v = static_cast<float>(ry - r * layout.rowHeight) + 0.5f;
        const std::vector<float>& c = cuts[r];
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x) + 0.5f;
            // The last board runs on past the picture's right edge into
            // its left edge.
            size_t i = c.size() - 1;
            float start = c.back() - W;
            for (size_t j = c.size(); j-- > 0;)
                if (c[j] <= fx) {
                    i = j;
                    start = c[j];
                    break;
                }
            const TBoard& b = boards[r][i];
            const float u = fx - start;
            TRgb col = WoodAt(wood, b, u, v);

            // The boards' edges are eased: lit on the top and left, in shadow
            // on the bottom and right.
            const float top = v, bottom = b.width - v, left = u, right = b.length - u;
            float k = 1 + 0.05f * std::exp(-top / 1.6f) + 0.03f * std::exp(-left / 1.6f) -
                      0.07f * std::exp(-bottom / 1.8f) - 0.05f * std::exp(-right / 1.8f);
            col = col * k;
            const float cover =
                std::max(std::max(JointCover(joint, top), JointCover(joint, bottom)),
                         std::max(JointCover(joint, left), JointCover(joint, right)));
            img.At(x, y) = Mix(col, joint.colour, cover);
        }
    }
}

// Herringbone parquet: strips n widths long laid at 45 degrees. In strip
// units (s, t), turned 45 degrees from the picture, a horizontal strip H_m
// covers s in [m, m + n], t in [m, m + 1] and a vertical one V_k covers
// s in [k + n, k + n + 1], t in [k - n + 1, k + 1]; each zigzag band is
// 2n long in s. The picture's axes are p = s + t (down) and q = s - t
// (right), half a strip diagonal per unit, so the pattern repeats after
// 2 units of p and 2n of q: with 40 and 64 units across the picture and
// n = 4 the diagonal is 50 pixels and both sides take whole periods.
void DrawHerringbone(TImage& img, const TWood& wood, uint64_t seed)
{
    constexpr int n = 4;
    constexpr float diag = 50; // pixels per strip width along the diagonal
    constexpr float width = diag / std::numbers::sqrt2_v<float>; // strip width in pixels
    constexpr int periodP = 2 * H / 50;                          // 40
    constexpr int periodQ = 2 * W / 50;                          // 64
    static_assert(2 * H % 50 == 0 && 2 * W % 50 == 0 && periodP % 2 == 0 && periodQ % (2 * n) == 0);
    const TJoint joint{wood.late * 0.45f, 0.5f, 0.8f};

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float s = (fx + fy) / diag, t = (fy - fx) / diag;
            const float m = std::floor(t);
            const float xr = s - m;
            const float band = std::floor(xr / (2 * n));
            const float xo = xr - band * 2 * n;
            int s0, t0, kind;
            float along, across;
            if (xo < n) {
                kind = 0;
                s0 = static_cast<int>(m + 2 * n * band);
                t0 = static_cast<int>(m);
                along = xo;
                across = t - m;
            } else {
                kind = 1;
                const float j = std::floor(xo - n);
                const float k = m + j;
                s0 = static_cast<int>(k + n + 2 * n * band);
                t0 = static_cast<int>(k - n + 1);
                across = xo - n - j;
                along = t - t0;
            }
            // The strip's origin modulo the picture names it.
            const int pm = WrapCell(s0 + t0, periodP), qm = WrapCell(s0 - t0, periodQ);
            const uint64_t id =
                seed * 1000003ull + static_cast<uint64_t>(kind * 100000 + pm * 1000 + qm);
            // Setting a strip up is cheap (parquet has no knots), so it is
            // done for each pixel rather than kept in a table.
            const TBoard b = MakeBoard(wood, id, n * width, width);
            const float u = along * width, v = across * width;
            TRgb col = WoodAt(wood, b, u, v);
            const float d = std::min(std::min(u, b.length - u), std::min(v, b.width - v));
            col = col * (1 - 0.04f * std::exp(-d / 1.5f));
            img.At(x, y) = Mix(col, joint.colour, JointCover(joint, d));
        }
}

// ---------------------------------------------------------------- plaster

// Shades a height field (pixels of height) lit from the upper left: flat
// ground gives 1.
float Lit(const TField& h, int x, int y)
{
    const float gx = (h.Wrapped(x + 1, y) - h.Wrapped(x - 1, y)) / 2;
    const float gy = (h.Wrapped(x, y + 1) - h.Wrapped(x, y - 1)) / 2;
    const float lx = -0.55f, ly = -0.6f, lz = 0.58f;
    const float len = std::sqrt(gx * gx + gy * gy + 1);
    return (-gx * lx - gy * ly + lz) / len / lz;
}

// Smooth trowelled plaster: overlapping strokes of the trowel, each leaving
// a nearly flat patch at its own level and tone, with a faint ridge where
// it ended.
void DrawTrowelled(TImage& img, TRgb base, uint64_t seed)
{
    TField height, tone;
    TRng rng(seed);
    constexpr int strokes = 900;
    for (int i = 0; i < strokes; ++i) {
        const float cx = rng.Uniform(0, W), cy = rng.Uniform(0, H);
        // Strokes of one sweep share a direction.
        const float angle = (rng.Uniform(0, 1) < 0.5f ? 0.5f : -0.6f) + rng.Uniform(-0.5f, 0.5f);
        const float a = rng.Uniform(70, 190), bw = rng.Uniform(24, 60);
        const float bend = rng.Uniform(-0.6f, 0.6f);
        const float level = rng.Uniform(-1, 1), shade = rng.Normal() / 2;
        const float tilt = rng.Uniform(-0.6f, 0.6f);
        const float soft = rng.Uniform(8, 24);
        const float strength = rng.Uniform(0.3f, 0.75f);
        const float ca = std::cos(angle), sa = std::sin(angle);
        const int reach = static_cast<int>(a + bw) + 2;
        const int hx = static_cast<int>(std::abs(ca) * a + std::abs(sa) * bw) + 12;
        const int hy = static_cast<int>(std::abs(sa) * a + std::abs(ca) * bw) + 12 + reach / 6;
        const int x0 = static_cast<int>(cx) - hx, y0 = static_cast<int>(cy) - hy;
        for (int py = y0; py <= static_cast<int>(cy) + hy; ++py)
            for (int px = x0; px <= static_cast<int>(cx) + hx; ++px) {
                const float dx = static_cast<float>(px) + 0.5f - cx;
                const float dy = static_cast<float>(py) + 0.5f - cy;
                const float u = dx * ca + dy * sa;
                float v = -dx * sa + dy * ca;
                v -= bend * u * u / a;
                // Inside distance to an ellipse's edge, in pixels (close
                // enough near the edge, which is all that shows).
                const float e = std::sqrt((u / a) * (u / a) + (v / bw) * (v / bw));
                const float inside = (1 - e) * bw;
                if (inside <= 0)
                    continue;
                const float alpha = Smooth(0, soft, inside) * strength;
                const int wx = WrapCell(px, W), wy = WrapCell(py, H);
                float& h = height.At(wx, wy);
                const float target = level + tilt * u / a;
                h += (target - h) * alpha;
                // The ridge left at the trailing edge.
                h += 0.3f * alpha * (1 - alpha / strength) * (u > 0 ? 1.0f : 0.3f);
                float& tn = tone.At(wx, wy);
                tn += (shade - tn) * alpha;
            }
    }
    // Trowel levels are a fraction of a millimetre: heights here are in
    // pixels once scaled, which keeps the ridges faint.
    for (float& h : height.v)
        h *= 0.5f;

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float cloud = TileFbm(fx, fy, 5, 3, 4, 501);
            const float sand = TileFbm(fx, fy, 400, 250, 1, 507);
            const float light = Lit(height, x, y);
            float k = 1 + 0.05f * tone.At(x, y) + 0.04f * cloud + 0.012f * sand;
            k *= 1 + (light - 1) * 0.7f;
            TRgb c = base * k;
            // Warmer where the plaster is thicker in tone.
            c.r *= 1 + 0.01f * cloud;
            img.At(x, y) = c;
        }
}

// Coarse knock-down stucco: splatters flattened by the trowel into smooth
// islands over a rough, sandy ground.
void DrawKnockdown(TImage& img, TRgb base, uint64_t seed)
{
    const uint32_t s = static_cast<uint32_t>(seed);
    TField height;
    std::vector<float> island(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float wx = 18 * TileFbm(fx, fy, 20, 12, 2, s + 1);
            const float wy = 18 * TileFbm(fx, fy, 20, 12, 2, s + 2);
            const float blob = TileFbm(fx + wx, fy + wy, 24, 15, 3, s + 3, 0.45f);
            const float rough = TileFbm(fx, fy, 100, 62, 3, s + 4, 0.55f);
            const float sand = TileFbm(fx, fy, 400, 250, 1, s + 5);
            const float is = Smooth(0.0f, 0.3f, blob + 0.05f * rough);
            island[static_cast<size_t>(y) * W + x] = is;
            height.At(x, y) = 4.0f * is + (2.2f * rough) * (1 - 0.75f * is) + 0.5f * sand;
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float is = island[static_cast<size_t>(y) * W + x];
            const float cloud = TileFbm(fx, fy, 4, 3, 3, s + 6);
            const float light = Lit(height, x, y);
            float k = (1 + 0.4f * (light - 1)) * (0.93f + 0.07f * is) * (1 + 0.04f * cloud);
            // Grains of the sand show as specks of their own colour.
            const uint32_t g = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), s + 7);
            if ((g & 63) == 0)
                k *= 0.94f + 0.12f * static_cast<float>((g >> 8) & 255) / 255;
            img.At(x, y) = base * k;
        }
}

// ---------------------------------------------------------------- output

struct TTexture {
    const char* name;
    std::function<void(TImage&)> draw;
    int buttonX, buttonY; // the button's part: scale * 63 x 50 from here
    int buttonScale;
};

uint8_t ToByte(float c)
{
    return static_cast<uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L));
}

bool WriteJpeg(const TMyBmp& bmp, const std::string& path)
{
    std::vector<uint8_t> jpeg;
    TMessage error;
    if (!JpegEncodeMemory(bmp, JPEG_QUALITY, jpeg, &error)) {
        std::fprintf(stderr, "gen-textures: %s: %s\n", path.c_str(),
                     ToolMessageText(error).c_str());
        return false;
    }
    int err = 0;
    if (!SaveFileAtomic(path, jpeg.data(), jpeg.size(), nullptr, &err)) {
        std::fprintf(stderr, "gen-textures: cannot write %s: %s\n", path.c_str(),
                     std::strerror(err));
        return false;
    }
    return true;
}

bool ToBmp(const TImage& img, TMyBmp& bmp)
{
    if (!BmpCreate24(bmp, W, H))
        return false;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TRgb& c = img.At(x, y);
            uint8_t* p = BmpPixelPtr(bmp, x, y);
            p[0] = ToByte(c.b);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.r);
        }
    return true;
}

// The button: the texture's part at (x0, y0), scale times the button's
// size, averaged down (wrapping like the tiling).
bool ButtonBmp(const TImage& img, const TTexture& t, TMyBmp& bmp)
{
    if (!BmpCreate24(bmp, BUTTON_W, BUTTON_H))
        return false;
    const int k = t.buttonScale;
    for (int y = 0; y < BUTTON_H; ++y)
        for (int x = 0; x < BUTTON_W; ++x) {
            TRgb sum;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    const TRgb& c = img.At(WrapCell(t.buttonX + x * k + i, W),
                                           WrapCell(t.buttonY + y * k + j, H));
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            const TRgb c = sum * (1.0f / static_cast<float>(k * k));
            uint8_t* p = BmpPixelPtr(bmp, x, y);
            p[0] = ToByte(c.b);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.r);
        }
    return true;
}

// Mean step between neighbouring columns (rows) over the whole picture and
// across its right (bottom) edge into the left (top) one. A seam shows as
// an edge step well above the mean.
void PrintSeams(const char* name, const TImage& img)
{
    auto step = [&](int x0, int y0, int x1, int y1) {
        const TRgb &a = img.At(x0, y0), &b = img.At(x1, y1);
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    double inX = 0, edgeX = 0, inY = 0, edgeY = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x + 1 < W; ++x)
            inX += step(x, y, x + 1, y);
        edgeX += step(W - 1, y, 0, y);
    }
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y + 1 < H; ++y)
            inY += step(x, y, x, y + 1);
        edgeY += step(x, H - 1, x, 0);
    }
    std::printf("%-8s column step mean %.4f, across the edge %.4f; row step mean %.4f, across "
                "the edge %.4f\n",
                name, inX / ((W - 1.0) * H), edgeX / H, inY / ((H - 1.0) * W), edgeY / W);
}

bool WritePreview(const TImage& img, const std::string& path)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Half size, two by two: each output pixel averages a 2 x 2
            // block of the tiling.
            TRgb sum;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const TRgb& c = img.At((2 * x + i) % W, (2 * y + j) % H);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            uint8_t* p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
            p[0] = ToByte(sum.r / 4);
            p[1] = ToByte(sum.g / 4);
            p[2] = ToByte(sum.b / 4);
        }
    TMessage error;
    if (!PngWriteRgbFile(path, W, H, rgb, &error)) {
        std::fprintf(stderr, "gen-textures: %s\n", ToolMessageText(error).c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the set

// Colours are muted and mid-light on purpose; see the top of the file.
const TWood OAK_PARQUET{
    .early = Hex(0xC4A070),
    .late = Hex(0x9A7348),
    .knot = Hex(0x6E4A2C),
    .ringSpacing = 4.5f,
    .latewood = 0.35f,
    .ringContrast = 0.5f,
    .radiusMin = 6.0f,
    .radiusMax = 30.0f,
    .sawnAngle = 90.0f,
    .depthDrift = 3.0f,
    .depthWander = 0.5f,
    .warp = 2.0f,
    .warpLength = 200.0f,
    .pores = 0.25f,
    .poreLength = 14.0f,
    .ringPorous = true,
    .streaks = 0.03f,
    .figure = 0.0f,
    .knots = 0.0f,
    .toneSpread = 0.12f,
    .warmthSpread = 0.025f,
    .mottle = 0.02f,
    .bands = 0.03f,
};

const TWood MAPLE{
    .early = Hex(0xD6B68A),
    .late = Hex(0xBA966A),
    .knot = Hex(0x8A6A48),
    .ringSpacing = 10.0f,
    .latewood = 0.5f,
    .ringContrast = 0.45f,
    .radiusMin = 3.0f,
    .radiusMax = 15.0f,
    .sawnAngle = 45.0f,
    .depthDrift = 3.0f,
    .depthWander = 1.0f,
    .warp = 4.0f,
    .warpLength = 260.0f,
    .pores = 0.08f,
    .poreLength = 8.0f,
    .ringPorous = false,
    .streaks = 0.025f,
    .figure = 0.008f,
    .knots = 0.0f,
    .toneSpread = 0.06f,
    .warmthSpread = 0.01f,
    .mottle = 0.02f,
    .bands = 0.025f,
};

const TWood PINE{
    .early = Hex(0xDAB584),
    .late = Hex(0xB6834F),
    .knot = Hex(0x9A6236),
    .ringSpacing = 11.0f,
    .latewood = 0.45f,
    .ringContrast = 0.65f,
    .radiusMin = 2.0f,
    .radiusMax = 14.0f,
    .sawnAngle = 35.0f,
    .depthDrift = 5.0f,
    .depthWander = 1.5f,
    .warp = 5.0f,
    .warpLength = 220.0f,
    .pores = 0.0f,
    .poreLength = 10.0f,
    .ringPorous = false,
    .streaks = 0.03f,
    .figure = 0.0f,
    .knots = 0.5f,
    .toneSpread = 0.08f,
    .warmthSpread = 0.025f,
    .mottle = 0.03f,
    .bands = 0.02f,
};

const TWood OAK{
    .early = Hex(0xC89C66),
    .late = Hex(0x976840),
    .knot = Hex(0x5E4028),
    .ringSpacing = 8.0f,
    .latewood = 0.5f,
    .ringContrast = 0.55f,
    .radiusMin = 3.0f,
    .radiusMax = 20.0f,
    .sawnAngle = 60.0f,
    .depthDrift = 4.0f,
    .depthWander = 1.5f,
    .warp = 4.0f,
    .warpLength = 180.0f,
    .pores = 0.4f,
    .poreLength = 16.0f,
    .ringPorous = true,
    .streaks = 0.03f,
    .figure = 0.0f,
    .knots = 0.0f,
    .toneSpread = 0.08f,
    .warmthSpread = 0.015f,
    .mottle = 0.03f,
    .bands = 0.02f,
};

const TWood CHERRY{
    .early = Hex(0xA96C4A),
    .late = Hex(0x864C31),
    .knot = Hex(0x5E3422),
    .ringSpacing = 9.0f,
    .latewood = 0.55f,
    .ringContrast = 0.35f,
    .radiusMin = 3.0f,
    .radiusMax = 16.0f,
    .sawnAngle = 50.0f,
    .depthDrift = 3.0f,
    .depthWander = 1.5f,
    .warp = 6.0f,
    .warpLength = 260.0f,
    .pores = 0.1f,
    .poreLength = 8.0f,
    .ringPorous = false,
    .streaks = 0.035f,
    .figure = 0.0f,
    .knots = 0.12f,
    .toneSpread = 0.07f,
    .warmthSpread = 0.02f,
    .mottle = 0.05f,
    .bands = 0.06f,
};

const TWood WALNUT{
    .early = Hex(0x6F4D35),
    .late = Hex(0x4B3223),
    .knot = Hex(0x3A2618),
    .ringSpacing = 10.0f,
    .latewood = 0.6f,
    .ringContrast = 0.5f,
    .radiusMin = 2.0f,
    .radiusMax = 10.0f,
    .sawnAngle = 30.0f,
    .depthDrift = 4.0f,
    .depthWander = 2.0f,
    .warp = 5.0f,
    .warpLength = 300.0f,
    .pores = 0.25f,
    .poreLength = 10.0f,
    .ringPorous = false,
    .streaks = 0.04f,
    .figure = 0.0f,
    .knots = 0.0f,
    .toneSpread = 0.08f,
    .warmthSpread = 0.03f,
    .mottle = 0.05f,
    .bands = 0.1f,
};

std::function<void(TImage&)> Planks(const TWood& wood, TPlanks layout, uint64_t seed)
{
    return [&wood, layout, seed](TImage& img) { DrawPlanks(img, wood, layout, seed); };
}

// In the colour picker's order, numbers 10 to 17. The button positions were
// chosen by looking: pine's shows a knot.
std::vector<TTexture> Textures()
{
    using namespace std::placeholders;
    return {
        {"parquet", std::bind(DrawHerringbone, _1, OAK_PARQUET, 10), 300, 300, 4},
        {"stucco1", std::bind(DrawTrowelled, _1, Hex(0xD8CBB4), 11), 400, 300, 3},
        {"stucco4", std::bind(DrawKnockdown, _1, Hex(0xBFA595), 12), 400, 300, 4},
        {"wood1", Planks(MAPLE, {100, 520, 110}, 13), 200, 300, 4},
        {"wood2", Planks(PINE, {200, 800, 200}, 14), 1261, 687, 4},
        {"wood3", Planks(OAK, {125, 640, 150}, 15), 200, 300, 4},
        {"wood4", Planks(CHERRY, {125, 800, 160}, 16), 200, 300, 4},
        {"wood5", Planks(WALNUT, {200, 800, 200}, 17), 200, 300, 4},
    };
}

} // namespace

int main(int argc, char** argv)
{
    std::string out, preview;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--preview" && i + 1 < argc)
            preview = argv[++i];
        else if (out.empty() && !a.starts_with("-"))
            out = a;
        else
            out.clear(), i = argc;
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: gen-textures [--preview DIR] OUTPUT_DIR\n");
        return 2;
    }

    for (const std::string& dir : {out, preview}) {
        std::error_code ec;
        if (!dir.empty() && !std::filesystem::create_directories(dir, ec) && ec) {
            std::fprintf(stderr, "gen-textures: cannot create %s: %s\n", dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    const std::vector<TTexture> textures = Textures();
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; (i = next++) < textures.size();) {
            const TTexture& t = textures[i];
            const auto begun = std::chrono::steady_clock::now();
            TImage img;
            t.draw(img);
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            std::printf("%-8s drawn in %.2f s\n", t.name, took);
            TMyBmp full, button;
            const std::string base = out + "/" + t.name;
            if (!ToBmp(img, full) || !ButtonBmp(img, t, button) ||
                !WriteJpeg(full, base + "-1600.jpg") || !WriteJpeg(button, base + "-but.jpg") ||
                (!preview.empty() && !WritePreview(img, preview + "/" + t.name + "-tile.png")))
                failed = true;
            if (!preview.empty())
                PrintSeams(t.name, img);
        }
    };
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; ++i)
        workers.emplace_back(work);
    for (std::thread& w : workers)
        w.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (failed) {
        std::fprintf(stderr, "gen-textures: could not write the textures\n");
        return 1;
    }
    std::printf("gen-textures: %zu textures in %.1f s\n", textures.size(), seconds);
    return 0;
}
