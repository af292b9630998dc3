#pragma once
// What the D-Bus service reads from and asks of the running program. The
// window implements it over its own code paths; tests use a fake.

#include <array>
#include <string>

#include "config/mouse_config.h"

namespace pelorix {

inline constexpr const char* kDriverWorking = "working";
inline constexpr const char* kDriverWaitingForClick = "waiting-for-click";
inline constexpr const char* kDriverNoMouse = "no-mouse";

// Which program drives the mouse: the window or `pelorixctl run`.
inline constexpr const char* kDriverWindow = "window";
inline constexpr const char* kDriverRun = "run";

struct BusStatus {
    int profile = 0;              // in the mouse, 1 ... 5
    int chosenProfile = 0;        // chosen by hand; another is in the mouse while a rule holds it
    std::string ruleApplication;  // the application whose rule holds the profile, or empty
    int dpiLevel = 0;             // 0 ... 3
    std::array<int, kDpiLevels> dpiSteps{};
    std::array<bool, kDpiLevels> dpiEnabled{};
    int lighting = 0;          // the profile's lighting value, 0 ... 3
    bool lightingOff = false;  // switched off from the PC
    std::string driverState = kDriverNoMouse;
    std::string driver;        // kDriverWindow or kDriverRun
    std::string settingsPath;  // the settings file the driver loads profiles from
    bool operator==(const BusStatus&) const = default;
};

class BusControl {
  public:
    virtual ~BusControl() = default;
    virtual BusStatus Status() const = 0;
    // As choosing the profile in the window and applying it: loaded,
    // uploaded, saved as the current profile. profile is 1 ... 5.
    virtual void ChooseProfile(int profile) = 0;
    // As the DPI buttons do: the report goes out and the level is saved.
    // level is 0 ... 3 and enabled; direction is -1 or 1.
    virtual void SetDpiLevel(int level) = 0;
    virtual void StepDpi(int direction) = 0;
};

}  // namespace pelorix
