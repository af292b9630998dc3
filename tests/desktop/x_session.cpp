/*
 * Reads window state straight from the X server and injects pointer and key input, over one
 * display connection that lives as long as the session object. The queries take either window
 * attributes or properties, the latter through one shared reader that turns a failed read into an
 * empty list. The input calls go through XTest and end in XSync, so the server has processed them
 * on return, though other clients may still have to handle the resulting events. Check open()
 * first, since the other calls use the display without testing it for null.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace pelorix::test {

struct XSession::Impl {
    Display* display = nullptr;
};

namespace {

// The 32-bit items of a window property (Xlib hands them over as longs).
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(d, name, False);
    // Reads at most 64 items from the start of the property. A property that is absent or of
    // another type gives no items, so callers see an empty list for both.
    if (XGetWindowProperty(d, w, atom, 0, 64, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Only format 32 is stored as longs; reading 8 or 16 bit data that way would run past its
        // end.
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

}  // namespace

XSession::XSession() : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    // Closing the connection also destroys the windows created over it.
    if (impl_->display != nullptr)
        XCloseDisplay(impl_->display);
}

bool XSession::open() const {
    return impl_->display != nullptr;
}

int XSession::WmState(unsigned long window) const {
    Display* d = impl_->display;
    const Atom type = XInternAtom(d, "WM_STATE", False);
    const auto items = Property(d, window, "WM_STATE", type);
    return items.empty() ? -1 : static_cast<int>(items[0]);
}

bool XSession::NetWmHidden(unsigned long window) const {
    Display* d = impl_->display;
    const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    for (unsigned long atom : Property(d, window, "_NET_WM_STATE", XA_ATOM)) {
        if (atom == hidden)
            return true;
    }
    return false;
}

bool XSession::Viewable(unsigned long window) const {
    XWindowAttributes a{};
    if (XGetWindowAttributes(impl_->display, window, &a) == 0)
        return false;
    return a.map_state == IsViewable;
}

XBox XSession::Geometry(unsigned long window) const {
    Display* d = impl_->display;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, window, &a) == 0)
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translates the window's own corner to the root, because a.x and a.y are relative to the
    // parent, which may be a window manager's frame.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

XBox XSession::RootSize() const {
    Display* d = impl_->display;
    return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

unsigned long XSession::ActiveWindow() const {
    Display* d = impl_->display;
    const auto items = Property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return items.empty() ? 0 : items[0];
}

unsigned long XSession::CreateAppWindow(const std::string& instance, const std::string& windowClass,
                                        int x, int y) const {
    Display* d = impl_->display;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 120, 80, 0, 0, 0xFFFFFF);
    XClassHint hint;
    std::string instanceText = instance;
    std::string classText = windowClass;
    hint.res_name = instanceText.data();
    hint.res_class = classText.data();
    XSetClassHint(d, w, &hint);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

void XSession::Activate(unsigned long window) const {
    Display* d = impl_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: obeyed without focus-stealing checks
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks, since that is where a window manager listens
    // for such requests.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}

void XSession::MoveTo(int x, int y) const {
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    XSync(impl_->display, False);
}

void XSession::Press(int button, bool down) const {
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), down ? True : False,
                         CurrentTime);
    XSync(impl_->display, False);
}

void XSession::Click(int button) const {
    Press(button, true);
    Press(button, false);
}

bool XSession::Key(const std::string& keysymName) const {
    Display* d = impl_->display;
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    // Code 0 stands for an unknown name as well as a keysym no key produces; either way nothing is
    // sent. Modifiers are not pressed, so "A" presses the same key as "a".
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return true;
}

}  // namespace pelorix::test
