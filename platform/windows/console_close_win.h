#pragma once
// The ways a console program is asked to end on Windows: Ctrl+C, Ctrl+Break,
// the console window closed, the user logging off, the machine shutting down.
// Ctrl+C and Ctrl+Break leave the process running until it ends by itself;
// after the other three Windows ends it soon after it was told, so the watch
// holds that notice until the program says its closing sequence is done.
// Logoff and shutdown reach a program that uses windows through a top-level
// window (WM_ENDSESSION), not through the console handler, so the watch keeps
// a hidden one.

#include <functional>
#include <memory>

#include "platform/windows/message_window.h"

namespace pelorix::win {

class ConsoleCloseWatch {
  public:
    // why: "Ctrl+C", "Ctrl+Break", "console closed", "logoff" or "shutdown".
    using EndRequest = std::function<void(const char* why)>;

    ConsoleCloseWatch() = default;
    ~ConsoleCloseWatch();
    ConsoleCloseWatch(const ConsoleCloseWatch&) = delete;
    ConsoleCloseWatch& operator=(const ConsoleCloseWatch&) = delete;

    // One watch per process. onEnd runs on the thread Windows tells it on.
    bool Start(EndRequest onEnd);
    // The closing sequence is done: a held notice may now return.
    void Done();
    void Stop();

  private:
    MessageWindow window_;
    bool started_ = false;
};

// The program's single copy in this logon session: a named mutex in the
// session's namespace. Null when another copy holds it.
class SessionInstance {
  public:
    static std::unique_ptr<SessionInstance> Take(const wchar_t* name);
    ~SessionInstance();
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

  private:
    explicit SessionInstance(void* mutex) : mutex_(mutex) {}
    void* mutex_;
};

}  // namespace pelorix::win
