#include "config/root_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pelorix {

RootStart DecideRootStart(const RootFacts& facts) {
    if (!facts.root || facts.allowRoot)
        return RootStart::Start;
    if (facts.inProgramFolder)
        return RootStart::StartWithWarning;
    return facts.folderOfAnotherUser ? RootStart::Refuse : RootStart::Start;
}

RootFacts GatherRootFacts(std::string_view writtenFolder, std::string_view programFolder) {
    namespace fs = std::filesystem;
    RootFacts facts;
    facts.root = geteuid() == 0;
    const char* allow = std::getenv("PELORIX_ALLOW_ROOT");
    facts.allowRoot = allow != nullptr && std::string_view(allow) == "1";
    std::error_code ec;
    const fs::path written = fs::weakly_canonical(fs::path(writtenFolder), ec);
    const fs::path program = fs::weakly_canonical(fs::path(programFolder), ec);
    facts.inProgramFolder = !programFolder.empty() && written == program;
    // The folder itself may not exist yet: its nearest existing parent decides
    // whose it would be.
    for (fs::path p = written; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            facts.folderOfAnotherUser = st.st_uid != 0;
            break;
        }
        if (p == p.parent_path())
            break;
    }
    return facts;
}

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
