#include "platform/device_monitor.h"

#include <libudev.h>

#include <cerrno>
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
    if (running()) {
        if (problem != nullptr)
            *problem = "the watch already runs";
        return false;
    }
    errno = 0;
    udev_ = udev_new();
    if (udev_ == nullptr)
        return Fail(problem, "udev is not available", errno);
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) {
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
    // udev's socket waits in the front end's loop: no thread of its own.
    watch_ = loop_.WatchReadable(udev_monitor_get_fd(monitor_), [this] { Receive(); });
    if (!watch_) {
        Release();
        return Fail(problem, "the udev event socket cannot be watched", 0);
    }
    onRemove_ = std::move(onRemove);
    return true;
}

void DeviceRemovalMonitor::Stop() {
    Release();
}

void DeviceRemovalMonitor::Release() {
    watch_ = EventLoop::Watch();
    if (monitor_ != nullptr)
        udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_ != nullptr)
        udev_unref(udev_);
    udev_ = nullptr;
    onRemove_ = nullptr;
}

void DeviceRemovalMonitor::Receive() {
    // The socket is non-blocking: each event waiting is taken in turn.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr && std::string_view(action) == "remove") {
            const char* node = udev_device_get_devnode(device);
            const char* name = udev_device_get_sysname(device);
            if (node != nullptr) {
                onRemove_(node);
            } else if (name != nullptr) {
                onRemove_(std::string("/dev/") + name);
            }
        }
        udev_device_unref(device);
    }
}

std::unique_ptr<RemovalWatch> MakeRemovalWatch(EventLoop& loop) {
    return std::make_unique<DeviceRemovalMonitor>(loop);
}

}  // namespace pelorix
