#include "app/window/skin_keyboard.h"

#include <QApplication>
#include <QPainter>

#include "skin/frame_composer.h"
#include "skin/skin_regions.h"

namespace pelorix {
namespace {

constexpr int kPages = main_region::kTabs.size();

// The ring's pixels: its 2-pixel pen straddles a rectangle 1 pixel inside the region.
QRect RingRect(const SkinRegion& r) {
    return QRect(r.x, r.y, r.width, r.height).adjusted(-1, -1, 1, 1);
}

}  // namespace

void SkinKeyboard::Sync() {
    cursor_.Reset(FocusOrderOf(layout_, ui_.page.load()));
    // A control the user clicked into is where Tab goes on from.
    for (int i = 0; i < 4 && hooks_.childControl; ++i) {
        QWidget* child = hooks_.childControl(i);
        if (child != nullptr && window_->focusWidget() == child) {
            for (const FocusStop& stop : cursor_.order()) {
                if (stop.list == FocusList::ChildControl && stop.index == i)
                    cursor_.FocusOn(stop);
            }
        }
    }
}

const FocusStop* SkinKeyboard::Current() {
    Sync();
    return cursor_.current();
}

void SkinKeyboard::UpdateRing() {
    const FocusStop* stop = Current();
    if (stop != nullptr && stop->list != FocusList::ChildControl)
        window_->update(RingRect(stop->region));
}

void SkinKeyboard::PointerPressed() {
    if (!ringShown_)
        return;
    // Only the ring's pixels: a press on the background repaints nothing else.
    UpdateRing();
    ringShown_ = false;
}

void SkinKeyboard::Show(const FocusStop& stop) {
    ringShown_ = true;
    QWidget* child = stop.list == FocusList::ChildControl && hooks_.childControl
                         ? hooks_.childControl(stop.index)
                         : nullptr;
    if (child != nullptr)
        child->setFocus(Qt::TabFocusReason);
    else
        window_->setFocus(Qt::TabFocusReason);
    window_->update();
    if (hooks_.focusMoved)
        hooks_.focusMoved(stop);
}

bool SkinKeyboard::FocusNext(bool forward) {
    Sync();
    if (const FocusStop* stop = cursor_.Step(forward, hooks_.isCurrentValue)) {
        const FocusStop shown = *stop;
        Show(shown);
    }
    return true;
}

bool SkinKeyboard::Activate(const FocusStop& stop) {
    const std::optional<SkinPoint> point = ActivationPoint(layout_, ui_.page.load(), stop);
    if (!point)
        return false;
    hooks_.click(*point);
    return true;
}

bool SkinKeyboard::KeyPress(const QKeyEvent& event) {
    Sync();
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        const bool forward = key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        const int page = static_cast<int>(ui_.page.load());
        const int next = (page + (forward ? 1 : kPages - 1)) % kPages;
        const int region = main_region::kTabs.first + next;
        Activate(FocusStop{FocusList::Main, region,
                           layout_.mainRegions[static_cast<std::size_t>(region)]});
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return false;
    if (hooks_.menuKey && hooks_.menuKey(key))
        return true;
    const FocusStop* current = cursor_.current();
    if (current == nullptr || current->list == FocusList::ChildControl)
        return false;
    const FocusStop stop = *current;
    switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ringShown_ = true;
            Activate(stop);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
            const std::optional<FocusStop> target = ArrowTarget(layout_, stop, forward);
            if (!target)
                return true;
            Activate(*target);
            Sync();
            // The focus follows the value: onto the chosen region, or stays
            // on a slider whose arrow was clicked.
            FocusStop next = *target;
            if (hooks_.isCurrentValue && !hooks_.isCurrentValue(next)) {
                for (const FocusStop& member : cursor_.order()) {
                    if (FocusGroupOf(member) == FocusGroupOf(next) && hooks_.isCurrentValue(member))
                        next = member;
                }
            }
            if (cursor_.FocusOn(next))
                Show(next);
            return true;
        }
        default:
            return false;
    }
}

void SkinKeyboard::PaintRing(QPainter& painter) {
    // Most paints (every hover move) show no ring: the focus order is then
    // not worth bringing up to date.
    if (!ringShown_)
        return;
    const FocusStop* stop = Current();
    if (stop == nullptr || stop->list == FocusList::ChildControl)
        return;
    // The colour the skin gives highlighted labels.
    painter.setPen(
        QPen(QColor(kTextYellow.red, kTextYellow.green, kTextYellow.blue), 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    const SkinRegion& r = stop->region;
    painter.drawRect(QRectF(r.x + 1, r.y + 1, r.width - 2, r.height - 2));
}

}  // namespace pelorix
