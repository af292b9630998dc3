// The X11 focus source: the window manager's _NET_ACTIVE_WINDOW on the root
// window, watched through PropertyNotify on a thread that sleeps in poll() on
// the connection and a wake-up pipe, so it costs nothing while the focus
// stays and stops at once.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/focus_source_connect.h"

namespace pelorix {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The property's bytes (8-bit) or values (32-bit); empty when missing.
std::string PropertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                          std::uint32_t maxLongs) {
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, maxLongs);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::string bytes;
    if (reply != nullptr) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        if (data != nullptr && length > 0)
            bytes.assign(data, static_cast<std::size_t>(length));
    }
    std::free(reply);
    return bytes;
}

std::vector<std::uint32_t> PropertyLongs(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                         xcb_atom_t type, std::uint32_t maxLongs) {
    const std::string bytes = PropertyBytes(c, w, property, type, maxLongs);
    std::vector<std::uint32_t> values(bytes.size() / 4);
    std::copy_n(bytes.data(), values.size() * 4, reinterpret_cast<char*>(values.data()));
    return values;
}

class X11FocusSource : public FocusSource {
  public:
    X11FocusSource(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
        active_ = InternAtom(c_, "_NET_ACTIVE_WINDOW");
        pid_ = InternAtom(c_, "_NET_WM_PID");
        clientList_ = InternAtom(c_, "_NET_CLIENT_LIST");
    }
    ~X11FocusSource() override {
        Stop();
        xcb_disconnect(c_);
    }

    void Start(Listener listener) override {
        Stop();
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        listener_ = std::move(listener);
        lastWindow_ = XCB_WINDOW_NONE;
        reported_ = false;
        thread_ = std::thread([this] { Run(); });
    }

    void Stop() override {
        if (thread_.joinable()) {
            stopping_ = true;
            Wake();
            thread_.join();
        }
        stopping_ = false;
        for (int& fd : wake_) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        listener_ = nullptr;
    }

    std::vector<FocusedApp> RunningApplications() override {
        // Its replies may bring the thread's events along (see Run).
        struct WakeAfter {
            const X11FocusSource& source;
            ~WakeAfter() {
                if (source.thread_.joinable())
                    source.Wake();
            }
        } wakeAfter{*this};
        std::vector<FocusedApp> apps;
        for (const std::uint32_t w : PropertyLongs(c_, root_, clientList_, XCB_ATOM_WINDOW, 4096)) {
            long pid = 0;
            FocusedApp app = AppOf(w, &pid);
            if (pid == ::getpid() || (app.appId.empty() && app.executable.empty()))
                continue;
            if (std::find(apps.begin(), apps.end(), app) == apps.end())
                apps.push_back(std::move(app));
        }
        return apps;
    }

  private:
    // Class from WM_CLASS (instance when the class is empty), executable
    // through _NET_WM_PID.
    FocusedApp AppOf(xcb_window_t w, long* pid) {
        FocusedApp app;
        const std::string wmClass = PropertyBytes(c_, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        const std::string instance = wmClass.substr(0, wmClass.find('\0'));
        const std::string rest =
            instance.size() < wmClass.size() ? wmClass.substr(instance.size() + 1) : "";
        const std::string windowClass = rest.substr(0, rest.find('\0'));
        app.appId = windowClass.empty() ? instance : windowClass;
        const auto pids = PropertyLongs(c_, w, pid_, XCB_ATOM_CARDINAL, 1);
        *pid = pids.empty() ? 0 : static_cast<long>(pids[0]);
        if (*pid > 0)
            app.executable = ExecutableOfProcess(*pid);
        return app;
    }

    void ReportActive() {
        const auto windows = PropertyLongs(c_, root_, active_, XCB_ATOM_WINDOW, 1);
        const xcb_window_t w = windows.empty() ? xcb_window_t{XCB_WINDOW_NONE} : windows[0];
        // Window managers clear the property between two windows (openbox
        // does), and nothing may be active for a moment: no application
        // in front changes nothing.
        if (w == XCB_WINDOW_NONE || (reported_ && w == lastWindow_))
            return;
        long pid = 0;
        const FocusedApp app = AppOf(w, &pid);
        if (pid == ::getpid())
            return;
        lastWindow_ = w;
        reported_ = true;
        listener_(app);
    }

    // Events are read from the connection by whatever call reads it: the
    // look-ups of ReportActive and RunningApplications wait for their replies
    // and keep the events that came before them in xcb's queue, where poll()
    // does not see them. So the queue is emptied after every look-up before
    // the thread sleeps, and a list made on another thread wakes it to look:
    // otherwise an activation read that way (openbox clears the property and
    // sets it again, two events close together) waits for the next event of
    // the root window, seconds later.
    void Run() {
        ReportActive();
        pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (xcb_connection_has_error(c_) == 0) {
            bool activeChanged = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    activeChanged |= notify->window == root_ && notify->atom == active_;
                }
                std::free(event);
            }
            if (activeChanged) {
                ReportActive();
                continue;  // what its replies brought along
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0) {
                char bytes[16];
                while (::read(wake_[0], bytes, sizeof bytes) > 0) {
                }
                if (stopping_)
                    return;
            }
        }
    }

    // Wakes the thread: to end when stopping_, else to look at the queue.
    void Wake() const {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t active_ = XCB_ATOM_NONE;
    xcb_atom_t pid_ = XCB_ATOM_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    Listener listener_;
    xcb_window_t lastWindow_ = XCB_WINDOW_NONE;
    bool reported_ = false;
};

}  // namespace

std::unique_ptr<FocusSource> ConnectX11FocusSource(std::string* problem) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        if (problem != nullptr)
            *problem = "no X display";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        if (problem != nullptr)
            *problem = std::string("cannot connect to X display ") + display;
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        if (problem != nullptr)
            *problem = "no X screen";
        return nullptr;
    }
    return std::make_unique<X11FocusSource>(c, it.data->root);
}

}  // namespace pelorix
