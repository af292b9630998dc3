// Key and button events through the X server's XTEST extension, for desktops
// where the uinput device is not accessible to the user.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>

#include "actions/key_mapping.h"
#include "platform/injection.h"

namespace pelorix {

namespace {

// Only this object's own connection is used, always behind the mutex, so Xlib
// needs no thread support of its own.
class XTestInjector : public InputInjector {
  public:
    explicit XTestInjector(Display* display) : display_(display) {}
    ~XTestInjector() override { XCloseDisplay(display_); }
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    void Key(int vk, bool down) override {
        const std::optional<std::uint32_t> keysym = KeysymOf(vk);
        if (!keysym) {
            return;
        }
        std::lock_guard lock(mutex_);
        KeyCode code = XKeysymToKeycode(display_, *keysym);
        // Layouts with AltGr bind the right Alt key to ISO_Level3_Shift.
        if (code == 0 && *keysym == XK_Alt_R) {
            code = XKeysymToKeycode(display_, XK_ISO_Level3_Shift);
        }
        if (code == 0) {
            return;  // the layout has no key for it
        }
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XFlush(display_);
    }

    void Button(MouseButton button, bool down) override {
        unsigned number = 1;
        switch (button) {
            case MouseButton::Left:
                number = 1;
                break;
            case MouseButton::Right:
                number = 3;
                break;
            case MouseButton::Middle:
                number = 2;
                break;
        }
        std::lock_guard lock(mutex_);
        XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        XFlush(display_);
    }

  private:
    std::mutex mutex_;
    Display* display_;
};

}  // namespace

std::unique_ptr<InputInjector> MakeXTestInjector(std::string* reason) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        *reason = "no X display is available ($DISPLAY is not set)";
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        *reason = std::string("the X display ") + name + " cannot be opened";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        *reason = std::string("the X display ") + name + " has no XTEST extension";
        return nullptr;
    }
    return std::make_unique<XTestInjector>(display);
}

}  // namespace pelorix
