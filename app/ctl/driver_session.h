#pragma once
// The driver's job without a window: find the mouse, upload the current
// profile, run the listener and the executor until the mouse is removed or the
// user stops it. The window uses the same pieces.

#include <iosfwd>
#include <string>

#include "app/ctl/ctl_commands.h"

namespace pelorix {

struct DriverOptions {
    std::string settingsPath;   // config.ini; its folder holds the macro files
    std::string virtualSocket;  // the virtual mouse's socket, or empty
};

// Runs until SIGINT/SIGTERM/SIGHUP (then the close sequence) or removal of the mouse.
// Returns the exit status.
int RunDriver(const DriverOptions& options, const CtlContext& context, std::ostream& out,
              std::ostream& err);

}  // namespace pelorix
