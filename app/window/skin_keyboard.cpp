/*
 * Sits between Qt and the key logic in keys_. A key event is reduced to a code and three modifier
 * flags, and keys_ answers whether it took the key. To do its work keys_ calls back into the
 * overrides here, which look up or move Qt's focus and ask for repaints.
 */
#include "app/window/skin_keyboard.h"

#include <QPainter>

namespace pelorix {
SkinKeyCode SkinKeyCodeOf(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return SkinKeyCode::Tab;
        case Qt::Key_Space:
            return SkinKeyCode::Space;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return SkinKeyCode::Return;
        case Qt::Key_Left:
            return SkinKeyCode::Left;
        case Qt::Key_Up:
            return SkinKeyCode::Up;
        case Qt::Key_Right:
            return SkinKeyCode::Right;
        case Qt::Key_Down:
            return SkinKeyCode::Down;
        case Qt::Key_Escape:
            return SkinKeyCode::Escape;
        default:
            return SkinKeyCode::Other;
    }
}

// Asks the hook afresh each time, so a control that is null now is passed over; -1 means none of
// the four has the window's focus, or no hook was set.
int SkinKeyboard::FocusedChildControl() {
    for (int i = 0; i < 4 && hooks_.childControl; ++i) {
        QWidget* child = hooks_.childControl(i);
        if (child != nullptr && window_->focusWidget() == child)
            return i;
    }
    return -1;
}

// A stop whose control is missing falls back to the window, so that key presses still arrive
// somewhere.
void SkinKeyboard::TakeFocus(const FocusStop& stop) {
    QWidget* child = stop.list == FocusList::ChildControl && hooks_.childControl
                         ? hooks_.childControl(stop.index)
                         : nullptr;
    if (child != nullptr)
        child->setFocus(Qt::TabFocusReason);
    else
        window_->setFocus(Qt::TabFocusReason);
}

void SkinKeyboard::Repaint(const SkinRegion& area) {
    window_->update(QRect(area.x, area.y, area.width, area.height));
}

bool SkinKeyboard::KeyPress(const QKeyEvent& event) {
    // Qt marks keys of the number pad with a modifier of their own. Left in, it would set
    // otherModifier for the pad's Enter.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Qt reports Shift+Tab as Backtab, with or without Shift held.
    const bool back = event.key() == Qt::Key_Backtab;
    return keys_.KeyPress(SkinKeyPress{
        .key = SkinKeyCodeOf(event.key()),
        .shift = back || (modifiers & Qt::ShiftModifier) != 0,
        .control = (modifiers & Qt::ControlModifier) != 0,
        .otherModifier = (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) != 0,
    });
}

void SkinKeyboard::PaintRing(QPainter& painter) {
    const std::optional<SkinRegion> region = keys_.Ring();
    if (!region)
        return;
    painter.setPen(QPen(QColor(kFocusRingColour.red, kFocusRingColour.green, kFocusRingColour.blue),
                        kFocusRingWidth, Qt::DotLine));
    // drawRect also fills with the painter's current brush, which would hide the region inside the
    // ring.
    painter.setBrush(Qt::NoBrush);
    const SkinRegion r = FocusRingPath(*region);
    painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
}

}  // namespace pelorix
