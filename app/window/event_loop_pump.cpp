#include "app/window/event_loop_pump.h"

#include <QAbstractEventDispatcher>

namespace pelorix {

EventLoopPump::EventLoopPump(EventLoop& loop, QObject* parent)
    : QObject(parent), loop_(loop), notifier_(loop.fd(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Run(); });
    // At each turn of Qt's loop, before it sleeps or polls, the EventLoop
    // prepares too: a connection attached since (its descriptor is armed
    // only then), or a message queued outside the loop's turn, waits for
    // nothing else.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Run(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { Run(); });
    }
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
