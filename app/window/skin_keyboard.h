#pragma once
// Keyboard use of the main window (ui/skin_keys.h) in Qt: key events become
// SkinKeyPress, focus goes to the window or the advanced page's controls,
// and the focused region's ring is drawn over the frame.

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

#include "skin/skin_layout.h"
#include "ui/focus_order.h"
#include "ui/skin_keys.h"
#include "ui/ui_state.h"

namespace pelorix {

// Qt::Key_Backtab is Tab (with Shift).
SkinKeyCode SkinKeyCodeOf(int qtKey);

class SkinKeyboard : private SkinKeysView {
  public:
    struct Hooks {
        // A press and a release at point, through the pointer's own handling.
        std::function<void(SkinPoint)> click;
        // Child control 0 ... 3 of the advanced page, or null while it has none.
        std::function<QWidget*(int)> childControl;
        // A key for the open function menu (arrows, Return, Escape); false
        // when no menu is open or the key is not the menu's.
        std::function<bool(MenuKey key)> menuKey;
        // The focus moved (for the screen reader's announcements).
        std::function<void(const FocusStop&)> focusMoved;
        // Whether a stop shows its slider's or list's current value (ui/focus_order.h).
        std::function<bool(const FocusStop&)> isCurrentValue;
    };

    SkinKeyboard(QWidget* window, const SkinLayout& layout, UiState& ui, Hooks hooks)
        : window_(window), hooks_(std::move(hooks)), keys_(layout, ui, *this) {}

    // Tab (forward) or Shift+Tab, from the window or one of its controls.
    bool FocusNext(bool forward) { return keys_.FocusNext(forward); }
    // The other keys; false for a key it leaves to the window.
    bool KeyPress(const QKeyEvent& event);
    // A pointer press hides the ring until the keyboard is used again.
    void PointerPressed() { keys_.PointerPressed(); }
    void PaintRing(QPainter& painter);
    // The focused stop of the shown page, or null.
    const FocusStop* Current() { return keys_.Current(); }
    // Child control 0 ... 3 of the advanced page, or null.
    QWidget* ChildControl(int index) const {
        return hooks_.childControl ? hooks_.childControl(index) : nullptr;
    }

    // A click on stop's region (Space and Return, and the screen reader's
    // press action); false where there is no point to click.
    bool Activate(const FocusStop& stop) { return keys_.Activate(stop); }

  private:
    void Click(SkinPoint point) override { hooks_.click(point); }
    int FocusedChildControl() override;
    void TakeFocus(const FocusStop& stop) override;
    bool PassToMenu(MenuKey key) override { return hooks_.menuKey && hooks_.menuKey(key); }
    bool IsCurrentValue(const FocusStop& stop) override {
        return hooks_.isCurrentValue && hooks_.isCurrentValue(stop);
    }
    void FocusMoved(const FocusStop& stop) override {
        if (hooks_.focusMoved)
            hooks_.focusMoved(stop);
    }
    void Repaint(const SkinRegion& area) override;
    void RepaintAll() override { window_->update(); }

    QWidget* window_;
    Hooks hooks_;
    SkinKeys keys_;
};

}  // namespace pelorix
