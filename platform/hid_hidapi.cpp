#include "platform/hid_hidapi.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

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

class HidapiHandle : public HidHandle {
  public:
    explicit HidapiHandle(hid_device* device) : device_(device) {}
    ~HidapiHandle() override { hid_close(device_); }
    HidapiHandle(const HidapiHandle&) = delete;
    HidapiHandle& operator=(const HidapiHandle&) = delete;

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return hid_send_feature_report(device_, data, length) >= 0;
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        // hidapi waits for good on -1, as our interface does on any negative value.
        const int result =
            hid_read_timeout(device_, buffer, length, timeoutMs < 0 ? -1 : timeoutMs);
        return result < 0 ? -1 : result;
    }

  private:
    hid_device* device_;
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
        // hidapi 0.13 frees an uninitialised pointer when the node it opens is
        // not a hidraw device, so anything else is turned away before it.
        if (!IsHidrawNode(node)) {
            error = HidOpenError::Other;
            return nullptr;
        }
        if (hid_device* device = hid_open_path(path.c_str())) {
            error = HidOpenError::None;
            return std::make_unique<HidapiHandle>(device);
        }
        // hidapi does not say why the open failed; ask the file system instead.
        error =
            ::access(path.c_str(), R_OK | W_OK) != 0 ? ErrorFromErrno(errno) : HidOpenError::Other;
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() {
    return std::make_unique<HidapiBackend>();
}

}  // namespace pelorix
