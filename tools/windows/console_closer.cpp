// console-closer.exe TRIGGER PROGRAM [ARGS...]: starts PROGRAM in a console
// of its own (its output still on ours), and once the file TRIGGER exists
// closes that console's window as a user would, which sends the program
// CTRL_CLOSE_EVENT. Exits with the program's status, or 3 when the console
// has no window to close, 4 when the program outlives the close by 10 s.
#include <windows.h>
//
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows/spawn_win.h"
#include "platform/windows/win_text.h"

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 3) {
        std::fprintf(stderr, "Usage: console-closer TRIGGER PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::wstring trigger = wide[1];
    std::vector<std::string> argv;
    for (int i = 2; i < count; ++i)
        argv.push_back(pelorix::win::Narrow(wide[i]));
    LocalFree(wide);

    std::wstring line = pelorix::win::CommandLineOf(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "console-closer: cannot start the program (error %lu)\n",
                     GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    while (GetFileAttributesW(trigger.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
            break;
    }
    int status = 0;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        FreeConsole();
        HWND console = nullptr;
        if (AttachConsole(process.dwProcessId))
            console = GetConsoleWindow();
        if (console == nullptr) {
            std::fprintf(stderr, "console-closer: the program's console has no window\n");
            TerminateProcess(process.hProcess, 1);
            return 3;
        }
        PostMessageW(console, WM_CLOSE, 0, 0);
        FreeConsole();
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            return 4;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    return status;
}
