#pragma once
// Merges the rectangles a change damaged into a few larger ones: each
// rectangle repainted costs a clip and a copy per picture of its own, so two
// near each other are cheaper as one, at the price of repainting the few
// unchanged pixels between them.

#include <vector>

#include "skin/skin_layout.h"

namespace pelorix {

// Empty rectangles are dropped; two are merged while their bounding
// rectangle is at most half again as large as the two together. Every pixel
// of rects lies in the result.
std::vector<SkinRegion> MergeNearby(std::vector<SkinRegion> rects);

}  // namespace pelorix
