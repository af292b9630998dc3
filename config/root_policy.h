#pragma once
// Root and the user's files. A program run as root creates its files as root;
// in a user's home they then stay unwritable for that user, whose later saves
// fail. So root is refused where it would write into a folder that belongs to
// another user, unless PELORIX_ALLOW_ROOT=1. A program folder that keeps every
// file (a build tree) is the developer's own: there root starts with a warning.

#include <string>
#include <string_view>

namespace pelorix {

enum class RootStart { Start, StartWithWarning, Refuse };

struct RootFacts {
    bool root = false;                 // effective user ID 0
    bool allowRoot = false;            // PELORIX_ALLOW_ROOT=1
    bool inProgramFolder = false;      // the files written lie in the program folder
    bool folderOfAnotherUser = false;  // the nearest existing folder of them is not root's
};

RootStart DecideRootStart(const RootFacts& facts);

// The facts of this process for files written into writtenFolder.
RootFacts GatherRootFacts(std::string_view writtenFolder, std::string_view programFolder);

// The refusal and the warning, beginning with "PROGRAM: ".
std::string RootRefusalText(std::string_view program, std::string_view writtenFolder);
std::string RootWarningText(std::string_view program, std::string_view writtenFolder);

}  // namespace pelorix
