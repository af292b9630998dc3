// `pelorixctl run`'s own parts on Linux: SIGINT, SIGTERM and SIGHUP end it
// through a signalfd on the driver's loop, and the D-Bus service serves scripts.
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include "app/ctl/driver_session_parts.h"
#include "app/driver/driver_host.h"

namespace pelorix {

namespace {

class SignalEndWatch : public RunEndWatch {
  public:
    SignalEndWatch(int fd, const sigset_t& previous) : fd_(fd), previous_(previous) {}
    ~SignalEndWatch() override {
        watch_ = EventLoop::Watch();
        // Takes the signals still pending before the mask is restored:
        // unblocked, they would kill the process after a clean stop.
        signalfd_siginfo info;
        while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

    bool Watch(EventLoop& loop, std::function<void(const std::string& why)> onEnd) override {
        watch_ = loop.WatchReadable(fd_, [this, onEnd = std::move(onEnd)] {
            // Taken, so the descriptor does not stay readable for the loop's last turns.
            signalfd_siginfo info;
            if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                onEnd("");
        });
        return static_cast<bool>(watch_);
    }

    void Unwatch() override { watch_ = EventLoop::Watch(); }

  private:
    int fd_;
    sigset_t previous_;
    EventLoop::Watch watch_;
};

}  // namespace

std::unique_ptr<RunEndWatch> RunEndWatch::Take(std::string* problem) {
    // Blocked before any thread starts, so that every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    const int fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        *problem = "cannot watch for SIGINT, SIGTERM and SIGHUP";
        return nullptr;
    }
    return std::make_unique<SignalEndWatch>(fd, previous);
}

void ServeRunBus(DriverHost& host, const RunSay& warn) {
    std::string problem;
    if (!host.ServeBus(&problem))
        warn("pelorixctl: note: no D-Bus service (" + problem + "); scripts cannot reach it");
}

}  // namespace pelorix
