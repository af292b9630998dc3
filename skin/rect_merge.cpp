/*
 * Reduces damaged rectangles to fewer, larger ones by comparing the area of a bounding rectangle
 * with the summed areas of what it would replace. Pairs are merged first under a strict limit; the
 * repaint list then tries a single rectangle for everything under a looser one.
 */
#include "skin/rect_merge.h"

#include <algorithm>
#include <cstdint>

namespace pelorix {
namespace {

std::int64_t Area(const SkinRegion& r) {
    return static_cast<std::int64_t>(r.width) * r.height;
}

SkinRegion Bounding(const SkinRegion& a, const SkinRegion& b) {
    const std::int32_t left = std::min(a.x, b.x);
    const std::int32_t top = std::min(a.y, b.y);
    const std::int32_t right = std::max(a.x + a.width, b.x + b.width);
    const std::int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

std::vector<SkinRegion> MergeNearby(std::vector<SkinRegion> rects) {
    // Dropped first, since even an empty rectangle's position would stretch a bounding rectangle.
    std::erase_if(rects, [](const SkinRegion& r) { return r.width <= 0 || r.height <= 0; });
    // A merged rectangle may now reach another one: look again until nothing merges.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size();) {
                const SkinRegion both = Bounding(rects[i], rects[j]);
                // One and a half times in whole numbers. Two 10 x 10 squares 5 apart: 250 * 2 <=
                // 200 * 3, merged; 11 apart: 310 * 2 > 600, kept.
                if (Area(both) * 2 <= (Area(rects[i]) + Area(rects[j])) * 3) {
                    rects[i] = both;
                    // The next rectangle moves into place j, so j stays.
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
    return rects;
}

std::vector<SkinRegion> RepaintRects(std::vector<SkinRegion> rects) {
    std::vector<SkinRegion> merged = MergeNearby(std::move(rects));
    if (merged.size() < 2)
        return merged;
    SkinRegion all = merged.front();
    std::int64_t area = 0;
    for (const SkinRegion& r : merged) {
        all = Bounding(all, r);
        area += Area(r);
    }
    // Overlapping parts count twice in the sum. Two 10 x 10 squares 40 apart are bounded by 60 x
    // 10 = 600, just within 200 * 3, and become one.
    if (Area(all) <= area * 3)
        return {all};
    return merged;
}

}  // namespace pelorix
