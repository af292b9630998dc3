#pragma once
// The one loop the driver's watches wait in on the front end's thread: the
// D-Bus connections, the removal watch, signals, timers. `pelorixctl run`
// sleeps in it; the window hands its descriptor to its own loop and runs what
// is due (on Windows the loop is a hidden window's messages, which any message
// loop of the thread runs).
// Nothing waits anywhere else, so an idle driver has no thread of its own
// for these and wakes only when a descriptor has something.

#include <chrono>
#include <functional>
#include <memory>

struct sd_event;
struct sd_event_source;

namespace pelorix {

class EventLoop {
  public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // A descriptor watched for input until the watch is dropped.
    class Watch {
      public:
        Watch() = default;
        ~Watch();
        Watch(Watch&& other) noexcept;
        Watch& operator=(Watch&& other) noexcept;
        explicit operator bool() const { return source_ != nullptr; }

      private:
        friend class EventLoop;
        sd_event_source* source_ = nullptr;
        std::unique_ptr<std::function<void()>> callback_;
    };
    // onReadable runs on the loop's thread each time fd has input (or is
    // hung up). An empty watch when fd cannot be watched.
    Watch WatchReadable(int fd, std::function<void()> onReadable);

    // A one-shot timer on the loop's thread, stopped when it goes. Made, started
    // and dropped on the loop's thread; the loop outlives it.
    class Timer {
      public:
        Timer(EventLoop& loop, std::function<void()> onTime);
        ~Timer();
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        // onTime runs once after delay; a running timer starts over.
        void Start(std::chrono::milliseconds delay);
        void Stop();

      private:
        EventLoop& loop_;
        std::function<void()> onTime_;
        sd_event_source* source_ = nullptr;  // sd-event's; Windows uses the timer's address
    };

    // Runs fn on the loop's thread at its next turn, never within the call.
    // Callable from any thread.
    void Post(std::function<void()> fn);

    // Waits at most timeout (forever when negative) for something due and
    // runs it. False when nothing ran.
    bool Iterate(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
    // Runs everything due now without waiting, as a foreign loop does when
    // fd() is readable. Does nothing when called from within the loop.
    void DispatchPending();
    // Readable while something is due: for a foreign loop to wait on.
    int fd() const;

    // For the D-Bus connections attached to it.
    sd_event* native() const { return event_; }

  private:
    struct Posted;
    sd_event* event_ = nullptr;
    std::unique_ptr<Posted> posted_;
};

}  // namespace pelorix
