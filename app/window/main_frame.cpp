#include "app/window/main_frame.h"

#include <algorithm>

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
    // Bounds of texts change with the font.
    shown_.reset();
    ForgetPlans();
}

void MainFrame::ForgetPlans() {
    recent_.clear();
    differences_.clear();
}

FrameRef MainFrame::Plan(std::vector<DrawStep> steps) {
    auto frame = std::make_shared<PlannedFrame>();
    frame->id = ++lastId_;
    frame->steps = std::move(steps);
    frame->bounds = painter_.BoundsOf(frame->steps);
    return frame;
}

FrameRef MainFrame::Plan(const FrameInputs& inputs) {
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->inputs == inputs) {
            recent_.splice(recent_.begin(), recent_, it);
            return recent_.front().frame;
        }
    }
    FrameRef frame = Plan(ComposeMainFrame(inputs));
    recent_.push_front({inputs, frame});
    if (recent_.size() > kFramesKept)
        recent_.pop_back();
    return frame;
}

void MainFrame::Paint(QPainter& painter, const QRegion& region, FrameRef frame) {
    // Each rectangle is painted under a clip of its own; the caller draws on
    // (the focus ring) under the paint's clip alone, not the last rectangle's.
    painter.save();
    // Black only where the first step, the page's picture, leaves pixels bare.
    const qreal ratio = SkinPainter::RatioOf(painter);
    const QRegion bare = frame->steps.empty()
                             ? region
                             : region - QRegion(painter_.Covered(frame->steps.front(), ratio));
    for (const QRect& r : bare)
        painter.fillRect(r, Qt::black);
    if (region.rectCount() > kMergedRectsAtMost) {
        for (const QRect& r : region)
            painter_.ExecuteIn(painter, frame->steps, frame->bounds, r, ratio);
    } else {
        // The bands a region cuts a hover's rectangles into, whole again; a
        // merged rectangle reaching past region is painted in its pieces.
        for (const QRect& merged : Merged(std::vector<QRect>(region.begin(), region.end()))) {
            const QRegion inside = region & merged;
            if (inside.rectCount() == 1 && inside.boundingRect() == merged) {
                painter_.ExecuteIn(painter, frame->steps, frame->bounds, merged, ratio);
                continue;
            }
            for (const QRect& r : inside)
                painter_.ExecuteIn(painter, frame->steps, frame->bounds, r, ratio);
        }
    }
    painter.restore();
    // A partial paint leaves the rest as it was, which the caller only allows
    // when the rest did not change.
    shown_ = std::move(frame);
}

QList<QRect> MainFrame::Changes(const FrameRef& frame, const QRect& whole) {
    if (!shown_)
        return {whole};
    auto known = std::find_if(differences_.begin(), differences_.end(), [&](const Difference& d) {
        return d.from == shown_->id && d.to == frame->id;
    });
    if (known == differences_.end()) {
        differences_.push_front(
            {shown_->id, frame->id,
             Merged(painter_.Damage(shown_->steps, shown_->bounds, frame->steps, frame->bounds),
                    RepaintRects)});
        if (differences_.size() > kDifferencesKept)
            differences_.pop_back();
        known = differences_.begin();
    }
    const QList<QRect>& rects = known->rects;
    QList<QRect> changed;
    for (const QRect& r : rects) {
        if (const QRect inside = r & whole; !inside.isEmpty())
            changed.append(inside);
    }
    return changed;
}

}  // namespace pelorix
