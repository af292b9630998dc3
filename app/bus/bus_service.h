#pragma once
// The driver's D-Bus service on the session bus: the state of the mouse as
// properties, methods to choose a profile and the DPI level, and the focused
// application as compositor scripts report it. Only the session bus: the bus
// itself lets no other user's process call it.
//
// Written with GLib's GDBus and served from the thread-default main context
// of the thread that registers it: the window's (Qt's event loop runs GLib's
// default context) and `pelorixctl run`'s own loop serve it alike.

#include <cstddef>
#include <functional>
#include <string>

#include "app/bus/bus_control.h"
#include "app/bus/bus_names.h"
#include "ui/focused_app.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GVariant GVariant;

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

    // Exports the object on the session bus and takes the name; false (with
    // the reason in *problem) when there is no bus or the name is taken.
    bool Register(std::string* problem = nullptr);
    // Gives the name and the object up (nothing when not registered).
    void Unregister();

    // Reads the state again and sends PropertiesChanged with what changed.
    void Refresh();

    // Receives ReportFocusedApplication; empty until something uses it.
    std::function<void(const FocusedApp&)> focusedAppHook;
    // The settings file the driver loads profiles from (property
    // SettingsPath), so a client changing a profile in a file knows whether
    // the driver's is the one.
    std::string settingsPath;

    const BusStatus& status() const { return status_; }

    // For GDBus's callbacks.
    void HandleCall(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    GVariant* Property(const char* name) const;

  private:
    GVariant* Properties() const;  // a{sv} of every property, floating

    BusControl& control_;
    GDBusConnection* bus_ = nullptr;
    unsigned objectId_ = 0;
    BusStatus status_;
};

}  // namespace pelorix
