/*
 * Presents the virtual mouse to the kernel as a HID device by exchanging uhid_event records over
 * one descriptor. Create opens the path and registers the device; after that the caller polls fd()
 * and calls HandleRequests, which answers the kernel's requests and passes feature reports to the
 * caller's handler. SendInput goes the other way, from the mouse to the kernel. The descriptor is
 * the shared state: it is -1 while no device exists, and Destroy returns it to that.
 */
#include "tools/virtual_mouse/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/virtual_mouse/virtual_mouse.h"

namespace pelorix::vmouse {

namespace {

constexpr const char* kDeviceName = "Pelorix virtual Z910K";

// Writes the full record whatever its type, and counts a partial write as failure. An interrupted
// write is simply repeated.
bool WriteEvent(int fd, const uhid_event& event) {
    for (;;) {
        const ssize_t n = ::write(fd, &event, sizeof event);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(sizeof event);
    }
}

}  // namespace

UhidDevice::~UhidDevice() {
    Destroy();
}

bool UhidDevice::Create(const std::string& path, std::string* reason) {
    const auto& descriptor = ReportDescriptor();
    uhid_event event{};
    if (descriptor.size() > sizeof event.u.create2.rd_data) {
        *reason = "report descriptor too long for uhid";
        return false;
    }
    // Non-blocking mode is what lets HandleRequests read until nothing is left and then return
    // instead of waiting.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *reason = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    // Copies at most one byte less than the field holds; as the event starts out zeroed, the text
    // stays terminated even if it had to be cut.
    std::strncpy(reinterpret_cast<char*>(create.name), kDeviceName, sizeof create.name - 1);
    std::strncpy(reinterpret_cast<char*>(create.phys), "pelorix-virtual-mouse",
                 sizeof create.phys - 1);
    create.rd_size = static_cast<__u16>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = kMouseVendorId;
    create.product = kMouseProductId;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    if (!WriteEvent(fd_, event)) {
        *reason = "cannot create the uhid device: " + std::string(std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // The kernel has accepted the request, but started_ is still false until HandleRequests reads
    // UHID_START.
    return true;
}

// Handles all waiting events in one call and returns true once the queue is empty. False means
// that the device can no longer be used, with the cause in *reason.
bool UhidDevice::HandleRequests(const FeatureHandler& onFeature, std::string* reason) {
    for (;;) {
        uhid_event event{};
        const ssize_t n = ::read(fd_, &event, sizeof event);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0) {
            *reason = "uhid read failed: " + std::string(std::strerror(errno));
            return false;
        }
        if (n == 0) {
            *reason = "uhid closed";
            return false;
        }
        switch (event.type) {
            case UHID_START:
                started_ = true;
                break;
            case UHID_SET_REPORT: {
                const auto& request = event.u.set_report;
                const std::uint32_t id = request.id;
                const bool feature = request.rtype == UHID_FEATURE_REPORT;
                if (feature) {
                    // The size field has 16 bits and can name more than the data array holds, so a
                    // claimed 5000 bytes is cut to UHID_DATA_MAX, which is 4096.
                    const std::size_t size = std::min<std::size_t>(request.size, UHID_DATA_MAX);
                    onFeature(std::span<const std::uint8_t>(request.data, size));
                }
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                // The kernel matches the answer to its request by this id. The host that set the
                // report waits for the answer, so the handler above has finished before the host
                // continues.
                reply.u.set_report_reply.id = id;
                // The descriptor declares no output reports to set.
                reply.u.set_report_reply.err = feature ? 0 : EIO;
                if (!WriteEvent(fd_, reply)) {
                    *reason = "uhid reply failed: " + std::string(std::strerror(errno));
                    return false;
                }
                break;
            }
            case UHID_GET_REPORT: {
                // Nothing of the mouse is read back by the host.
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event.u.get_report.id;
                // Refusing at once ends the host's request with an error; without a reply it would
                // wait until the kernel gave up.
                reply.u.get_report_reply.err = EIO;
                if (!WriteEvent(fd_, reply)) {
                    *reason = "uhid reply failed: " + std::string(std::strerror(errno));
                    return false;
                }
                break;
            }
            default:
                // Stop, open, close and output reports need no answer.
                break;
        }
    }
}

// Returns false without writing if there is no device or the report does not fit. The size field
// carries the real length, since the record is written in full with zeros behind the data.
bool UhidDevice::SendInput(std::span<const std::uint8_t> report) {
    uhid_event event{};
    if (fd_ < 0 || report.size() > sizeof event.u.input2.data)
        return false;
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<__u16>(report.size());
    std::copy(report.begin(), report.end(), event.u.input2.data);
    return WriteEvent(fd_, event);
}

// May be called repeatedly, or after a failed Create: fd_ is then -1 and nothing happens. The
// destructor relies on this when the caller has already destroyed the device.
void UhidDevice::Destroy() {
    if (fd_ < 0)
        return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    // Closing the descriptor removes the device as well, should this fail.
    WriteEvent(fd_, event);
    ::close(fd_);
    fd_ = -1;
    started_ = false;
}

}  // namespace pelorix::vmouse
