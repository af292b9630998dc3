#pragma once
// Hiding and showing the main window on a real desktop: where it goes on the
// screens, and a show that ends with the window really shown whatever the
// order of the window manager's events (ui/window_restore.h).

#include <QObject>
#include <QRect>
#include <QTimer>

#include "ui/window_restore.h"

class QWidget;

namespace pelorix {

// rect moved the least to lie wholly on the screen that holds the point
// (its usable area), or the nearest one.
QRect FitOnScreen(const QRect& rect, QPoint screenPoint);

class WindowShower : public QObject {
    Q_OBJECT
  public:
    explicit WindowShower(QWidget* window);

    // Hides without minimising first: the toolkit would keep the minimised
    // state and map the window iconic at the next show.
    void Hide();
    // Shows it normal, raised and active; shown() follows once the window
    // manager has it so, failed() when it never does.
    void Show();
    // The position for the coming show: the first time centred on the screen
    // of the pointer, later wholly on a screen. Called before each show.
    void Place();
    bool restoring() const { return timer_.isActive(); }

  Q_SIGNALS:
    void shown();
    void failed();

  private:
    void Ask();
    void Check();

    QWidget* window_;
    QTimer timer_;
    RestoreProgress progress_;
    bool placed_ = false;
};

}  // namespace pelorix
