/*
 * Picks a screen for a window and clamps the window into it. PlaceWindow gets the pointer's screen
 * from ScreenIndexAt and centres there on the first show; later the largest overlap decides. Both
 * routes end in KeptInside, which treats each axis on its own.
 */
#include "ui/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pelorix {

namespace {

int Overlap(const PlaceRect& a, const PlaceRect& b) {
    const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Both sides must be positive: two negative gaps would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

int Axis(int position, int length, int areaStart, int areaLength) {
    if (length >= areaLength)
        return areaStart;
    // The length is below areaLength here, so the bounds are in the order std::clamp requires. In
    // an area from 0 to 1000, length 300 at position 900 moves to 700.
    return std::clamp(position, areaStart, areaStart + areaLength - length);
}

std::int64_t DistanceSquared(const PlaceRect& r, PlacePoint p) {
    // The right edge is exclusive: with x 0 and width 100, a point at 100 is 1 away.
    const std::int64_t dx =
        p.x < r.x ? r.x - p.x : (p.x >= r.x + r.width ? p.x - (r.x + r.width - 1) : 0);
    const std::int64_t dy =
        p.y < r.y ? r.y - p.y : (p.y >= r.y + r.height ? p.y - (r.y + r.height - 1) : 0);
    return dx * dx + dy * dy;
}

}  // namespace

PlaceRect KeptInside(PlaceRect rect, PlaceRect area) {
    rect.x = Axis(rect.x, rect.width, area.x, area.width);
    rect.y = Axis(rect.y, rect.height, area.y, area.height);
    return rect;
}

int ScreenIndexAt(std::span<const PlaceRect> screens, PlacePoint point) {
    int best = -1;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const std::int64_t d = DistanceSquared(screens[i], point);
        // Strict, so the first of equally near screens wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

PlaceRect PlaceWindow(PlaceRect window, std::span<const PlaceRect> screens, PlacePoint pointer,
                      bool firstShow) {
    const int pointerScreen = ScreenIndexAt(screens, pointer);
    if (pointerScreen < 0)
        return window;
    if (firstShow) {
        const PlaceRect& area = screens[static_cast<std::size_t>(pointerScreen)];
        window.x = area.x + (area.width - window.width) / 2;
        window.y = area.y + (area.height - window.height) / 2;
        return KeptInside(window, area);
    }
    int best = pointerScreen;
    int bestOverlap = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const int overlap = Overlap(window, screens[i]);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = static_cast<int>(i);
        }
    }
    return KeptInside(window, screens[static_cast<std::size_t>(best)]);
}

}  // namespace pelorix
