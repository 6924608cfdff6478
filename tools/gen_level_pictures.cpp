// Generates the pictures of the open dialog's level page and its save mark:
//   level-shapes.png         the seven shape masks, 164 x 168 each, white
//                            inside the piece, shape i at x = 165 * i + 1
//   level-shape-texture.png  the picture shown inside the piece previews
//   level-borders.png        "no border" and "with border", 50 x 50 at x 0, 51
//   level-mix.png            "random pile" and "spread out", the same layout
//   level-rotation.png       the rotation toggle
//   level-fit.png            the fit-to-screen toggle
//   level-save-icon.png      the 16 x 16 mark of saved games
// The texture and the choice pictures come twice: at their size and, as
// "name@2x.png", drawn at twice the size for screens with two device pixels
// per pixel (the masks are larger than any button that shows them).
//
// The masks are real pieces: a 5 x 5 picture is cut by our own cutters at a
// tile size of 128 for every shape style, and one inner piece of each cut
// (a figure piece for the figure style) becomes its mask, all scaled by the
// same factor so the shapes keep their sizes relative to each other.
//
// Regenerate from the project root, with a built tree in build/:
//     build/bin/gen-level-pictures .
// and commit resources/level-*.png. --candidates DIR also writes, for each
// style, a sheet of all nine inner pieces with their indices, for choosing
// the pieces listed in PIECE_CHOICE.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "app/game.h"
#include "cutting/cut.h"
#include "cutting/level.h"
#include "cutting/shapes.h"
#include "library/dirlogic.h"
#include "tools/toolmessage.h"

namespace {

constexpr int32_t CELLS = 5;
constexpr int32_t TILE = PREVIEW_TILE;
// Seeds of the cuts, and which piece of each cut becomes the mask. Chosen by
// eye from the candidate sheets: a piece with knobs on its sides that shows
// the style's character.
constexpr uint32_t CUT_SEEDS[SHAPE_COUNT] = {2024, 7, 31, 12, 5, 11, 3};
constexpr int32_t PIECE_CHOICE[SHAPE_COUNT] = {12, 12, 12, 6, 12, 12, 12};

// A deterministic pseudo-random sequence for the drawn pictures.
struct TLcg {
    uint32_t s;
    explicit TLcg(uint32_t seed) : s(seed) {}
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// ---------------------------------------------------------------- shape masks

// The cut of one style; false when it could not be made.
bool CutStyle(const std::string& root, int32_t style, TGame& g)
{
    g.Files.sPicDat = root + "/data/pic_velor.dat";
    TMessage error;
    if (!LoadKnobProfiles(root + "/resources/", g.KnobProfiles, &error))
        std::fprintf(stderr, "gen-level-pictures: %s\n", ToolMessageText(error).c_str());
    const int32_t side = CELLS * TILE;
    JIG_P p;
    p.ImageW = side;
    p.ImageH = side;
    p.ShapeStyle = static_cast<uint8_t>(style);
    LEVEL_P e = CalcLevel(side, side, TILE, style, 0);
    p.MaskS = e.MaskS;
    p.TileS = e.TileS;
    p.MarginS = e.MarginS;
    p.StuckS = std::max(e.MarginS / 2, 4);
    p.TilePX = e.TilePX;
    p.TilePY = e.TilePY;
    p.TileNum = e.TilePX * e.TilePY;
    p.TotalTileNum = p.TileNum;
    p.GameSeed = static_cast<int32_t>(CUT_SEEDS[style]);
    g.CurJigP = p;
    g.Rnd.Seed(CUT_SEEDS[style]);
    if (!BmpCreate24(g.PicBmp[0], side, side))
        return false;
    AllocPieces(g, p.TotalTileNum + 1);
    return CutJigsaw(CutJobOf(g)) != CUT_IMPOSSIBLE;
}

// The piece's pixels in the cut map as a coverage grid over its bounds.
struct TPieceMask {
    int32_t W = 0, H = 0;
    std::vector<uint8_t> In;
};

TPieceMask PieceMask(const TGame& g, int32_t k)
{
    // Pieces sharing a region code lie three cells apart, so within one cell
    // around its own the code is this piece's alone. A figure may reach
    // beyond the piece rectangle of its cell; the bounds are taken from the
    // pixels themselves.
    const TILE_P& t = g.Pieces[static_cast<size_t>(k)];
    const TMyBmp& map = g.MaskBmp[0];
    const int32_t s = g.CurJigP.TileS;
    const int32_t x0 = std::max(0, t.cellX - s), y0 = std::max(0, t.cellY - s);
    const int32_t x1 = std::min(g.CurJigP.ImageW, t.cellX + t.cellW + s);
    const int32_t y1 = std::min(g.CurJigP.ImageH, t.cellY + t.cellH + s);
    auto mine = [&](int32_t x, int32_t y) {
        const int32_t c = BmpGetPixel(map, x, y);
        return c >= 0 && ((c >> 16) & 0xFF) == t.regionCode && (c & 0xFF) == 128;
    };
    int32_t left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (mine(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    TPieceMask m;
    if (right < left)
        return m;
    m.W = right - left + 1;
    m.H = bottom - top + 1;
    m.In.assign(static_cast<size_t>(m.W) * m.H, 0);
    for (int32_t y = 0; y < m.H; ++y)
        for (int32_t x = 0; x < m.W; ++x)
            m.In[static_cast<size_t>(y) * m.W + x] = mine(left + x, top + y) ? 1 : 0;
    return m;
}

// Draws the mask scaled by f, centred in a 164 x 168 box at (left, 0) of
// out, with 4 x 4 samples per pixel for smooth outlines.
void DrawMask(QImage& out, int32_t left, const TPieceMask& m, double f)
{
    const double cx = m.W / 2.0, cy = m.H / 2.0;
    for (int32_t y = 0; y < PREVIEW_H; ++y) {
        for (int32_t x = 0; x < PREVIEW_W; ++x) {
            int32_t hits = 0;
            for (int32_t sy = 0; sy < 4; ++sy) {
                for (int32_t sx = 0; sx < 4; ++sx) {
                    const double px = (x + (sx + 0.5) / 4 - PREVIEW_W / 2.0) / f + cx;
                    const double py = (y + (sy + 0.5) / 4 - PREVIEW_H / 2.0) / f + cy;
                    const auto ix = static_cast<int32_t>(std::floor(px));
                    const auto iy = static_cast<int32_t>(std::floor(py));
                    if (ix >= 0 && iy >= 0 && ix < m.W && iy < m.H &&
                        m.In[static_cast<size_t>(iy) * m.W + ix])
                        ++hits;
                }
            }
            const int v = hits * 255 / 16;
            out.setPixel(left + x, y, qRgb(v, v, v));
        }
    }
}

bool MakeShapeMasks(const std::string& root, const std::string& candidates)
{
    std::vector<TPieceMask> chosen;
    for (int32_t style = 0; style < SHAPE_COUNT; ++style) {
        TGame g;
        TSilentFrontEnd fe;
        g.FrontEnd = &fe;
        if (!CutStyle(root, style, g)) {
            std::fprintf(stderr, "gen-level-pictures: style %d could not be cut\n", style);
            return false;
        }
        if (!candidates.empty()) {
            // The nine inner pieces side by side, at the cut's own scale.
            QImage sheet(9 * 200, 200, QImage::Format_RGB32);
            sheet.fill(Qt::black);
            int32_t slot = 0;
            for (int32_t row = 1; row < CELLS - 1; ++row) {
                for (int32_t col = 1; col < CELLS - 1; ++col, ++slot) {
                    const int32_t k = row * CELLS + col;
                    const TPieceMask m = PieceMask(g, k);
                    for (int32_t y = 0; y < std::min(m.H, 200); ++y)
                        for (int32_t x = 0; x < std::min(m.W, 200); ++x)
                            if (m.In[static_cast<size_t>(y) * m.W + x])
                                sheet.setPixel(slot * 200 + x, y, qRgb(255, 255, 255));
                    std::printf("style %d slot %d: piece %d%s\n", style, slot, k,
                                g.Pieces[static_cast<size_t>(k)].figure ? " (figure)" : "");
                }
            }
            sheet.save(QString::fromStdString(candidates + "/candidates-" + std::to_string(style) +
                                              ".png"));
        }
        chosen.push_back(PieceMask(g, PIECE_CHOICE[style]));
        if (chosen.back().W <= 0) {
            std::fprintf(stderr, "gen-level-pictures: style %d: piece %d is empty\n", style,
                         PIECE_CHOICE[style]);
            return false;
        }
    }
    // One scale for all: the largest piece fills its box but for a margin.
    double f = 1e9;
    for (const TPieceMask& m : chosen)
        f = std::min({f, (PREVIEW_W - 6.0) / m.W, (PREVIEW_H - 6.0) / m.H});
    QImage out(SHAPE_MASKS_W, PREVIEW_H, QImage::Format_RGB32);
    out.fill(Qt::black);
    for (int32_t i = 0; i < SHAPE_COUNT; ++i)
        DrawMask(out, SHAPE_MASK_STEP * i + 1, chosen[static_cast<size_t>(i)], f);
    return out.save(QString::fromStdString(root + "/resources/level-shapes.png"));
}

// ---------------------------------------------------------------- texture

// The file a picture is written to: "name.png", or "name@2x.png" for the
// picture drawn at twice its size.
QString PicturePath(const std::string& root, const char* name, int scale)
{
    return QString::fromStdString(root + "/resources/" + name + (scale == 2 ? "@2x" : "") + ".png");
}

// A picture of w x h pixels drawn scale times as large: the painter draws in
// the picture's own pixels.
QImage ScaledCanvas(int w, int h, int scale)
{
    return QImage(w * scale, h * scale, QImage::Format_RGB32);
}

// A small painted landscape: the previews show a piece cut from a picture.
bool MakeTexture(const std::string& root, int scale)
{
    QImage img = ScaledCanvas(PREVIEW_W, PREVIEW_H, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // Sun, hills and meadow meet near the middle, which is all a small
    // piece shows.
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, QColor(52, 120, 210));
    sky.setColorAt(1, QColor(190, 222, 248));
    p.fillRect(QRect(0, 0, PREVIEW_W, PREVIEW_H), sky);
    QRadialGradient halo(96, 62, 40);
    halo.setColorAt(0, QColor(255, 240, 180, 235));
    halo.setColorAt(1, QColor(255, 240, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(96, 62), 40, 40);
    p.setBrush(QColor(255, 206, 72));
    p.drawEllipse(QPointF(96, 62), 17, 17);
    // Clouds.
    p.setBrush(QColor(255, 255, 255, 215));
    for (auto [x, y, r] : {std::tuple{22.0, 30.0, 9.0},
                           {34.0, 25.0, 12.0},
                           {47.0, 30.0, 8.0},
                           {128.0, 20.0, 7.0},
                           {139.0, 17.0, 9.0},
                           {149.0, 21.0, 6.0}})
        p.drawEllipse(QPointF(x, y), r * 1.4, r);
    // Three ranges of hills, far to near.
    auto hills = [&](double base, double amp, double freq, double phase, QColor top,
                     QColor bottom) {
        QPainterPath path;
        path.moveTo(0, PREVIEW_H);
        for (int x = 0; x <= PREVIEW_W; x += 2)
            path.lineTo(x, base - amp * std::sin(x * freq + phase) -
                               amp * 0.4 * std::sin(x * freq * 2.7 + phase * 1.9));
        path.lineTo(PREVIEW_W, PREVIEW_H);
        path.closeSubpath();
        QLinearGradient gr(0, base - amp, 0, PREVIEW_H);
        gr.setColorAt(0, top);
        gr.setColorAt(1, bottom);
        p.setBrush(gr);
        p.drawPath(path);
    };
    hills(86, 8, 0.045, 0.6, QColor(112, 140, 196), QColor(84, 110, 170));
    hills(98, 9, 0.035, 2.1, QColor(126, 186, 70), QColor(72, 138, 48));
    hills(114, 7, 0.05, 4.0, QColor(92, 168, 56), QColor(36, 108, 34));
    // A red-roofed cottage on the middle hill.
    p.setBrush(QColor(240, 232, 214));
    p.drawRect(QRectF(60, 90, 14, 10));
    p.setBrush(QColor(196, 56, 44));
    p.drawPolygon(QPolygonF({QPointF(57, 91), QPointF(67, 82), QPointF(77, 91)}));
    p.setBrush(QColor(90, 60, 40));
    p.drawRect(QRectF(65, 94, 4, 6));
    // Flowers in the meadow.
    TLcg rnd(77);
    const QColor petals[] = {QColor(236, 70, 80), QColor(250, 210, 60), QColor(250, 250, 250),
                             QColor(190, 90, 210)};
    for (int i = 0; i < 110; ++i) {
        const double x = rnd.Unit() * PREVIEW_W;
        const double y = 106 + rnd.Unit() * 62;
        p.setBrush(petals[rnd.Next() % 4]);
        const double r = 1.2 + rnd.Unit() * 1.6;
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.end();
    return img.save(PicturePath(root, "level-shape-texture", scale));
}

// ---------------------------------------------------------------- choice pictures

// The outline of a jigsaw piece in a cell of side s at (x, y), with a knob
// out (1), in (-1) or none (0) on the top, right, bottom and left sides.
QPainterPath PiecePath(double x, double y, double s, const int (&knobs)[4])
{
    QPainterPath path;
    const double k = s * 0.2; // knob size
    auto side = [&](QPointF a, QPointF b, int knob) {
        const QPointF d = (b - a) / s;  // unit along the side
        const QPointF n(d.y(), -d.x()); // outward normal
        if (knob == 0) {
            path.lineTo(b);
            return;
        }
        const double o = knob * k;
        path.lineTo(a + d * (s * 0.38));
        path.cubicTo(a + d * (s * 0.30) + n * (o * 0.9), a + d * (s * 0.30) + n * (o * 1.6),
                     a + d * (s * 0.50) + n * (o * 1.6));
        path.cubicTo(a + d * (s * 0.70) + n * (o * 1.6), a + d * (s * 0.70) + n * (o * 0.9),
                     a + d * (s * 0.62));
        path.lineTo(b);
    };
    const QPointF tl(x, y), tr(x + s, y), br(x + s, y + s), bl(x, y + s);
    path.moveTo(tl);
    side(tl, tr, knobs[0]);
    side(tr, br, knobs[1]);
    side(br, bl, knobs[2]);
    side(bl, tl, knobs[3]);
    path.closeSubpath();
    return path;
}

// A little picture to cut: sky, sun and meadow, in a w x h rectangle.
void PaintScene(QPainter& p, const QRectF& r)
{
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(0.55, QColor(180, 215, 245));
    sky.setColorAt(0.56, QColor(110, 180, 70));
    sky.setColorAt(1, QColor(50, 120, 40));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 80));
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.28),
                  r.width() * 0.11, r.width() * 0.11);
}

const QColor CUT_LINE(40, 40, 60);

// Cut lines of a grid of n x n pieces over the rectangle.
void PaintCuts(QPainter& p, const QRectF& r, int n)
{
    const double s = r.width() / n;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(CUT_LINE, 1.0));
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const int knobs[4] = {row > 0 ? ((row + col) % 2 ? 1 : -1) : 0,
                                  col < n - 1 ? ((row + col) % 2 ? -1 : 1) : 0, 0, 0};
            p.drawPath(PiecePath(r.left() + col * s, r.top() + row * s, s, knobs));
        }
    }
}

bool MakeBorders(const std::string& root, int scale)
{
    QImage img = ScaledCanvas(2 * CHOICE_BUTTON_SIZE + 1, CHOICE_BUTTON_SIZE, scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // Without a border: the picture cut to its edges.
    const QRectF plain(3, 3, 44, 44);
    PaintScene(p, plain);
    PaintCuts(p, plain, 3);
    p.setPen(QPen(CUT_LINE, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plain);
    // With a border: a frame piece around a smaller cut picture.
    const QRectF outer(CHOICE_PICTURE_STEP + 3, 3, 44, 44);
    PaintScene(p, outer);
    const QRectF inner = outer.adjusted(7, 7, -7, -7);
    QPainterPath frame;
    frame.addRect(outer);
    frame.addRect(inner);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawPath(frame); // the frame piece lighter, so it reads as one piece
    PaintCuts(p, inner, 2);
    p.setPen(QPen(QColor(230, 120, 20), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner);
    p.setPen(QPen(CUT_LINE, 1.0));
    p.drawRect(outer);
    p.end();
    return img.save(PicturePath(root, "level-borders", scale));
}

// One loose piece, coloured, turned by angle degrees around its centre.
void PaintLoosePiece(QPainter& p, QPointF centre, double s, double angle, QColor c,
                     const int (&knobs)[4])
{
    p.save();
    p.translate(centre);
    p.rotate(angle);
    const QPainterPath path = PiecePath(-s / 2, -s / 2, s, knobs);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(path.translated(1.2, 1.2)); // shadow
    p.setBrush(c);
    p.setPen(QPen(c.darker(160), 1.0));
    p.drawPath(path);
    p.restore();
}

bool MakeMix(const std::string& root, int scale)
{
    QImage img = ScaledCanvas(2 * CHOICE_BUTTON_SIZE + 1, CHOICE_BUTTON_SIZE, scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QColor colours[] = {QColor(230, 90, 80),  QColor(80, 150, 220),  QColor(250, 190, 60),
                              QColor(100, 180, 90), QColor(170, 110, 200), QColor(60, 170, 170),
                              QColor(240, 140, 60), QColor(120, 130, 220), QColor(200, 80, 140)};
    const int knobSets[4][4] = {{1, -1, 1, 0}, {-1, 1, 0, 1}, {0, 1, -1, 1}, {1, 0, 1, -1}};
    // A random pile: pieces heaped at the middle, overlapping, turned.
    TLcg rnd(9);
    for (int i = 0; i < 9; ++i) {
        const double a = rnd.Unit() * 6.283;
        const double r = 3 + rnd.Unit() * 11;
        const QPointF c(25 + r * std::cos(a), 26 + r * std::sin(a) * 0.8);
        PaintLoosePiece(p, c, 13, rnd.Unit() * 90 - 45, colours[i], knobSets[i % 4]);
    }
    // Spread out: the same pieces side by side with room between them.
    for (int i = 0; i < 9; ++i) {
        const QPointF c(CHOICE_PICTURE_STEP + 9 + (i % 3) * 16, 9 + (i / 3) * 16);
        PaintLoosePiece(p, c, 10, 0, colours[i], knobSets[i % 4]);
    }
    p.end();
    return img.save(PicturePath(root, "level-mix", scale));
}

constexpr int TOGGLE_W = 96;
constexpr int TOGGLE_H = 64;

// A curved arrow along a circle around c from startDeg over spanDeg.
void PaintTurnArrow(QPainter& p, QPointF c, double r, double startDeg, double spanDeg, QColor col)
{
    p.setPen(QPen(col, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.drawArc(box, static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
    const double end = (startDeg + spanDeg) * std::numbers::pi / 180;
    const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    // Tangent in the direction of travel (counter-clockwise when span > 0).
    const double dir = spanDeg > 0 ? 1 : -1;
    const QPointF t(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF n(t.y(), -t.x());
    QPolygonF head;
    head << tip + t * 6 << tip - t * 1 + n * 5 << tip - t * 1 - n * 5;
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawPolygon(head);
}

bool MakeRotation(const std::string& root, int scale)
{
    QImage img = ScaledCanvas(TOGGLE_W, TOGGLE_H, scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const int knobs[4] = {1, -1, 1, 1};
    PaintLoosePiece(p, QPointF(30, 33), 24, 0, QColor(90, 160, 225), knobs);
    PaintLoosePiece(p, QPointF(68, 33), 24, 90, QColor(240, 170, 60), knobs);
    PaintTurnArrow(p, QPointF(68, 33), 24, 150, -120, QColor(200, 50, 50));
    p.end();
    return img.save(PicturePath(root, "level-rotation", scale));
}

bool MakeFit(const std::string& root, int scale)
{
    QImage img = ScaledCanvas(TOGGLE_W, TOGGLE_H, scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // A screen with its stand, the picture filling it, arrows to the corners.
    const QRectF screen(14, 4, 68, 46);
    p.setPen(QPen(QColor(50, 55, 70), 3));
    p.setBrush(QColor(50, 55, 70));
    p.drawRoundedRect(screen, 3, 3);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(43, 50, 10, 6));
    p.drawRoundedRect(QRectF(32, 56, 32, 4), 2, 2);
    const QRectF shown = screen.adjusted(3, 3, -3, -3);
    PaintScene(p, shown);
    const QColor arrow(200, 50, 50);
    const QPointF c = shown.center();
    p.setPen(QPen(arrow, 2.2, Qt::SolidLine, Qt::RoundCap));
    for (QPointF corner :
         {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()}) {
        const QPointF d = corner - c;
        const QPointF from = c + d * 0.25, to = c + d * 0.8;
        p.drawLine(from, to);
        const QPointF u = d / std::hypot(d.x(), d.y());
        const QPointF n(u.y(), -u.x());
        p.drawLine(to, to - u * 5 + n * 3.5);
        p.drawLine(to, to - u * 5 - n * 3.5);
    }
    p.end();
    return img.save(PicturePath(root, "level-fit", scale));
}

// A floppy disk, drawn pixel for pixel so it stays crisp at 16 x 16.
bool MakeSaveIcon(const std::string& root)
{
    QImage img(SAVE_ICON_SIZE, SAVE_ICON_SIZE, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QColor body(38, 78, 160), edge(20, 40, 90), metal(200, 205, 215), label(250, 250, 250);
    p.fillRect(0, 0, 16, 16, edge);
    p.fillRect(1, 1, 14, 14, body);
    // The cut corner at the top right.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(14, 0, 2, 1, Qt::transparent);
    p.fillRect(15, 1, 1, 1, Qt::transparent);
    p.fillRect(14, 1, 1, 1, edge);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(4, 1, 8, 5, metal);
    p.fillRect(9, 2, 2, 3, edge);
    p.fillRect(3, 8, 10, 7, label);
    p.fillRect(4, 10, 8, 1, QColor(150, 160, 190));
    p.fillRect(4, 12, 8, 1, QColor(150, 160, 190));
    p.end();
    return img.save(QString::fromStdString(root + "/resources/level-save-icon.png"));
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = ".";
    std::string candidates;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--candidates" && i + 1 < argc)
            candidates = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf("Usage: gen-level-pictures [--candidates DIR] [PROJECT_ROOT]\n");
            return 0;
        } else
            root = a;
    }
    bool ok = MakeShapeMasks(root, candidates) && MakeSaveIcon(root);
    for (int scale : {1, 2})
        ok = ok && MakeTexture(root, scale) && MakeBorders(root, scale) && MakeMix(root, scale) &&
             MakeRotation(root, scale) && MakeFit(root, scale);
    if (!ok) {
        std::fprintf(stderr, "gen-level-pictures: could not write the pictures\n");
        return 1;
    }
    std::printf("written: %s/resources/level-*.png\n", root.c_str());
    return 0;
}
