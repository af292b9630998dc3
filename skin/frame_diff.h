#pragma once
// Which drawing steps differ between two frames, so a hover change repaints
// only what changed instead of the whole window.

#include <vector>

#include "skin/frame_composer.h"

namespace pelorix {

// The steps of before missing from after and those of after missing from
// before, both lists read in order (a longest common subsequence). The steps
// the two share keep their order, so a pixel outside every returned step looks
// the same in both frames.
std::vector<DrawStep> ChangedSteps(const std::vector<DrawStep>& before,
                                   const std::vector<DrawStep>& after);

}  // namespace pelorix
