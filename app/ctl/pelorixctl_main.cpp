/*
 * Starts the command line tool on Linux: it finds the program's folder through /proc, fills a
 * CtlContext with folders and factories, and lets RunCtl do the work.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "config/program_paths.h"
#include "platform/hid_select.h"

int main(int argc, char** argv) {
    std::error_code ec;
    pelorix::CtlContext context;
    context.programFolder =
        pelorix::ProgramFolderOf(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    const pelorix::FileLocations files =
        pelorix::ChooseFileLocations(pelorix::GatherLocationFacts(context.programFolder));
    context.userFolder = files.userFolder;
    context.dataFolder = files.dataFolder;
    // Captures files by value, so the callback does not depend on this local.
    context.prepareUserFolder = [files] { return pelorix::PrepareUserFolder(files); };
    context.makeBackend = pelorix::MakeHidBackend;
    context.makePointerSettings = pelorix::MakeDesktopPointerSettings;

    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = pelorix::RunCtl(args, context, std::cout, std::cerr);
    // Flushed before the test, so that buffered output which cannot be written, as on a full disk,
    // turns success into failure.
    std::cout.flush();
    return std::cout.good() ? status : pelorix::kCtlFailure;
}
