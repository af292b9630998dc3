// The loop on Windows: posted work and an event that wakes the waiting
// thread for it. Windows' device and session notices come through message
// windows of their own, so there are no descriptors to watch here.
#include <windows.h>

#include <deque>
#include <mutex>
#include <utility>

#include "platform/event_loop.h"

namespace pelorix {

struct EventLoop::Posted {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    HANDLE wake = nullptr;

    bool RunQueued() {
        // Only what was there now: a function may post again.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(mutex);
            now.swap(queue);
        }
        for (auto& fn : now)
            fn();
        return !now.empty();
    }
};

EventLoop::EventLoop() : posted_(std::make_unique<Posted>()) {
    posted_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

EventLoop::~EventLoop() {
    if (posted_->wake != nullptr)
        CloseHandle(posted_->wake);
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

void EventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> guard(posted_->mutex);
        posted_->queue.push_back(std::move(fn));
    }
    SetEvent(posted_->wake);
}

bool EventLoop::Iterate(std::chrono::milliseconds timeout) {
    const DWORD wait = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
    if (WaitForSingleObject(posted_->wake, wait) != WAIT_OBJECT_0)
        return false;
    return posted_->RunQueued();
}

void EventLoop::DispatchPending() {
    posted_->RunQueued();
}

int EventLoop::fd() const {
    return -1;
}

}  // namespace pelorix
