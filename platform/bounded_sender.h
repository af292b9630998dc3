#pragma once
// Runs a blocking send (a feature-report ioctl) on one long-lived thread and
// waits for it only so long. A device that stops answering leaves one call
// hanging in the kernel; while it hangs, every later send fails at once
// instead of queueing behind it or starting threads of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelorix {

class BoundedSender {
  public:
    // send performs one report and returns true on success; it runs on the
    // sender's thread only, and may be called after this object is gone when
    // a hanging call returns late (so it must own what it uses).
    using SendFunction = std::function<bool(const std::vector<std::uint8_t>&)>;

    BoundedSender(SendFunction send, std::chrono::milliseconds timeout);
    // Joins the thread, or leaves it to end by itself when a call still hangs.
    ~BoundedSender();
    BoundedSender(const BoundedSender&) = delete;
    BoundedSender& operator=(const BoundedSender&) = delete;

    // Sends one report; false when it failed, did not finish within the
    // timeout, or a call before it still hangs.
    bool Send(std::vector<std::uint8_t> report);

  private:
    struct Request {
        std::vector<std::uint8_t> report;
        bool started = false;
        bool finished = false;
        bool ok = false;
    };
    struct Shared {
        SendFunction send;
        std::mutex mutex;
        std::condition_variable wake;  // to the thread: a request, or quit
        std::condition_variable done;  // to the callers: a request finished
        std::deque<std::shared_ptr<Request>> queue;
        bool inCall = false;
        bool hanging = false;  // the call in progress has outlived its caller's wait
        bool quit = false;
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    std::chrono::milliseconds timeout_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace pelorix
