#pragma once
// Whether a desktop session bus exists, decided without connecting to one.
// libdbus and GLib, asked for the session bus when DBUS_SESSION_BUS_ADDRESS
// is unset, fall back to an autolaunch that forks dbus-launch; a start
// outside a desktop session (a service, a test, ssh) should not pay for that.

#include <string>

namespace pelorix {

// The bus address from the environment, else the socket a user manager keeps
// at $XDG_RUNTIME_DIR/bus as a "unix:path=" address; empty when neither exists.
std::string SessionBusAddress();

// Sets DBUS_SESSION_BUS_ADDRESS to the bus found, or to an address no library
// launches anything for when there is none. Call before any thread starts.
void PreventSessionBusAutolaunch();

// True when SessionBusAddress() names a bus.
bool SessionBusAvailable();

}  // namespace pelorix
