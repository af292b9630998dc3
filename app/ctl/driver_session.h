#pragma once
// The driver's job without a window: find the mouse, upload the current
// profile, run the listener and the executor until the mouse is removed or the
// user stops it. The window uses the same pieces.

#include <iosfwd>
#include <optional>
#include <string>

#include "app/ctl/ctl_commands.h"
#include "config/private_profile.h"

namespace pelorix {

struct DriverOptions {
    std::string settingsPath;   // config.ini; its folder holds the macro files
    std::string virtualSocket;  // the virtual mouse's socket, or empty
    // config.ini as the command read it for its checks, so the start reads it
    // once; without it the driver reads the file.
    std::optional<ProfileDocument> settings;
};

// Runs until SIGINT/SIGTERM/SIGHUP (then the close sequence) or removal of the mouse.
// Returns the exit status.
int RunDriver(const DriverOptions& options, const CtlContext& context, std::ostream& out,
              std::ostream& err);

}  // namespace pelorix
