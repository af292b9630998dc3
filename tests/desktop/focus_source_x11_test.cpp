// The X11 focus source on the X server of the desktop stage, with the root
// window's _NET_ACTIVE_WINDOW set by the test itself (on windows the window
// manager never sees: they are not mapped), so each change is exactly one
// event at a moment the test chooses.

// Before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/focus_source.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;

class X11Focus : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            GTEST_SKIP() << "no X display; tests/desktop/run.sh runs this on Xvfb";
        active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        XGetWindowProperty(display_, DefaultRootWindow(display_), active_, 0, 1, False, XA_WINDOW,
                           &savedType_, &savedFormat_, &savedCount_, &savedAfter_, &saved_);
    }
    void TearDown() override {
        if (display_ == nullptr)
            return;
        // The window manager's value back, for the tests after this one.
        if (saved_ != nullptr && savedCount_ == 1) {
            XChangeProperty(display_, DefaultRootWindow(display_), active_, XA_WINDOW, 32,
                            PropModeReplace, saved_, 1);
        }
        if (saved_ != nullptr)
            XFree(saved_);
        for (const Window w : windows_)
            XDestroyWindow(display_, w);
        XCloseDisplay(display_);
    }

    // An unmapped window of that class: the window manager leaves it alone.
    Window AppWindow(const std::string& windowClass) {
        const Window w =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        std::string instance = "plx";
        std::string cls = windowClass;
        XClassHint hint{instance.data(), cls.data()};
        XSetClassHint(display_, w, &hint);
        XSync(display_, False);
        windows_.push_back(w);
        return w;
    }

    // One change of the property, processed by the server when this returns.
    void SetActive(Window w) {
        XChangeProperty(display_, DefaultRootWindow(display_), active_, XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    Atom active_ = None;
    std::vector<Window> windows_;
    Atom savedType_ = None;
    int savedFormat_ = 0;
    unsigned long savedCount_ = 0;
    unsigned long savedAfter_ = 0;
    unsigned char* saved_ = nullptr;
};

// What the source reported, in order, and a way to wait for it.
class Heard {
  public:
    void Add(const FocusedApp& app) {
        std::lock_guard<std::mutex> guard(lock_);
        apps_.push_back(app.appId);
        changed_.notify_all();
    }
    bool WaitForLast(const std::string& appId, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, timeout,
                                 [&] { return !apps_.empty() && apps_.back() == appId; });
    }
    std::vector<std::string> apps() {
        std::lock_guard<std::mutex> guard(lock_);
        return apps_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> apps_;
};

// An activation whose event the connection read while it waited for a reply
// (the source's own look-ups of the change before, or a list of the running
// applications) was seen only at the root window's next event: in the desktop
// test's flake, seconds later, when the next window was activated. Here the
// source's thread is held in its report of the first window while the main
// thread activates the second and lists the applications on the same
// connection, which reads that event before the thread sleeps again.
TEST_F(X11Focus, AnActivationReadAlongWithAReplyIsReportedAtOnce) {
    const Window first = AppWindow("PlxFirstApp");
    const Window second = AppWindow("PlxSecondApp");
    SetActive(first);
    const auto source = MakeX11FocusSource();
    ASSERT_NE(source, nullptr);

    Heard heard;
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holding = false;
    bool released = false;
    source->Start([&](const FocusedApp& app) {
        heard.Add(app);
        if (app.appId != "PlxFirstApp")
            return;
        std::unique_lock<std::mutex> guard(holdLock);
        holding = true;
        holdChanged.notify_all();
        holdChanged.wait(guard, [&] { return released; });
    });
    {
        std::unique_lock<std::mutex> guard(holdLock);
        ASSERT_TRUE(holdChanged.wait_for(guard, 5s, [&] { return holding; }));
    }
    SetActive(second);
    // Its replies come after the activation's event on the connection.
    source->RunningApplications();
    {
        std::lock_guard<std::mutex> guard(holdLock);
        released = true;
        holdChanged.notify_all();
    }
    EXPECT_TRUE(heard.WaitForLast("PlxSecondApp", 1s))
        << "heard " << testing::PrintToString(heard.apps());
    source->Stop();
}

// The same with the source's thread asleep: a list of the running
// applications made on another thread reads the activation's event, and the
// thread still reports it. Many rounds, as the list's read and the thread's
// wake-up race.
TEST_F(X11Focus, ActivationsStayReportedWhileApplicationsAreListed) {
    const Window a = AppWindow("PlxAlphaApp");
    const Window b = AppWindow("PlxBetaApp");
    SetActive(a);
    const auto source = MakeX11FocusSource();
    ASSERT_NE(source, nullptr);
    Heard heard;
    source->Start([&](const FocusedApp& app) { heard.Add(app); });
    ASSERT_TRUE(heard.WaitForLast("PlxAlphaApp", 2s));
    for (int i = 0; i < 100; ++i) {
        const bool toBeta = i % 2 == 0;
        SetActive(toBeta ? b : a);
        source->RunningApplications();
        ASSERT_TRUE(heard.WaitForLast(toBeta ? "PlxBetaApp" : "PlxAlphaApp", 1s))
            << "round " << i << ", heard " << heard.apps().size() << " reports";
    }
    source->Stop();
}

}  // namespace
}  // namespace pelorix
