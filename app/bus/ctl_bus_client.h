#pragma once
// pelorixctl's client of the running driver's D-Bus service (the window's or `pelorixctl run`'s).
// Written with sd-bus, as the service is, so the scripting tool stays free of Qt and GLib.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "config/mouse_config.h"

struct sd_bus;
struct sd_bus_message;

namespace pelorix {

struct ServiceStatus {
    int profile = 0;
    int chosenProfile = 0;
    bool chosenByRule = false;
    std::string ruleApplication;  // the application whose rule chose the profile
    int dpiLevel = 0;
    std::array<int, kDpiLevels> dpiSteps{};
    std::array<bool, kDpiLevels> dpiEnabled{};
    int lighting = 0;
    bool lightingOff = false;
    std::string driverState;
    std::string driver;        // which program drives: "window" or "run"
    std::string settingsPath;  // the settings file the driver loads profiles from
};

class DriverServiceClient {
  public:
    // A client of the service, or null when no window serves it (no session
    // bus, or nobody owns the name). Never starts a bus.
    static std::unique_ptr<DriverServiceClient> Find();
    ~DriverServiceClient();
    DriverServiceClient(const DriverServiceClient&) = delete;
    DriverServiceClient& operator=(const DriverServiceClient&) = delete;

    // False with the reason in error.
    bool GetStatus(ServiceStatus& status, std::string& error);
    // Calls method with one integer argument; false with the service's message in error.
    bool Call(const char* method, int argument, std::string& error);

  private:
    explicit DriverServiceClient(sd_bus* bus) : bus_(bus) {}
    // A call to the service; the sd-bus result, with the reason in error when negative.
    int CallService(const char* interface, const char* method,
                    const std::function<int(sd_bus_message*)>& append, sd_bus_message** reply,
                    std::string& error);
    sd_bus* bus_;
};

}  // namespace pelorix
