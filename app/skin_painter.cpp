#include "app/skin_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include "skin/mask_region.h"

namespace pelorix {

QRegion ToQRegion(const MaskRegion& region) {
    QList<QRect> rects;
    rects.reserve(static_cast<qsizetype>(region.rects.size()));
    for (const SkinRegion& r : region.rects)
        rects.append(QRect(r.x, r.y, r.width, r.height));
    QRegion result;
    result.setRects(rects.constData(), static_cast<int>(rects.size()));
    return result;
}

QRegion MaskRegionOf(const QImage& mask) {
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    const std::span<const std::uint8_t> bytes(rgb.constBits(),
                                              static_cast<std::size_t>(rgb.sizeInBytes()));
    return ToQRegion(BuildMaskRegion(bytes, rgb.width(), rgb.height(),
                                     static_cast<std::size_t>(rgb.bytesPerLine())));
}

void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font) {
    QPainter painter(&frame);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const DrawStep& step : steps) {
        if (step.kind == DrawStepKind::Copy) {
            const QImage& source = pictures.Get(QString::fromStdString(step.picture));
            if (source.isNull())
                continue;  // a missing picture leaves its part as it is
            painter.drawImage(
                QPoint(step.target.x, step.target.y), source,
                QRect(step.source.x, step.source.y, step.source.width, step.source.height));
            continue;
        }
        const QString text = QString::fromStdString(step.text);
        const SkinPoint origin = TextOrigin(step.region, metrics.horizontalAdvance(text),
                                            metrics.height(), step.leftAligned);
        painter.setPen(QColor(step.colour.red, step.colour.green, step.colour.blue));
        // The origin is the text's top-left corner, as the skin places texts.
        painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), text);
    }
}

}  // namespace pelorix
