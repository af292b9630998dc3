#pragma once
// The main window's frame on screen: composes it, paints any part of it, and
// tells which part a state change altered, so a hover repaints only the
// rectangles whose look changed.

#include <QFont>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "app/window/picture_cache.h"
#include "app/window/skin_painter.h"
#include "skin/frame_composer.h"

namespace pelorix {

// A frame's steps with the pixels each can change, worked out once for
// both the comparison with the frame on screen and the paint.
struct PlannedFrame {
    std::uint64_t id = 0;  // one per planning, never reused
    std::vector<DrawStep> steps;
    std::vector<QRect> bounds;
};
using FrameRef = std::shared_ptr<const PlannedFrame>;

class MainFrame {
  public:
    explicit MainFrame(PictureCache& pictures) : painter_(pictures) {}

    void SetFont(const QFont& font);
    // Frames are remembered with the layout's address: after the layout was
    // read again in place, none of them may serve.
    void ForgetPlans();
    // The frame inputs compose: one of the last few planned when inputs equal
    // theirs (a pointer going back and forth over a slot), else composed now.
    FrameRef Plan(const FrameInputs& inputs);
    FrameRef Plan(std::vector<DrawStep> steps);
    // Paints region of the frame, black where no step draws, and remembers
    // it as the frame on screen. The painter's state is left as it was.
    void Paint(QPainter& painter, const QRegion& region, FrameRef frame);
    // The rectangles of whole to repaint (RepaintRects) for every pixel that
    // differs between the frame on screen and frame; all of whole before the
    // first paint and after a font change.
    QList<QRect> Changes(const FrameRef& frame, const QRect& whole);

  private:
    struct Remembered {
        FrameInputs inputs;
        FrameRef frame;
    };
    struct Difference {
        std::uint64_t from;
        std::uint64_t to;
        QList<QRect> rects;
    };
    static constexpr std::size_t kFramesKept = 4;
    static constexpr std::size_t kDifferencesKept = 8;

    SkinPainter painter_;
    std::list<Remembered> recent_;  // newest first
    std::deque<Difference> differences_;
    FrameRef shown_;
    QFont font_;
    std::uint64_t lastId_ = 0;
};

}  // namespace pelorix
