/*
 * Turns mask pictures into banded rectangles and cuts rectangles out of them. Both building and
 * subtracting work on one intermediate form, sorted runs of pixels keyed by row, and leave it to
 * one banding step to turn rows back into rectangles. The coordinates are 64-bit in between, so a
 * right or bottom edge past the 32-bit range does not overflow. The paint region is the window's
 * shape after three subtractions in a row.
 */
#include "skin/mask_region.h"

#include <algorithm>
#include <limits>
#include <map>

namespace pelorix {
namespace {

// Half-open runs [first, second) of one row.
using Row = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Rows keyed by y; rows missing from the map are empty.
using Rows = std::map<std::int64_t, Row>;

Rows RowsOf(const MaskRegion& region) {
    Rows rows;
    for (const SkinRegion& r : region.rects) {
        for (std::int64_t y = r.y; y < std::int64_t{r.y} + r.height; ++y)
            rows[y].emplace_back(r.x, std::int64_t{r.x} + r.width);
    }
    // Banding compares rows run by run, so equal rows must list their runs in the same order.
    for (auto& [y, row] : rows)
        std::sort(row.begin(), row.end());
    return rows;
}

std::int32_t Narrow(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Joins vertically adjacent rows with the same runs into bands.
MaskRegion Banded(const Rows& rows) {
    MaskRegion region;
    // Points at a row inside the map, which stays unchanged while the bands are built.
    const Row* bandRow = nullptr;
    std::int64_t bandTop = 0;
    std::int64_t bandBottom = 0;
    auto flush = [&] {
        if (bandRow == nullptr)
            return;
        for (const auto& [x0, x1] : *bandRow)
            region.rects.push_back(
                {Narrow(x0), Narrow(bandTop), Narrow(x1 - x0), Narrow(bandBottom - bandTop)});
        bandRow = nullptr;
    };
    for (const auto& [y, row] : rows) {
        // A row can be present without runs: a mask row with no inside pixel, or one that a
        // subtraction emptied. It ends the band.
        if (row.empty()) {
            flush();
            continue;
        }
        // The test on y keeps a gap open: equal runs [2, 5) in rows 0, 1 and 3 give {2, 0, 3, 2}
        // and {2, 3, 3, 1}.
        if (bandRow != nullptr && y == bandBottom && *bandRow == row) {
            ++bandBottom;
            continue;
        }
        flush();
        bandRow = &row;
        bandTop = y;
        bandBottom = y + 1;
    }
    flush();
    return region;
}

}  // namespace

bool MaskRegion::Contains(std::int32_t x, std::int32_t y) const {
    return std::any_of(rects.begin(), rects.end(),
                       [&](const SkinRegion& r) { return r.Contains(x, y); });
}

MaskRegion BuildMaskRegion(std::span<const std::uint8_t> rgb, std::int32_t width,
                           std::int32_t height, std::size_t bytesPerLine) {
    if (width <= 0 || height <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // The last row needs only its pixels, not the padding: width 3, height 2 and 12 bytes per line
    // take 12 + 9 = 21 bytes.
    if (bytesPerLine < w * 3 || rgb.size() < (h - 1) * bytesPerLine + w * 3)
        return {};
    Rows rows;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* line = rgb.data() + y * bytesPerLine;
        Row& row = rows[static_cast<std::int64_t>(y)];
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = line + x * 3;
            const bool inside =
                p[0] <= kMaskThreshold || p[1] <= kMaskThreshold || p[2] <= kMaskThreshold;
            if (!inside)
                continue;
            const auto px = static_cast<std::int64_t>(x);
            if (!row.empty() && row.back().second == px)
                row.back().second = px + 1;
            else
                row.emplace_back(px, px + 1);
        }
    }
    return Banded(rows);
}

MaskRegion Subtract(const MaskRegion& region, const SkinRegion& rect) {
    if (rect.width <= 0 || rect.height <= 0)
        return region;
    const std::int64_t left = rect.x;
    const std::int64_t right = left + rect.width;
    Rows rows = RowsOf(region);
    for (auto& [y, row] : rows) {
        if (y < rect.y || y >= std::int64_t{rect.y} + rect.height)
            continue;
        Row kept;
        // A run that spans the rectangle leaves two pieces: [0, 10) without 3..6 becomes [0, 3)
        // and [6, 10). A run wholly covered leaves none.
        for (const auto& [x0, x1] : row) {
            if (x0 < left)
                kept.emplace_back(x0, std::min(x1, left));
            if (x1 > right)
                kept.emplace_back(std::max(x0, right), x1);
        }
        row = std::move(kept);
    }
    return Banded(rows);
}

MaskRegion PaintRegionOf(const MaskRegion& windowRegion, const SkinLayout& layout) {
    MaskRegion region = Subtract(windowRegion, layout.macroNameEditRect.region);
    region = Subtract(region, layout.eventListRect.region);
    return Subtract(region, layout.macroListRect.region);
}

}  // namespace pelorix
