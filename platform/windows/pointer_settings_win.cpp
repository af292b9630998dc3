// The pointer speed (already the 1 ... 20 scale) and the wheel's scroll lines
// through SystemParametersInfo. Changes are announced to running programs but
// not written to the user's profile: should the driver die before it puts the
// user's values back, the next logon has them again.
#include <windows.h>

#include "platform/pointer_settings.h"

namespace pelorix {

namespace {

class SystemPointerSettings : public PointerSettings {
  public:
    std::optional<int> MouseSpeed() override {
        int speed = 0;
        if (!SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &speed, 0))
            return std::nullopt;
        return speed;
    }
    bool SetMouseSpeed(int speed) override {
        return SystemParametersInfoW(SPI_SETMOUSESPEED, 0,
                                     reinterpret_cast<void*>(static_cast<INT_PTR>(speed)),
                                     SPIF_SENDCHANGE) != FALSE;
    }
    std::optional<int> ScrollLines() override {
        UINT lines = 0;
        if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
            return std::nullopt;
        return static_cast<int>(lines);
    }
    bool SetScrollLines(int lines) override {
        return SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(lines), nullptr,
                                     SPIF_SENDCHANGE) != FALSE;
    }

    // The user's scroll lines come back at the end as well as the speed.
    void RememberDesktopSpeed() override {
        PointerSettings::RememberDesktopSpeed();
        lines_ = ScrollLines();
    }
    bool RestoreDesktopSpeed() override {
        if (lines_)
            SetScrollLines(*lines_);
        return PointerSettings::RestoreDesktopSpeed();
    }

  private:
    std::optional<int> lines_;
};

}  // namespace

std::unique_ptr<PointerSettings> MakeDesktopPointerSettings() {
    return std::make_unique<SystemPointerSettings>();
}

}  // namespace pelorix
