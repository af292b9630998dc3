#pragma once
// Takes the keyboards away from every other program while a macro is being
// recorded: each keyboard's event device that can be opened is grabbed
// (EVIOCGRAB), so neither the desktop nor any program sees its keys, and its
// key events are read here instead. Without access to the devices (the usual
// case for a user outside the input group) nothing is grabbed and recording
// relies on the toolkit's keyboard grab.

#include <QObject>
#include <string>
#include <vector>

struct libevdev;
class QSocketNotifier;

namespace pelorix {

class EvdevKeyboardGrab : public QObject {
    Q_OBJECT
  public:
    explicit EvdevKeyboardGrab(QObject* parent = nullptr);
    ~EvdevKeyboardGrab() override;

    // Grabs every keyboard among folder's event* devices; the number grabbed.
    // Devices that also move a pointer are left alone, so the mouse can
    // always click Stop.
    int Start(const std::string& folder = "/dev/input");
    void Stop();
    int grabbed() const { return static_cast<int>(devices_.size()); }

  Q_SIGNALS:
    // A key of a grabbed keyboard went down (or repeats) or up; code is the
    // kernel's key code, the modifier states are those before this key.
    void keyEvent(int code, bool press, bool altHeld, bool controlHeld);

  private:
    struct Device {
        int fd = -1;
        libevdev* dev = nullptr;
        QSocketNotifier* notifier = nullptr;
    };
    void Drain(int fd);
    void Close(Device& device);

    std::vector<Device> devices_;
    int altsHeld_ = 0;
    int controlsHeld_ = 0;
};

}  // namespace pelorix
