/*
 * Builds the input and shell pair in one pass, settling on the first backend that can be made.
 * Factories that fail leave their reason in a string, and these reasons end up in the warning text
 * handed back with the result. Whichever backend wins is wrapped in a KeyStateInjector, so callers
 * see the same type in each case.
 */
#include "platform/injection.h"

#include <cstdlib>
#include <string_view>

#include "actions/log_injector.h"

namespace pelorix {

namespace {

// Swallows events, so input stays non-null when no backend can be made.
class NullInjector : public InputInjector {
  public:
    void Key(int, bool) override {}
    void Button(MouseButton, bool) override {}
};

constexpr std::string_view kLogPrefix = "log:";

}  // namespace

std::string XTestFallbackWarning(const std::string& uinputReason, bool waylandSession) {
    if (!waylandSession)
        return {};
    return "Keys and clicks go through XTest on XWayland because " + uinputReason +
           ": they reach X11 programs only, not Wayland ones. Install the udev rule that "
           "gives /dev/uinput to the user at the seat to reach every program.";
}

Injection MakeInjection(LogFunction logger, const std::string& uinputDevice) {
    Injection result;
    const char* env = std::getenv("PELORIX_INJECTOR");
    const std::string_view choice = env != nullptr ? env : "";
    // A bare "log:" has size 4, not more than the prefix, so it falls through to the
    // not-understood warning.
    if (choice.starts_with(kLogPrefix) && choice.size() > kLogPrefix.size()) {
        const std::string file(choice.substr(kLogPrefix.size()));
        auto log = std::make_unique<LogInjector>(file);
        // An unopened log is still used: real input is not injected in its place.
        if (!log->IsOpen()) {
            result.warning = "The event log " + file +
                             " named by PELORIX_INJECTOR cannot be opened; PC-side functions "
                             "do nothing.";
        }
        // The copy must come first, because the next line moves log away and leaves it null.
        result.shell = std::make_unique<LogInjector>(*log);
        result.input = std::make_unique<KeyStateInjector>(std::move(log));
        return result;
    }
    if (!choice.empty()) {
        result.warning = "PELORIX_INJECTOR=" + std::string(choice) +
                         " is not understood (expected log:FILE) and is ignored.";
    }

    result.shell = MakeLinuxShell(std::move(logger));
    std::string uinputReason;
    std::string xReason;
    std::unique_ptr<InputInjector> backend;
    if ((backend = MakeUinputInjector(uinputDevice, &uinputReason))) {
        result.input = std::make_unique<KeyStateInjector>(std::move(backend));
        return result;
    }
    if ((backend = MakeXTestInjector(&xReason))) {
        result.input = std::make_unique<KeyStateInjector>(std::move(backend));
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const std::string note =
            XTestFallbackWarning(uinputReason, wayland != nullptr && *wayland != '\0');
        // An ignored PELORIX_INJECTOR value may already have left a warning; the note is appended
        // after a space.
        if (!note.empty())
            result.warning += (result.warning.empty() ? "" : " ") + note;
        return result;
    }
    result.input = std::make_unique<KeyStateInjector>(std::make_unique<NullInjector>());
    if (!result.warning.empty()) {
        result.warning += " ";
    }
    result.warning +=
        "PC-side functions cannot type or click: " + uinputReason + " and " + xReason + ".";
    return result;
}

}  // namespace pelorix
