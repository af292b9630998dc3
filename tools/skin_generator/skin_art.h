#pragma once
// Composes the skin's pictures from the layout: the three pages of the main
// window in each state, the masks, the DPI knob, the two function menus and
// the warning dialog.

#include <QImage>
#include <string>
#include <vector>

#include "tools/skin_generator/paint_kit.h"
#include "tools/skin_generator/skin_model.h"

namespace pelorix::skin_generator {

struct NamedPicture {
    std::string fileName;
    QImage image;
    bool mask = false;  // masks are saved with less loss, so their edges stay sharp
};

// Every picture the program loads from the skin folder, drawn at scale 1 or
// 2 (then under the "@2x" names). Kinds the painter does not know are listed
// in *unknownKinds (the pictures are then incomplete).
std::vector<NamedPicture> RenderSkin(const SkinModel& model, int scale,
                                     std::vector<std::string>* unknownKinds);

}  // namespace pelorix::skin_generator
