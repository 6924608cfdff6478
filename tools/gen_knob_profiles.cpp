// Generates the knob profile image, the pixel outlines that grid edges of 20
// to 48 pixels are copied from (see cutting/shapes.h for the layout).
//
// Regenerate after changing a grid shape or this rasteriser, from the
// project root:
//     build/bin/gen-knob-profiles resources/knob-profiles.png
// and commit the result. The image is a palette PNG with four colours.
//
// Each outline is grid shape f scaled to the cell: the end points sit in row
// kh = (L + 1) / 4 - 1 at the cell's first and last column, the tip in row
// 0. The outer line is the curve itself as a thin 8-connected path. The inner
// line is every pixel below (inside) the outer line that touches it side by
// side, so that either line alone keeps a 4-connected flood fill on its own
// side (holes the inner line closes off are filled with it too). A row of
// the marker colour closes the outline underneath.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>

#include "cutting/shapes.h"

namespace {

enum : uint8_t { BACKGROUND = 0, OUTER = 1, INNER = 2, MARKER = 3 };

// Palette entries (R, G, B): white paper, black outer line, red inner line,
// blue marker.
const uint8_t PALETTE[4][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}};

using TImage = std::vector<uint8_t>; // one palette index per pixel, rows top-down

struct TPix {
    int x;
    int y;
    bool operator==(const TPix& o) const { return x == o.x && y == o.y; }
};

bool Adjacent8(TPix a, TPix b)
{
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

int KnobHeight(int L)
{
    return (L + 1) / 4 - 1;
}

// Bezier point of segment p[0..3] at t (t = 0: first point).
void Bezier(const TShapePoint* p, double t, double& x, double& y)
{
    const double s = 1 - t;
    x = s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x;
    y = s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y;
}

constexpr int SAMPLES_PER_SEGMENT = 512;

double CurveTop(const SHAPE_P& shape)
{
    double top = shape.baseline;
    for (int k = 0; k + 3 < shape.pointCount; k += 3)
        for (int j = 0; j <= SAMPLES_PER_SEGMENT; ++j) {
            double x, y;
            Bezier(shape.points + k, static_cast<double>(j) / SAMPLES_PER_SEGMENT, x, y);
            top = std::min(top, y);
        }
    return top;
}

// The curve as a thin 8-connected pixel path in cell coordinates.
std::vector<TPix> TracePath(const SHAPE_P& shape, int L, int kh, double sv)
{
    const double sh = static_cast<double>(L - 1) / shape.width;
    std::vector<TPix> path;
    for (int k = 0; k + 3 < shape.pointCount; k += 3)
        for (int j = 0; j <= SAMPLES_PER_SEGMENT; ++j) {
            double x, y;
            Bezier(shape.points + k, static_cast<double>(j) / SAMPLES_PER_SEGMENT, x, y);
            const TPix p{static_cast<int>(std::lround(x * sh)),
                         static_cast<int>(std::lround(kh + (y - shape.baseline) * sv))};
            if (!path.empty() && path.back() == p)
                continue;
            if (!path.empty() && !Adjacent8(path.back(), p)) {
                std::fprintf(stderr, "sampling too coarse at L=%d\n", L);
                std::exit(1);
            }
            path.push_back(p);
        }
    // Thin: drop steps that go back where they came from and corner pixels
    // whose neighbours along the path already touch diagonally.
    bool changed = true;
    while (changed) {
        changed = false;
        std::vector<TPix> out;
        for (size_t k = 0; k < path.size(); ++k) {
            if (!out.empty() && out.back() == path[k])
                continue;
            if (out.size() >= 2 && out[out.size() - 2] == path[k]) {
                out.pop_back();
                changed = true;
                continue;
            }
            if (out.size() >= 2 && Adjacent8(out[out.size() - 2], path[k])) {
                out.back() = path[k];
                changed = true;
                continue;
            }
            out.push_back(path[k]);
        }
        path.swap(out);
    }
    return path;
}

struct TCell {
    int L = 0;
    int rows = 0;
    std::vector<uint8_t> px; // rows x L, palette indices
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * L + x]; }
};

// 4-connected flood over background pixels from the seeds; marks 1.
void Flood(TCell& cell, std::vector<uint8_t>& mark, std::vector<TPix> stack)
{
    while (!stack.empty()) {
        const TPix p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= cell.L || p.y >= cell.rows)
            continue;
        const size_t i = static_cast<size_t>(p.y) * cell.L + p.x;
        if (mark[i] || cell.px[i] != BACKGROUND)
            continue;
        mark[i] = 1;
        stack.push_back({p.x + 1, p.y});
        stack.push_back({p.x - 1, p.y});
        stack.push_back({p.x, p.y + 1});
        stack.push_back({p.x, p.y - 1});
    }
}

int Components(TCell& cell, const std::vector<uint8_t>& region)
{
    std::vector<uint8_t> seen(region.size(), 0);
    int n = 0;
    for (int y = 0; y < cell.rows; ++y)
        for (int x = 0; x < cell.L; ++x) {
            const size_t i = static_cast<size_t>(y) * cell.L + x;
            if (!region[i] || seen[i])
                continue;
            ++n;
            std::vector<TPix> stack{{x, y}};
            while (!stack.empty()) {
                const TPix p = stack.back();
                stack.pop_back();
                if (p.x < 0 || p.y < 0 || p.x >= cell.L || p.y >= cell.rows)
                    continue;
                const size_t j = static_cast<size_t>(p.y) * cell.L + p.x;
                if (!region[j] || seen[j])
                    continue;
                seen[j] = 1;
                stack.push_back({p.x + 1, p.y});
                stack.push_back({p.x - 1, p.y});
                stack.push_back({p.x, p.y + 1});
                stack.push_back({p.x, p.y - 1});
            }
        }
    return n;
}

void Fail(const char* what, int family, int L)
{
    std::fprintf(stderr, "family %d, length %d: %s\n", family, L, what);
    std::exit(1);
}

TCell DrawCell(const SHAPE_P& shape, double top0, int family, int L)
{
    const int kh = KnobHeight(L);
    // One vertical scale for all families where it fits, so the shapes keep
    // their relative heights; taller ones are squeezed to keep the tip in
    // row 0. The extra 0.45 lets the tip round into row 0.
    const double sv = std::min((kh + 0.45) / (shape.baseline - top0),
                               (kh + 0.45) / (shape.baseline - CurveTop(shape)));
    TCell cell;
    cell.L = L;
    cell.rows = PROFILE_BAND_H;
    cell.px.assign(static_cast<size_t>(cell.rows) * L, BACKGROUND);
    for (const TPix& p : TracePath(shape, L, kh, sv)) {
        if (p.x < 0 || p.x >= L || p.y < 0 || p.y >= cell.rows)
            Fail("outline leaves the cell", family, L);
        cell.at(p.x, p.y) = OUTER;
    }
    for (int y = 0; y < cell.rows; ++y) {
        if (y != kh && (cell.at(0, y) != BACKGROUND || cell.at(L - 1, y) != BACKGROUND))
            Fail("outline does not end in one pixel at the end points", family, L);
    }
    if (cell.at(0, kh) != OUTER || cell.at(L - 1, kh) != OUTER)
        Fail("outline misses an end point", family, L);

    // Outside: everything reachable from the top row; inside: the rest.
    std::vector<uint8_t> outside(cell.px.size(), 0);
    std::vector<TPix> seeds;
    for (int x = 0; x < L; ++x)
        seeds.push_back({x, 0});
    Flood(cell, outside, seeds);
    std::vector<uint8_t> inside(cell.px.size(), 0);
    for (size_t i = 0; i < cell.px.size(); ++i)
        inside[i] = cell.px[i] == BACKGROUND && !outside[i];
    if (Components(cell, inside) != 1)
        Fail("the knob's inside falls apart", family, L);

    int lowest = 0;
    for (int y = 0; y < cell.rows; ++y)
        for (int x = 0; x < L; ++x) {
            if (cell.at(x, y) == OUTER)
                lowest = std::max(lowest, y);
            if (!inside[static_cast<size_t>(y) * L + x])
                continue;
            const bool touches = (x > 0 && cell.at(x - 1, y) == OUTER) ||
                                 (x + 1 < L && cell.at(x + 1, y) == OUTER) ||
                                 (y > 0 && cell.at(x, y - 1) == OUTER) ||
                                 (y + 1 < cell.rows && cell.at(x, y + 1) == OUTER);
            if (touches)
                cell.at(x, y) = INNER;
        }
    // Where the knob is so small that the inner line closes off part of its
    // inside (a one-pixel hole in the head), the hole joins the inner line:
    // a knob drawn downward would otherwise leave it unfilled.
    std::vector<uint8_t> open(cell.px.size(), 0);
    seeds.clear();
    for (int x = 0; x < L; ++x)
        seeds.push_back({x, cell.rows - 1});
    Flood(cell, open, seeds);
    for (size_t i = 0; i < cell.px.size(); ++i)
        if (inside[i] && cell.px[i] == BACKGROUND && !open[i])
            cell.px[i] = INNER;
    for (int y = 0; y < cell.rows; ++y)
        for (int x = 0; x < L; ++x)
            if (cell.at(x, y) == INNER)
                lowest = std::max(lowest, y);
    const int marker = lowest + 1;
    if (marker >= cell.rows || marker > L / 2 + kh)
        Fail("no room for the marker row", family, L);
    for (int x = 0; x < L; ++x)
        cell.at(x, marker) = MARKER;
    return cell;
}

struct TPngOut {
    FILE* file = nullptr;
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Only plain data in this frame: libpng leaves it by longjmp on errors.
bool WritePng(TPngOut& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(out.width),
                 static_cast<png_uint_32>(out.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4];
    for (int k = 0; k < 4; ++k)
        palette[k] = {PALETTE[k][0], PALETTE[k][1], PALETTE[k][2]};
    png_set_PLTE(png, info, palette, 4);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < out.height; ++y)
        png_write_row(png, out.pixels + static_cast<size_t>(y) * out.width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    TShapeState st;
    LoadShapes(st, SHAPES_GRID);
    const double top0 = CurveTop(st.Shapes[0]);
    TImage image(static_cast<size_t>(PROFILE_IMAGE_W) * PROFILE_IMAGE_H, BACKGROUND);
    for (int f = 0; f < PROFILE_FAMILIES; ++f)
        for (int i = 0; i < PROFILE_COUNT; ++i) {
            const int L = PROFILE_MIN_LEN + i;
            TCell cell = DrawCell(st.Shapes[f], top0, f, L);
            for (int y = 0; y < cell.rows; ++y)
                for (int x = 0; x < L; ++x)
                    image[static_cast<size_t>(f * PROFILE_BAND_H + y) * PROFILE_IMAGE_W +
                          ProfileCellLeft(i) + x] = cell.at(x, y);
        }
    // The colours are read back from fixed pixels of the first cell.
    const uint8_t probes[4] = {BACKGROUND, OUTER, INNER, MARKER};
    const int probeRows[4] = {PROFILE_PROBE_BACKGROUND, PROFILE_PROBE_OUTER, PROFILE_PROBE_INNER,
                              PROFILE_PROBE_MARKER};
    for (int k = 0; k < 4; ++k)
        if (image[static_cast<size_t>(probeRows[k]) * PROFILE_IMAGE_W + PROFILE_PROBE_X] !=
            probes[k]) {
            std::fprintf(stderr, "pixel (%d, %d) does not hold colour %d\n", PROFILE_PROBE_X,
                         probeRows[k], k);
            return 1;
        }

    TPngOut out;
    out.file = std::fopen(argv[1], "wb");
    if (!out.file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.pixels = image.data();
    out.width = PROFILE_IMAGE_W;
    out.height = PROFILE_IMAGE_H;
    const bool ok = WritePng(out);
    if (std::fclose(out.file) != 0 || !ok) {
        std::fprintf(stderr, "writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
