#pragma once
// In-memory HID for tests: nodes that record the feature reports sent to them
// and hand out input reports a test pushes, and a backend that lists
// collections and opens handles on those nodes.
//
//   FakeHidBackend backend;
//   auto node = backend.AddMouse("/dev/hidraw2");  // the mouse's three collections
//   ... FindAndOpenDevice(backend, link) ...
//   node->PushInputReport({6, 0xF3});               // a press of button 3
//   node->SentFeatureReports();                     // what the program sent
//   node->Disconnect();                             // unplugged: reads return -1

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/device_link.h"
#include "device/mouse_descriptor.h"
#include "platform/hid.h"

namespace pelorix::test {

// The mouse's report descriptor, in the form the fake nodes keep.
inline const std::vector<std::uint8_t> kMouseReportDescriptor(
    pelorix::kMouseReportDescriptor.begin(), pelorix::kMouseReportDescriptor.end());

// One device node. Every handle opened on it shares its state: one queue of
// input reports (each read takes the oldest) and one record of sent reports.
// Safe to use from several threads.
class FakeHidNode {
  public:
    explicit FakeHidNode(std::string path = "/dev/hidraw0",
                         std::vector<std::uint8_t> descriptor = kMouseReportDescriptor)
        : path_(std::move(path)),
          descriptor_(std::move(descriptor)),
          signal_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeHidNode() { close(signal_); }
    FakeHidNode(const FakeHidNode&) = delete;
    FakeHidNode& operator=(const FakeHidNode&) = delete;

    const std::string& path() const { return path_; }
    const std::vector<std::uint8_t>& descriptor() const { return descriptor_; }

    // Queues one input report (byte 0 is the report ID) and wakes a waiting read.
    void PushInputReport(std::vector<std::uint8_t> report) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            input_.push_back(std::move(report));
        }
        Notify();
    }

    // The device is gone: waiting and later reads return -1, sends fail.
    void Disconnect() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disconnected_ = true;
        }
        Notify();
    }

    // While set, sends fail and are not recorded.
    void SetSendFails(bool fails) {
        std::lock_guard<std::mutex> lock(mutex_);
        sendFails_ = fails;
    }

    // Every feature report sent successfully, with the length it was sent with.
    std::vector<std::vector<std::uint8_t>> SentFeatureReports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    // For sends from another thread: waits until at least count reports were
    // sent; false when timeout passed first.
    bool WaitForSentReports(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
    }

    // Number of input reports not read yet.
    std::size_t PendingInputReports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return input_.size();
    }

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (disconnected_ || sendFails_ || length == 0)
                return false;
            sent_.emplace_back(data, data + length);
        }
        changed_.notify_all();
        return true;
    }

    // Like a hidraw read: a report longer than the buffer is cut to it.
    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto ready = [&] { return disconnected_ || !input_.empty(); };
        if (timeoutMs < 0) {
            changed_.wait(lock, ready);
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
            return 0;
        }
        if (disconnected_)
            return -1;
        return TakeReport(buffer, length);
    }

    // Like a read of a device descriptor polled with wakeFd: 0 once wakeFd is readable.
    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++waits_;
                if (disconnected_)
                    return -1;
                if (!input_.empty())
                    return TakeReport(buffer, length);
            }
            pollfd p[2] = {{signal_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            while (poll(p, 2, -1) < 0) {
            }
            if ((p[1].revents & POLLIN) != 0)
                return 0;
            std::uint64_t count = 0;
            if (read(signal_, &count, sizeof count) < 0) {
                // Taken by another reader; the state is looked at again either way.
            }
        }
    }

    // How often a read without timeout looked at the node: once per report or wake-up.
    int waits() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }

  private:
    // Moves the oldest queued report into buffer; mutex_ is held.
    int TakeReport(std::uint8_t* buffer, std::size_t length) {
        std::vector<std::uint8_t> report = std::move(input_.front());
        input_.pop_front();
        const std::size_t n = std::min(length, report.size());
        if (n > 0)
            std::memcpy(buffer, report.data(), n);
        return static_cast<int>(n);
    }

    void Notify() {
        changed_.notify_all();
        const std::uint64_t one = 1;
        if (write(signal_, &one, sizeof one) < 0) {
            // The counter never comes near overflowing in a test.
        }
    }

    const std::string path_;
    const std::vector<std::uint8_t> descriptor_;
    const int signal_;
    int waits_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> input_;
    std::vector<std::vector<std::uint8_t>> sent_;
    bool disconnected_ = false;
    bool sendFails_ = false;
};

class FakeHidHandle : public HidHandle {
  public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidNode> node) : node_(std::move(node)) {}

    FakeHidNode& node() const { return *node_; }

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return node_->SendFeatureReport(data, length);
    }
    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return node_->ReadInputReport(buffer, length, timeoutMs);
    }
    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) override {
        return node_->ReadInputReportUntilWoken(buffer, length, wakeFd);
    }

  private:
    std::shared_ptr<FakeHidNode> node_;
};

// Lists collections and opens nodes like a real backend. Set it up before use
// and use it from one thread; the nodes it hands out may be shared freely.
class FakeHidBackend : public HidBackend {
  public:
    // A node and its report descriptor; listed only through AddCollection.
    std::shared_ptr<FakeHidNode> AddNode(const std::string& path,
                                         std::vector<std::uint8_t> descriptor) {
        auto node = std::make_shared<FakeHidNode>(path, std::move(descriptor));
        nodes_[path] = node;
        return node;
    }

    void AddCollection(const std::string& path, std::uint16_t usagePage, std::uint16_t usage,
                       std::uint16_t vendorId = kMouseVendorId,
                       std::uint16_t productId = kMouseProductId) {
        collections_.push_back({path, vendorId, productId, usagePage, usage});
    }

    // The mouse with all three collections on one node.
    std::shared_ptr<FakeHidNode> AddMouse(const std::string& path = "/dev/hidraw0") {
        auto node = AddNode(path, kMouseReportDescriptor);
        AddCollection(path, 0x0001, 0x0002);
        AddCollection(path, kReadUsagePage, kVendorUsage);
        AddCollection(path, kWriteUsagePage, kVendorUsage);
        return node;
    }

    // Opens of path fail with error (None lets them succeed again).
    void SetOpenError(const std::string& path, HidOpenError error) { openErrors_[path] = error; }

    std::shared_ptr<FakeHidNode> node(const std::string& path) const {
        const auto it = nodes_.find(path);
        return it == nodes_.end() ? nullptr : it->second;
    }

    // Successful opens of path so far.
    int openCount(const std::string& path) const {
        const auto it = openCounts_.find(path);
        return it == openCounts_.end() ? 0 : it->second;
    }

    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        std::vector<HidCollection> found;
        for (const HidCollection& c : collections_) {
            if (c.vendorId == vendorId && c.productId == productId)
                found.push_back(c);
        }
        return found;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        const auto n = node(path);
        return n == nullptr ? std::vector<std::uint8_t>{} : n->descriptor();
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        const auto failure = openErrors_.find(path);
        if (failure != openErrors_.end() && failure->second != HidOpenError::None) {
            error = failure->second;
            return nullptr;
        }
        auto n = node(path);
        if (n == nullptr) {
            error = HidOpenError::NotFound;
            return nullptr;
        }
        error = HidOpenError::None;
        ++openCounts_[path];
        return std::make_unique<FakeHidHandle>(std::move(n));
    }

  private:
    std::map<std::string, std::shared_ptr<FakeHidNode>> nodes_;
    std::vector<HidCollection> collections_;
    std::map<std::string, HidOpenError> openErrors_;
    std::map<std::string, int> openCounts_;
};

}  // namespace pelorix::test
