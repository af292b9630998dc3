// The application in front on Windows: the foreground window's changes
// through a WinEvent hook (EVENT_SYSTEM_FOREGROUND, and the keyboard focus's
// moves, which are all wine tells), out of context on the thread that
// started it, whose message loop (the driver's) runs the calls, so it costs
// nothing while the focus stays. The application is the window's class and
// the base name of its process's program file, matched by the same rules as
// on Linux.
#include <windows.h>

#include <algorithm>

#include "platform/focus_source.h"
#include "platform/windows/win_text.h"

namespace pelorix {

namespace {

FocusedApp AppOfWindow(HWND window, DWORD* pid) {
    FocusedApp app;
    wchar_t className[256] = {};
    if (GetClassNameW(window, className, 256) > 0)
        app.appId = win::Narrow(className);
    *pid = 0;
    GetWindowThreadProcessId(window, pid);
    if (*pid != 0)
        app.executable = ExecutableOfProcess(static_cast<long>(*pid));
    return app;
}

class ForegroundFocusSource : public FocusSource {
  public:
    ~ForegroundFocusSource() override { Stop(); }

    // On the thread whose messages are served (the driver's loop): the hook's
    // calls arrive there, with no thread of the source's own.
    void Start(Listener listener) override {
        Stop();
        listener_ = std::move(listener);
        last_ = nullptr;
        current_ = this;
        // One hook from the foreground's event to the focus's; the callback takes only those two.
        hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_FOCUS, nullptr, &OnEvent, 0,
                                0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        Report(GetForegroundWindow());
    }

    // On the thread that started it.
    void Stop() override {
        if (hook_ != nullptr)
            UnhookWinEvent(hook_);
        hook_ = nullptr;
        if (current_ == this)
            current_ = nullptr;
        listener_ = nullptr;
    }

    std::vector<FocusedApp> RunningApplications() override {
        std::vector<FocusedApp> apps;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                // The windows of the taskbar: visible, unowned, with a title.
                if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr ||
                    GetWindowTextLengthW(window) == 0) {
                    return TRUE;
                }
                DWORD pid = 0;
                FocusedApp app = AppOfWindow(window, &pid);
                auto& list = *reinterpret_cast<std::vector<FocusedApp>*>(data);
                if (pid != GetCurrentProcessId() &&
                    std::find(list.begin(), list.end(), app) == list.end()) {
                    list.push_back(std::move(app));
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&apps));
        return apps;
    }

  private:
    // The hook's callback has no data of its own: the source of the thread it runs on.
    static thread_local ForegroundFocusSource* current_;

    static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD,
                                 DWORD) {
        if (current_ == nullptr)
            return;
        if (event == EVENT_SYSTEM_FOREGROUND && object == OBJID_WINDOW)
            current_->Report(window);
        // Wine tells only the keyboard focus's moves: its top-level window is the one in front.
        else if (event == EVENT_OBJECT_FOCUS && window != nullptr)
            current_->Report(GetAncestor(window, GA_ROOT));
    }

    void Report(HWND window) {
        // No window in front for a moment changes nothing, nor does the same one again.
        if (window == nullptr || window == last_ || !listener_)
            return;
        DWORD pid = 0;
        const FocusedApp app = AppOfWindow(window, &pid);
        if (pid == GetCurrentProcessId())
            return;
        last_ = window;
        listener_(app);
    }

    Listener listener_;
    HWINEVENTHOOK hook_ = nullptr;
    HWND last_ = nullptr;
};

thread_local ForegroundFocusSource* ForegroundFocusSource::current_ = nullptr;

}  // namespace

std::unique_ptr<FocusSource> MakeSessionFocusSource(std::string*) {
    return std::make_unique<ForegroundFocusSource>();
}

std::string ExecutableOfProcess(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return {};
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const bool found = QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    CloseHandle(process);
    if (!found)
        return {};
    const std::wstring full(path, size);
    const auto slash = full.find_last_of(L"\\/");
    return win::Narrow(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

}  // namespace pelorix
