#pragma once
// The driver's D-Bus service on the session bus: the state of the mouse as
// properties, methods to choose a profile and the DPI level, and the focused
// application as compositor scripts report it. Only the session bus: the bus
// itself lets no other user's process call it.
//
// Written with sd-bus and served from the front end's EventLoop on the
// front end's thread: `pelorixctl run` sleeps in that loop, the window runs
// it from its own. No thread of its own.

#include <cstddef>
#include <functional>
#include <string>

#include "app/bus/bus_control.h"
#include "app/bus/bus_names.h"
#include "platform/event_loop.h"
#include "ui/focused_app.h"

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace pelorix {

// The longest string argument any method takes, in UTF-8 bytes (as it came
// over the bus). Application ids and executable names are far shorter; a
// longer argument is refused with InvalidArgs before it is copied or matched.
inline constexpr std::size_t kMaxBusStringBytes = 1024;

class BusService {
  public:
    explicit BusService(BusControl& control);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Exports the object on the session bus, takes the name and serves them
    // from loop (which outlives the registration); false (with the reason in
    // *problem) when there is no bus or the name is taken.
    bool Register(EventLoop& loop, std::string* problem = nullptr);
    // Gives the name and the object up (nothing when not registered).
    void Unregister();

    // Reads the state again and sends PropertiesChanged with what changed;
    // nothing at all when the state is as it was.
    void Refresh();

    // Receives ReportFocusedApplication; empty until something uses it.
    std::function<void(const FocusedApp&)> focusedAppHook;

    const BusStatus& status() const { return status_; }

    // For sd-bus's callbacks.
    int HandleCall(sd_bus_message* call);

  private:
    BusControl& control_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    BusStatus status_;
};

}  // namespace pelorix
