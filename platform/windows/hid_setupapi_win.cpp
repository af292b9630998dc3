/*
 * Finds HID collections through SetupAPI, opens them and moves reports. Enumerate() probes the
 * interfaces present, keeps those of the wanted vendor and product, and stores their capabilities
 * by path; ReportDescriptor() later builds a descriptor from that store, so it knows only paths
 * this backend has enumerated. Open() does not need the store: it takes a path and returns a
 * handle of its own. That handle reads with overlapped I/O, so a read can time out or be woken,
 * and sends feature reports through a BoundedSender with a time limit.
 */
#include "platform/windows/hid_setupapi_win.h"

#include <windows.h>
// clang-format off
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <chrono>
#include <map>
#include <mutex>

#include "platform/bounded_sender.h"
#include "platform/windows/win_text.h"

namespace pelorix {

namespace {

// As long as the Linux sender waits for a feature report to go out.
constexpr auto kFeatureTimeout = std::chrono::milliseconds(1000);

// A length of 0 means the collection has no report of that kind, and an ID of 0 that its reports
// are not numbered.
struct Caps {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    int input = 0;  // lengths with the report ID byte, as Windows counts them
    int feature = 0;
    std::uint8_t inputId = 0;
    std::uint8_t featureId = 0;
};

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~OwnedHandle() {
        if (valid())
            CloseHandle(h_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return h_; }
    // Both marks of failure count: CreateFileW returns INVALID_HANDLE_VALUE, CreateEventW null.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

  private:
    HANDLE h_;
};

// Takes the ID of the first value entry, or of the first button entry when there are no values.
// The counts are passed by value because HidP writes back how many entries it filled in; 0 is
// returned when neither list gives one.
std::uint8_t FirstReportId(PHIDP_PREPARSED_DATA data, HIDP_REPORT_TYPE type, USHORT buttons,
                           USHORT values) {
    if (values > 0) {
        std::vector<HIDP_VALUE_CAPS> caps(values);
        if (HidP_GetValueCaps(type, caps.data(), &values, data) == HIDP_STATUS_SUCCESS &&
            values > 0)
            return caps[0].ReportID;
    }
    if (buttons > 0) {
        std::vector<HIDP_BUTTON_CAPS> caps(buttons);
        if (HidP_GetButtonCaps(type, caps.data(), &buttons, data) == HIDP_STATUS_SUCCESS &&
            buttons > 0)
            return caps[0].ReportID;
    }
    return 0;
}

// One main item of count bytes (8 bits each) under report ID id.
void PutMainItem(std::vector<std::uint8_t>& out, std::uint8_t id, int length, std::uint8_t item) {
    // Windows' length includes the ID byte, so 1 leaves no data. Length 300 under ID 5 gives count
    // 299 (0x012B), low byte first: 85 05, 75 08, 96 2B 01, then item and 02.
    if (length <= 1)
        return;
    if (id != 0)
        out.insert(out.end(), {0x85, id});
    const int count = length - 1;
    out.insert(out.end(), {0x75, 0x08, 0x96, static_cast<std::uint8_t>(count & 0xFF),
                           static_cast<std::uint8_t>(count >> 8), item, 0x02});
}

// Windows does not hand out report descriptors; the lengths and IDs it tells
// are written as the one collection's descriptor, which is all the device
// layer reads from it.
std::vector<std::uint8_t> DescriptorOf(const Caps& caps) {
    // Usage page 0xFF00 with usage 1 starts 06 00 FF 09 01 A1 01; the C0 at the end closes that
    // collection.
    std::vector<std::uint8_t> d = {0x06,
                                   static_cast<std::uint8_t>(caps.usagePage & 0xFF),
                                   static_cast<std::uint8_t>(caps.usagePage >> 8),
                                   0x09,
                                   static_cast<std::uint8_t>(caps.usage),
                                   0xA1,
                                   0x01};
    PutMainItem(d, caps.inputId, caps.input, 0x81);
    PutMainItem(d, caps.featureId, caps.feature, 0xB1);
    d.push_back(0xC0);
    return d;
}

class SetupApiHidHandle : public HidHandle {
  public:
    explicit SetupApiHidHandle(HANDLE file)
        : file_(std::make_shared<OwnedHandle>(file)),
          readDone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          sender_(
              // The sender's thread may outlive this handle when a call hangs: it owns the file.
              [file = file_](const std::vector<std::uint8_t>& report) {
                  // HidD_SetFeature takes a writable buffer, while the report here is const.
                  std::vector<std::uint8_t> buffer(report);
                  return HidD_SetFeature(file->get(), buffer.data(),
                                         static_cast<ULONG>(buffer.size())) != FALSE;
              },
              kFeatureTimeout) {}

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return sender_.Send(std::vector<std::uint8_t>(data, data + length));
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Read(buffer, length, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs),
                    nullptr);
    }

    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length,
                                  WakeHandle wake) override {
        return Read(buffer, length, INFINITE, wake);
    }

  private:
    // Returns the report's length, 0 when the time ran out or wake was signalled, -1 on failure.
    // The handle has a single event for completion, so only one read may run at a time.
    int Read(std::uint8_t* buffer, std::size_t length, DWORD wait, WakeHandle wake) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = readDone_.get();
        ResetEvent(readDone_.get());
        DWORD got = 0;
        if (!ReadFile(file_->get(), buffer, static_cast<DWORD>(length), &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return -1;
            // When both are signalled the lower index is reported, so a finished report wins over
            // the wake.
            const HANDLE handles[2] = {readDone_.get(), wake};
            const DWORD ready =
                WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, wait);
            if (ready != WAIT_OBJECT_0) {
                // Woken or timed out: the read is taken back before the buffer goes.
                CancelIoEx(file_->get(), &overlapped);
                // TRUE waits until the cancelled read is really over, as Windows may write to
                // buffer and overlapped until then. A report that came in just before the cancel
                // is returned instead of lost.
                if (GetOverlappedResult(file_->get(), &overlapped, &got, TRUE) && got > 0)
                    return static_cast<int>(got);
                return ready == WAIT_FAILED ? -1 : 0;
            }
            if (!GetOverlappedResult(file_->get(), &overlapped, &got, FALSE))
                return -1;
        }
        return static_cast<int>(got);
    }

    // file_ is initialised before sender_, whose function copies it; keep this order.
    std::shared_ptr<OwnedHandle> file_;
    OwnedHandle readDone_;
    BoundedSender sender_;
};

class SetupApiHidBackend : public HidBackend {
  public:
    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        std::vector<HidCollection> found;
        GUID hidGuid;
        HidD_GetHidGuid(&hidGuid);
        const HDEVINFO set =
            SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return found;
        SP_DEVICE_INTERFACE_DATA item{};
        item.cbSize = sizeof item;
        // An interface that fails a step is skipped, so one bad device does not hide the others.
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &item); ++i) {
            DWORD size = 0;
            // This call is expected to fail: it only tells the size, which stays 0 if it could
            // not.
            SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &size, nullptr);
            if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
                continue;
            std::vector<std::uint8_t> storage(size);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
            // The size of the fixed structure, not of the buffer; Windows refuses other values.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, size, nullptr, nullptr))
                continue;
            // No access asked: a probe opens even the collections the system holds.
            OwnedHandle probe(CreateFileW(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
            if (!probe.valid())
                continue;
            HIDD_ATTRIBUTES attributes{};
            attributes.Size = sizeof attributes;
            if (!HidD_GetAttributes(probe.get(), &attributes) || attributes.VendorID != vendorId ||
                attributes.ProductID != productId)
                continue;
            PHIDP_PREPARSED_DATA data = nullptr;
            if (!HidD_GetPreparsedData(probe.get(), &data))
                continue;
            HIDP_CAPS hidCaps{};
            // data must reach HidD_FreePreparsedData() below, so a failure here skips the block,
            // not the round.
            if (HidP_GetCaps(data, &hidCaps) == HIDP_STATUS_SUCCESS) {
                Caps caps;
                caps.usagePage = hidCaps.UsagePage;
                caps.usage = hidCaps.Usage;
                caps.input = hidCaps.InputReportByteLength;
                caps.feature = hidCaps.FeatureReportByteLength;
                caps.inputId = FirstReportId(data, HidP_Input, hidCaps.NumberInputButtonCaps,
                                             hidCaps.NumberInputValueCaps);
                caps.featureId = FirstReportId(data, HidP_Feature, hidCaps.NumberFeatureButtonCaps,
                                               hidCaps.NumberFeatureValueCaps);
                const std::string path = win::Narrow(detail->DevicePath);
                {
                    // Held just for the map, not during the slow device calls. An entry is
                    // replaced when the same path is found again and stays after the device has
                    // gone.
                    std::lock_guard guard(capsLock_);
                    caps_[path] = caps;
                }
                found.push_back(
                    {path, attributes.VendorID, attributes.ProductID, caps.usagePage, caps.usage});
            }
            HidD_FreePreparsedData(data);
        }
        SetupDiDestroyDeviceInfoList(set);
        return found;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        std::lock_guard guard(capsLock_);
        const auto it = caps_.find(path);
        return it == caps_.end() ? std::vector<std::uint8_t>{} : DescriptorOf(it->second);
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        // FILE_FLAG_OVERLAPPED is what lets Read() wait with a limit and cancel; sharing lets
        // other programs keep the device open.
        const HANDLE file = CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD reason = GetLastError();
            error = reason == ERROR_ACCESS_DENIED ? HidOpenError::AccessDenied
                    : reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND ||
                            reason == ERROR_DEVICE_NOT_CONNECTED
                        ? HidOpenError::NotFound
                        : HidOpenError::Other;
            return nullptr;
        }
        error = HidOpenError::None;
        // The new object owns file from here; it is closed when the last user, this object or its
        // sender's function, lets go.
        return std::make_unique<SetupApiHidHandle>(file);
    }

  private:
    std::mutex capsLock_;
    std::map<std::string, Caps> caps_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeSetupApiHidBackend() {
    return std::make_unique<SetupApiHidBackend>();
}

}  // namespace pelorix
