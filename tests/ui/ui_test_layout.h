#pragma once
// A small synthetic layout: every region of the three pages has its own
// place, so a point picks exactly one region, and every label names its entry.

#include <cstddef>
#include <string>

#include "skin/skin_layout.h"
#include "skin/skin_point.h"

namespace pelorix::testing {

// The advanced page's fire slider, wide enough for exact arithmetic.
inline constexpr SkinRegion kFireSlider{300, 300, 200, 10};

inline SkinLayout TestLayout() {
    SkinLayout layout;
    for (std::size_t i = 0; i < layout.mainRegions.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        layout.mainRegions[i] = {(n % 10) * 20, (n / 10) * 20, 10 + n % 3, 8 + n % 5};
        layout.mainLabels[i] = "m" + std::to_string(i);
    }
    for (std::size_t i = 0; i < layout.advancedRegions.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        layout.advancedRegions[i] = {300 + (n % 10) * 20, (n / 10) * 20, 10, 10};
        layout.advancedLabels[i] = "a" + std::to_string(i);
    }
    layout.advancedRegions[30] = kFireSlider;
    for (std::size_t i = 0; i < layout.colorRegions.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        layout.colorRegions[i] = {600 + n * 20, 0, 10, 10};
        layout.colorLabels[i] = "c" + std::to_string(i);
    }
    for (std::size_t k = 0; k < layout.functionNames.size(); ++k)
        layout.functionNames[k] = "f" + std::to_string(k + 1);
    return layout;
}

inline SkinPoint CentreOf(const SkinRegion& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// A point outside every region of every page.
inline constexpr SkinPoint kNowhere{5, 500};

}  // namespace pelorix::testing
