#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Each one names the id of the one before as replaces_id, so the desktop
// shows one Pelorix notification at a time instead of a stack of them.

#include <QObject>
#include <optional>
#include <utility>

#include "platform/desktop_notifications.h"

namespace pelorix {

class BusNotifications : public QObject, public DesktopNotifications {
    Q_OBJECT
  public:
    explicit BusNotifications(QObject* parent = nullptr);
    void Show(const std::string& summary, const std::string& body) override;

  private:
    void Send(const std::string& summary, const std::string& body);

    quint32 lastId_ = 0;
    // A call is out: the next one waits for its id, else both would stack.
    bool waiting_ = false;
    std::optional<std::pair<std::string, std::string>> queued_;
};

}  // namespace pelorix
