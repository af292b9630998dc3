/*
 * Turns udev's hidraw removals into calls of the callback given to Start. Start opens the udev
 * context, a filtered monitor and an eventfd, then starts a thread in Run that sleeps on both
 * descriptors. Stop signals the eventfd, joins the thread and only then frees the handles through
 * Release. The handles and the callback are set before the thread begins and cleared after it has
 * ended, so they need no lock.
 */
#include "platform/device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pelorix {

DeviceRemovalMonitor::~DeviceRemovalMonitor() {
    Stop();
}

namespace {

bool Fail(std::string* problem, const std::string& what, int error) {
    if (problem != nullptr)
        *problem = error != 0 ? what + " (" + std::strerror(error) + ")" : what;
    return false;
}

}  // namespace

bool DeviceRemovalMonitor::Start(RemovalCallback onRemove, std::string* problem) {
    // The thread stays joinable until Stop joins it, even when Run has already returned, so a new
    // Start needs a Stop first.
    if (running()) {
        if (problem != nullptr)
            *problem = "the watch already runs";
        return false;
    }
    // Cleared so that a failure that sets no errno is reported without a stale reason; Fail leaves
    // out the brackets for 0.
    errno = 0;
    udev_ = udev_new();
    if (udev_ == nullptr)
        return Fail(problem, "udev is not available", errno);
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) {
        // Saved first, because the calls in Release may change errno.
        const int error = errno;
        Release();
        return Fail(problem, "no udev event socket", error);
    }
    // Both return a negative errno.
    int result = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
    if (result >= 0)
        result = udev_monitor_enable_receiving(monitor_);
    if (result < 0) {
        Release();
        return Fail(problem, "udev events cannot be received", -result);
    }
    // The thread sleeps in poll() until udev or Stop has something for it.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        const int error = errno;
        Release();
        return Fail(problem, "no event descriptor", error);
    }
    onRemove_ = std::move(onRemove);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void DeviceRemovalMonitor::Stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // Run never reads the counter, so the descriptor stays readable and a stop written before
        // the thread reaches poll() is not lost.
        while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    Release();
}

void DeviceRemovalMonitor::Release() {
    // Each handle is reset after it is freed, so this serves a Start that failed halfway as well
    // as a repeated Stop.
    if (stopFd_ >= 0)
        ::close(stopFd_);
    stopFd_ = -1;
    if (monitor_ != nullptr)
        udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_ != nullptr)
        udev_unref(udev_);
    udev_ = nullptr;
    onRemove_ = nullptr;
}

void DeviceRemovalMonitor::Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the monitor, so a stop wins over removals still waiting.
        if (fds[1].revents != 0)
            return;
        // The error would make every later poll() return at once, so the watch ends instead of
        // spinning.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr)
            continue;
        const char* action = udev_device_get_action(device);
        if (action != nullptr && std::string_view(action) == "remove") {
            const char* node = udev_device_get_devnode(device);
            const char* name = udev_device_get_sysname(device);
            // Without a node path the name stands in: "hidraw3" becomes "/dev/hidraw3".
            if (node != nullptr) {
                onRemove_(node);
            } else if (name != nullptr) {
                onRemove_(std::string("/dev/") + name);
            }
        }
        udev_device_unref(device);
    }
}

std::unique_ptr<RemovalWatch> MakeRemovalWatch() {
    return std::make_unique<DeviceRemovalMonitor>();
}

}  // namespace pelorix
