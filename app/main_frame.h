#pragma once
// The main window's frame on screen: composes it, paints any part of it, and
// tells which part a state change altered, so a hover repaints only the
// rectangles whose look changed.

#include <QFont>
#include <QPainter>
#include <QRegion>
#include <vector>

#include "app/picture_cache.h"
#include "app/skin_painter.h"
#include "skin/frame_composer.h"

namespace pelorix {

class MainFrame {
  public:
    explicit MainFrame(PictureCache& pictures) : painter_(pictures) {}

    void SetFont(const QFont& font);
    // Paints region of the frame that steps draw, black where no step draws,
    // and remembers steps as the frame on screen.
    void Paint(QPainter& painter, const QRegion& region, std::vector<DrawStep> steps);
    // The pixels that differ between the frame on screen and the one steps
    // draw; all of whole before the first paint and after a font change.
    QRegion Changes(const std::vector<DrawStep>& steps, const QRect& whole);

  private:
    SkinPainter painter_;
    std::vector<DrawStep> shown_;
    QFont font_;
    bool shownValid_ = false;
};

}  // namespace pelorix
