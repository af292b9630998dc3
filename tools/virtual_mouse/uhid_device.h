#pragma once
// The virtual mouse as a kernel HID device through /dev/uhid, so hidraw,
// hidapi and the input layer see it as they would see the real mouse.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pelorix::vmouse {

class UhidDevice {
  public:
    // Called with each feature report the host sets, report ID first.
    using FeatureHandler = std::function<void(std::span<const std::uint8_t>)>;

    UhidDevice() = default;
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    // Opens path (normally /dev/uhid) and creates the device; false with the
    // reason in *reason when either fails.
    bool Create(const std::string& path, std::string* reason);

    // The descriptor to poll for the kernel's requests.
    int fd() const { return fd_; }
    // Set once the kernel has bound a driver (UHID_START).
    bool started() const { return started_; }

    // Answers every request the kernel has queued. False when the device
    // cannot be read any more, with the reason in *reason.
    bool HandleRequests(const FeatureHandler& onFeature, std::string* reason);

    // Sends one input report, report ID first.
    bool SendInput(std::span<const std::uint8_t> report);

    // Removes the device and closes the descriptor; safe to call twice.
    void Destroy();

  private:
    int fd_ = -1;
    bool started_ = false;
};

}  // namespace pelorix::vmouse
