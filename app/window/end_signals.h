#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (systemd stopping the unit, logout, Ctrl+C
// in a terminal) and the end of the desktop session into one Qt signal on the
// event loop, so that the window closes the way Exit does instead of dying.
// The handlers only write the signal's number into a pipe that the event loop
// watches, and put the default actions back: the first signal asks for the
// close, a second one while the program still runs ends it at once.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace pelorix {

class EndSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; one object at a time. The session-end signals
    // of the application (commitDataRequest, aboutToQuit) are watched too.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    bool installed() const { return notifier_ != nullptr; }

  Q_SIGNALS:
    // A signal arrived or the session ends: the program should close now.
    void endRequested();

  private:
    void OnReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pelorix
