// What logind tells on Linux, Windows tells a window: the end of a suspend
// (WM_POWERBROADCAST, which reaches top-level windows only, so the window is
// a hidden top-level one) and whether this session is the one at the console
// (WM_WTSSESSION_CHANGE).
#include <windows.h>
#include <wtsapi32.h>

#include <memory>
#include <utility>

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
    // Cleared by Stop on the loop's thread: a notice posted before it runs no hook.
    std::shared_ptr<bool> live;
};

LogindWatch::LogindWatch() : connection_(std::make_unique<Connection>()) {}

LogindWatch::~LogindWatch() {
    Stop();
}

bool LogindWatch::Start(EventLoop& loop, Hooks hooks) {
    // The notices arrive on the message window's thread (broadcasts reach
    // top-level windows only, which the loop's is not); the hooks run on the
    // loop's thread, as logind's do on Linux.
    auto shared = std::make_shared<Hooks>(std::move(hooks));
    auto live = std::make_shared<bool>(true);
    connection_->live = live;
    const auto onLoop = [&loop, shared, live](std::function<void(Hooks&)> fn) {
        loop.Post([shared, live, fn = std::move(fn)] {
            if (*live)
                fn(*shared);
        });
    };
    const auto active = [onLoop](bool now) {
        onLoop([now](Hooks& h) {
            if (h.sessionActive)
                h.sessionActive(now);
        });
    };
    return connection_->window.Start(
        false,
        [onLoop, active](HWND, UINT message, WPARAM w, LPARAM, LRESULT* result) {
            if (message == WM_POWERBROADCAST) {
                if (w == PBT_APMRESUMEAUTOMATIC) {
                    onLoop([](Hooks& h) {
                        if (h.resumed)
                            h.resumed();
                    });
                }
                *result = TRUE;
                return true;
            }
            if (message == WM_WTSSESSION_CHANGE) {
                if (w == WTS_CONSOLE_CONNECT || w == WTS_REMOTE_CONNECT)
                    active(SessionAtConsole());
                else if (w == WTS_CONSOLE_DISCONNECT || w == WTS_REMOTE_DISCONNECT)
                    active(false);
                return false;
            }
            return false;
        },
        [active](HWND window) {
            // Without session notices (a service's session) the session counts as in front.
            WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
            active(true);
            return true;
        },
        [](HWND window) { WTSUnRegisterSessionNotification(window); });
}

void LogindWatch::Stop() {
    connection_->window.Stop();
    if (connection_->live)
        *connection_->live = false;
}

}  // namespace pelorix
