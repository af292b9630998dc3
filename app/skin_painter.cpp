/*
 * Turns mask pictures into window regions and draws a frame from a list of steps with Qt.
 * MaskRegionOf hands a mask's pixels to BuildMaskRegion and converts the rectangles it returns.
 * For a frame, ResetFrame comes first to size and blacken the picture; ExecuteFrame then copies
 * picture parts and draws texts in step order, so later steps cover earlier ones.
 */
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
    // QRegion takes the rectangles as they are and needs them sorted in bands without overlap, so
    // their order has to be kept.
    result.setRects(rects.constData(), static_cast<int>(rects.size()));
    return result;
}

QRegion MaskRegionOf(const QImage& mask) {
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    // QImage pads rows to four bytes, so the row length is passed along: 5 pixels are 15 bytes in
    // a row of 16.
    const std::span<const std::uint8_t> bytes(rgb.constBits(),
                                              static_cast<std::size_t>(rgb.sizeInBytes()));
    return ToQRegion(BuildMaskRegion(bytes, rgb.width(), rgb.height(),
                                     static_cast<std::size_t>(rgb.bytesPerLine())));
}

void ResetFrame(QImage& frame, QSize size, qreal devicePixelRatio) {
    // At a ratio of 1.5, 300 by 200 becomes 450 by 300 pixels.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (frame.size() != pixels || frame.devicePixelRatio() != devicePixelRatio) {
        frame = QImage(pixels, QImage::Format_RGB32);
        frame.setDevicePixelRatio(devicePixelRatio);
    }
    frame.fill(Qt::black);
}

void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font) {
    QPainter painter(&frame);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const qreal ratio = frame.devicePixelRatio();
    // Fractional ratios draw the 2x pictures scaled down.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != 1);
    for (const DrawStep& step : steps) {
        if (step.kind == DrawStepKind::Copy) {
            const QImage& source =
                pictures.GetForRatio(QString::fromStdString(step.picture), ratio);
            if (source.isNull())
                continue;  // a missing picture leaves its part as it is
            // Steps are in logical pixels; a 2x picture's source rectangle is twice as large.
            const qreal scale = source.devicePixelRatio();
            // A 30 by 40 part at (10, 20) is read from a 2x picture as 60 by 80 at (20, 40) and
            // still fills 30 by 40 logical pixels.
            painter.drawImage(
                QRectF(step.target.x, step.target.y, step.source.width, step.source.height), source,
                QRectF(step.source.x * scale, step.source.y * scale, step.source.width * scale,
                       step.source.height * scale));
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
