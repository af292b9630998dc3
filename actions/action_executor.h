#pragma once
// Performs the PC-side function of a button the mouse reported: DPI steps,
// lighting on/off, key combinations, shell actions, next profile and macros.
// Runs on its own thread and sleeps until the listener latches an event.
//
// Waking a second thread costs more than sending a key does, so what a
// function sends before its first wait is sent from the listener's thread,
// the moment the press is read: functions that finish at once (a key pressed
// and let go) entirely, and for the Ctrl combinations and macros the first
// keys, whose pause and the rest then continue on the executor. Everything
// that may block (feature reports, files, D-Bus, starting programs) stays on
// the executor. The event stays latched until the executor is done, so a
// press while busy is still ignored and the stop rules still hold.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "actions/clock.h"
#include "actions/driver_state.h"
#include "actions/injector.h"
#include "actions/key_state_injector.h"
#include "actions/macro_player.h"
#include "device/feature_report.h"

namespace pelorix {

struct ExecutorServices {
    FeatureReportSender* sender = nullptr;
    InputInjector* injector = nullptr;
    ShellLauncher* shell = nullptr;
    Clock* clock = nullptr;
    std::function<void()> invalidate;  // repaint the window (may be empty)
    // Uploads state.config as the current profile; called with profileLock held.
    std::function<void()> upload;
    // A DPI button of the mouse changed the level (called on the executor's
    // thread, after the report went out); may be empty.
    std::function<void(int level)> dpiChangedByMouse;
};

// Pause between press and release of the letter in the Ctrl combinations.
inline constexpr std::chrono::milliseconds kCtrlComboPause{20};

// The first step of closing: Alt released six times, for an Alt left held by
// a macro or by Alt+F4.
void ReleaseAltKeys(InputInjector& injector);

// What every way of ending the driver sends, once the executor has stopped:
// the release of everything still held, then the Alt releases.
void ReleaseInputAtEnd(KeyStateInjector& injector);

// The DPI level a DPI button selects: action -1 down, 1 up, 2 cycle. Levels
// that are not enabled are passed over; without one to go to, the level stays.
int NextDpiLevel(int level, int action, const std::array<bool, kDpiLevels>& enabled);

class ActionExecutor {
  public:
    ActionExecutor(DriverState& state, ExecutorServices services);
    ~ActionExecutor();
    ActionExecutor(const ActionExecutor&) = delete;
    ActionExecutor& operator=(const ActionExecutor&) = delete;

    // Performs the function of the slot whose press event code is code.
    void HandleEvent(std::uint8_t code);
    // Sends the DPI report for the current level and lighting state.
    void SendDpiReport();
    // What a DPI button does, asked for from elsewhere (scripts): the level
    // changes, its report goes out and it is saved before the call returns.
    // Any thread. (A DPI button's own step leaves the save to
    // state.dpiLevelSaver and is free once the report is out.)
    void SetDpiLevel(int level);
    void StepDpi(int action);

    // Runs the thread: each latched event is handled, then cleared. Also
    // offers state.events the functions that finish at once.
    void Start();
    // Ends the thread (state.events.Shutdown wakes it); waits for a running
    // function, on either thread, and for the DPI level's save. Nothing is
    // performed after it returns.
    void Stop();

  private:
    // A function the listener began: the rest is the executor's.
    struct Begun {
        // Declared, so std::optional sees it constructible inside this class (clang).
        Begun() {}
        int letter = 0;                // a Ctrl combination with this letter is down ...
        Clock::TimePoint releaseAt{};  // ... until then
        std::optional<MacroPlayback> macro;
    };

    // The listener's part: performs code's function up to its first wait.
    // True when that is all of it; false leaves the event to the executor,
    // with begun_ set when a beginning was sent.
    bool PerformAtOnce(std::uint8_t code);
    // The executor's part of a begun function; false when none was begun.
    bool FinishBegun();
    void DpiStep(int action);
    // Sets the level chosen from the current one, sends its report and
    // saves it (waiting for the save when waitForSave); the level before.
    int ChangeDpiLevel(const std::function<int(const MouseConfig&)>& choose, bool waitForSave);
    void PerformFunction(int code);
    // The Ctrl combinations: the presses, then the releases after the pause.
    Clock::TimePoint PressCtrlCombo(int letter);
    void ReleaseCtrlCombo(int letter, Clock::TimePoint at);
    void NextProfile();
    void Invalidate();

    DriverState& state_;
    ExecutorServices services_;
    // Written by the listener before it hands the event over, read by the
    // executor after; the latch orders the two.
    std::optional<Begun> begun_;
    std::thread thread_;
};

}  // namespace pelorix
