// pelorix.exe: the skinned window on Windows.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "actions/driver_state.h"
#include "app/win32/gdi_painter.h"
#include "app/win32/main_window.h"
#include "config/language.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"

namespace pelorix {
namespace {

struct WinOptions {
    bool startHidden = false;
    bool help = false;
    std::string problem;
    std::wstring saveFrames;  // --save-frames FILE.bmp
};

WinOptions ParseOptions(const std::vector<std::wstring>& arguments) {
    WinOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        if (a == L"-HIDE" || a == L"--HIDE" || a == L"HIDE" || a == L"/HIDE") {
            options.startHidden = true;
        } else if (a == L"--help" || a == L"-h" || a == L"/?") {
            options.help = true;
        } else if (a == L"--save-frames" && i + 1 < arguments.size()) {
            options.saveFrames = arguments[++i];
        } else {
            options.problem = "unknown option " + Utf8(a);
        }
    }
    return options;
}

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string utf8 = Utf8(path);
    for (char& c : utf8) {
        if (c == '\\')
            c = '/';
    }
    return ProgramFolderOf(utf8);
}

void ShowProblem(const std::string& text) {
    std::fprintf(stderr, "pelorix: %s\n", text.c_str());
    MessageBoxW(nullptr, Wide(text).c_str(), L"Pelorix", MB_OK | MB_ICONERROR);
}

int Run(HINSTANCE instance) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> arguments(argv, argv + argc);
    LocalFree(argv);
    const WinOptions options = ParseOptions(arguments);
    if (options.help) {
        std::printf("usage: pelorix [-HIDE]\n");
        return 0;
    }
    if (!options.problem.empty()) {
        ShowProblem(options.problem);
        return 2;
    }

    // One copy a session: a second one only brings the first one's window back.
    HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, L"Local\\Pelorix.window");
    if (instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        for (int tries = 0; tries < 50; ++tries) {
            if (HWND first = FindWindowW(kMainWindowClass, nullptr)) {
                PostMessageW(first, RegisterWindowMessageW(kRestoreMessageName), 0, 0);
                break;
            }
            Sleep(100);  // the first copy may still be creating its window
        }
        CloseHandle(instanceMutex);
        return 0;
    }

    GdiPlusSession gdiPlus;
    if (!gdiPlus.ok()) {
        ShowProblem("cannot start GDI+");
        return 1;
    }
    const std::string folder = ProgramFolder();
    DriverState state;
    state.settingsPath = SettingsPath(folder);
    state.currentProfile = ReadCurrentProfile(state.settingsPath);
    state.language = LanguageFromSetting(ReadLanguageSetting(state.settingsPath));
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        LoadProfile(state.settingsPath, state.currentProfile, false, state.language, state.config);
        state.SyncMacroMode();
    }
    LoadMacroFile(MacroFilePath(folder, state.language), state.macros, state.macroLock);

    MainWindowHooks hooks;
    hooks.upload = [] {};
    hooks.closing = [] { PostQuitMessage(0); };
    MainWindow window(state, folder, SkinFolder(folder), std::move(hooks));
    if (!options.saveFrames.empty())
        window.SaveFramesTo(options.saveFrames);
    std::string problem;
    if (!window.Create(instance, !options.startHidden, &problem)) {
        ShowProblem(problem);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    window.RemoveTrayIcon();
    if (instanceMutex != nullptr)
        CloseHandle(instanceMutex);
    return 0;
}

}  // namespace
}  // namespace pelorix

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return pelorix::Run(instance);
}
