#pragma once

#include <cstdint>

namespace pelorix {

// A position in client pixels of a skinned window.
struct SkinPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const SkinPoint&, const SkinPoint&) = default;
};

}  // namespace pelorix
