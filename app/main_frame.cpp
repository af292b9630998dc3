#include "app/main_frame.h"

namespace pelorix {

void MainFrame::SetFont(const QFont& font) {
    if (font == font_)
        return;
    font_ = font;
    painter_.SetFont(font);
    shownValid_ = false;
}

void MainFrame::Paint(QPainter& painter, const QRegion& region, std::vector<DrawStep> steps) {
    painter.setClipRegion(region);
    // Black only where the first step, the page's picture, leaves pixels bare.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRegion bare =
        steps.empty() ? region : region - QRegion(painter_.Covered(steps.front(), ratio));
    for (const QRect& r : bare)
        painter.fillRect(r, Qt::black);
    painter_.Execute(painter, steps, &region);
    // A partial paint leaves the rest as it was, which the caller only allows
    // when the rest did not change.
    shown_ = std::move(steps);
    shownValid_ = true;
}

QRegion MainFrame::Changes(const std::vector<DrawStep>& steps, const QRect& whole) {
    if (!shownValid_)
        return QRegion(whole);
    return painter_.Damage(shown_, steps) & whole;
}

}  // namespace pelorix
