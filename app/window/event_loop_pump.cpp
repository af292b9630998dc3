#include "app/window/event_loop_pump.h"

namespace pelorix {

EventLoopPump::EventLoopPump(EventLoop& loop, QObject* parent)
    : QObject(parent), loop_(loop), notifier_(loop.fd(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Run(); });
    // Anything already due (a connection's first answer) is not left waiting.
    Run();
}

void EventLoopPump::Run() {
    // A handler may open a box with a loop of its own; the descriptor stays
    // readable meanwhile and must not spin that loop.
    notifier_.setEnabled(false);
    loop_.DispatchPending();
    notifier_.setEnabled(true);
}

}  // namespace pelorix
