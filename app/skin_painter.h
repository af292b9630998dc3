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

// Makes frame a black picture of size (logical pixels) at the device pixel
// ratio: texts and pictures are then drawn at the device's resolution.
void ResetFrame(QImage& frame, QSize size, qreal devicePixelRatio);

// Draws steps onto frame (already of the frame's size) in order. A frame with
// a device pixel ratio above 1 takes the "@2x" pictures where there are any.
void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font);

}  // namespace pelorix
