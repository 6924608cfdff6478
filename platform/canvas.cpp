#include "platform/canvas.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

// QImage's 32-bit formats are native-endian words; only on little-endian
// machines are their bytes B, G, R, A like a TMyBmp's.
static_assert(std::endian::native == std::endian::little);

namespace {

QColor ToQColor(int32_t colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

bool SameFamily(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString FirstInstalled(std::initializer_list<const char*> families)
{
    for (const char* f : families) {
        if (QFontDatabase::hasFamily(QLatin1String(f)))
            return QLatin1String(f);
    }
    return QStringLiteral("Sans Serif");
}

// Exact (non-antialiased) drawing works on the bitmap directly with its own
// scanline rules rather than Qt's aliased rasteriser: a pixel belongs to a
// shape when its centre lies inside, decided in integer arithmetic where it
// matters, so shapes are symmetric and the same on every machine and Qt
// version. Cut maps drawn this way give the same pieces everywhere.

// One pixel run of a row, clipped; a 32-bit target's drawn pixels become opaque.
void Span(TMyBmp& b, int32_t x0, int32_t x1, int32_t y, int32_t colour)
{
    if (y < 0 || y >= b.height)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, b.width - 1);
    if (x0 > x1)
        return;
    const auto blue = uint8_t(colour >> 16), green = uint8_t(colour >> 8), red = uint8_t(colour);
    const int32_t bpp = b.bytesPerPixel;
    uint8_t* p = BmpPixelPtr(b, x0, y);
    for (int32_t x = x0; x <= x1; x++, p += bpp) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        if (bpp == 4)
            p[3] = 255;
    }
}

// The ellipse inscribed in a w x h pixel box, shrunk by inset pixels on every
// side. In doubled coordinates relative to the centre a pixel centre is
// (u, v) = (2x + 1 - (2 left + w), 2y + 1 - (2 top + h)) and lies inside when
// u^2 H^2 + v^2 W^2 <= W^2 H^2, with W, H the doubled half axes.
class TEllipse {
  public:
    TEllipse(int32_t left, int32_t top, int32_t w, int32_t h, int32_t inset)
        : Left(left), Width(w), Height(h), Cx2(2 * int64_t{left} + w), Cy2(2 * int64_t{top} + h),
          W(int64_t{w} - 2 * int64_t{inset}), H(int64_t{h} - 2 * int64_t{inset})
    {
    }

    bool Empty() const { return W <= 0 || H <= 0; }

    // Columns of row y whose centres are inside (strictly when strict); the
    // run is symmetric about the centre. False when there are none.
    bool RowSpan(int32_t y, bool strict, int32_t& x0, int32_t& x1) const
    {
        if (Empty())
            return false;
        const int32_t mid = Left + (Width - 1) / 2;
        if (!Inside(mid, y, strict))
            return false;
        // A close first guess, then exact integer steps.
        const double v = double(2 * int64_t{y} + 1 - Cy2) / double(H);
        const double half = double(W) / 2 * std::sqrt(std::max(0.0, 1 - v * v));
        const int32_t last = Left + Width - 1;
        int32_t xr = static_cast<int32_t>(
            std::clamp(std::floor((double(Cx2) + 2 * half - 1) / 2), double(mid), double(last)));
        while (xr > mid && !Inside(xr, y, strict))
            xr--;
        while (xr < last && Inside(xr + 1, y, strict))
            xr++;
        x1 = xr;
        x0 = static_cast<int32_t>(Cx2 - 1 - xr);
        return true;
    }

    // Counter-clockwise angle of a pixel centre on the unscaled circle, in
    // degrees 0..360 (0 = three o'clock).
    double Angle(int32_t x, int32_t y) const
    {
        const double u = double(2 * int64_t{x} + 1 - Cx2) / double(Width);
        const double v = double(2 * int64_t{y} + 1 - Cy2) / double(Height);
        const double a = std::atan2(-v, u) * 180.0 / std::numbers::pi;
        return a < 0 ? a + 360.0 : a;
    }

  private:
    bool Inside(int32_t x, int32_t y, bool strict) const
    {
        const int64_t u = 2 * int64_t{x} + 1 - Cx2;
        const int64_t v = 2 * int64_t{y} + 1 - Cy2;
        const int64_t lhs = u * u * H * H + v * v * W * W;
        const int64_t rhs = W * W * H * H;
        return strict ? lhs < rhs : lhs <= rhs;
    }

    int32_t Left;
    int32_t Width;
    int32_t Height;
    int64_t Cx2, Cy2; // doubled centre
    int64_t W, H;     // doubled half axes
};

// Both end points included, integer Bresenham stepping along the longer axis.
void ThinLine(TMyBmp& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    const int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        Span(b, x1, x1, y1, colour);
        if (x1 == x2 && y1 == y2)
            break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// Pixels whose centres lie closer than pw / 2 to the segment. An odd width is
// centred on the pixels of the end points, an even one on their lower-right
// corners, so either covers exactly pw rows (or columns) across.
void ThickLine(TMyBmp& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pw,
               int32_t colour)
{
    const double shift = pw % 2 ? 0.5 : 1.0;
    const double ax = x1 + shift, ay = y1 + shift, bx = x2 + shift, by = y2 + shift;
    const double r = pw / 2.0;
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    const auto reach = static_cast<int32_t>(std::ceil(r)) + 1;
    const int32_t top = std::max(0, std::min(y1, y2) - reach);
    const int32_t bottom = std::min(b.height - 1, std::max(y1, y2) + reach);
    const int32_t left = std::max(0, std::min(x1, x2) - reach);
    const int32_t right = std::min(b.width - 1, std::max(x1, x2) + reach);
    for (int32_t y = top; y <= bottom; y++) {
        for (int32_t x = left; x <= right; x++) {
            const double px = x + 0.5 - ax, py = y + 0.5 - ay;
            const double t = len2 > 0 ? std::clamp((px * ex + py * ey) / len2, 0.0, 1.0) : 0.0;
            const double qx = px - t * ex, qy = py - t * ey;
            if (qx * qx + qy * qy < r * r)
                Span(b, x, x, y, colour);
        }
    }
}

QString DesktopSans()
{
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!general.isEmpty() && QFontDatabase::hasFamily(general))
        return general;
    return FirstInstalled({"DejaVu Sans", "Liberation Sans"});
}

} // namespace

std::string CanvasFontFamily(const std::string& family)
{
    if (family.empty() || SameFamily(family, "MS Shell Dlg 2") ||
        SameFamily(family, "MS Shell Dlg") || SameFamily(family, "Tahoma") ||
        SameFamily(family, "MS Sans Serif"))
        return DesktopSans().toStdString();
    if (SameFamily(family, "Arial"))
        return FirstInstalled({"Liberation Sans", "DejaVu Sans"}).toStdString();
    return family;
}

int32_t FontPointsToPixels(int32_t points)
{
    return (points * 96 + 36) / 72;
}

struct TCanvas::TImpl {
    TMyBmp& target;
    bool valid = false;
    QFont font;
    bool antialias = false;

    std::string family = "MS Shell Dlg 2";
    int32_t pixelSize = 11;
    bool bold = false;
    bool fontReady = false;

    explicit TImpl(TMyBmp& t) : target(t) {}

    // Fonts need a QGuiApplication (the font database aborts without one),
    // so the font is only made when text is measured or drawn, and text is
    // skipped in a program without one; shapes never need it.
    bool Font()
    {
        if (!qGuiApp)
            return false;
        if (!fontReady) {
            font = QFont(QString::fromStdString(CanvasFontFamily(family)));
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(std::max(1, pixelSize));
            font.setBold(bold);
            fontReady = true;
        }
        font.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
        return true;
    }

    // Drawing that needs QPainter (text, antialiased shapes): the area is
    // copied into a QImage of its own size, drawn there with the area as
    // clip, and copied back, so nothing outside it can change and no
    // picture-sized copy is ever made.
    template <class Draw> void Paint(QRect box, Draw draw)
    {
        if (!valid)
            return;
        box = box.intersected(QRect(0, 0, target.width, target.height));
        if (box.isEmpty())
            return;
        QImage image(box.size(),
                     target.bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
        if (image.isNull())
            return;
        const size_t offset = size_t(box.left()) * size_t(target.bytesPerPixel);
        const size_t count = size_t(box.width()) * size_t(target.bytesPerPixel);
        for (int y = 0; y < box.height(); y++)
            std::memcpy(image.scanLine(y), BmpRowPtr(target, box.top() + y) + offset, count);
        {
            QPainter painter(&image);
            painter.translate(-box.left(), -box.top());
            painter.setClipRect(box);
            painter.setRenderHint(QPainter::Antialiasing, antialias);
            painter.setRenderHint(QPainter::TextAntialiasing, antialias);
            if (fontReady)
                painter.setFont(font);
            draw(painter);
        }
        for (int y = 0; y < box.height(); y++)
            std::memcpy(BmpRowPtr(target, box.top() + y) + offset, image.constScanLine(y), count);
    }

    QPen MakePen(int32_t colour, int32_t width, Qt::PenCapStyle cap) const
    {
        QPen pen(ToQColor(colour));
        pen.setWidth(std::max(1, width));
        pen.setCapStyle(cap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }

    // The rectangle whose inscribed ellipse a pen of this width strokes
    // without leaving the w x h box.
    static QRectF StrokeRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t penWidth)
    {
        const double p = std::max(1, penWidth);
        return QRectF(x + p / 2, y + p / 2, std::max(0.0, w - p), std::max(0.0, h - p));
    }
};

TCanvas::TCanvas(TMyBmp& target) : Impl(std::make_unique<TImpl>(target))
{
    Impl->valid = target.width > 0 && target.height > 0 && target.bits &&
                  (target.bytesPerPixel == 3 || target.bytesPerPixel == 4);
}

TCanvas::~TCanvas() = default;

bool TCanvas::IsValid() const
{
    return Impl->valid;
}

void TCanvas::SetAntialias(bool on)
{
    Impl->antialias = on;
}

bool TCanvas::Antialias() const
{
    return Impl->antialias;
}

void TCanvas::SetFont(const std::string& family, int32_t pixelSize, bool bold)
{
    Impl->family = family;
    Impl->pixelSize = pixelSize;
    Impl->bold = bold;
    Impl->fontReady = false;
}

int32_t TCanvas::TextWidth(const std::string& text) const
{
    if (!Impl->Font())
        return 0;
    return QFontMetrics(Impl->font).horizontalAdvance(QString::fromStdString(text));
}

int32_t TCanvas::TextHeight(const std::string&) const
{
    if (!Impl->Font())
        return 0;
    return QFontMetrics(Impl->font).height();
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text, int32_t colour)
{
    if (!IsValid() || !Impl->Font())
        return;
    const QString s = QString::fromStdString(text);
    const QFontMetrics fm(Impl->font);
    // Glyph ink may overhang the advance box (italics, bold edges).
    const int margin = 2 + Impl->font.pixelSize() / 4;
    QRect box = QRect(x, y, fm.horizontalAdvance(s), fm.height())
                    .united(fm.boundingRect(s).translated(x, y + fm.ascent()))
                    .adjusted(-margin, -margin, margin, margin);
    Impl->Paint(box, [&](QPainter& p) {
        p.setPen(ToQColor(colour));
        p.drawText(QPoint(x, y + fm.ascent()), s);
    });
}

void TCanvas::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour)
{
    if (!IsValid() || w <= 0 || h <= 0)
        return;
    for (int32_t row = y; row < y + h; row++)
        Span(Impl->target, x, x + w - 1, row, colour);
}

void TCanvas::FillEllipse(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour)
{
    if (!IsValid() || w <= 0 || h <= 0)
        return;
    if (!Impl->antialias) {
        const TEllipse e(x, y, w, h, 0);
        for (int32_t row = y; row < y + h; row++) {
            int32_t x0 = 0, x1 = 0;
            if (e.RowSpan(row, false, x0, x1))
                Span(Impl->target, x0, x1, row, colour);
        }
        return;
    }
    Impl->Paint(QRect(x, y, w, h), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(colour));
        p.drawEllipse(QRectF(x, y, w, h));
    });
}

void TCanvas::FrameEllipse(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour,
                           int32_t penWidth)
{
    Arc(x, y, w, h, 0, 360, colour, penWidth);
}

void TCanvas::Arc(int32_t x, int32_t y, int32_t w, int32_t h, double startDegrees,
                  double spanDegrees, int32_t colour, int32_t penWidth)
{
    if (!IsValid() || w <= 0 || h <= 0 || spanDegrees <= 0)
        return;
    const int32_t pw = std::max(1, penWidth);
    if (!Impl->antialias) {
        const bool whole = spanDegrees >= 360;
        const double start = std::fmod(std::fmod(startDegrees, 360.0) + 360.0, 360.0);
        // The filled ellipse's own edge (pixels with a 4-neighbour outside)
        // is a closed curve one pixel wide without spurs; wider pens add the
        // band between the ellipse and the one inset by the pen width.
        const TEllipse outer(x, y, w, h, 0);
        const TEllipse inner(x, y, w, h, pw);
        struct TRun {
            bool any = false;
            int32_t x0 = 0, x1 = -1;
            bool Has(int32_t col) const { return any && col >= x0 && col <= x1; }
        };
        auto runOf = [&](const TEllipse& e, int32_t row, bool strict) {
            TRun r;
            r.any = e.RowSpan(row, strict, r.x0, r.x1);
            return r;
        };
        TRun above;
        TRun here = runOf(outer, y, false);
        for (int32_t row = y; row < y + h; row++) {
            const TRun below = runOf(outer, row + 1, false);
            const TRun hole = pw > 1 ? runOf(inner, row, true) : TRun{};
            for (int32_t col = here.x0; here.any && col <= here.x1; col++) {
                const bool edge =
                    col == here.x0 || col == here.x1 || !above.Has(col) || !below.Has(col);
                if (!edge && (pw == 1 || hole.Has(col)))
                    continue;
                if (!whole && std::fmod(outer.Angle(col, row) - start + 720.0, 360.0) > spanDegrees)
                    continue;
                Span(Impl->target, col, col, row, colour);
            }
            above = here;
            here = below;
        }
        return;
    }
    Impl->Paint(QRect(x, y, w, h), [&](QPainter& p) {
        const QRectF r = TImpl::StrokeRect(x, y, w, h, pw);
        QPainterPath path;
        path.arcMoveTo(r, startDegrees);
        path.arcTo(r, startDegrees, std::min(spanDegrees, 360.0));
        p.setPen(Impl->MakePen(colour, pw, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}

void TCanvas::ArcRadial(int32_t x, int32_t y, int32_t w, int32_t h, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2, int32_t colour, int32_t penWidth)
{
    if (w <= 0 || h <= 0)
        return;
    // Angles on the unscaled circle: scaling the ray by the half axes gives
    // the parameter of the point where it meets the ellipse.
    const double cx = x + w / 2.0;
    const double cy = y + h / 2.0;
    auto angle = [&](int32_t px, int32_t py) {
        return std::atan2(-(py - cy) / h, (px - cx) / w) * 180.0 / std::numbers::pi;
    };
    const double start = angle(x1, y1);
    double span = angle(x2, y2) - start;
    while (span <= 0)
        span += 360.0;
    Arc(x, y, w, h, start, span, colour, penWidth);
}

void TCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t penWidth)
{
    if (!IsValid())
        return;
    const int32_t pw = std::max(1, penWidth);
    if (!Impl->antialias) {
        if (pw == 1)
            ThinLine(Impl->target, x1, y1, x2, y2, colour);
        else
            ThickLine(Impl->target, x1, y1, x2, y2, pw, colour);
        return;
    }
    const int margin = pw / 2 + 2;
    const QRect box = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                            QPoint(std::max(x1, x2), std::max(y1, y2)))
                          .adjusted(-margin, -margin, margin, margin);
    Impl->Paint(box, [&](QPainter& p) {
        p.setPen(Impl->MakePen(colour, pw, Qt::RoundCap));
        p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
    });
}

QImage QImageFromBmp(const TMyBmp& b)
{
    if (b.width <= 0 || b.height <= 0 || !b.bits || (b.bytesPerPixel != 3 && b.bytesPerPixel != 4))
        return QImage();
    QImage image(b.width, b.height,
                 b.bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int32_t y = 0; y < b.height; y++) {
        const uint8_t* s = BmpRowPtr(b, y);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (b.bytesPerPixel == 4) {
            std::memcpy(d, s, size_t(b.width) * 4);
        } else {
            for (int32_t x = 0; x < b.width; x++, s += 3)
                d[x] = qRgb(s[2], s[1], s[0]);
        }
    }
    return image;
}

bool BmpFromQImage(TMyBmp& b, const QImage& image)
{
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (src.isNull())
        return false;
    TMyBmp bmp;
    if (!(alpha ? BmpCreate32(bmp, src.width(), src.height())
                : BmpCreate24(bmp, src.width(), src.height())))
        return false;
    const size_t rowBytes = size_t(src.width()) * size_t(bmp.bytesPerPixel);
    for (int32_t y = 0; y < bmp.height; y++)
        std::memcpy(BmpRowPtr(bmp, y), src.constScanLine(y), rowBytes);
    b = std::move(bmp);
    return true;
}
