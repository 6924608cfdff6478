/*
 * Supplies pictures, icons and cursors that match a screen's device pixel ratio. The ratio helpers
 * read the ratio from a widget or a painter. LoadPicture pairs a file with its "@2x" twin, and
 * PictureAtRatio scales the twin for ratios between 1 and 2. The drawing helpers create
 * transparent premultiplied images at the ratio, and callers paint on them in logical units.
 * TVectorIconEngine lets QIcon redraw an icon from its paint function at every size requested,
 * instead of scaling a stored bitmap.
 */
#include "gui/hidpi.h"

#include <QApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <utility>

namespace {

using TIconPaint = std::function<void(QPainter&, const QRectF&)>;

class TVectorIconEngine : public QIconEngine {
  public:
    explicit TVectorIconEngine(TIconPaint paint) : paint_(std::move(paint)) {}

    // Normal and active icons are drawn straight onto the painter, so they stay sharp under any
    // transform; only disabled ones go through a pixmap.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled) {
            // The style greys a picture, not a painter: draw one at the
            // painter's ratio and let it grey that.
            const qreal ratio = PaintRatio(*painter);
            // At ratio 1.5 a 16x16 rectangle becomes a 24x24 pixmap, which is drawn back into the
            // 16x16 logical rectangle.
            QPixmap pm = Drawn(rect.size() * ratio, mode);
            pm.setDevicePixelRatio(ratio);
            painter->drawPixmap(rect, pm);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paint_(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return Drawn(size, mode);
    }

    // Qt asks for the device size and sets the ratio on what it gets.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override
    {
        return Drawn(size, mode);
    }

    QIconEngine* clone() const override { return new TVectorIconEngine(paint_); }

  private:
    QPixmap Drawn(const QSize& size, QIcon::Mode mode) const
    {
        // A zero size would give a null image, so at least 1x1 is used. The painter closes at the
        // end of the inner block, before the image is converted.
        QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            paint_(p, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        QPixmap pm = QPixmap::fromImage(std::move(img));
        if (mode != QIcon::Disabled)
            return pm;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
    }

    TIconPaint paint_;
};

} // namespace

// Once the widget's window has a native handle, the widget's own ratio is used. Before that the
// screen's ratio is used, or the primary screen's when w is null, then the application's, and
// finally 1.
qreal PictureRatio(const QWidget* w)
{
    if (w && w->window()->windowHandle())
        return w->devicePixelRatioF();
    if (const QScreen* s = w ? w->screen() : QGuiApplication::primaryScreen())
        return s->devicePixelRatio();
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

qreal PaintRatio(const QPainter& p)
{
    // The engine's device is the one drawn on, also when a widget's
    // painting is redirected into a picture (QWidget::render, grab).
    if (const QPaintEngine* engine = p.paintEngine())
        if (const QPaintDevice* target = engine->paintDevice())
            return target->devicePixelRatio();
    return p.device() ? p.device()->devicePixelRatio() : 1.0;
}

QString TwinPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash + 1)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QImage PictureAtRatio(const QImage& once, const QImage& twice, qreal ratio)
{
    if (ratio <= 1 || twice.isNull())
        return once;
    QImage out = twice;
    if (ratio >= 2) {
        out.setDevicePixelRatio(2);
        return out;
    }
    // The target size comes from the 1x picture, or from half the twin when there is none. A 32x32
    // picture at 1.5 gives 48x48 from its 64x64 twin, tagged 1.5, so it still draws at 32x32.
    const QSize logical = once.isNull() ? twice.size() / 2 : once.size();
    const QSize size(std::max(1, qRound(logical.width() * ratio)),
                     std::max(1, qRound(logical.height() * ratio)));
    // Averaging needs premultiplied colours where there is alpha, or clear
    // pixels would bleed their hidden colour into the edges.
    if (out.hasAlphaChannel())
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out = out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(ratio);
    return out;
}

QImage LoadPicture(const QString& path, qreal ratio)
{
    QImage once(path);
    // A missing 1x picture gives null even when a twin exists.
    if (once.isNull() || ratio <= 1)
        return once;
    const QImage twice(TwinPath(path));
    // A twin of any other size is ignored, so a mismatched file cannot change the logical size.
    if (twice.size() != once.size() * 2)
        return once;
    return PictureAtRatio(once, twice, ratio);
}

bool ScaledByFraction(qreal paintRatio, qreal pictureRatio)
{
    // 2.0/1.0 gives 2, a whole scale, so the result is false; 1.5/1.0 gives 1.5, so it is true.
    // The tolerance absorbs floating-point error in screen ratios.
    const qreal scale = paintRatio / pictureRatio;
    return std::abs(scale - std::round(scale)) > 1e-6;
}

namespace {

// A rectangle (10,0,16,16) on a sheet of ratio 2 becomes (20,0,32,32).
QRectF Scaled(const QRectF& rect, qreal r)
{
    return QRectF(rect.x() * r, rect.y() * r, rect.width() * r, rect.height() * r);
}

} // namespace

QRectF SheetRect(const QImage& sheet, const QRectF& rect)
{
    return Scaled(rect, sheet.devicePixelRatio());
}

QRectF SheetRect(const QPixmap& sheet, const QRectF& rect)
{
    return Scaled(rect, sheet.devicePixelRatio());
}

QImage SheetPart(const QImage& sheet, const QRect& rect)
{
    const QRectF r = SheetRect(sheet, QRectF(rect));
    // The rectangle is rounded to whole device pixels for copy. The part keeps the sheet's ratio,
    // so it draws at the rectangle's logical size.
    QImage part =
        sheet.copy(QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())));
    part.setDevicePixelRatio(sheet.devicePixelRatio());
    return part;
}

QImage DrawnImage(QSize size, qreal ratio, const std::function<void(QPainter&)>& paint)
{
    // Ratios below 1 are raised to 1. Sizes are rounded up with a small tolerance: 10 at 1.25
    // gives 12.5 and so 13 pixels, while a product that floating point puts just above 13 still
    // gives 13.
    ratio = std::max<qreal>(ratio, 1);
    QImage img(std::max(1, static_cast<int>(std::ceil(size.width() * ratio - 0.001))),
               std::max(1, static_cast<int>(std::ceil(size.height() * ratio - 0.001))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint(p);
    return img;
}

QPixmap DrawnPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& paint)
{
    return QPixmap::fromImage(DrawnImage(size, ratio, paint));
}

QPixmap ClearPixmap(QSize size, qreal ratio)
{
    // Nothing is painted, so the result is DrawnImage's transparent fill.
    return DrawnPixmap(size, ratio, [](QPainter&) {});
}

QIcon VectorIcon(std::function<void(QPainter&, const QRectF&)> paint)
{
    return QIcon(new TVectorIconEngine(std::move(paint)));
}

QCursor PictureCursor(const QString& path, QPoint hotSpot, qreal ratio, Qt::CursorShape fallback)
{
    const QImage img = LoadPicture(path, ratio);
    // LoadPicture returns null only when the 1x file cannot be read; the standard shape is then
    // used.
    if (img.isNull())
        return QCursor(fallback);
    return QCursor(QPixmap::fromImage(img), hotSpot.x(), hotSpot.y());
}
