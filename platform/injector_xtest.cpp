// Key and button events through the X server's XTEST extension, for desktops
// where the uinput device is not accessible to the user. Xlib is loaded only
// when this fallback is taken: a driver typing through uinput, as it should,
// carries none of the X libraries.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "actions/key_mapping.h"
#include "platform/injection.h"

namespace pelorix {

namespace {

// The few Xlib and XTest calls, from the libraries loaded at first use.
struct XFunctions {
    decltype(&::XOpenDisplay) OpenDisplay = nullptr;
    decltype(&::XCloseDisplay) CloseDisplay = nullptr;
    decltype(&::XFlush) Flush = nullptr;
    decltype(&::XKeysymToKeycode) KeysymToKeycode = nullptr;
    decltype(&::XTestQueryExtension) QueryExtension = nullptr;
    decltype(&::XTestFakeKeyEvent) FakeKeyEvent = nullptr;
    decltype(&::XTestFakeButtonEvent) FakeButtonEvent = nullptr;

    // Null when a library or a call is missing. Loaded once, kept for the process.
    static const XFunctions* Get() {
        static const XFunctions* loaded = []() -> const XFunctions* {
            void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
            if (x11 == nullptr || xtst == nullptr)
                return nullptr;
            auto* f = new XFunctions;
            bool all = true;
            auto take = [&all](void* library, const char* name, auto& fn) {
                fn =
                    reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
                all = all && fn != nullptr;
            };
            take(x11, "XOpenDisplay", f->OpenDisplay);
            take(x11, "XCloseDisplay", f->CloseDisplay);
            take(x11, "XFlush", f->Flush);
            take(x11, "XKeysymToKeycode", f->KeysymToKeycode);
            take(xtst, "XTestQueryExtension", f->QueryExtension);
            take(xtst, "XTestFakeKeyEvent", f->FakeKeyEvent);
            take(xtst, "XTestFakeButtonEvent", f->FakeButtonEvent);
            return all ? f : nullptr;
        }();
        return loaded;
    }
};

// Only this object's own connection is used, always behind the mutex, so Xlib
// needs no thread support of its own.
class XTestInjector : public InputInjector {
  public:
    XTestInjector(const XFunctions& x, Display* display) : x_(x), display_(display) {}
    ~XTestInjector() override { x_.CloseDisplay(display_); }
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    void Key(int vk, bool down) override {
        const std::optional<std::uint32_t> keysym = KeysymOf(vk);
        if (!keysym) {
            return;
        }
        std::lock_guard lock(mutex_);
        KeyCode code = x_.KeysymToKeycode(display_, *keysym);
        // Layouts with AltGr bind the right Alt key to ISO_Level3_Shift.
        if (code == 0 && *keysym == XK_Alt_R) {
            code = x_.KeysymToKeycode(display_, XK_ISO_Level3_Shift);
        }
        if (code == 0) {
            return;  // the layout has no key for it
        }
        x_.FakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        x_.Flush(display_);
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
        x_.FakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        x_.Flush(display_);
    }

  private:
    const XFunctions& x_;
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
    const XFunctions* x = XFunctions::Get();
    if (x == nullptr) {
        *reason = "the X libraries (libX11, libXtst) cannot be loaded";
        return nullptr;
    }
    Display* display = x->OpenDisplay(name);
    if (display == nullptr) {
        *reason = std::string("the X display ") + name + " cannot be opened";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!x->QueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        x->CloseDisplay(display);
        *reason = std::string("the X display ") + name + " has no XTEST extension";
        return nullptr;
    }
    return std::make_unique<XTestInjector>(*x, display);
}

}  // namespace pelorix
