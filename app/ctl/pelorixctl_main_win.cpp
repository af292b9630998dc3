// pelorixctl.exe: the arguments as UTF-8 from the wide command line, the
// program folder from the program file, output in UTF-8.
#include <windows.h>
//
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "config/program_paths.h"
#include "platform/hid_select.h"
#include "platform/windows/program_file_win.h"
#include "platform/windows/win_text.h"

int main() {
    // The tool's strings are UTF-8, so the console has to be told before anything is printed.
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    // The narrow arguments of main would lose characters outside the ANSI code page, so the wide
    // command line is split instead. The result is one block, which a single LocalFree releases
    // after the strings are copied.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Starts at 1 because entry 0 is the program's name.
    for (int i = 1; i < count; ++i)
        args.push_back(pelorix::win::Narrow(wide[i]));
    LocalFree(wide);

    pelorix::CtlContext context;
    context.programFolder = pelorix::ProgramFolderOf(pelorix::win::ProgramFilePath());
    const pelorix::FileLocations files =
        pelorix::ChooseFileLocations(pelorix::GatherLocationFacts(context.programFolder));
    context.userFolder = files.userFolder;
    context.prepareUserFolder = [files] { return pelorix::PrepareUserFolder(files); };
    context.makeBackend = pelorix::MakeHidBackend;
    context.makePointerSettings = pelorix::MakeDesktopPointerSettings;

    const int status = pelorix::RunCtl(args, context, std::cout, std::cerr);
    // The flush brings out a pending write error, so that lost output does not end with a success
    // status.
    std::cout.flush();
    return std::cout.good() ? status : pelorix::kCtlFailure;
}
