/*
 * Paints the icon with Qt on a 64 by 64 grid scaled to the wanted size, and gathers eight sizes
 * into one QIcon.
 */
#include "app/window/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pelorix {

QImage DrawAppIcon(int size) {
    QImage pixmap(size, size, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    // A mouse seen from above: dark body, accent wheel and button split.
    QPainterPath body;
    body.addRoundedRect(QRectF(14 * s, 4 * s, 36 * s, 56 * s), 18 * s, 18 * s);
    p.fillPath(body, QColor(24, 26, 32));
    p.setPen(QPen(QColor(0, 200, 255), 3 * s));
    p.drawPath(body);
    p.drawLine(QPointF(32 * s, 5 * s), QPointF(32 * s, 26 * s));
    p.drawLine(QPointF(15 * s, 26 * s), QPointF(49 * s, 26 * s));
    p.setBrush(QColor(0, 200, 255));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(29 * s, 10 * s, 6 * s, 11 * s), 3 * s, 3 * s);
    // The painter lets go of the image before it is returned.
    p.end();
    return pixmap;
}

QIcon MakeAppIcon() {
    QIcon icon;
    // Each size is drawn anew, so small icons keep smooth edges instead of being scaled from a
    // large one.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}

}  // namespace pelorix
