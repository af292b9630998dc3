#pragma once
// Chooses how PC-side functions reach the desktop.
//
// PELORIX_INJECTOR=log:FILE in the environment: nothing is injected, every
// event and shell action is appended to FILE as a line. Otherwise key and
// button events go through a uinput virtual device when /dev/uinput can be
// opened, else through XTest when an X display opens, else nowhere (with a
// warning); shell actions use the desktop's programs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/injector.h"
#include "actions/key_state_injector.h"

namespace pelorix {

using LogFunction = std::function<void(const std::string&)>;

struct Injection {
    // Never null; keeps the key state over the chosen backend and releases
    // what is still held before the backend is destroyed.
    std::unique_ptr<KeyStateInjector> input;
    std::unique_ptr<ShellLauncher> shell;  // never null
    // One sentence for the user when something does not work as it should
    // (no way to type or click, an unusable log file); empty otherwise. The
    // caller shows it once.
    std::string warning;
};

// logger receives the failures of later shell actions. uinputDevice is the
// uinput node to try.
Injection MakeInjection(LogFunction logger, const std::string& uinputDevice = "/dev/uinput");

// What the user is told when typing falls back to XTest: on a Wayland
// session (XWayland) XTest reaches X11 programs only, which is easily taken
// for a fault of Pelorix; on a plain X11 session nothing needs saying.
std::string XTestFallbackWarning(const std::string& uinputReason, bool waylandSession);

// The single backends; each returns null and says why in *reason when it
// cannot be used.
std::unique_ptr<InputInjector> MakeUinputInjector(const std::string& uinputDevice,
                                                  std::string* reason);
std::unique_ptr<InputInjector> MakeXTestInjector(std::string* reason);
std::unique_ptr<ShellLauncher> MakeLinuxShell(LogFunction logger);

// Starts argv[0] (looked up on PATH unless it contains a slash) with the
// arguments argv[1..], detached in a session of its own, stdio on /dev/null,
// without a shell. False and *error set when the program is not found or
// cannot be started; the program's own exit status is not awaited.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* error);

}  // namespace pelorix
