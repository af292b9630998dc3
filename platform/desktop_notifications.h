#pragma once
// Desktop notifications, as a small interface: the window sends them over the
// session bus (org.freedesktop.Notifications), tests record them.

#include <string>

namespace pelorix {

class DesktopNotifications {
  public:
    virtual ~DesktopNotifications() = default;
    // Shows summary and body, replacing the notification this object showed
    // before (if the desktop still shows it) instead of adding one more.
    virtual void Show(const std::string& summary, const std::string& body) = 0;
};

}  // namespace pelorix
