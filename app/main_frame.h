#pragma once
// The main window's frame on screen: composes it, paints any part of it, and
// tells which part a state change altered, so a hover repaints only the
// rectangles whose look changed.

#include <QFont>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <vector>

#include "app/picture_cache.h"
#include "app/skin_painter.h"
#include "skin/frame_composer.h"

namespace pelorix {

// A frame's steps with the pixels each can change, worked out once for
// both the comparison with the frame on screen and the paint.
struct PlannedFrame {
    std::vector<DrawStep> steps;
    std::vector<QRect> bounds;
};

class MainFrame {
  public:
    explicit MainFrame(PictureCache& pictures) : painter_(pictures) {}

    void SetFont(const QFont& font);
    PlannedFrame Plan(std::vector<DrawStep> steps);
    // Paints region of the frame, black where no step draws, and remembers
    // it as the frame on screen.
    void Paint(QPainter& painter, const QRegion& region, PlannedFrame frame);
    // The rectangles of whole to repaint (RepaintRects) for every pixel that
    // differs between the frame on screen and frame; all of whole before the
    // first paint and after a font change.
    QList<QRect> Changes(const PlannedFrame& frame, const QRect& whole);

  private:
    SkinPainter painter_;
    PlannedFrame shown_;
    QFont font_;
    bool shownValid_ = false;
};

}  // namespace pelorix
