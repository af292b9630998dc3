#include "platform/hid_hidapi.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/bounded_sender.h"

namespace pelorix {

namespace {

// hid_init is not thread-safe, and hidapi calls it lazily from several entry
// points; doing it once up front keeps concurrent first calls safe.
void InitHidapiOnce() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

HidOpenError ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return HidOpenError::NotFound;
        case EACCES:
        case EPERM:
            return HidOpenError::AccessDenied;
        default:
            return HidOpenError::Other;
    }
}

bool IsHidrawNode(const struct stat& node) {
    if (!S_ISCHR(node.st_mode))
        return false;
    const std::string link = "/sys/dev/char/" + std::to_string(major(node.st_rdev)) + ":" +
                             std::to_string(minor(node.st_rdev)) + "/subsystem";
    std::error_code ec;
    const auto subsystem = std::filesystem::read_symlink(link, ec);
    return !ec && subsystem.filename() == "hidraw";
}

// How long a feature report may wait for the device; the kernel's own limit
// (five seconds for USB and uhid) would hold up closing and removal.
constexpr auto kSendTimeout = std::chrono::milliseconds(1000);

// An open hidraw node. Shared with the sender's thread, so that the
// descriptor stays open until a send that outlived its wait returns.
struct HidrawNode {
    explicit HidrawNode(int descriptor) : fd(descriptor) {}
    ~HidrawNode() { ::close(fd); }
    HidrawNode(const HidrawNode&) = delete;
    HidrawNode& operator=(const HidrawNode&) = delete;
    const int fd;
};

// The node is read and written directly rather than through hidapi: hidapi's
// reads cannot be woken, and its feature-report send cannot be given up on.
class HidrawHandle : public HidHandle {
  public:
    explicit HidrawHandle(int fd)
        : node_(std::make_shared<HidrawNode>(fd)),
          sender_(
              [node = node_](const std::vector<std::uint8_t>& report) {
                  std::vector<std::uint8_t> copy = report;  // the ioctl takes a writable buffer
                  return ::ioctl(node->fd, HIDIOCSFEATURE(copy.size()), copy.data()) >= 0;
              },
              kSendTimeout) {}

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return sender_.Send(std::vector<std::uint8_t>(data, data + length));
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Read(buffer, length, timeoutMs < 0 ? -1 : timeoutMs, -1);
    }

    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) override {
        return Read(buffer, length, -1, wakeFd);
    }

    // The node is opened blocking: the read sleeps until a report, the
    // removal (an error) or a signal.
    int ReadInputReportBlocking(std::uint8_t* buffer, std::size_t length) override {
        const ssize_t n = ::read(node_->fd, buffer, length);
        if (n < 0 && errno == EINTR)
            return 0;
        return n < 0 ? -1 : static_cast<int>(n);
    }

  private:
    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd) {
        pollfd p[2] = {{node_->fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return -1;
            if (ready == 0 || (p[1].revents & POLLIN) != 0)
                return 0;
            if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return -1;  // removed
            const ssize_t n = ::read(node_->fd, buffer, length);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return n < 0 ? -1 : static_cast<int>(n);
        }
    }

    std::shared_ptr<HidrawNode> node_;
    BoundedSender sender_;
};

class HidapiBackend : public HidBackend {
  public:
    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        InitHidapiOnce();
        std::vector<HidCollection> collections;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (const hid_device_info* info = list; info != nullptr; info = info->next) {
            if (info->path == nullptr)
                continue;
            HidCollection c;
            c.path = info->path;
            c.vendorId = info->vendor_id;
            c.productId = info->product_id;
            c.usagePage = info->usage_page;
            c.usage = info->usage;
            collections.push_back(std::move(c));
        }
        hid_free_enumeration(list);
        return collections;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        // /dev/hidrawN -> /sys/class/hidraw/hidrawN/device/report_descriptor
        const std::string node = std::filesystem::path(path).filename().string();
        if (node.rfind("hidraw", 0) != 0)
            return {};
        std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor",
                         std::ios::binary);
        if (!in)
            return {};
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        InitHidapiOnce();
        struct stat node {};
        if (::stat(path.c_str(), &node) != 0) {
            error = ErrorFromErrno(errno);
            return nullptr;
        }
        // Only hidraw nodes take the reads and ioctls below.
        if (!IsHidrawNode(node)) {
            error = HidOpenError::Other;
            return nullptr;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = ErrorFromErrno(errno);
            return nullptr;
        }
        error = HidOpenError::None;
        return std::make_unique<HidrawHandle>(fd);
    }
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() {
    return std::make_unique<HidapiBackend>();
}

}  // namespace pelorix
