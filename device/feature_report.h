#pragma once
// The feature reports sent to the mouse's write collection: report ID 7, a
// command byte, two parameter bytes, zeros up to the collection's feature
// report length. One lock covers building and sending a report, because the
// user-interface thread and the executor both send.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/hid.h"

namespace pelorix {

inline constexpr std::uint8_t kFeatureReportId = 7;
inline constexpr std::uint8_t CMD_SET_BUTTON = 0x10;
inline constexpr std::uint8_t CMD_SET_WHEEL = 0x11;
inline constexpr std::uint8_t CMD_SET_DPI = 0x09;
inline constexpr std::uint8_t CMD_SET_FIRE = 0x12;
inline constexpr std::uint8_t CMD_CLOSING = 0x20;
inline constexpr std::size_t kFeatureReportBufferSize = 256;

// Bit 7 set, the DPI step in bits 4-6, the lighting value in bits 0-3 (for
// values in range): ((step + 8) * 16 + lighting) modulo 256.
inline std::uint8_t DpiLightingByte(int step, int lighting) {
    return static_cast<std::uint8_t>(((step + 8) * 16 + lighting) & 0xFF);
}

class FeatureReportSender {
  public:
    using Logger = std::function<void(const std::string&)>;

    // handle may be null (no device): reports are then skipped.
    FeatureReportSender(HidHandle* handle, int featureReportLength, Logger log = {});

    // Builds 07 command p1 p2 00 ... and sends it with the feature report length.
    // False when nothing was sent or the send failed (the backends give up on a
    // device that does not take it within about a second); callers go on either way.
    bool Send(std::uint8_t command, std::uint8_t p1, std::uint8_t p2);

  private:
    std::mutex lock_;
    std::array<std::uint8_t, kFeatureReportBufferSize> featureReport_{};
    HidHandle* handle_;
    int length_;
    Logger log_;
    std::atomic<bool> tooLongLogged_{false};
    std::atomic<bool> failureLogged_{false};
};

}  // namespace pelorix
