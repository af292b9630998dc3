#pragma once
// The moment a line reaches the injection log: the benchmarks sleep in a read
// of an inotify descriptor watching the file, so the writer is timed by the
// kernel's notification, the same way for every design measured.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace pelorix::bench {

using TimeSource = std::chrono::steady_clock;

class LogWatch {
  public:
    // The file must exist.
    explicit LogWatch(const std::filesystem::path& file)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        ::inotify_add_watch(fd_, file.c_str(), IN_MODIFY);
    }
    ~LogWatch() { ::close(fd_); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Forgets the writes seen so far.
    void Drain() {
        char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    // The time of the next write, or nothing when none came within timeout.
    std::optional<TimeSource::time_point> NextWrite(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1)
            return std::nullopt;
        const auto at = TimeSource::now();
        Drain();
        return at;
    }

  private:
    int fd_;
};

inline double MicrosecondsBetween(TimeSource::time_point from, TimeSource::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace pelorix::bench
