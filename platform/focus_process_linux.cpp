// The executable of a process, from /proc: for the X11 focus source (in the
// focus module) and for anything else in the programs that wants it.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/focus_source.h"

namespace pelorix {

std::string ExecutableOfProcess(long pid) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    std::string name = std::filesystem::read_symlink(proc / "exe", error).filename().string();
    // A replaced program file reads "name (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted))
        name.resize(name.size() - kDeleted.size());
    if (!error && !name.empty())
        return name;
    // Another user's process hides its executable, not its name (cut to 15 bytes).
    std::ifstream comm(proc / "comm");
    std::getline(comm, name);
    return comm ? name : std::string();
}

}  // namespace pelorix
