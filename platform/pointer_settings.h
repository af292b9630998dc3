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
};

// The desktop's own settings where it has any (GNOME, KDE); otherwise a
// backend whose queries report nothing.
std::unique_ptr<PointerSettings> MakeDesktopPointerSettings();

}  // namespace pelorix
