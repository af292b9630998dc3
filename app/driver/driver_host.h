#pragma once
// The driver's whole life, the same for every front end (the window and
// `pelorixctl run`): settings and macros, the mouse with its lock, the
// run-time pieces, the D-Bus service, uploads chosen by hand (saved) and by an
// application rule (not saved) as the application in front changes, the
// upload after a resume, and the end in one order for each cause. Front ends paint, ask and tell;
// they decide nothing about the mouse. No toolkit here: what happens on another thread reaches the
// front end through its post function, on its own thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bus/bus_control.h"
#include "app/driver/driver_runtime.h"
#include "config/app_profiles.h"
#include "config/private_profile.h"
#include "platform/driver_lock.h"
#include "platform/focus_source.h"
#include "ui/app_profile_switcher.h"
#include "ui/focused_app.h"

namespace pelorix {

class BusService;

enum class UploadCause {
    Start,   // the first upload after the mouse was opened
    Hand,    // Apply, `pelorixctl switch` or a script's ChooseProfile: saved
    Mouse,   // the mouse's next-profile function: saved
    Resume,  // again after a suspend, as it was (a rule's profile stays unsaved)
    Rule,    // an application rule's profile: not saved
};

struct UploadReport {
    UploadCause cause = UploadCause::Start;
    int profile = 0;
    bool saved = true;        // the settings file took it (always true when not saved by design)
    bool needsClick = false;  // the mouse waits for the start button's click
};

enum class EndCause {
    Close,      // asked to close, a signal, the session's end: the closing sequence
    MouseGone,  // the mouse went away: no closing report, the pointer speed stays
};

struct DriverHostEvents {
    // Runs fn later on the front end's thread, never within the call (the caller may
    // hold a lock fn takes); callable from any thread. Empty: the host's own loop runs it.
    std::function<void(std::function<void()>)> post;
    LogFunction log;
    // On the front end's thread. Each may be empty.
    std::function<void()> stateChanged;  // DPI, lighting, profile in the mouse, the click
    std::function<void()> confirmed;     // the mouse confirmed with the start button's click
    std::function<void(const UploadReport&)> uploaded;
    std::function<void()> removed;  // the mouse went away; the host has ended already
    std::function<void(int level)> dpiChangedByMouse;
    // After each switch made by an application rule, or by leaving a rule's
    // application (then not byRule: the hand choice is back).
    std::function<void(const ProfileInUse&)> profileInUse;
    // Any thread: an upload asks for the status blink.
    std::function<void()> startBlink;
};

class DriverHost : public BusControl {
  public:
    // driver: kDriverWindow or kDriverRun, as the bus and the lock tell others.
    DriverHost(std::string driver, DriverHostEvents events);
    ~DriverHost() override;
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    DriverState& state() { return state_; }
    // Where the bus and the watches wait, on the front end's thread: the
    // front end runs it (or hands its descriptor to its own loop).
    EventLoop& loop() { return loop_; }

    // The language, the current profile and its settings, and the application
    // rules, from settingsPath.
    void LoadSettings(const std::filesystem::path& settingsPath);
    // The same from the file read before, so a start reads it once.
    void LoadSettings(const std::filesystem::path& settingsPath, const ProfileDocument& settings);
    // The macro table from file, taken while no macro plays.
    FileStatus LoadMacros(const std::filesystem::path& file);

    // Finds and opens the mouse and takes its lock. Not present when there
    // is no mouse, or when another program drives it (then holder says who).
    struct OpenResult {
        FindResult found;
        std::optional<DriverLockHolder> busyWith;
    };
    OpenResult OpenMouse(std::unique_ptr<HidBackend> backend,
                         const std::function<std::unique_ptr<PointerSettings>()>& makePointer);
    // Starts the run-time pieces and makes the first upload (reported as Start).
    void Start(std::unique_ptr<RemovalWatch> removalWatch = nullptr);
    // Serves the D-Bus interface on the session bus; false with the reason.
    bool ServeBus(std::string* problem);

    // Uploads state().config as the current profile, a choice by hand: saved.
    // False when the settings file did not take it (the mouse has it).
    bool UploadChosen();
    // An application rule's profile n, loaded and uploaded, not saved.
    void UploadRule(int n);
    // The rule of app holds the profile in use; empty: the hand choice is back.
    void SetRuleInUse(const std::string& app);

    // Follows the application in front with the rules read with the settings:
    // what source reports (null: none) and what scripts report over D-Bus,
    // each change settled for AppProfileSwitcher::kSettleTime on the loop.
    void FollowApplications(std::unique_ptr<FocusSource> source);
    // The application in front, from any thread (the source's, the bus's).
    // The driver's own windows are passed over: the profile in use stays while
    // it is looked at or edited.
    void ReportFocusedApplication(const FocusedApp& app);
    // Names a window of this front end goes by (beside "pelorix"), matched
    // without regard to ASCII case.
    void AddOwnApplicationId(std::string appId);
    const std::vector<AppRule>& AppRules() const { return switcher_.Rules(); }
    // Saves the rules and applies them at once; false when the settings file
    // could not be written (they apply all the same until the driver ends).
    bool SetAppRules(std::vector<AppRule> rules);
    ProfileInUse InUse() const { return switcher_.InUse(); }
    // The applications with a window now, for picking a rule's name.
    std::vector<FocusedApp> RunningApplications();
    // A front end changed what the service shows (the DPI level, the lighting).
    void RefreshBus();
    const std::string& ruleInUse() const { return rule_; }

    // The machine woke from a suspend, in which the mouse lost what it was
    // sent: the same profile goes again, a rule's unsaved (the sleep watch's
    // word reaches the host this way too).
    void Resumed();

    // Ends the driver once, in cause's order; later calls do nothing.
    void End(EndCause cause);
    bool ended() const { return ended_; }
    bool open() const { return runtime_.open(); }
    const std::string& devicePath() const { return runtime_.devicePath(); }
    ActionExecutor* executor() { return runtime_.executor(); }
    ShellLauncher* shell() { return runtime_.shell(); }

    // BusControl, for the service and for front ends alike.
    BusStatus Status() const override;
    void ChooseProfile(int profile) override;
    void SetDpiLevel(int level) override;
    void StepDpi(int direction) override;

  private:
    DriverRuntimeHooks RuntimeHooks();
    void Report(UploadCause cause, bool saved);
    AppProfileSwitcher::Hooks SwitcherHooks();
    bool IsOwnApplication(const FocusedApp& app) const;

    // The switcher's settle timer on the host's loop.
    class SettleTimer : public OneShotTimer {
      public:
        SettleTimer(EventLoop& loop, std::function<void()> onTime)
            : timer_(loop, std::move(onTime)) {}
        void Start(std::chrono::milliseconds delay) override { timer_.Start(delay); }
        void Stop() override { timer_.Stop(); }

      private:
        EventLoop::Timer timer_;
    };

    std::string driver_;
    DriverHostEvents events_;
    mutable DriverState state_;  // Status() takes its profile lock
    EventLoop loop_;             // before what is served from it
    DriverRuntime runtime_;
    std::unique_ptr<DriverLock> lock_;
    std::unique_ptr<BusService> bus_;
    std::vector<AppRule> loadedRules_;  // read with the settings, until the following starts
    SettleTimer settleTimer_;
    AppProfileSwitcher switcher_;
    std::unique_ptr<FocusSource> focusSource_;
    bool focusWatched_ = false;
    // The focus is watched only while there are rules to follow: without any,
    // the source's thread and its wake-ups are not wanted.
    void WatchFocusForRules();
    std::vector<std::string> ownAppIds_{"pelorix"};
    std::string rule_;
    int handProfile_ = 0;  // the last profile chosen by hand (or by the mouse's function)
    bool ended_ = false;
};

}  // namespace pelorix
