#pragma once
// Keyboard use of the main window: Tab and Shift+Tab walk the clickable
// regions of the shown page and the advanced page's own controls, each
// slider or list one stop entered at its current value; Space and Return act
// on a region as a click there does; arrows step sliders and lists as clicks
// on the next or previous region do; Ctrl+Tab switches pages; while a function menu is open its
// keys (arrows, Return, Escape) go to the menu. The focused region gets a ring, drawn over the
// frame.

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

#include "skin/skin_layout.h"
#include "ui/focus_order.h"
#include "ui/ui_state.h"

namespace pelorix {

class SkinKeyboard {
  public:
    struct Hooks {
        // A press and a release at point, through the pointer's own handling.
        std::function<void(SkinPoint)> click;
        // Child control 0 ... 3 of the advanced page, or null while it has none.
        std::function<QWidget*(int)> childControl;
        // A key for the open function menu (arrows, Return, Escape); false
        // when no menu is open or the key is not the menu's.
        std::function<bool(int key)> menuKey;
        // The focus moved (for the screen reader's announcements).
        std::function<void(const FocusStop&)> focusMoved;
        // Whether a stop shows its slider's or list's current value (ui/focus_order.h).
        std::function<bool(const FocusStop&)> isCurrentValue;
    };

    SkinKeyboard(QWidget* window, const SkinLayout& layout, UiState& ui, Hooks hooks)
        : window_(window), layout_(layout), ui_(ui), hooks_(std::move(hooks)) {}

    // Tab (forward) or Shift+Tab, from the window or one of its controls.
    bool FocusNext(bool forward);
    // The other keys; false for a key it leaves to the window.
    bool KeyPress(const QKeyEvent& event);
    // A pointer press hides the ring until the keyboard is used again.
    void PointerPressed();
    void PaintRing(QPainter& painter);
    // The focused stop of the shown page, or null.
    const FocusStop* Current();
    // Child control 0 ... 3 of the advanced page, or null.
    QWidget* ChildControl(int index) const {
        return hooks_.childControl ? hooks_.childControl(index) : nullptr;
    }

    // A click on stop's region (Space and Return, and the screen reader's
    // press action); false where there is no point to click.
    bool Activate(const FocusStop& stop);

  private:
    void Sync();
    void Show(const FocusStop& stop);
    // Repaints the pixels the ring of the focused stop covers.
    void UpdateRing();

    QWidget* window_;
    const SkinLayout& layout_;
    UiState& ui_;
    Hooks hooks_;
    FocusCursor cursor_;
    bool ringShown_ = false;
};

}  // namespace pelorix
