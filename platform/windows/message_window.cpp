/*
 * Runs a window and its message loop on a separate thread and passes the messages to a handler.
 * Start blocks on a promise until that thread has created the window and run setup, so its result
 * is final. Procedure finds the object through the window's user data. Stop posts WM_CLOSE, which
 * leads through DestroyWindow and WM_DESTROY to WM_QUIT; that ends the loop and lets the join
 * return.
 */
#include "platform/windows/message_window.h"

#include <future>

namespace pelorix::win {

namespace {
constexpr const wchar_t* kClassName = L"PelorixNotices";
}  // namespace

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // CreateWindowExW passes this along in WM_NCCREATE; a message that comes earlier finds self
    // null and gets the default handling.
    if (message == WM_NCCREATE) {
        self = static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Only the thread that created a window may destroy it, which is why Stop posts this message
    // instead of calling DestroyWindow.
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    LRESULT result = 0;
    if (self != nullptr && self->handler_ && self->handler_(window, message, w, l, &result))
        return result;
    return DefWindowProcW(window, message, w, l);
}

bool MessageWindow::Start(bool messageOnly, Handler handler, Setup setup, Teardown teardown) {
    if (thread_.joinable())
        return false;
    // Set before the thread starts, because creating the window already calls Procedure.
    handler_ = std::move(handler);
    std::promise<HWND> started;
    auto ready = started.get_future();
    thread_ = std::thread(
        [this, messageOnly, &started, setup = std::move(setup), teardown = std::move(teardown)] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kClassName;
            RegisterClassExW(&windowClass);  // fails harmlessly when registered already
            HWND window = CreateWindowExW(0, kClassName, L"Pelorix", WS_OVERLAPPED, 0, 0, 0, 0,
                                          messageOnly ? HWND_MESSAGE : nullptr, nullptr,
                                          GetModuleHandleW(nullptr), this);
            if (window != nullptr && setup && !setup(window)) {
                DestroyWindow(window);
                window = nullptr;
            }
            started.set_value(window);
            if (window == nullptr)
                return;
            MSG message;
            // WM_QUIT gives 0 and an error gives -1; both end the loop.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (teardown)
                teardown(window);
        });
    window_ = ready.get();
    if (window_ == nullptr) {
        // Joining leaves thread_ empty, so Start can be tried again.
        thread_.join();
        return false;
    }
    return true;
}

void MessageWindow::Stop() {
    if (!thread_.joinable())
        return;
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    window_ = nullptr;
}

}  // namespace pelorix::win
