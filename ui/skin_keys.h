#pragma once
// Keyboard use of the skinned main window without the toolkit: Tab and
// Shift+Tab walk the clickable regions of the shown page and the advanced
// page's own controls, each slider or list one stop entered at its current
// value; Space and Return act on a region as a click there does; arrows step
// sliders and lists as clicks on the next or previous region do; Ctrl+Tab
// switches pages; while a function menu is open its keys (arrows, Return,
// Escape) go to the menu. The focused region gets a ring, drawn over the
// frame. Each window turns its key events into SkinKeyPress and carries out
// what SkinKeys asks of its view.

#include <cstdint>
#include <optional>

#include "skin/frame_composer.h"
#include "skin/skin_layout.h"
#include "ui/focus_order.h"
#include "ui/menu_keys.h"
#include "ui/ui_state.h"

namespace pelorix {

enum class SkinKeyCode : std::uint8_t { Tab, Space, Return, Left, Up, Right, Down, Escape, Other };

struct SkinKeyPress {
    SkinKeyCode key = SkinKeyCode::Other;
    bool shift = false;
    bool control = false;
    // Alt or the logo key: such combinations stay the window's.
    bool otherModifier = false;
};

// The function menu's key for key, if it is one of them.
std::optional<MenuKey> MenuKeyOf(SkinKeyCode key);

// What the keyboard asks of the window.
class SkinKeysView {
  public:
    virtual ~SkinKeysView() = default;
    // A press and a release at point, through the pointer's own handling.
    virtual void Click(SkinPoint point) = 0;
    // The advanced page's child control (0 ... 3, FocusList::ChildControl)
    // that holds the keyboard, or -1.
    virtual int FocusedChildControl() = 0;
    // The keyboard goes to stop's child control where stop is one and the
    // control exists, otherwise to the window itself.
    virtual void TakeFocus(const FocusStop& stop) = 0;
    // A key for the open function menu; false when no menu is open or the
    // key is not the menu's.
    virtual bool PassToMenu(MenuKey key) = 0;
    // Whether a stop shows its slider's or list's current value (ui/focus_order.h).
    virtual bool IsCurrentValue(const FocusStop& stop) = 0;
    // The focus moved (for the screen reader's announcements).
    virtual void FocusMoved(const FocusStop& /*stop*/) {}
    // Repaints area of the window, or all of it.
    virtual void Repaint(const SkinRegion& area) = 0;
    virtual void RepaintAll() = 0;
};

// The ring: a 2-pixel dotted line in the colour of highlighted labels along
// a rectangle 1 pixel inside the focused region.
inline constexpr Rgb kFocusRingColour = kTextYellow;
inline constexpr int kFocusRingWidth = 2;
// The rectangle the ring's pen runs along (its middle line).
SkinRegion FocusRingPath(const SkinRegion& region);
// The pixels the ring covers: its pen straddles the path.
SkinRegion FocusRingPixels(const SkinRegion& region);

class SkinKeys {
  public:
    SkinKeys(const SkinLayout& layout, UiState& ui, SkinKeysView& view)
        : layout_(layout), ui_(ui), view_(view) {}

    // Tab (forward) or Shift+Tab, from the window or one of its controls.
    bool FocusNext(bool forward);
    // A key; false for one it leaves to the window.
    bool KeyPress(const SkinKeyPress& press);
    // A pointer press hides the ring until the keyboard is used again.
    void PointerPressed();
    // The focused stop of the shown page, or null.
    const FocusStop* Current();
    // A click on stop's region (Space and Return, and the screen reader's
    // press action); false where there is no point to click.
    bool Activate(const FocusStop& stop);
    // The focused region whose ring a paint draws now, if any.
    std::optional<SkinRegion> Ring();

  private:
    void Sync();
    void Show(const FocusStop& stop);
    // Repaints the pixels the ring of the focused stop covers.
    void RepaintRing();

    const SkinLayout& layout_;
    UiState& ui_;
    SkinKeysView& view_;
    FocusCursor cursor_;
    bool ringShown_ = false;
};

}  // namespace pelorix
