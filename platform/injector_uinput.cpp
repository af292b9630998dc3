// Key and button events through a virtual input device made with uinput. The
// kernel delivers its events like a real keyboard's and mouse's, to X, Wayland
// and the console alike.

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "actions/key_mapping.h"
#include "platform/injection.h"

namespace pelorix {

namespace {

class UinputInjector : public InputInjector {
  public:
    UinputInjector(int fd, libevdev_uinput* device) : fd_(fd), device_(device) {}
    ~UinputInjector() override {
        libevdev_uinput_destroy(device_);
        ::close(fd_);
    }
    UinputInjector(const UinputInjector&) = delete;
    UinputInjector& operator=(const UinputInjector&) = delete;

    void Key(int vk, bool down) override {
        if (const std::optional<int> code = EvdevKeyOf(vk)) {
            Send(static_cast<unsigned>(*code), down);
        }
    }

    void Button(MouseButton button, bool down) override {
        unsigned code = BTN_LEFT;
        switch (button) {
            case MouseButton::Left:
                code = BTN_LEFT;
                break;
            case MouseButton::Right:
                code = BTN_RIGHT;
                break;
            case MouseButton::Middle:
                code = BTN_MIDDLE;
                break;
        }
        Send(code, down);
    }

  private:
    // Each event is its own report, so a reader never sees two changes as
    // simultaneous.
    void Send(unsigned code, bool down) {
        std::lock_guard lock(mutex_);
        libevdev_uinput_write_event(device_, EV_KEY, code, down ? 1 : 0);
        libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0);
    }

    std::mutex mutex_;
    int fd_;
    libevdev_uinput* device_;
};

}  // namespace

std::unique_ptr<InputInjector> MakeUinputInjector(const std::string& uinputDevice,
                                                  std::string* reason) {
    const int fd = ::open(uinputDevice.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *reason = uinputDevice + " cannot be opened (" + std::strerror(errno) + ")";
        return nullptr;
    }
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, "Pelorix virtual input");
    libevdev_set_id_bustype(dev, BUS_VIRTUAL);
    libevdev_enable_event_type(dev, EV_KEY);
    for (int code : MappedEvdevKeys()) {
        libevdev_enable_event_code(dev, EV_KEY, static_cast<unsigned>(code), nullptr);
    }
    for (unsigned code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
        libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
    }
    // Relative axes make the desktop treat the device as a mouse, so its
    // button events are taken as clicks; no motion is ever sent.
    libevdev_enable_event_type(dev, EV_REL);
    libevdev_enable_event_code(dev, EV_REL, REL_X, nullptr);
    libevdev_enable_event_code(dev, EV_REL, REL_Y, nullptr);

    libevdev_uinput* device = nullptr;
    const int rc = libevdev_uinput_create_from_device(dev, fd, &device);
    libevdev_free(dev);
    if (rc != 0) {
        *reason = "the virtual input device cannot be created on " + uinputDevice + " (" +
                  std::strerror(-rc) + ")";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<UinputInjector>(fd, device);
}

}  // namespace pelorix
