#pragma once
// Which drawing steps differ between two frames, so a hover change repaints
// only what changed instead of the whole window.

#include <cstddef>
#include <vector>

#include "skin/frame_composer.h"

namespace pelorix {

// Positions of the steps of before missing from after (removed) and of those
// of after missing from before (added), both lists read in order (a longest
// common subsequence). The steps the two share keep their order, so a pixel
// outside every listed step looks the same in both frames.
struct StepDiff {
    std::vector<std::size_t> removed;  // into before
    std::vector<std::size_t> added;    // into after
};
StepDiff ChangedSteps(const std::vector<DrawStep>& before, const std::vector<DrawStep>& after);

}  // namespace pelorix
