/*
 * Finds the session bus address in the environment or as a socket in the runtime folder, and can
 * store the result back in the environment for libraries to read.
 */
#include "platform/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace pelorix {
namespace {
// Neither libdbus nor GLib knows this transport: a connection fails at once.
constexpr const char* kNoBus = "disabled:";
}  // namespace

std::string SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The marker PreventSessionBusAutolaunch stores reads back as no bus.
    if (address != nullptr && *address != '\0')
        return std::string(address) == kNoBus ? std::string() : std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + socket;
}

bool SessionBusAvailable() {
    return !SessionBusAddress().empty();
}

void PreventSessionBusAutolaunch() {
    // This is a copy, so setenv may overwrite the value it came from.
    const std::string address = SessionBusAddress();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.empty() ? kNoBus : address.c_str(), 1);
}

}  // namespace pelorix
