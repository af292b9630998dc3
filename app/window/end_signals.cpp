#include "app/window/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <csignal>
#include <cstring>

namespace pelorix {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};

void RestoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals)
        sigaction(number, &action, nullptr);
}

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to end; nothing is lost.
    if (write(pipeFds[1], &byte, 1) < 0) {
    }
    // One request to close is enough: a second signal while the program still
    // runs (its close stuck, or a loop that never reads the pipe) ends it the
    // default way instead of being swallowed. sigaction is async-signal-safe.
    RestoreDefaults();
    errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (pipeFds[0] < 0 && pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndSignals)
        sigaction(number, &action, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignals::OnReadable);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &EndSignals::endRequested);
        connect(app, &QCoreApplication::aboutToQuit, this, &EndSignals::endRequested);
    }
}

EndSignals::~EndSignals() {
    // Back to the defaults: after the window has gone, a signal ends the process.
    RestoreDefaults();
}

void EndSignals::OnReadable() {
    unsigned char bytes[64];
    while (read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
    Q_EMIT endRequested();
}

}  // namespace pelorix
