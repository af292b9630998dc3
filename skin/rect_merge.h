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

// The rectangles to repaint for damaged rects: MergeNearby's, or their
// bounding rectangle when that is at most three times as large as they are
// together. On X11 each rectangle of a repaint is a shared-memory transfer
// with a completion event of its own, and rectangles side by side are cut
// into bands of a few more: one larger transfer costs less.
std::vector<SkinRegion> RepaintRects(std::vector<SkinRegion> rects);

}  // namespace pelorix
