#pragma once
// Notice of removed hidraw nodes through udev, so that the program can end
// when the mouse is unplugged. The caller decides whether a removed node is
// the mouse's (IsOwnDevicePath).

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace pelorix {

class DeviceRemovalMonitor {
  public:
    using RemovalCallback = std::function<void(const std::string& devicePath)>;

    DeviceRemovalMonitor() = default;
    ~DeviceRemovalMonitor();
    DeviceRemovalMonitor(const DeviceRemovalMonitor&) = delete;
    DeviceRemovalMonitor& operator=(const DeviceRemovalMonitor&) = delete;

    // Starts watching; onRemove runs on the monitor's own thread with the node
    // path (for example "/dev/hidraw3") of every hidraw node removed. False when
    // udev cannot be reached (as in a container without netlink) or the monitor
    // already runs; nothing is logged, the caller decides what to say.
    bool Start(RemovalCallback onRemove);

    // Ends the watch and joins the thread; does nothing when not started. Not
    // to be called from the callback, which runs on the thread being joined.
    void Stop();

    bool running() const { return thread_.joinable(); }

  private:
    void Run();
    void Release();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    int stopFd_ = -1;
    RemovalCallback onRemove_;
    std::thread thread_;
};

}  // namespace pelorix
