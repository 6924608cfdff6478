#include "gui/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

QIcon HelpIcon()
{
    QPixmap pm(56, 56);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient disc(22, 20, 34);
    disc.setColorAt(0, QColor(90, 160, 240));
    disc.setColorAt(1, QColor(24, 84, 170));
    p.setPen(QPen(QColor(16, 60, 130), 2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3, 3, 50, 50));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(36);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 50, 50), Qt::AlignCenter, "?");
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}
