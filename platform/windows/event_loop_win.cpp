// The loop on Windows: a hidden message-only window on the thread that made
// the loop. Posted work is a message to it and a timer is its WM_TIMER, so
// every message loop of that thread runs them: the window's, a menu's or a
// box's, and Iterate's wait for `pelorixctl run`. Windows' device and session
// notices come through message windows of their own, so there are no
// descriptors to watch here.
#include <windows.h>

#include <deque>
#include <mutex>
#include <utility>

#include "platform/event_loop.h"

namespace pelorix {

namespace {
constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kLoopClass = L"PelorixLoop";
}  // namespace

struct EventLoop::Posted {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool messageSent = false;  // one message stands for everything queued
    HWND window = nullptr;

    void RunQueued() {
        // Only what was there now: a function may post again.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(mutex);
            now.swap(queue);
            messageSent = false;
        }
        for (auto& fn : now)
            fn();
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == kRunPosted) {
            reinterpret_cast<Posted*>(GetWindowLongPtrW(window, GWLP_USERDATA))->RunQueued();
            return 0;
        }
        if (message == WM_TIMER) {
            // A timer is named by its callback's address, and is one-shot.
            KillTimer(window, w);
            (*reinterpret_cast<std::function<void()>*>(w))();
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
};

EventLoop::EventLoop() : posted_(std::make_unique<Posted>()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Posted::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kLoopClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when registered already
    posted_->window = CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
    SetWindowLongPtrW(posted_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(posted_.get()));
}

EventLoop::~EventLoop() {
    if (posted_->window != nullptr)
        DestroyWindow(posted_->window);
}

EventLoop::Watch::~Watch() = default;

EventLoop::Watch::Watch(Watch&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)), callback_(std::move(other.callback_)) {}

EventLoop::Watch& EventLoop::Watch::operator=(Watch&& other) noexcept {
    source_ = std::exchange(other.source_, nullptr);
    callback_ = std::move(other.callback_);
    return *this;
}

EventLoop::Watch EventLoop::WatchReadable(int, std::function<void()>) {
    return Watch();
}

EventLoop::Timer::Timer(EventLoop& loop, std::function<void()> onTime)
    : loop_(loop), onTime_(std::move(onTime)) {}

EventLoop::Timer::~Timer() {
    Stop();
}

void EventLoop::Timer::Start(std::chrono::milliseconds delay) {
    // SetTimer with the same id starts the timer over.
    const auto ms =
        static_cast<UINT>(delay.count() < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : delay.count());
    SetTimer(loop_.posted_->window, reinterpret_cast<UINT_PTR>(&onTime_), ms, nullptr);
}

void EventLoop::Timer::Stop() {
    KillTimer(loop_.posted_->window, reinterpret_cast<UINT_PTR>(&onTime_));
}

void EventLoop::Post(std::function<void()> fn) {
    bool send = false;
    {
        std::lock_guard<std::mutex> guard(posted_->mutex);
        posted_->queue.push_back(std::move(fn));
        send = !std::exchange(posted_->messageSent, true);
    }
    if (send)
        PostMessageW(posted_->window, kRunPosted, 0, 0);
}

bool EventLoop::Iterate(std::chrono::milliseconds timeout) {
    const DWORD wait = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // Every message of this thread: what else has a window here is served too.
    bool ran = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        ran = true;
    }
    return ran;
}

void EventLoop::DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, posted_->window, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

int EventLoop::fd() const {
    return -1;
}

}  // namespace pelorix
