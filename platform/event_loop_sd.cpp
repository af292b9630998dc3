// The loop on systemd's sd-event: one epoll descriptor, which the window's
// loop can wait on as well, and sd-bus attaches to it directly.

#include <sys/eventfd.h>
#include <unistd.h>

#include <sys/epoll.h>
#include <systemd/sd-event.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/event_loop.h"

namespace pelorix {

// Work from other threads: a queue and the eventfd that wakes the loop for it.
struct EventLoop::Posted {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    int wakeFd = -1;
    Watch watch;

    void RunQueued() {
        std::uint64_t count = 0;
        while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        // Only what was there at the wake-up: fn may post again.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(mutex);
            now.swap(queue);
        }
        for (auto& fn : now)
            fn();
    }
};

EventLoop::EventLoop() : posted_(std::make_unique<Posted>()) {
    sd_event_new(&event_);
    posted_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    posted_->watch = WatchReadable(posted_->wakeFd, [this] { posted_->RunQueued(); });
}

EventLoop::~EventLoop() {
    posted_->watch = Watch();
    if (posted_->wakeFd >= 0)
        ::close(posted_->wakeFd);
    sd_event_unref(event_);
}

EventLoop::Watch::~Watch() {
    sd_event_source_disable_unref(source_);
}

EventLoop::Watch::Watch(Watch&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)), callback_(std::move(other.callback_)) {}

EventLoop::Watch& EventLoop::Watch::operator=(Watch&& other) noexcept {
    if (this != &other) {
        sd_event_source_disable_unref(source_);
        source_ = std::exchange(other.source_, nullptr);
        callback_ = std::move(other.callback_);
    }
    return *this;
}

EventLoop::Watch EventLoop::WatchReadable(int fd, std::function<void()> onReadable) {
    Watch watch;
    if (event_ == nullptr || fd < 0)
        return watch;
    watch.callback_ = std::make_unique<std::function<void()>>(std::move(onReadable));
    const int result = sd_event_add_io(
        event_, &watch.source_, fd, EPOLLIN,
        [](sd_event_source*, int, std::uint32_t, void* data) {
            (*static_cast<std::function<void()>*>(data))();
            return 0;
        },
        watch.callback_.get());
    if (result < 0) {
        watch.source_ = nullptr;
        watch.callback_.reset();
    }
    return watch;
}

EventLoop::Timer::Timer(EventLoop& loop, std::function<void()> onTime)
    : loop_(loop), onTime_(std::move(onTime)) {}

EventLoop::Timer::~Timer() {
    sd_event_source_disable_unref(source_);
}

void EventLoop::Timer::Start(std::chrono::milliseconds delay) {
    if (loop_.event_ == nullptr)
        return;
    const auto usec = static_cast<std::uint64_t>(std::max<std::int64_t>(delay.count(), 0)) * 1000u;
    // Made once, then set again: a restart is a new expiry of the same source.
    if (source_ == nullptr) {
        const int result = sd_event_add_time_relative(
            loop_.event_, &source_, CLOCK_MONOTONIC, usec, 0,
            [](sd_event_source*, std::uint64_t, void* data) {
                (*static_cast<std::function<void()>*>(data))();
                return 0;
            },
            &onTime_);
        if (result < 0)
            source_ = nullptr;
        return;
    }
    sd_event_source_set_time_relative(source_, usec);
    sd_event_source_set_enabled(source_, SD_EVENT_ONESHOT);
}

void EventLoop::Timer::Stop() {
    if (source_ != nullptr)
        sd_event_source_set_enabled(source_, SD_EVENT_OFF);
}

void EventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> guard(posted_->mutex);
        posted_->queue.push_back(std::move(fn));
    }
    const std::uint64_t one = 1;
    while (::write(posted_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool EventLoop::Iterate(std::chrono::milliseconds timeout) {
    if (event_ == nullptr)
        return false;
    const std::uint64_t usec =
        timeout.count() < 0 ? UINT64_MAX : static_cast<std::uint64_t>(timeout.count()) * 1000u;
    return sd_event_run(event_, usec) > 0;
}

void EventLoop::DispatchPending() {
    // A handler that opens a nested loop of the window's must not run the
    // loop again from inside: sd-event does not nest.
    if (event_ == nullptr || sd_event_get_state(event_) != SD_EVENT_INITIAL)
        return;
    // Each run prepares first, so the descriptor is armed for what comes next.
    while (sd_event_run(event_, 0) > 0) {
    }
}

int EventLoop::fd() const {
    return event_ != nullptr ? sd_event_get_fd(event_) : -1;
}

}  // namespace pelorix
