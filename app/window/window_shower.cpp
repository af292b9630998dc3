/*
 * Places, hides and shows a top-level window, checking on a timer whether a show has really taken
 * effect. Show asks once and starts the timer; each Check gathers the window's state and lets
 * NextRestoreStep decide whether to wait, ask again or end with shown() or failed(). Hide stops
 * the timer, which ends a show still under way without either signal.
 */
#include "app/window/window_shower.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "ui/window_placement.h"

namespace pelorix {

namespace {

std::vector<PlaceRect> ScreenAreas() {
    std::vector<PlaceRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The available area leaves out panels and docks where the platform reports them.
        const QRect a = screen->availableGeometry();
        areas.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    return areas;
}

PlaceRect ToPlace(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect ToQRect(const PlaceRect& r) {
    return {r.x, r.y, r.width, r.height};
}

}  // namespace

QRect FitOnScreen(const QRect& rect, QPoint screenPoint) {
    const std::vector<PlaceRect> areas = ScreenAreas();
    const int index = ScreenIndexAt(areas, {screenPoint.x(), screenPoint.y()});
    // With no screen to fit into, the rectangle stays as it was.
    if (index < 0)
        return rect;
    return ToQRect(KeptInside(ToPlace(rect), areas[static_cast<std::size_t>(index)]));
}

WindowShower::WindowShower(QWidget* window) : QObject(window), window_(window) {
    timer_.setInterval(kRestoreCheckMs);
    connect(&timer_, &QTimer::timeout, this, &WindowShower::Check);
}

void WindowShower::Place() {
    const QPoint pointer = QCursor::pos();
    const PlaceRect placed = PlaceWindow(ToPlace(QRect(window_->pos(), window_->size())),
                                         ScreenAreas(), {pointer.x(), pointer.y()}, !placed_);
    placed_ = true;
    // Qt sets WA_Moved once a position was given explicitly. Without it the window manager may
    // choose the place, so move is called even when the coordinates already agree.
    if (QPoint(placed.x, placed.y) != window_->pos() || !window_->testAttribute(Qt::WA_Moved))
        window_->move(placed.x, placed.y);
}

void WindowShower::Hide() {
    // A check still pending could otherwise ask for the window again after it was hidden.
    timer_.stop();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->hide();
}

void WindowShower::Show() {
    // Each show counts from the beginning, also when an earlier one is still being checked.
    progress_ = RestoreProgress{};
    Ask();
    timer_.start();
}

void WindowShower::Ask() {
    // Clears only the minimised flag, so a maximised or full-screen state is kept.
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!window_->isVisible())
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void WindowShower::Check() {
    // Null until Qt has created the native window, which then counts as not exposed.
    const QWindow* handle = window_->windowHandle();
    ShownFacts facts;
    facts.visible = window_->isVisible();
    facts.exposed = handle != nullptr && handle->isExposed();
    facts.minimised = window_->isMinimized();
    facts.active = window_->isActiveWindow();
    switch (NextRestoreStep(progress_, facts)) {
        case RestoreStep::Wait:
            break;
        case RestoreStep::Reassert:
            // A request lost between the window manager's events: show anew.
            if (facts.visible && facts.minimised)
                window_->hide();
            Ask();
            break;
        case RestoreStep::Done:
            timer_.stop();
            Q_EMIT shown();
            break;
        case RestoreStep::GiveUp:
            timer_.stop();
            Q_EMIT failed();
            break;
    }
}

}  // namespace pelorix
