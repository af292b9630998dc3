// pelorix.exe: the skinned window on Windows, the driver host's front end.

#include <windows.h>
//
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/driver/driver_host.h"
#include "app/win32/gdi_painter.h"
#include "app/win32/main_window.h"
#include "config/program_paths.h"
#include "device/mouse_identity.h"
#include "platform/device_monitor.h"
#include "platform/driver_lock.h"
#include "platform/focus_source.h"
#include "platform/hid_select.h"
#include "platform/pointer_settings.h"
#include "platform/windows/console_close_win.h"
#include "platform/windows/program_file_win.h"

namespace pelorix {
namespace {

struct WinOptions {
    bool startHidden = false;
    bool help = false;
    bool quit = false;  // -QUIT: close a running window and end
    std::string problem;
    std::string virtualSocket;  // --virtual-mouse tcp:HOST:PORT
    std::wstring saveFrames;    // --save-frames FILE.bmp
};

WinOptions ParseOptions(const std::vector<std::wstring>& arguments) {
    WinOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        // "-HIDE" as it always was; "--HIDE" and a bare "HIDE" too, as on Linux.
        if (a == L"-HIDE" || a == L"--HIDE" || a == L"HIDE") {
            options.startHidden = true;
        } else if (a == L"-QUIT" || a == L"--quit") {
            options.quit = true;
        } else if (a == L"--help" || a == L"-h" || a == L"/?") {
            options.help = true;
        } else if (a == L"--virtual-mouse" && i + 1 < arguments.size()) {
            options.virtualSocket = Utf8(arguments[++i]);
        } else if (a == L"--save-frames" && i + 1 < arguments.size()) {
            options.saveFrames = arguments[++i];
        } else {
            options.problem = "unknown option " + Utf8(a) +
                              "\nusage: pelorix [-HIDE | -QUIT] [--virtual-mouse tcp:HOST:PORT]";
        }
    }
    return options;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "pelorix: %s\n", text.c_str());
    std::fflush(stderr);
}

void ShowProblem(const std::string& text) {
    Say(text);
    MessageBoxW(nullptr, Wide(text).c_str(), L"Pelorix", MB_OK | MB_ICONERROR);
}

// The first copy's window, if it is a window (not `pelorixctl run`).
bool RestoreFirstCopy() {
    for (int tries = 0; tries < 50; ++tries) {
        if (HWND first = FindWindowW(kMainWindowClass, nullptr)) {
            PostMessageW(first, RegisterWindowMessageW(kRestoreMessageName), 0, 0);
            return true;
        }
        Sleep(100);  // the first copy may still be creating its window
    }
    return false;
}

// -QUIT (the uninstall runs it before it removes the files): a running
// window of this session is closed as its close button would, its closing
// report sent, and waited for. True when none runs any more.
bool CloseRunningCopy() {
    HWND first = FindWindowW(kMainWindowClass, nullptr);
    if (first == nullptr)
        return true;
    DWORD processId = 0;
    GetWindowThreadProcessId(first, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(first, WM_CLOSE, 0, 0);
    if (process == nullptr) {
        for (int tries = 0; tries < 150 && IsWindow(first); ++tries)
            Sleep(100);
        return IsWindow(first) == 0;
    }
    const bool ended = WaitForSingleObject(process, 15000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

int Run(HINSTANCE instance) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> arguments(argv, argv + argc);
    LocalFree(argv);
    const WinOptions options = ParseOptions(arguments);
    if (options.help) {
        MessageBoxW(nullptr, L"usage: pelorix [-HIDE | -QUIT] [--virtual-mouse tcp:HOST:PORT]",
                    L"Pelorix", MB_OK);
        return 0;
    }
    if (!options.problem.empty()) {
        ShowProblem(options.problem);
        return 2;
    }
    if (options.quit)
        return CloseRunningCopy() ? 0 : 1;

    // One driver a session, the window or `pelorixctl run`: a second window
    // only brings the first one back.
    const auto single = win::SessionInstance::Take(L"Pelorix.driver");
    if (!single) {
        if (!RestoreFirstCopy())
            ShowProblem("a Pelorix driver (pelorixctl run) already runs in this session");
        return 0;
    }

    GdiPlusSession gdiPlus;
    if (!gdiPlus.ok()) {
        ShowProblem("cannot start GDI+");
        return 1;
    }
    const std::string programFolder = ProgramFolderOf(win::ProgramFilePath());
    const FileLocations files = ChooseFileLocations(GatherLocationFacts(programFolder));
    if (!PrepareUserFolder(files))
        Say("cannot fill the user folder " + files.userFolder);

    MainWindow* window = nullptr;
    std::atomic<HWND> windowHandle{nullptr};  // for other threads
    bool ending = false;
    std::unique_ptr<DriverHost> host;
    const auto endDriver = [&](EndCause cause) {
        if (std::exchange(ending, true))
            return;
        if (window != nullptr)
            window->RemoveTrayIcon();
        host->End(cause);
        PostQuitMessage(0);
    };
    // What the driver's threads post runs on the host's loop, a hidden window
    // of this thread, so in menus' and boxes' loops too.
    DriverHostEvents events;
    events.log = [](const std::string& line) { Say(line); };
    const auto repaint = [&window] {
        if (window != nullptr)
            window->Refresh();
    };
    // From the thread that uploads: the window's own thread runs the blink.
    events.startBlink = [&windowHandle] {
        if (HWND hwnd = windowHandle.load())
            PostMessageW(hwnd, kStartBlinkMessage, 0, 0);
    };
    events.stateChanged = repaint;
    events.confirmed = repaint;
    events.profileInUse = [&](const ProfileInUse&) { repaint(); };
    events.uploaded = [&](const UploadReport& report) {
        if (!report.saved)
            Say("the settings file did not take profile " + std::to_string(report.profile));
        repaint();
    };
    // The host has ended already: no closing report, the pointer speed stays.
    events.removed = [&] {
        ending = true;
        if (window != nullptr)
            window->RemoveTrayIcon();
        PostQuitMessage(0);
    };
    host = std::make_unique<DriverHost>(kDriverWindow, std::move(events));
    host->LoadSettings(SettingsPath(files.userFolder));
    const std::string macroFile = MacroFilePath(files.userFolder, host->state().language);
    if (host->LoadMacros(macroFile) != FileStatus::Ok)
        Say("no macro file at " + macroFile);

    MainWindowHooks hooks;
    hooks.upload = [&host] { host->UploadChosen(); };
    hooks.closing = [&] { endDriver(EndCause::Close); };
    MainWindow mainWindow(host->state(), files.userFolder, SkinFolder(files.dataFolder),
                          std::move(hooks));
    if (!options.saveFrames.empty())
        mainWindow.SaveFramesTo(options.saveFrames);
    std::string problem;
    if (!mainWindow.Create(instance, !options.startHidden, &problem)) {
        ShowProblem(problem);
        return 1;
    }
    window = &mainWindow;
    windowHandle.store(mainWindow.hwnd());

    const DriverHost::OpenResult opened =
        host->OpenMouse(MakeHidBackend(options.virtualSocket), MakeDesktopPointerSettings);
    if (!opened.found.present) {
        const bool english = host->state().language.load() == Language::English;
        std::string text = english ? "Please plug-in\u3010" : "\u8BF7\u63D2\u5165\u3010";
        text += kMouseName;
        text += english ? "\u3011USB Mouse" : "\u3011USB\u9F20\u6807";
        if (!opened.found.problem.empty())
            text += "\n\n" + opened.found.problem;
        window = nullptr;
        mainWindow.RemoveTrayIcon();
        ShowProblem(text);
        return 1;
    }
    // A blink for the main page; it ends at once while the mouse needs no click.
    if (host->state().handshake.TryStartBlink())
        mainWindow.StartBlink();
    host->Start(MakeRemovalWatch(host->loop()));
    host->FollowApplications(MakeSessionFocusSource());
    mainWindow.Refresh();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (mainWindow.PreTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // A session's end or a quit from elsewhere still closes in order.
    endDriver(EndCause::Close);
    windowHandle.store(nullptr);
    window = nullptr;
    return 0;
}

}  // namespace
}  // namespace pelorix

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return pelorix::Run(instance);
}
