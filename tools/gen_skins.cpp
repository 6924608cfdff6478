// Generates the play field's pictures: the window skin (4.png), the glass
// skin (3.png), the weight (2.png) and the join star (star.png). Every
// image and strip lies at the coordinates the drawing code reads it from
// (play/win.cpp, play/draw.cpp and the toolbar), so a change of layout here
// must follow those.
//
// Regenerate from the project root:
//     build/bin/gen-skins resources/
// and commit the results.
//
// Shapes are signed distance functions (negative inside) whose coverage
// of each pixel gives the antialiasing; colours are composed in
// premultiplied floating point and rounded once at the end, so the output
// is the same on every machine.
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace {

struct TColour {
    float r = 0, g = 0, b = 0, a = 1;
};

TColour Hex(uint32_t rgb, float alpha = 1)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            alpha};
}

TColour Mix(const TColour& a, const TColour& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

struct TVec {
    float x, y;
};

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// ---------------------------------------------------------------- shapes

// Box centred at (cx, cy) with half sizes hw, hh; the top corners and the
// bottom corners may have different radii.
auto RoundBox(float cx, float cy, float hw, float hh, float rTop, float rBottom)
{
    return [=](float x, float y) {
        const float r = y < cy ? rTop : rBottom;
        const float qx = std::abs(x - cx) - (hw - r);
        const float qy = std::abs(y - cy) - (hh - r);
        return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
               r;
    };
}

auto RoundBox(float cx, float cy, float hw, float hh, float r)
{
    return RoundBox(cx, cy, hw, hh, r, r);
}

// Box by its edges (continuous coordinates, pixel x covers x .. x + 1).
auto Rect(float x0, float y0, float x1, float y1)
{
    return RoundBox((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 0.0f);
}

auto Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return Length(x - cx, y - cy) - r; };
}

auto Capsule(float ax, float ay, float bx, float by, float r)
{
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
        const float t = std::clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        return Length(px - vx * t, py - vy * t) - r;
    };
}

// A convex or concave polygon (points in order).
auto Polygon(std::vector<TVec> pts)
{
    return [pts](float x, float y) {
        float d = (x - pts[0].x) * (x - pts[0].x) + (y - pts[0].y) * (y - pts[0].y);
        float s = 1;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i, ++i) {
            const float ex = pts[j].x - pts[i].x, ey = pts[j].y - pts[i].y;
            const float wx = x - pts[i].x, wy = y - pts[i].y;
            const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            const float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            const bool c1 = y >= pts[i].y, c2 = y<pts[j].y, c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
                s = -s;
        }
        return s * std::sqrt(d);
    };
}

template <class A, class B> auto Union(A a, B b)
{
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

template <class A, class B> auto Intersect(A a, B b)
{
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

template <class A, class B> auto Subtract(A a, B b)
{
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// The band of the given width just inside a shape's edge.
template <class A> auto Outline(A a, float width)
{
    return [=](float x, float y) {
        const float d = a(x, y);
        return std::abs(d + width / 2) - width / 2;
    };
}

auto Solid(TColour c)
{
    return [=](float, float) { return c; };
}

auto VGradient(TColour top, TColour bottom, float y0, float y1)
{
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// ------------------------------------------------------------------ image

class TImage {
  public:
    TImage(int width, int height)
        : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.0f)
    {
    }

    int w, h;

    // Paints a shape over the pixels of the box (inclusive pixel bounds).
    // soft widens the edge for blurred shapes such as shadows.
    template <class Sdf, class Paint>
    void Fill(int x0, int y0, int x1, int y1, Sdf sdf, Paint paint, float soft = 1.0f)
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w - 1);
        y1 = std::min(y1, h - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                const float cover = std::clamp(0.5f - sdf(cx, cy) / soft, 0.0f, 1.0f);
                if (cover > 0)
                    Over(x, y, paint(cx, cy), cover);
            }
    }

    void Over(int x, int y, const TColour& c, float cover)
    {
        float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
        p[0] = c.r * a + p[0] * (1 - a);
        p[1] = c.g * a + p[1] * (1 - a);
        p[2] = c.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }

    void Copy(const TImage& s, int sx, int sy, int width, int height, int dx, int dy)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    px[(static_cast<size_t>(dy + y) * w + dx + x) * 4 + c] =
                        s.px[(static_cast<size_t>(sy + y) * s.w + sx + x) * 4 + c];
    }

    // Straight (not premultiplied) 8-bit RGBA, rows top-down.
    std::vector<uint8_t> Rgba() const
    {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            const float a = px[i * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                const float v = a > 0 ? px[i * 4 + c] / a : 0.0f;
                out[i * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            }
            out[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
        return out;
    }

  private:
    std::vector<float> px; // premultiplied RGBA
};

struct TPngOut {
    FILE* file = nullptr;
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 4;
};

// Only plain data in this frame: libpng leaves it by longjmp on errors.
bool WritePngRows(TPngOut& out)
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
                 static_cast<png_uint_32>(out.height), 8,
                 out.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < out.height; ++y)
        png_write_row(png, out.pixels + static_cast<size_t>(y) * out.width * out.channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
              int channels)
{
    TPngOut out;
    out.file = std::fopen(path.c_str(), "wb");
    if (!out.file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    out.pixels = pixels.data();
    out.width = width;
    out.height = height;
    out.channels = channels;
    const bool ok = WritePngRows(out);
    if (std::fclose(out.file) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ----------------------------------------------------------- window skin

struct TFramePalette {
    TColour capTop, capBottom, border, outline, inner, highlight;
};

const TFramePalette INACTIVE = {Hex(0x9EA6B0), Hex(0x838B96), Hex(0x838B96),
                                Hex(0x646C77), Hex(0x6E7681), Hex(0xC8CDD3, 0.55f)};
const TFramePalette ACTIVE = {Hex(0x5C95D8), Hex(0x3C71B6), Hex(0x3C71B6),
                              Hex(0x24528C), Hex(0x2E5F9E), Hex(0x9CC3EE, 0.6f)};

constexpr int CAPTION_ROWS = 22; // caption height 18 plus the border 4

// The picture of a whole 100 x 100 window at (b, 1): the caption band in
// its first 22 rows, 4-pixel borders at the sides and the bottom, the first
// side rows from row 23, the repeated one at row 31, the bottom from row 97.
void DrawWindowPicture(TImage& im, int b, const TFramePalette& p)
{
    const float x0 = static_cast<float>(b), y0 = 1, x1 = x0 + 100, y1 = y0 + 100;
    const auto shape = RoundBox((x0 + x1) / 2, (y0 + y1) / 2, 50, 50, 5.0f, 2.0f);
    const float capEnd = y0 + CAPTION_ROWS;
    im.Fill(b, 1, b + 99, 100, shape, [&](float, float y) {
        return y < capEnd ? Mix(p.capTop, p.capBottom, (y - y0) / CAPTION_ROWS) : p.border;
    });
    // The client hole: nothing of it is ever drawn, but a clear picture
    // shows the frame as it will look.
    const auto client = Rect(x0 + 4, capEnd, x1 - 4, y1 - 4);
    im.Fill(b + 4, 1 + CAPTION_ROWS, b + 95, 96, client, Solid(Hex(0xF4F5F7)));
    // Crisp one-pixel lines: the outer edge, the caption's top light and the
    // line around the client.
    im.Fill(b, 1, b + 99, 100, Outline(shape, 1.0f), Solid(p.outline));
    im.Fill(b + 1, 2, b + 98, 2,
            Intersect(Rect(x0 + 1, y0 + 1, x1 - 1, y0 + 2),
                      [&](float x, float y) { return shape(x, y) + 1.0f; }),
            Solid(p.highlight));
    im.Fill(b + 3, CAPTION_ROWS, b + 96, 97,
            Outline(Rect(x0 + 3, capEnd - 1, x1 - 3, y1 - 3), 1.0f), Solid(p.inner));
}

constexpr int CLOSE_X = 2, CLOSE_Y = 110, CLOSE_SIZE = 20, CLOSE_PITCH = 23;

void DrawCross(TImage& im, int ox, int oy, int size, float cx, float cy, float arm, float pen,
               TColour c)
{
    const float x = static_cast<float>(ox) + cx, y = static_cast<float>(oy) + cy;
    im.Fill(ox, oy, ox + size - 1, oy + size - 1,
            Union(Capsule(x - arm, y - arm, x + arm, y + arm, pen),
                  Capsule(x - arm, y + arm, x + arm, y - arm, pen)),
            Solid(c));
}

// Close: normal and hot of an inactive window, then the active window's
// normal, hot and pressed.
void DrawCloseButtons(TImage& im)
{
    struct TLook {
        bool plate;
        TColour plateColour, glyph;
    };
    const TLook looks[5] = {{false, {}, Hex(0xF1F3F5, 0.9f)},
                            {true, Hex(0xD9574B), Hex(0xFFFFFF)},
                            {false, {}, Hex(0xFFFFFF)},
                            {true, Hex(0xE0584A), Hex(0xFFFFFF)},
                            {true, Hex(0xB23F35), Hex(0xF6D9D6)}};
    for (int i = 0; i < 5; ++i) {
        const int ox = CLOSE_X + i * CLOSE_PITCH, oy = CLOSE_Y;
        const float cx = 10.0f, cy = 11.0f;
        if (looks[i].plate)
            im.Fill(ox, oy, ox + CLOSE_SIZE - 1, oy + CLOSE_SIZE - 1,
                    RoundBox(static_cast<float>(ox) + cx, static_cast<float>(oy) + cy, 7.5f, 7.5f,
                             3.5f),
                    Solid(looks[i].plateColour));
        DrawCross(im, ox, oy, CLOSE_SIZE, cx, cy, 3.6f, 0.95f, looks[i].glyph);
    }
}

const TColour TRACK = Hex(0xECEEF1);
const TColour TRACK_LINE = Hex(0xD0D5DB);

constexpr int SCROLL_X = 211, SCROLL_PITCH = 20, BAR = 17;

// Arrow buttons stand where nothing else paints, so they are opaque. dir:
// 0 left, 1 right, 2 up, 3 down.
void DrawArrowButton(TImage& im, int ox, int oy, int dir, int state)
{
    const bool horizontalBar = dir < 2;
    const float fx = static_cast<float>(ox), fy = static_cast<float>(oy);
    im.Fill(ox, oy, ox + BAR - 1, oy + BAR - 1, Rect(fx, fy, fx + BAR, fy + BAR), Solid(TRACK));
    if (horizontalBar)
        im.Fill(ox, oy, ox + BAR - 1, oy, Rect(fx, fy, fx + BAR, fy + 1), Solid(TRACK_LINE));
    else
        im.Fill(ox, oy, ox, oy + BAR - 1, Rect(fx, fy, fx + 1, fy + BAR), Solid(TRACK_LINE));
    const float cx = fx + (horizontalBar ? 8.5f : 9.0f);
    const float cy = fy + (horizontalBar ? 9.0f : 8.5f);
    if (state > 0)
        im.Fill(ox, oy, ox + BAR - 1, oy + BAR - 1, RoundBox(cx, cy, 6.5f, 6.5f, 3.0f),
                Solid(state == 1 ? Hex(0xD5E2F2) : Hex(0xB7CBE6)));
    const TColour ink = state == 0 ? Hex(0x5E6876) : state == 1 ? Hex(0x2F66AA) : Hex(0x1E4E8C);
    // A chevron: the tip points the way the content moves into view.
    const float s = 2.2f, l = 4.2f;
    float tx = 0, ty = 0, ax = 0, ay = 0, bx = 0, by = 0;
    switch (dir) {
    case 0:
        tx = cx - s;
        ty = cy;
        ax = bx = cx + s * 0.9f;
        ay = cy - l;
        by = cy + l;
        break;
    case 1:
        tx = cx + s;
        ty = cy;
        ax = bx = cx - s * 0.9f;
        ay = cy - l;
        by = cy + l;
        break;
    case 2:
        tx = cx;
        ty = cy - s;
        ay = by = cy + s * 0.9f;
        ax = cx - l;
        bx = cx + l;
        break;
    default:
        tx = cx;
        ty = cy + s;
        ay = by = cy - s * 0.9f;
        ax = cx - l;
        bx = cx + l;
        break;
    }
    im.Fill(ox, oy, ox + BAR - 1, oy + BAR - 1,
            Union(Capsule(tx, ty, ax, ay, 0.95f), Capsule(tx, ty, bx, by, 0.95f)), Solid(ink));
}

// Thumbs lie on the track and are stretched along the bar from their
// middle column (or row), so that column is plain.
void DrawThumb(TImage& im, int ox, int oy, bool horizontal, int state)
{
    const float fx = static_cast<float>(ox), fy = static_cast<float>(oy);
    const TColour fill = state == 0 ? Hex(0xB6BDC7) : state == 1 ? Hex(0x8EAAD0) : Hex(0x5F87BA);
    const TColour edge = state == 0 ? Hex(0x9AA2AD) : state == 1 ? Hex(0x7393BF) : Hex(0x4C74A8);
    const auto pill = horizontal ? RoundBox(fx + 8.5f, fy + 9.0f, 7.0f, 4.5f, 4.5f)
                                 : RoundBox(fx + 9.0f, fy + 8.5f, 4.5f, 7.0f, 4.5f);
    im.Fill(ox, oy, ox + BAR - 1, oy + BAR - 1, pill, Solid(fill));
    im.Fill(ox, oy, ox + BAR - 1, oy + BAR - 1, Outline(pill, 1.0f), Solid(edge));
}

void DrawScrollParts(TImage& im)
{
    // Rows: left, right, hThumb, up, down, vThumb; each normal, hot, pressed.
    for (int state = 0; state < 3; ++state) {
        const int ox = SCROLL_X + state * SCROLL_PITCH;
        DrawArrowButton(im, ox, 1, 0, state);
        DrawArrowButton(im, ox, 21, 1, state);
        DrawThumb(im, ox, 41, true, state);
        DrawArrowButton(im, ox, 61, 2, state);
        DrawArrowButton(im, ox, 81, 3, state);
        DrawThumb(im, ox, 101, false, state);
    }
    // The corner box at (276, 1), the vertical track sampled at row 21 of
    // columns 276.., the horizontal one at column 296 of rows 1...
    im.Fill(276, 1, 292, 17, Rect(276, 1, 293, 18), Solid(TRACK));
    im.Fill(276, 1, 292, 1, Rect(276, 1, 293, 2), Solid(TRACK_LINE));
    im.Fill(276, 1, 276, 17, Rect(276, 1, 277, 18), Solid(TRACK_LINE));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; i + j < 3; ++j) {
            const float x = 289.0f - 4.0f * static_cast<float>(i);
            const float y = 14.0f - 4.0f * static_cast<float>(j);
            im.Fill(276, 1, 292, 17, Circle(x, y, 1.05f), Solid(Hex(0xA3AAB4)));
        }
    im.Fill(276, 19, 292, 40, Rect(276, 19, 293, 41), Solid(TRACK));
    im.Fill(276, 19, 276, 40, Rect(276, 19, 277, 41), Solid(TRACK_LINE));
    im.Fill(294, 1, 306, 17, Rect(294, 1, 307, 18), Solid(TRACK));
    im.Fill(294, 1, 306, 1, Rect(294, 1, 307, 2), Solid(TRACK_LINE));
}

// The toolbar's tile and its ends, and the progress panel's strips and bars.
void DrawToolbarParts(TImage& im)
{
    const auto bar = VGradient(Hex(0xF9FAFB), Hex(0xE2E5E9), 115, 150);
    im.Fill(308, 115, 377, 149, Rect(308, 115, 378, 150), bar);
    im.Fill(308, 115, 377, 115, Rect(308, 115, 378, 116), Solid(Hex(0xFFFFFF)));
    im.Fill(308, 149, 377, 149, Rect(308, 149, 378, 150), Solid(Hex(0xC2C8D0)));

    const auto panel = RoundBox(323, 51, 15, 50, 5);
    im.Fill(308, 1, 337, 100, panel, Solid(Hex(0xF4F5F7)));
    im.Fill(308, 1, 337, 100, Outline(panel, 1.0f), Solid(Hex(0xAEB5BE)));

    const auto full = RoundBox(355, 11, 15, 10, 6);
    im.Fill(340, 1, 369, 20, full, VGradient(Hex(0x6AA0E0), Hex(0x3568AD), 1, 21));
    im.Fill(340, 1, 369, 20, Outline(full, 1.0f), Solid(Hex(0x2B5A95)));
    im.Fill(341, 2, 368, 2,
            Intersect(Rect(340, 2, 370, 3), [&](float x, float y) { return full(x, y) + 1.0f; }),
            Solid(Hex(0xB5D2F3, 0.7f)));
    const auto empty = RoundBox(355, 32, 15, 10, 6);
    im.Fill(340, 22, 369, 41, empty, Solid(Hex(0xDDE1E6)));
    im.Fill(340, 22, 369, 41, Outline(empty, 1.0f), Solid(Hex(0xBCC3CB)));
}

TImage WindowSkin()
{
    TImage im(390, 170);
    DrawWindowPicture(im, 1, INACTIVE);
    DrawWindowPicture(im, 103, ACTIVE);
    DrawCloseButtons(im);
    DrawScrollParts(im);
    DrawToolbarParts(im);
    return im;
}

// ------------------------------------------------------------ glass skin

constexpr int GLASS_SIDE = 240;
constexpr int GLASS_TILE = 93;
constexpr float PI = 3.14159265f;

// An arc of the ring around (c, c) between two angles (radians, y down),
// with round ends.
auto Arc(float c, float rMid, float half, float from, float to)
{
    return [=](float x, float y) {
        const float dx = x - c, dy = y - c;
        float a = std::atan2(dy, dx);
        while (a < from)
            a += 2 * PI;
        if (a <= to)
            return std::abs(Length(dx, dy) - rMid) - half;
        const float ex0 = c + rMid * std::cos(from), ey0 = c + rMid * std::sin(from);
        const float ex1 = c + rMid * std::cos(to), ey1 = c + rMid * std::sin(to);
        return std::min(Length(x - ex0, y - ey0), Length(x - ex1, y - ey1)) - half;
    };
}

// The glass as it looks at its smallest size: four bracket arcs just
// outside the lens, pads behind the buttons at the top corners and a
// handle with the resize grip at the bottom right. The corner tiles are
// cut from it.
TImage GlassPicture()
{
    TImage v(GLASS_SIDE, GLASS_SIDE);
    const float c = GLASS_SIDE / 2.0f;
    const float rMid = 124.5f, half = 5.5f, span = 21.0f * PI / 180;
    auto arcAt = [&](float centre) { return Arc(c, rMid, half, centre - span, centre + span); };
    const auto arcs = Union(Union(arcAt(-0.75f * PI), arcAt(-0.25f * PI)),
                            Union(arcAt(0.25f * PI), arcAt(0.75f * PI)));
    const auto zoomPad = RoundBox(23, 22, 23, 22, 11);
    const auto closePad = RoundBox(217, 22, 23, 22, 11);
    const auto handle = RoundBox(222, 222, 18, 18, 10);
    const auto shape = Union(Union(arcs, zoomPad), Union(closePad, handle));
    const TColour light = Hex(0x68717C), dark = Hex(0x2C3238);
    const auto metal = [&](float x, float y) {
        return Mix(light, dark, (x + y) / (2 * GLASS_SIDE));
    };
    v.Fill(0, 0, GLASS_SIDE - 1, GLASS_SIDE - 1, shape, metal);
    // A light edge on the upper left of every part, a dark one below.
    v.Fill(0, 0, GLASS_SIDE - 1, GLASS_SIDE - 1, Outline(shape, 1.0f), [&](float x, float y) {
        const float up = (2 * c - x - y) / (2 * c);
        return Mix(Hex(0x1E2227, 0.9f), Hex(0x9AA3AE, 0.9f), up);
    });
    // Resize grip: ridges in the lower-right triangle of (215, 216) 21 x 21.
    for (int k = 0; k < 3; ++k) {
        const float o = 7.0f + 5.0f * static_cast<float>(k);
        v.Fill(205, 205, 239, 239, Capsule(236.0f - o + 1, 235.5f, 235.5f, 236.0f - o + 1, 0.8f),
               Solid(Hex(0xAAB2BC)));
    }
    return v;
}

void DrawGlassButton(TImage& im, int ox, int oy, int size, int glyph, int state)
{
    // glyph: 0 close, 1 plus, 2 minus
    const float r = static_cast<float>(size) / 2;
    const float cx = static_cast<float>(ox) + r, cy = static_cast<float>(oy) + r;
    const bool close = glyph == 0;
    const TColour plate = state == 0   ? Hex(0xE9ECF0)
                          : state == 1 ? (close ? Hex(0xE0584A) : Hex(0x3F7CC4))
                                       : (close ? Hex(0xB23F35) : Hex(0x2D5F9E));
    const TColour ink = state == 0 ? Hex(0x343A42) : Hex(0xFFFFFF);
    const auto disc = Circle(cx, cy, r - 0.6f);
    im.Fill(ox, oy, ox + size - 1, oy + size - 1, disc, Solid(plate));
    im.Fill(ox, oy, ox + size - 1, oy + size - 1, Outline(disc, 1.0f), Solid(Hex(0x1E2227, 0.5f)));
    if (close) {
        DrawCross(im, ox, oy, size, r, r, r * 0.36f, 0.9f, ink);
        return;
    }
    const float arm = r * 0.45f, pen = 1.3f;
    im.Fill(ox, oy, ox + size - 1, oy + size - 1, Capsule(cx - arm, cy, cx + arm, cy, pen),
            Solid(ink));
    if (glyph == 1)
        im.Fill(ox, oy, ox + size - 1, oy + size - 1, Capsule(cx, cy - arm, cx, cy + arm, pen),
                Solid(ink));
}

TImage GlassSkin()
{
    TImage im(290, 189);
    const TImage v = GlassPicture();
    const int far = GLASS_SIDE - GLASS_TILE;
    im.Copy(v, 0, 0, GLASS_TILE, GLASS_TILE, 0, 0);
    im.Copy(v, far, 0, GLASS_TILE, GLASS_TILE, 96, 0);
    im.Copy(v, 0, far, GLASS_TILE, GLASS_TILE, 0, 96);
    im.Copy(v, far, far, GLASS_TILE, GLASS_TILE, 96, 96);
    // Buttons: normal, hot and pressed, each width + 3 apart.
    for (int state = 0; state < 3; ++state) {
        DrawGlassButton(im, 196 + state * 17, 2, 14, 0, state);
        DrawGlassButton(im, 196 + state * 30, 25, 27, 1, state);
        DrawGlassButton(im, 196 + state * 30, 55, 27, 2, state);
    }
    return im;
}

// ----------------------------------------------------------------- weight

TImage WeightPicture()
{
    TImage im(48, 48);
    im.Fill(0, 38, 47, 47, RoundBox(24, 44.5f, 19, 2.5f, 2.5f), Solid(Hex(0x000000, 0.35f)), 3.0f);
    // The ring on top.
    const auto ring = [](float x, float y) {
        return std::abs(Length(x - 24, y - 10) - 6.2f) - 2.3f;
    };
    im.Fill(10, 0, 38, 20, ring, [](float x, float y) {
        return Mix(Hex(0x7A818A), Hex(0x2A2E33), ((x - 16) + (y - 2)) / 20);
    });
    im.Fill(10, 0, 38, 20, Outline(ring, 0.8f), Solid(Hex(0x1B1D21, 0.8f)));
    // The body: a trapezoid with rounded corners.
    const float r = 3.0f;
    const auto core = Polygon({{12.0f + r, 15.0f + r},
                               {36.0f - r, 15.0f + r},
                               {44.0f - r, 45.0f - r},
                               {4.0f + r, 45.0f - r}});
    const auto body = [=](float x, float y) { return core(x, y) - r; };
    im.Fill(0, 12, 47, 46, body, [](float x, float y) {
        // Cast iron: a soft highlight left of the middle, dark at the right.
        const float t = (x - 4) / 40;
        TColour c = t < 0.35f ? Mix(Hex(0x5B6169), Hex(0x7C838D), t / 0.35f)
                              : Mix(Hex(0x7C838D), Hex(0x25282D), (t - 0.35f) / 0.65f);
        return Mix(c, Hex(0x1E2125), (y - 15) / 60);
    });
    im.Fill(0, 12, 47, 46, Outline(body, 1.0f), Solid(Hex(0x16181B, 0.9f)));
    im.Fill(
        10, 16, 38, 18,
        Intersect(Rect(10, 16.2f, 38, 17.4f), [=](float x, float y) { return body(x, y) + 1.5f; }),
        Solid(Hex(0xC4CAD2, 0.55f)));
    // A cast plate in the middle, sunk into the body.
    const auto plate = RoundBox(24, 31, 9, 5, 2);
    im.Fill(10, 22, 38, 40, plate, Solid(Hex(0x2E3237, 0.85f)));
    im.Fill(10, 22, 38, 40, Intersect(Outline(plate, 1.0f), Rect(0, 31, 48, 48)),
            Solid(Hex(0x9AA1AB, 0.6f)));
    return im;
}

// ------------------------------------------------------------------- star

constexpr int STAR_SIZE = 23, STAR_PITCH = 24, STAR_FRAMES = 5;

// Frames on white, which is the sprite's transparent colour: every pixel is
// either exact white or fully the star's (no blend towards white, which
// would show as a pale fringe), and no star pixel is exact white.
std::vector<uint8_t> StarSprite()
{
    const int width = STAR_PITCH * STAR_FRAMES;
    std::vector<uint8_t> out(static_cast<size_t>(width) * STAR_SIZE * 3, 255);
    struct TFrame {
        float size, fade;
    };
    // Grows to its full size, then pales while it shrinks a little.
    const TFrame frames[STAR_FRAMES] = {
        {4.0f, 0}, {7.5f, 0}, {11.0f, 0}, {10.0f, 0.45f}, {7.0f, 0.8f}};
    const TColour core = Hex(0xFFF8D0), tip = Hex(0xE8A200), pale = Hex(0xF3E2A0);
    for (int f = 0; f < STAR_FRAMES; ++f) {
        const float R = frames[f].size;
        const float r2 = 0.62f * R; // the diagonal rays
        for (int y = 0; y < STAR_SIZE; ++y)
            for (int x = 0; x < STAR_SIZE; ++x) {
                const float dx = static_cast<float>(x) - 11.0f, dy = static_cast<float>(y) - 11.0f;
                const float ax = std::abs(dx), ay = std::abs(dy);
                // A ray tapers from a quarter of the size at the centre to a
                // point at its tip.
                auto ray = [](float along, float across, float length, float base) {
                    if (along > length)
                        return false;
                    const float t = 1 - along / length;
                    return across <= base * t * t + 0.45f;
                };
                const float u = (ax + ay) * 0.70710678f, v = std::abs(ax - ay) * 0.70710678f;
                const bool main = ray(ax, ay, R, 0.3f * R) || ray(ay, ax, R, 0.3f * R);
                const bool diag = R > 5 && (ray(u, v, r2, 0.16f * R) || ray(v, u, r2, 0.16f * R));
                const bool disc = Length(dx, dy) <= 0.2f * R + 0.3f;
                if (!main && !diag && !disc)
                    continue;
                const float d = Length(dx, dy) / R;
                const TColour c = Mix(Mix(core, tip, std::sqrt(d) * 1.15f), pale, frames[f].fade);
                uint8_t* p = &out[(static_cast<size_t>(y) * width + f * STAR_PITCH + x) * 3];
                p[0] = static_cast<uint8_t>(std::lround(c.r * 255));
                p[1] = static_cast<uint8_t>(std::lround(c.g * 255));
                // Never exact white, the transparent colour.
                p[2] = static_cast<uint8_t>(std::min(250L, std::lround(c.b * 255)));
            }
    }
    return out;
}

bool WriteImage(const std::string& path, const TImage& im)
{
    return WritePng(path, im.Rgba(), im.w, im.h, 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    bool ok = WriteImage(dir + "4.png", WindowSkin());
    ok = WriteImage(dir + "3.png", GlassSkin()) && ok;
    ok = WriteImage(dir + "2.png", WeightPicture()) && ok;
    ok = WritePng(dir + "star.png", StarSprite(), STAR_PITCH * STAR_FRAMES, STAR_SIZE, 3) && ok;
    return ok ? 0 : 1;
}
