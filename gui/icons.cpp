#include "gui/icons.h"

#include <QPainter>
#include <QRadialGradient>

#include "gui/hidpi.h"

QIcon HelpIcon()
{
    // Drawn in a 28 x 28 box, scaled to the size and ratio asked for.
    return VectorIcon([](QPainter& p, const QRectF& r) {
        p.translate(r.topLeft());
        p.scale(r.width() / 28, r.height() / 28);
        QRadialGradient disc(11, 10, 17);
        disc.setColorAt(0, QColor(90, 160, 240));
        disc.setColorAt(1, QColor(24, 84, 170));
        p.setPen(QPen(QColor(16, 60, 130), 1));
        p.setBrush(disc);
        p.drawEllipse(QRectF(1.5, 1.5, 25, 25));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 25, 25), Qt::AlignCenter, QStringLiteral("?"));
    });
}
