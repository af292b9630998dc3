#include "skin/frame_diff.h"

#include <algorithm>
#include <cstddef>

namespace pelorix {

std::vector<DrawStep> ChangedSteps(const std::vector<DrawStep>& before,
                                   const std::vector<DrawStep>& after) {
    // A hover change touches a few steps in the middle: trim the shared ends
    // before the search.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tailB = before.size();
    std::size_t tailA = after.size();
    while (tailB > head && tailA > head && before[tailB - 1] == after[tailA - 1]) {
        --tailB;
        --tailA;
    }
    // Myers' shortest edit script: a hover change is a few steps apart, so
    // this costs a few passes over the lists, where a full table of the
    // longest common subsequence would compare every pair of steps.
    const auto n = static_cast<std::ptrdiff_t>(tailB - head);
    const auto m = static_cast<std::ptrdiff_t>(tailA - head);
    const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        return before[head + static_cast<std::size_t>(x)] ==
               after[head + static_cast<std::size_t>(y)];
    };
    const std::ptrdiff_t offset = n + m + 1;
    // furthest[offset + k]: the furthest x reached on diagonal k = x - y.
    std::vector<std::ptrdiff_t> furthest(static_cast<std::size_t>(2 * offset + 1), 0);
    auto at = [&](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) -> std::ptrdiff_t& {
        return v[static_cast<std::size_t>(offset + k)];
    };
    // The furthest points before each round, to walk the script back.
    std::vector<std::vector<std::ptrdiff_t>> rounds;
    std::ptrdiff_t d = 0;
    for (;; ++d) {
        rounds.push_back(furthest);
        bool done = false;
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = k == -d || (k != d && at(furthest, k - 1) < at(furthest, k + 1))
                                   ? at(furthest, k + 1)
                                   : at(furthest, k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            at(furthest, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    std::vector<DrawStep> changed;
    std::ptrdiff_t x = n;
    std::ptrdiff_t y = m;
    for (; d > 0; --d) {
        std::vector<std::ptrdiff_t>& v = rounds[static_cast<std::size_t>(d)];
        const std::ptrdiff_t k = x - y;
        const bool down = k == -d || (k != d && at(v, k - 1) < at(v, k + 1));
        const std::ptrdiff_t prevK = down ? k + 1 : k - 1;
        const std::ptrdiff_t prevX = at(v, prevK);
        const std::ptrdiff_t prevY = prevX - prevK;
        if (down)
            changed.push_back(after[head + static_cast<std::size_t>(prevY)]);
        else
            changed.push_back(before[head + static_cast<std::size_t>(prevX)]);
        x = prevX;
        y = prevY;
    }
    return changed;
}

}  // namespace pelorix
