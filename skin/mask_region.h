#pragma once
// Window shapes from mask pictures: a pixel is inside when some channel is
// at most 100, so a black-on-white mask survives compression noise.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "skin/skin_layout.h"

namespace pelorix {

inline constexpr std::uint8_t kMaskThreshold = 100;

// A set of pixels as rectangles in y-x banded order (sorted by top, then
// left; the rectangles of one band share top and height; no two touch within
// a band), the form a toolkit region is built from directly.
struct MaskRegion {
    std::vector<SkinRegion> rects;

    bool Contains(std::int32_t x, std::int32_t y) const;
    bool IsEmpty() const { return rects.empty(); }

    friend bool operator==(const MaskRegion&, const MaskRegion&) = default;
};

// rgb holds height rows of width pixels, three bytes each (red, green, blue),
// each row starting bytesPerLine after the one before. A buffer too short for
// that is taken as all outside.
MaskRegion BuildMaskRegion(std::span<const std::uint8_t> rgb, std::int32_t width,
                           std::int32_t height, std::size_t bytesPerLine);

// region without rect.
MaskRegion Subtract(const MaskRegion& region, const SkinRegion& rect);

// The part of the window's shape that skin repaints of the advanced page
// cover: everything but the macro name box and the two lists; the repeat count
// box is repainted under.
MaskRegion PaintRegionOf(const MaskRegion& windowRegion, const SkinLayout& layout);

}  // namespace pelorix
