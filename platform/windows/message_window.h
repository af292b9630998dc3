#pragma once
// A hidden window on a thread of its own, for the notices Windows sends to
// windows only: device arrival and removal, suspend and resume, session
// changes. The handler runs on that thread.

#include <windows.h>

#include <functional>
#include <thread>

namespace pelorix::win {

class MessageWindow {
  public:
    // Returns true when it handled the message (result in *result).
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)>;
    // Runs on the window's thread once the window exists, before any message;
    // false stops it (Start then fails). After: at its end, before it goes.
    using Setup = std::function<bool(HWND)>;
    using Teardown = std::function<void(HWND)>;

    MessageWindow() = default;
    ~MessageWindow() { Stop(); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // messageOnly: a message-only window (no broadcasts reach it); otherwise a
    // top-level window that is never shown, which broadcasts reach.
    bool Start(bool messageOnly, Handler handler, Setup setup = {}, Teardown teardown = {});
    // Ends the thread and waits for it. Not from the handler.
    void Stop();

  private:
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM);
    Handler handler_;
    HWND window_ = nullptr;
    std::thread thread_;
};

}  // namespace pelorix::win
