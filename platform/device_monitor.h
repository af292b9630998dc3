#pragma once
// Notice of removed hidraw nodes through udev, so that the program can end
// when the mouse is unplugged. The caller decides whether a removed node is
// the mouse's (IsOwnDevicePath).

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace pelorix {

// The watch as the driver uses it: udev's below, or a test's.
class RemovalWatch {
  public:
    using RemovalCallback = std::function<void(const std::string& devicePath)>;

    virtual ~RemovalWatch() = default;
    // Starts watching; onRemove runs on the watch's own thread with the node
    // path (for example "/dev/hidraw3") of every hidraw node removed. False,
    // and why in *problem when given, when the watch cannot start; nothing is
    // logged, the caller decides what to say.
    virtual bool Start(RemovalCallback onRemove, std::string* problem) = 0;
    // Ends the watch; does nothing when not started. Not to be called from
    // the callback.
    virtual void Stop() = 0;
};

// The system's watch: udev's on Linux (DeviceRemovalMonitor), device
// notifications on Windows (the paths are then device interface paths).
std::unique_ptr<RemovalWatch> MakeRemovalWatch();

class DeviceRemovalMonitor : public RemovalWatch {
  public:
    DeviceRemovalMonitor() = default;
    ~DeviceRemovalMonitor() override;
    DeviceRemovalMonitor(const DeviceRemovalMonitor&) = delete;
    DeviceRemovalMonitor& operator=(const DeviceRemovalMonitor&) = delete;

    // Fails when udev cannot be reached (as in a container without netlink)
    // or the monitor already runs.
    bool Start(RemovalCallback onRemove, std::string* problem) override;

    // Also joins the thread the callback runs on.
    void Stop() override;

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
