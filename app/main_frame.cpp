#include "app/main_frame.h"

#include "skin/rect_merge.h"

namespace pelorix {
namespace {

// Beyond this many rectangles (a window-shaped region) merging costs more
// than it saves; each is painted as it is.
constexpr int kMergedRectsAtMost = 16;

QList<QRect> Merged(const std::vector<QRect>& rects,
                    std::vector<SkinRegion> (*merge)(std::vector<SkinRegion>) = MergeNearby) {
    std::vector<SkinRegion> regions;
    regions.reserve(rects.size());
    for (const QRect& r : rects)
        regions.push_back({r.x(), r.y(), r.width(), r.height()});
    QList<QRect> merged;
    for (const SkinRegion& r : merge(std::move(regions)))
        merged.append(QRect(r.x, r.y, r.width, r.height));
    return merged;
}

}  // namespace

void MainFrame::SetFont(const QFont& font) {
    if (font == font_)
        return;
    font_ = font;
    painter_.SetFont(font);
    shownValid_ = false;
}

PlannedFrame MainFrame::Plan(std::vector<DrawStep> steps) {
    PlannedFrame frame{.steps = std::move(steps), .bounds = {}};
    frame.bounds = painter_.BoundsOf(frame.steps);
    return frame;
}

void MainFrame::Paint(QPainter& painter, const QRegion& region, PlannedFrame frame) {
    // Black only where the first step, the page's picture, leaves pixels bare.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRegion bare = frame.steps.empty()
                             ? region
                             : region - QRegion(painter_.Covered(frame.steps.front(), ratio));
    for (const QRect& r : bare)
        painter.fillRect(r, Qt::black);
    if (region.rectCount() > kMergedRectsAtMost) {
        for (const QRect& r : region)
            painter_.ExecuteIn(painter, frame.steps, frame.bounds, r);
    } else {
        // The bands a region cuts a hover's rectangles into, whole again; a
        // merged rectangle reaching past region is painted in its pieces.
        for (const QRect& merged : Merged(std::vector<QRect>(region.begin(), region.end()))) {
            const QRegion inside = region & merged;
            if (inside.rectCount() == 1 && inside.boundingRect() == merged) {
                painter_.ExecuteIn(painter, frame.steps, frame.bounds, merged);
                continue;
            }
            for (const QRect& r : inside)
                painter_.ExecuteIn(painter, frame.steps, frame.bounds, r);
        }
    }
    // A partial paint leaves the rest as it was, which the caller only allows
    // when the rest did not change.
    shown_ = std::move(frame);
    shownValid_ = true;
}

QList<QRect> MainFrame::Changes(const PlannedFrame& frame, const QRect& whole) {
    if (!shownValid_)
        return {whole};
    QList<QRect> changed;
    for (const QRect& r :
         Merged(painter_.Damage(shown_.steps, shown_.bounds, frame.steps, frame.bounds),
                RepaintRects)) {
        if (const QRect inside = r & whole; !inside.isEmpty())
            changed.append(inside);
    }
    return changed;
}

}  // namespace pelorix
