#include "skin/frame_diff.h"

#include <algorithm>
#include <cstddef>

namespace pelorix {

std::vector<DrawStep> ChangedSteps(const std::vector<DrawStep>& before,
                                   const std::vector<DrawStep>& after) {
    // A hover change touches a few steps in the middle: trim the shared ends
    // before the quadratic part.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tailB = before.size();
    std::size_t tailA = after.size();
    while (tailB > head && tailA > head && before[tailB - 1] == after[tailA - 1]) {
        --tailB;
        --tailA;
    }
    const std::size_t n = tailB - head;
    const std::size_t m = tailA - head;
    // lcs[i][j]: longest common subsequence of the middle parts from i and j on.
    std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            lcs[i][j] = before[head + i] == after[head + j]
                            ? lcs[i + 1][j + 1] + 1
                            : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    std::vector<DrawStep> changed;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && before[head + i] == after[head + j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && lcs[i + 1][j] >= lcs[i][j + 1])) {
            changed.push_back(before[head + i++]);
        } else {
            changed.push_back(after[head + j++]);
        }
    }
    return changed;
}

}  // namespace pelorix
