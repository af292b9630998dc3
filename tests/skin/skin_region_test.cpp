/*
 * Checks the half-open bounds test and the edge arithmetic of skin regions with fixed values,
 * including sizes of zero or below and origins next to the 32-bit limits. The two tests are plain
 * value comparisons and share no state beyond the limit constants.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "skin/skin_layout.h"

namespace pelorix {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(SkinRegionTest, ContainsIncludesLeftTopAndExcludesRightBottom) {
    struct Case {
        SkinRegion region;
        std::int32_t px, py;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 10, 20, true},   // top-left corner
        {{10, 20, 30, 40}, 39, 59, true},   // last pixel
        {{10, 20, 30, 40}, 40, 20, false},  // right edge
        {{10, 20, 30, 40}, 10, 60, false},  // bottom edge
        {{10, 20, 30, 40}, 9, 20, false},
        {{10, 20, 30, 40}, 10, 19, false},
        {{10, 20, 0, 40}, 10, 20, false},  // zero width
        {{10, 20, 30, 0}, 10, 20, false},  // zero height
        {{10, 20, -5, 40}, 8, 20, false},  // negative width
        {{-10, -10, 5, 5}, -6, -6, true},
        // Edges past the 32-bit range must not wrap around.
        {{kMax - 1, 0, 10, 10}, kMax, 5, true},
        {{kMax - 1, 0, 10, 10}, kMin, 5, false},
    };
    for (const Case& c : cases) {
        // The rows share one assertion, so the trace names the region and point of the row that
        // failed.
        SCOPED_TRACE(::testing::Message()
                     << c.region.x << "," << c.region.y << "," << c.region.width << ","
                     << c.region.height << " at " << c.px << "," << c.py);
        EXPECT_EQ(c.region.Contains(c.px, c.py), c.inside);
    }
}

TEST(SkinRegionTest, EdgesAddSizeToOriginAndSaturate) {
    EXPECT_EQ(EdgesOf({10, 20, 30, 40}), (SkinRect{10, 20, 40, 60}));
    // A negative size is added as it stands: 5 + -8 puts the bottom at -3, above the top.
    EXPECT_EQ(EdgesOf({-10, 5, 4, -8}), (SkinRect{-10, 5, -6, -3}));
    // kMax - 5 + 100 stops at kMax, and kMin + 5 - 100 stops at kMin.
    EXPECT_EQ(EdgesOf({kMax - 5, kMin + 5, 100, -100}), (SkinRect{kMax - 5, kMin + 5, kMax, kMin}));
}

}  // namespace
}  // namespace pelorix
