/*
 * Decides from facts already gathered whether a start as root goes ahead, goes ahead with a
 * warning or is refused, and builds the texts for the last two; nothing here prints or exits.
 */
#include "config/root_policy.h"

namespace pelorix {

RootStart DecideRootStart(const RootFacts& facts) {
    // Tested first, so allowRoot gives a plain Start with no warning, even in a program folder.
    if (!facts.root || facts.allowRoot)
        return RootStart::Start;
    // Must precede the ownership test: root in a program folder owned by another user is warned,
    // not refused.
    if (facts.inProgramFolder)
        return RootStart::StartWithWarning;
    return facts.folderOfAnotherUser ? RootStart::Refuse : RootStart::Start;
}

// Both texts insert the folder unchanged and already end in a newline.
std::string RootRefusalText(std::string_view program, std::string_view writtenFolder) {
    std::string text(program);
    text += ": refusing to run as root: the files in ";
    text += writtenFolder;
    text +=
        " would then belong to root\n"
        "and the user's own saves there would fail. Run it as the logged-in user instead.\n"
        "For access to the mouse and to /dev/uinput, install the udev rule (the package\n"
        "does this; from a build, as root: copy resources/udev/70-pelorix.rules to\n"
        "/etc/udev/rules.d/, run 'udevadm control --reload' and 'udevadm trigger', then\n"
        "plug the mouse in again). Set PELORIX_ALLOW_ROOT=1 to start anyway.\n";
    return text;
}

std::string RootWarningText(std::string_view program, std::string_view writtenFolder) {
    std::string text(program);
    text += ": warning: running as root; files written in ";
    text += writtenFolder;
    text += " will belong to root\n";
    return text;
}

}  // namespace pelorix
