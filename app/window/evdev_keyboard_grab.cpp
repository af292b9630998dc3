/*
 * Grabs keyboards through libevdev and turns their input into keyEvent signals. Start opens,
 * checks and grabs each device and gives it a notifier; when a device becomes readable, Drain
 * reads it until nothing is left. The counts of held Alt and Ctrl keys are shared by all grabbed
 * keyboards, so a modifier on one applies to keys on another. Stop, also run by Start and the
 * destructor, releases everything.
 */
#include "app/window/evdev_keyboard_grab.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace pelorix {

namespace {

bool IsKeyboard(const libevdev* dev) {
    // Devices such as power buttons also report keys; only one with all four of these counts as a
    // keyboard.
    for (const unsigned code : {KEY_A, KEY_Z, KEY_SPACE, KEY_ENTER}) {
        if (!libevdev_has_event_code(dev, EV_KEY, code))
            return false;
    }
    // A device that also moves a pointer (a keyboard with a touchpad, or our
    // own virtual device) must keep working.
    return !libevdev_has_event_type(dev, EV_REL) && !libevdev_has_event_type(dev, EV_ABS);
}

// The change in the held count: 1 for a press, -1 for a release, 0 for a repeat. With both Alt
// keys down the count is 2, so releasing one still leaves Alt held.
int HeldDelta(bool press, int value) {
    if (value == 2)
        return 0;  // a repeat changes nothing
    return press ? 1 : -1;
}

}  // namespace

EvdevKeyboardGrab::EvdevKeyboardGrab(QObject* parent) : QObject(parent) {}

EvdevKeyboardGrab::~EvdevKeyboardGrab() {
    Stop();
}

int EvdevKeyboardGrab::Start(const std::string& folder) {
    Stop();
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop and a result of 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind("event", 0) != 0)
            continue;
        Device device;
        device.fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device.fd < 0)
            continue;
        // The grab comes last, so a device that is no keyboard is never taken away.
        if (libevdev_new_from_fd(device.fd, &device.dev) < 0 || !IsKeyboard(device.dev) ||
            libevdev_grab(device.dev, LIBEVDEV_GRAB) < 0) {
            Close(device);
            continue;
        }
        devices_.push_back(device);
    }
    for (Device& device : devices_) {
        device.notifier = new QSocketNotifier(device.fd, QSocketNotifier::Read, this);
        const int fd = device.fd;
        // Captures the descriptor, not the Device, whose address changes when devices_ is altered.
        connect(device.notifier, &QSocketNotifier::activated, this, [this, fd] { Drain(fd); });
    }
    return static_cast<int>(devices_.size());
}

void EvdevKeyboardGrab::Stop() {
    for (Device& device : devices_)
        Close(device);
    devices_.clear();
    altsHeld_ = 0;
    controlsHeld_ = 0;
}

void EvdevKeyboardGrab::Close(Device& device) {
    if (device.notifier != nullptr) {
        // Disabled at once because the descriptor is closed below, and deleted later because Close
        // may run inside this notifier's own signal.
        device.notifier->setEnabled(false);
        device.notifier->deleteLater();
        device.notifier = nullptr;
    }
    if (device.dev != nullptr) {
        // Ungrabbing needs the open descriptor, and libevdev_free does not close it, so the close
        // follows.
        libevdev_grab(device.dev, LIBEVDEV_UNGRAB);
        libevdev_free(device.dev);
        device.dev = nullptr;
    }
    if (device.fd >= 0) {
        ::close(device.fd);
        device.fd = -1;
    }
}

void EvdevKeyboardGrab::Drain(int fd) {
    // Looked up afresh for every event: a receiver may stop the grab meanwhile.
    const auto find = [this, fd] {
        return std::find_if(devices_.begin(), devices_.end(),
                            [fd](const Device& d) { return d.fd == fd; });
    };
    input_event ev{};
    int rc = 0;
    for (auto it = find(); it != devices_.end(); it = find()) {
        rc = libevdev_next_event(it->dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // Events were dropped; catch up with the device's state and go on.
            while (rc == LIBEVDEV_READ_STATUS_SYNC)
                rc = libevdev_next_event(it->dev, LIBEVDEV_READ_FLAG_SYNC, &ev);
            continue;
        }
        if (rc == -EAGAIN)
            return;  // all read
        if (rc != LIBEVDEV_READ_STATUS_SUCCESS) {
            // The keyboard is gone.
            Close(*it);
            devices_.erase(it);
            return;
        }
        if (ev.type != EV_KEY)
            continue;
        const bool press = ev.value != 0;
        // Taken before the counts change: pressing Alt alone is reported with alt false, its
        // release with alt true.
        const bool alt = altsHeld_ > 0;
        const bool control = controlsHeld_ > 0;
        // The floor of 0 covers a key held since before the grab, whose release arrives without a
        // press.
        if (ev.code == KEY_LEFTALT || ev.code == KEY_RIGHTALT)
            altsHeld_ = std::max(0, altsHeld_ + HeldDelta(press, ev.value));
        if (ev.code == KEY_LEFTCTRL || ev.code == KEY_RIGHTCTRL)
            controlsHeld_ = std::max(0, controlsHeld_ + HeldDelta(press, ev.value));
        Q_EMIT keyEvent(ev.code, press, alt, control);
    }
}

}  // namespace pelorix
