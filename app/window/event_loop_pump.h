#pragma once
// Runs an EventLoop (the driver's bus and watches) from Qt's event loop on
// the same thread: what is due runs when its descriptor turns readable, and
// the loop prepares its descriptor each time before Qt's loop sleeps.

#include <QObject>
#include <QSocketNotifier>

#include "platform/event_loop.h"

namespace pelorix {

class EventLoopPump : public QObject {
  public:
    // loop outlives the pump.
    explicit EventLoopPump(EventLoop& loop, QObject* parent = nullptr);

  private:
    void Run();

    EventLoop& loop_;
    QSocketNotifier notifier_;
};

}  // namespace pelorix
