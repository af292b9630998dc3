#pragma once
// Moving the frameless main window by dragging its background. The window
// manager's move starts only once the pointer has moved a drag distance with
// the button held, so a plain click never starts one. A release that still
// reaches the window after the move was asked for means the window manager
// has not taken the pointer yet: on X11 it would then start a move that waits
// for a release already gone, and the window would follow the pointer until
// the next click, so the move is cancelled (_NET_WM_MOVERESIZE_CANCEL).

#include <QPoint>
#include <functional>

class QWidget;

namespace pelorix {

class WindowDrag {
  public:
    struct Hooks {
        // Asks the window manager to move the window with the pointer; false
        // when it will not.
        std::function<bool()> startMove;
        // Takes back a move asked for whose release the window still got.
        std::function<void()> cancelMove;
    };
    WindowDrag(Hooks hooks, int dragDistance)
        : hooks_(std::move(hooks)), dragDistance_(dragDistance) {}

    // A press where a drag moves the window (screen pixels).
    void Pressed(QPoint global);
    // A pointer move; leftHeld: the left button is still down.
    void Moved(QPoint global, bool leftHeld);
    void Released();
    bool moveAsked() const { return asked_; }

  private:
    Hooks hooks_;
    int dragDistance_;
    bool armed_ = false;
    bool asked_ = false;
    QPoint from_;
};

// The hooks for window: Qt's system move, and on X11 the cancel message.
WindowDrag::Hooks SystemMoveHooks(QWidget* window);

}  // namespace pelorix
