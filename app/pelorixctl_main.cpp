/*
 * Fills a context with the user folder and the factories for the mouse and the pointer settings,
 * lets RunCtl carry out the command with it, and turns the result into the process status.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/ctl_commands.h"
#include "config/program_paths.h"
#include "platform/hid_select.h"

int main(int argc, char** argv) {
    // With ec, a link that cannot be read gives an empty path instead of an exception.
    std::error_code ec;
    pelorix::CtlContext context;
    const pelorix::FileLocations files = pelorix::ChooseFileLocations(pelorix::GatherLocationFacts(
        pelorix::ProgramFolderOf(std::filesystem::read_symlink("/proc/self/exe", ec).string())));
    context.userFolder = files.userFolder;
    context.makeBackend = pelorix::MakeHidBackend;
    context.makePointerSettings = pelorix::MakeDesktopPointerSettings;

    const std::vector<std::string> args(argv + 1, argv + argc);
    // Only the commands that default to the program's config.ini need the user's files.
    const bool defaultSettings = !args.empty() && (args[0] == "upload" || args[0] == "run") &&
                                 std::find(args.begin(), args.end(), "--settings") == args.end();
    if (defaultSettings && !pelorix::PrepareUserFolder(files)) {
        std::cerr << "pelorixctl: cannot create the user files in " << files.userFolder << "\n";
    }
    const int status = pelorix::RunCtl(args, context, std::cout, std::cerr);
    // Flushed before the check, so that buffered output lost to a full disk counts too: a command
    // that returned kCtlOk then still ends with kCtlFailure.
    std::cout.flush();
    return std::cout.good() ? status : pelorix::kCtlFailure;
}
