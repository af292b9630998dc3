#pragma once
// The start of every test that runs the window or pelorixctl against the
// virtual mouse: a program folder of its own and a mouse on a socket.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"

namespace pelorix::test {

// The settings file as it ships: the build tree's copy is a developer's own
// once the program has run from there.
inline const std::filesystem::path kShippedSettings =
    PELORIX_SOURCE_DIR "/resources/program/config.ini";

// The built skin linked in, the shipped settings and default macros copied,
// and the log injector writing inject.log there.
inline void PrepareProgramFolder(const std::filesystem::path& build,
                                 const std::filesystem::path& dir) {
    std::filesystem::create_directory_symlink(build / "skins", dir / "skins");
    std::filesystem::copy_file(kShippedSettings, dir / "config.ini");
    std::filesystem::copy_file(build / "skins/INI_EN/defMacro.dat", dir / "Macro_EN.dat");
    std::filesystem::copy_file(build / "skins/INI_CN/defMacro.dat", dir / "Macro_CN.dat");
    ::setenv("PELORIX_INJECTOR", ("log:" + (dir / "inject.log").string()).c_str(), 1);
}

// A virtual mouse listening on a fresh socket, or null when it did not come up.
// Socket paths are short (108 bytes): not under the long scratch folder name.
inline std::unique_ptr<ChildProcess> StartVirtualMouse(const std::filesystem::path& build,
                                                       const std::string& tag,
                                                       std::filesystem::path& socket) {
    static int counter = 0;
    socket = std::filesystem::temp_directory_path() /
             ("pelorix-" + tag + "-" + std::to_string(::getpid()) + "-" +
              std::to_string(++counter) + ".sock");
    auto mouse = std::make_unique<ChildProcess>((build / "pelorix-virtual-mouse").string(),
                                                std::vector<std::string>{socket.string()});
    if (!WaitUntil([&] { return Listening(socket); }))
        return nullptr;
    return mouse;
}

}  // namespace pelorix::test
