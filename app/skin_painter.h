#pragma once
// Carries out the frame composition's drawing steps with Qt, and turns mask
// pictures into window regions.

#include <QFont>
#include <QImage>
#include <QRegion>
#include <vector>

#include "app/picture_cache.h"
#include "skin/frame_composer.h"
#include "skin/mask_region.h"

namespace pelorix {

QRegion MaskRegionOf(const QImage& mask);
QRegion ToQRegion(const MaskRegion& region);

// Draws steps onto frame (already of the frame's size) in order.
void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font);

}  // namespace pelorix
