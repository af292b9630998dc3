/*
 * Gathers facts about running as root from the effective user, the environment and the folder's
 * owner; it decides nothing itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "config/root_policy.h"

namespace pelorix {

RootFacts GatherRootFacts(std::string_view writtenFolder, std::string_view programFolder) {
    namespace fs = std::filesystem;
    RootFacts facts;
    facts.root = geteuid() == 0;
    const char* allow = std::getenv("PELORIX_ALLOW_ROOT");
    facts.allowRoot = allow != nullptr && std::string_view(allow) == "1";
    std::error_code ec;
    // Resolves links and dots even where the last parts do not exist yet, so two spellings of one
    // folder compare equal.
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
        // The root is its own parent; without this a failing stat there would loop forever.
        if (p == p.parent_path())
            break;
    }
    return facts;
}

}  // namespace pelorix
