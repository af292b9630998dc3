#pragma once
// pelorix --verbose: every report to and from the mouse on standard error as
// hex, for a bug report or a look at what the mouse is sent. A HID backend
// around another; no toolkit.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid.h"

namespace pelorix {

// Set once at start by --verbose, before the mouse is first opened.
inline bool& ReportLogRequested() {
    static bool requested = false;
    return requested;
}

class ReportLogHandle : public HidHandle {
  public:
    ReportLogHandle(std::unique_ptr<HidHandle> inner, std::string path)
        : inner_(std::move(inner)), path_(std::move(path)) {}

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        const bool sent = inner_->SendFeatureReport(data, length);
        Log(sent ? "feature report sent" : "feature report NOT sent", data, length);
        return sent;
    }
    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Logged(inner_->ReadInputReport(buffer, length, timeoutMs), buffer);
    }
    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) override {
        return Logged(inner_->ReadInputReportUntilWoken(buffer, length, wakeFd), buffer);
    }
    int ReadInputReportBlocking(std::uint8_t* buffer, std::size_t length) override {
        return Logged(inner_->ReadInputReportBlocking(buffer, length), buffer);
    }

  private:
    int Logged(int read, const std::uint8_t* buffer) {
        if (read > 0)
            Log("input report", buffer, static_cast<std::size_t>(read));
        return read;
    }
    // One write per line, so the listener's and the sender's lines do not mix.
    void Log(const char* what, const std::uint8_t* data, std::size_t length) const {
        // The reports carry their meaning in the first bytes; the rest are zeros.
        constexpr std::size_t kShown = 8;
        std::string line = std::string("pelorix: ") + what + " (" + path_ + "):";
        for (std::size_t i = 0; i < length && i < kShown; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", data[i]);
            line += hex;
        }
        std::cerr << line + "\n" << std::flush;
    }

    std::unique_ptr<HidHandle> inner_;
    std::string path_;
};

class ReportLogBackend : public HidBackend {
  public:
    explicit ReportLogBackend(std::unique_ptr<HidBackend> inner) : inner_(std::move(inner)) {}

    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        return inner_->Enumerate(vendorId, productId);
    }
    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }
    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        std::unique_ptr<HidHandle> handle = inner_->Open(path, error);
        if (!handle)
            return handle;
        return std::make_unique<ReportLogHandle>(std::move(handle), path);
    }

  private:
    std::unique_ptr<HidBackend> inner_;
};

}  // namespace pelorix
