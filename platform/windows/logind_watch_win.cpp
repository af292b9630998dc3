// What logind tells on Linux, Windows tells a window: the end of a suspend
// (WM_POWERBROADCAST, which reaches top-level windows only, so the window is
// a hidden top-level one) and whether this session is the one at the console
// (WM_WTSSESSION_CHANGE).
#include <windows.h>
#include <wtsapi32.h>

#include "platform/logind_watch.h"
#include "platform/windows/message_window.h"

namespace pelorix {

namespace {

bool SessionAtConsole() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) &&
           WTSGetActiveConsoleSessionId() == session;
}

}  // namespace

struct LogindWatch::Connection {
    win::MessageWindow window;
};

LogindWatch::LogindWatch() : connection_(std::make_unique<Connection>()) {}

LogindWatch::~LogindWatch() {
    Stop();
}

bool LogindWatch::Start(EventLoop&, Hooks hooks) {
    // The notices arrive on the message window's thread and the hooks run
    // there: on Windows the front ends wait in loops of their own, not in
    // the driver's.
    auto shared = std::make_shared<Hooks>(std::move(hooks));
    return connection_->window.Start(
        false,
        [shared](HWND, UINT message, WPARAM w, LPARAM, LRESULT* result) {
            if (message == WM_POWERBROADCAST) {
                if (w == PBT_APMRESUMEAUTOMATIC && shared->resumed)
                    shared->resumed();
                *result = TRUE;
                return true;
            }
            if (message == WM_WTSSESSION_CHANGE && shared->sessionActive) {
                if (w == WTS_CONSOLE_CONNECT || w == WTS_REMOTE_CONNECT)
                    shared->sessionActive(SessionAtConsole());
                else if (w == WTS_CONSOLE_DISCONNECT || w == WTS_REMOTE_DISCONNECT)
                    shared->sessionActive(false);
                return false;
            }
            return false;
        },
        [shared](HWND window) {
            // Without session notices (a service's session) the session counts as in front.
            WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
            if (shared->sessionActive)
                shared->sessionActive(true);
            return true;
        },
        [](HWND window) { WTSUnRegisterSessionNotification(window); });
}

void LogindWatch::Stop() {
    connection_->window.Stop();
}

}  // namespace pelorix
