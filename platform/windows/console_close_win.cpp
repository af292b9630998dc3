/*
 * Turns console events and session-end messages into one call of the program's end request. Both
 * paths meet in RequestEnd(), which runs the callback and, for notices after which Windows ends
 * the process, blocks until Done() sets an event or the hold time runs out. Callback and event sit
 * in one process-wide Shared, because a console handler takes no user data. A named mutex marks
 * the program's single copy.
 */
#include "platform/windows/console_close_win.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace pelorix::win {

namespace {

// Windows gives a console close five seconds, a shutdown a little more;
// the closing sequence takes far less.
constexpr DWORD kHoldMs = 4500;

struct Shared {
    std::mutex mutex;
    ConsoleCloseWatch::EndRequest onEnd;
    HANDLE done = nullptr;  // manual reset: set once the closing sequence ran
};

Shared& State() {
    static Shared shared;
    return shared;
}

void RequestEnd(const char* why, bool hold) {
    Shared& shared = State();
    ConsoleCloseWatch::EndRequest onEnd;
    {
        std::lock_guard guard(shared.mutex);
        // Copied so that it runs without the lock: an onEnd that calls Stop() would otherwise
        // block on a mutex its own thread holds.
        onEnd = shared.onEnd;
    }
    if (onEnd)
        onEnd(why);
    if (hold && shared.done != nullptr)
        WaitForSingleObject(shared.done, kHoldMs);
}

// TRUE keeps the default handler from ending the process at once. For the last three events,
// returning is what lets Windows end it, so the hold comes first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            RequestEnd("Ctrl+C", false);
            return TRUE;
        case CTRL_BREAK_EVENT:
            RequestEnd("Ctrl+Break", false);
            return TRUE;
        case CTRL_CLOSE_EVENT:
            RequestEnd("console closed", true);
            return TRUE;
        case CTRL_LOGOFF_EVENT:
            RequestEnd("logoff", true);
            return TRUE;
        case CTRL_SHUTDOWN_EVENT:
            RequestEnd("shutdown", true);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool ConsoleCloseWatch::Start(EndRequest onEnd) {
    Shared& shared = State();
    {
        std::lock_guard guard(shared.mutex);
        // A stored callback marks a running watch. The refused one keeps started_ false, so its
        // Stop() leaves the first alone.
        if (shared.onEnd)
            return false;
        shared.onEnd = std::move(onEnd);
        // The event outlives Stop() and is used again, so the state left by an earlier Done() must
        // be cleared. Without an event RequestEnd() does not wait.
        if (shared.done == nullptr)
            shared.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(shared.done);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    window_.Start(false, [](HWND, UINT message, WPARAM w, LPARAM l, LRESULT* result) {
        if (message == WM_QUERYENDSESSION) {
            *result = TRUE;
            return true;
        }
        if (message == WM_ENDSESSION) {
            if (w != FALSE)
                RequestEnd((l & ENDSESSION_LOGOFF) != 0 ? "logoff" : "shutdown", true);
            *result = 0;
            return true;
        }
        return false;
    });
    started_ = true;
    return true;
}

void ConsoleCloseWatch::Done() {
    if (State().done != nullptr)
        SetEvent(State().done);
}

void ConsoleCloseWatch::Stop() {
    if (!started_)
        return;
    started_ = false;
    window_.Stop();
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    std::lock_guard guard(State().mutex);
    State().onEnd = nullptr;
}

ConsoleCloseWatch::~ConsoleCloseWatch() {
    Stop();
}

std::unique_ptr<SessionInstance> SessionInstance::Take(const wchar_t* name) {
    const std::wstring full = std::wstring(L"Local\\") + name;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, full.c_str());
    if (mutex == nullptr)
        return nullptr;
    // CreateMutexW gives a valid handle to an existing mutex too; the last error tells them apart,
    // so it is read before another call.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return std::unique_ptr<SessionInstance>(new SessionInstance(mutex));
}

SessionInstance::~SessionInstance() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

}  // namespace pelorix::win
