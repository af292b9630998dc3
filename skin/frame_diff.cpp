#include "skin/frame_diff.h"

#include <cstddef>

namespace pelorix {

StepDiff ChangedSteps(const std::vector<DrawStep>& before, const std::vector<DrawStep>& after) {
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
    using Index = std::ptrdiff_t;
    const auto n = static_cast<Index>(tailB - head);
    const auto m = static_cast<Index>(tailA - head);
    const auto same = [&](Index x, Index y) {
        return before[head + static_cast<std::size_t>(x)] ==
               after[head + static_cast<std::size_t>(y)];
    };
    // Round d keeps the furthest x of each diagonal k = x - y in -d..d, all
    // rounds one after another in trace: round d starts at d * d.
    std::vector<Index> trace;
    const auto at = [&trace](Index d, Index k) -> Index& {
        return trace[static_cast<std::size_t>(d * d + k + d)];
    };
    // The furthest x of diagonal k after round d - 1; nothing before round 0.
    const auto previous = [&](Index d, Index k) -> Index {
        return d == 0 || k < -(d - 1) || k > d - 1 ? 0 : at(d - 1, k);
    };
    const auto goesDown = [&](Index d, Index k) {
        return k == -d || (k != d && previous(d, k - 1) < previous(d, k + 1));
    };
    Index d = 0;
    for (bool done = false; !done; ++d) {
        trace.resize(static_cast<std::size_t>((d + 1) * (d + 1)));
        for (Index k = -d; k <= d; ++k) {
            if ((k + d) % 2 != 0) {
                at(d, k) = 0;  // not reached in this round
                continue;
            }
            Index x = goesDown(d, k) ? previous(d, k + 1) : previous(d, k - 1) + 1;
            Index y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            at(d, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
    }
    --d;  // the round that reached the end
    StepDiff diff;
    Index x = n;
    Index y = m;
    for (; d > 0; --d) {
        const Index k = x - y;
        const bool down = goesDown(d, k);
        const Index prevK = down ? k + 1 : k - 1;
        const Index prevX = at(d - 1, prevK);
        const Index prevY = prevX - prevK;
        if (down)
            diff.added.push_back(head + static_cast<std::size_t>(prevY));
        else
            diff.removed.push_back(head + static_cast<std::size_t>(prevX));
        x = prevX;
        y = prevY;
    }
    return diff;
}

}  // namespace pelorix
