#pragma once
// Where the application in front comes from: the X server's active window,
// a Wayland compositor's toplevel list, or a compositor script's D-Bus call.
// Every source is event-driven; none polls.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/focused_app.h"

namespace pelorix {

class FocusSource {
  public:
    using Listener = std::function<void(const FocusedApp&)>;
    virtual ~FocusSource() = default;
    // Reports the application in front now (where known) and after every
    // change, from a thread of the source's own. Focus on Pelorix's own
    // windows is not reported: the profile in use stays while it is edited;
    // nor is a moment without any window in front.
    virtual void Start(Listener listener) = 0;
    // After it returns the listener is not called again.
    virtual void Stop() = 0;
    // The applications with a window now, each once, for picking a rule's
    // name; empty where the source cannot list them.
    virtual std::vector<FocusedApp> RunningApplications() = 0;
};

// A source told by hand what is in front: the D-Bus method that compositor
// scripts call, and tests.
class ReportedFocusSource : public FocusSource {
  public:
    void Start(Listener listener) override {
        std::lock_guard<std::mutex> guard(lock_);
        listener_ = std::move(listener);
    }
    void Stop() override {
        std::lock_guard<std::mutex> guard(lock_);
        listener_ = nullptr;
    }
    std::vector<FocusedApp> RunningApplications() override { return {}; }
    void Report(const FocusedApp& app) {
        std::lock_guard<std::mutex> guard(lock_);
        if (listener_)
            listener_(app);
    }

  private:
    std::mutex lock_;
    Listener listener_;
};

// _NET_ACTIVE_WINDOW of the X display in $DISPLAY, through xcb; null (and
// the reason in *problem) when there is no X display. On Linux the X11 and
// wlroots sources live in the focus module (platform/focus_module.h), which
// this opens.
std::unique_ptr<FocusSource> MakeX11FocusSource(std::string* problem = nullptr);

// The source for this session: X11's where no Wayland display is named (an X
// server under Wayland sees only its own clients); the compositor's toplevel
// list on wlroots compositors (Sway, Hyprland); neither elsewhere, where the
// compositor's script reports through D-Bus instead (GNOME, KDE). On Linux
// it connects, and opens the focus module, only when first started or asked
// for the running applications: a driver without rules loads neither client
// library. Null (and the reason in *problem) when the environment names no
// display at all; a failed connection later is said on stderr once, and the
// source then reports nothing.
std::unique_ptr<FocusSource> MakeSessionFocusSource(std::string* problem = nullptr);

// The base name of a process's executable (/proc/PID/exe, else its comm);
// empty when the process is gone or hidden.
std::string ExecutableOfProcess(long pid);

}  // namespace pelorix
