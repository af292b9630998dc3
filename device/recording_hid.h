#pragma once
// A device that keeps every feature report sent to it and has no input: used
// to show what an upload would send without a mouse.

#include <cstdint>
#include <vector>

#include "platform/hid.h"

namespace pelorix {

class RecordingHidHandle : public HidHandle {
  public:
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        sent.emplace_back(data, data + length);
        return true;
    }
    int ReadInputReport(std::uint8_t*, std::size_t, int) override { return -1; }

    std::vector<std::vector<std::uint8_t>> sent;
};

}  // namespace pelorix
