/*
 * Draws the front end's own small pictures in code: a help icon built on VectorIcon, and mouse and
 * speaker pixmaps made at a given device pixel ratio through the hidpi helpers. Each picture is
 * laid out in a fixed design box and scaled to the size requested, so it is drawn fresh at every
 * ratio rather than stretched. Two shared colours give the pictures a common accent and outline.
 */
#include "gui/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "gui/hidpi.h"

namespace {

// The accent fills the lit parts, the mouse button and the sound waves; the outline colour draws
// the edges.
const QColor PICTURE_ACCENT(0x1E, 0x78, 0xD2);
const QColor PICTURE_OUTLINE(0x50, 0x55, 0x5C);

} // namespace

QIcon HelpIcon()
{
    // Drawn in a 28 x 28 box, scaled to the size and ratio asked for.
    return VectorIcon([](QPainter& p, const QRectF& r) {
        // These map the 28x28 design box onto r. For a 56x56 rectangle every design unit becomes
        // two pixels.
        p.translate(r.topLeft());
        p.scale(r.width() / 28, r.height() / 28);
        // The gradient is centred at (11,10), above and left of the disc's centre at (14,14), with
        // radius 17, so the far edge gets the darker colour.
        QRadialGradient disc(11, 10, 17);
        disc.setColorAt(0, QColor(90, 160, 240));
        disc.setColorAt(1, QColor(24, 84, 170));
        p.setPen(QPen(QColor(16, 60, 130), 1));
        p.setBrush(disc);
        p.drawEllipse(QRectF(1.5, 1.5, 25, 25));
        QFont f = p.font();
        f.setBold(true);
        // The pixel size is in the scaled coordinates, so the mark grows with the icon.
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 25, 25), Qt::AlignCenter, QStringLiteral("?"));
    });
}

// A mouse seen from above with one button lit.
QPixmap MousePicture(bool rightLit, qreal ratio)
{
    QPixmap pm = ClearPixmap(QSize(MOUSE_PICTURE_W, MOUSE_PICTURE_H), ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The body is inset by 3.5 and 2.5, so the 1.5-wide outline drawn on its edge stays inside the
    // pixmap.
    const QRectF body(3.5, 2.5, MOUSE_PICTURE_W - 7, MOUSE_PICTURE_H - 5);
    QPainterPath shape;
    shape.addRoundedRect(body, 13, 16);
    QLinearGradient fill(body.topLeft(), body.bottomRight());
    fill.setColorAt(0, QColor(0xFD, 0xFD, 0xFE));
    fill.setColorAt(1, QColor(0xC9, 0xCE, 0xD5));
    p.fillPath(shape, fill);

    // The buttons take the top 17 units of the body and are split at its centre line.
    const qreal split = body.top() + 17;
    const qreal middle = body.center().x();
    QPainterPath button;
    button.addRect(rightLit
                       ? QRectF(middle, body.top(), body.width() / 2, split - body.top())
                       : QRectF(body.left(), body.top(), body.width() / 2, split - body.top()));
    // Intersecting with the rounded shape keeps the lit half inside the body's rounded corner.
    p.fillPath(shape.intersected(button), PICTURE_ACCENT);

    p.setPen(QPen(PICTURE_OUTLINE, 1.2));
    p.drawLine(QPointF(body.left(), split), QPointF(body.right(), split));
    p.drawLine(QPointF(middle, body.top()), QPointF(middle, split));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(PICTURE_OUTLINE, 1.5));
    p.drawPath(shape);
    // The wheel between the buttons.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x3F, 0x46));
    p.drawRoundedRect(QRectF(middle - 2.5, body.top() + 5, 5, 9), 2.5, 2.5);
    return pm;
}

// A loudspeaker with two sound waves.
QPixmap SpeakerPicture(int side, qreal ratio)
{
    return DrawnPixmap(QSize(side, side), ratio, [side](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The speaker is laid out in a 48x48 box scaled to side; DrawnPixmap handles the ratio.
        p.scale(side / 48.0, side / 48.0);
        QPainterPath body;
        body.moveTo(6, 18);
        body.lineTo(15, 18);
        body.lineTo(26, 8);
        body.lineTo(26, 40);
        body.lineTo(15, 30);
        body.lineTo(6, 30);
        body.closeSubpath();
        QLinearGradient fill(0, 8, 0, 40);
        fill.setColorAt(0, QColor(0x6A, 0x72, 0x7C));
        fill.setColorAt(1, QColor(0x2E, 0x33, 0x3A));
        p.setPen(QPen(PICTURE_OUTLINE, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(PICTURE_ACCENT, 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, so each arc spans 100 degrees from -50 to +50,
        // centred on the rightward direction. The smaller and larger rectangles give the near and
        // far waves.
        p.drawArc(QRectF(20, 14, 16, 20), -50 * 16, 100 * 16);
        p.drawArc(QRectF(18, 7, 26, 34), -50 * 16, 100 * 16);
    });
}
