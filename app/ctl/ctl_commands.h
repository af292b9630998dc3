#pragma once
// pelorixctl, the scripting tool: reads settings and macro files and prints
// what the program would see, and changes settings and the mouse as the
// window does (set, upload, switch, dpi, run).
// Exit codes: 0 success, 1 failure, 2 usage error.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "config/root_policy.h"
#include "platform/device_monitor.h"
#include "platform/hid.h"
#include "platform/pointer_settings.h"

namespace pelorix {

inline constexpr int kCtlOk = 0;
inline constexpr int kCtlFailure = 1;
inline constexpr int kCtlUsage = 2;

// The feature report length of the recording device of the reports command.
inline constexpr int kReportsCommandReportLength = 9;

// What the commands that reach the mouse or the desktop use; tests put fakes here.
struct CtlContext {
    // Where the default config.ini lies: the user folder of the file locations.
    std::string userFolder;
    // Where the layout files lie (skins/), whose names of functions and
    // lighting modes the commands print and take; empty: numbers only.
    std::string dataFolder;
    // The HID backend for a --virtual-mouse SOCKET (empty when not given).
    std::function<std::unique_ptr<HidBackend>(const std::string& virtualSocket)> makeBackend;
    std::function<std::unique_ptr<PointerSettings>()> makePointerSettings;
    // The run command's watch for the mouse's removal (udev's when empty).
    std::function<std::unique_ptr<RemovalWatch>()> makeRemovalWatch;
    // The program folder, and the facts that decide whether root may write
    // into a folder (GatherRootFacts when empty).
    std::string programFolder;
    std::function<RootFacts(const std::string& writtenFolder)> rootFacts;
    // Creates the user folder's missing files, for the commands that use the
    // default config.ini; false when that failed.
    std::function<bool()> prepareUserFolder;
};

// args are the words after the program name.
int RunCtl(const std::vector<std::string>& args, const CtlContext& context, std::ostream& out,
           std::ostream& err);

}  // namespace pelorix
