#pragma once
// Runs an EventLoop (the driver's bus and watches) from Qt's event loop on
// the same thread: its descriptor is watched, and what is due runs when it
// turns readable.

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
