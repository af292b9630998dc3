#pragma once
// HID access behind a small interface, with one implementation per way of
// reaching the mouse: hidapi on hidraw (the real device), a Unix socket (the
// virtual mouse), and in-memory fakes for tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/waker.h"

namespace pelorix {

// The longest report hidraw carries, the report ID byte included.
inline constexpr std::size_t kMaxHidReportLength = 4096;

// One top-level collection of a HID device. Several collections of one device
// usually share one path (one hidraw node).
struct HidCollection {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// An opened device node.
class HidHandle {
  public:
    virtual ~HidHandle() = default;
    // Sends one feature report; data[0] is the report ID. False when it failed.
    virtual bool SendFeatureReport(const std::uint8_t* data, std::size_t length) = 0;
    // Waits for one input report (data[0] is the report ID) and returns its
    // length; 0 when timeoutMs passed without one (a negative timeout waits for
    // good); -1 when the device failed or is gone.
    virtual int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
    // Waits for one input report with no timeout, but returns 0 as soon as
    // the waker behind wake is set; -1 as above. The default, for handles
    // that cannot wait on it, looks at it between short reads.
    virtual int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length,
                                          WakeHandle wake);
    // Waits for one input report in the system's blocking read alone, as a
    // one-thread driver does: nothing else is watched, so the way from the
    // report to its key is one system call. A signal ends the wait with 0
    // (read_interrupt.h); -1 as above. kReadBlockingUnsupported from handles
    // that cannot wait this way (the default): the caller uses
    // ReadInputReportUntilWoken.
    virtual int ReadInputReportBlocking(std::uint8_t* buffer, std::size_t length);
};

inline constexpr int kReadBlockingUnsupported = -2;

enum class HidOpenError { None, NotFound, AccessDenied, Other };

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // Every collection of every device with these IDs, one entry per collection.
    virtual std::vector<HidCollection> Enumerate(std::uint16_t vendorId,
                                                 std::uint16_t productId) = 0;
    // The device's raw report descriptor; empty when it cannot be read.
    virtual std::vector<std::uint8_t> ReportDescriptor(const std::string& path) = 0;
    // Opens the device node at path; on failure null with the reason in error.
    virtual std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) = 0;
};

}  // namespace pelorix
