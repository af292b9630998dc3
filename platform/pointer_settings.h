#pragma once
// The desktop's pointer speed and wheel scroll lines, which every upload sets.
// Speeds use the 1 ... 20 scale (10 is the desktop's default). A desktop that
// offers no such setting answers the query with nothing, and the caller skips it.

#include <memory>
#include <optional>

namespace pelorix {

class PointerSettings {
  public:
    virtual ~PointerSettings() = default;
    virtual std::optional<int> MouseSpeed() = 0;
    virtual bool SetMouseSpeed(int speed) = 0;
    virtual std::optional<int> ScrollLines() = 0;
    virtual bool SetScrollLines(int lines) = 0;

    // The desktop's own speed, taken once at start before any upload changes
    // it, so that closing puts back the user's value rather than a default.
    // A backend may keep a finer value than the 1 ... 20 scale.
    virtual void RememberDesktopSpeed() { remembered_ = MouseSpeed(); }
    // False when nothing was remembered (or the desktop has no speed).
    virtual bool RestoreDesktopSpeed() {
        return remembered_.has_value() && SetMouseSpeed(*remembered_);
    }

  private:
    std::optional<int> remembered_;
};

// The desktop's own settings where it has any (GNOME, KDE); otherwise a
// backend whose queries report nothing.
std::unique_ptr<PointerSettings> MakeDesktopPointerSettings();

}  // namespace pelorix
