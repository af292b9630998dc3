#pragma once
// The driver's run-time pieces, as both the window and `pelorixctl run` use
// them: the mouse's link, the executor with its injection and shell, the
// listener, the watch for the mouse's removal, the upload and the two ways of
// ending. What differs between the two (repaint, messages, the blink, the
// desktop links) comes in through the hooks. No toolkit here.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "actions/action_executor.h"
#include "actions/clock.h"
#include "actions/driver_state.h"
#include "actions/driver_upload.h"
#include "config/private_profile.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_listener.h"
#include "platform/device_monitor.h"
#include "platform/event_loop.h"
#include "platform/hid.h"
#include "platform/injection.h"
#include "platform/logind_watch.h"
#include "platform/pointer_settings.h"

namespace pelorix {

// Reads the settings file's language and current profile into state and loads that profile.
void LoadDriverSettings(DriverState& state, const std::filesystem::path& settingsPath);
// The same from the settings file read before (settingsPath is where it was read).
void LoadDriverSettings(DriverState& state, const std::filesystem::path& settingsPath,
                        const ProfileDocument& settings);

struct DriverRuntimeHooks {
    // Messages for the user (failures of the link, the injection, shell actions); any thread.
    LogFunction log;
    // The executor or an upload changed what the mouse's state shows: the DPI
    // level, the lighting, the profile in the mouse, the wait for the click.
    // Any thread; may be empty.
    std::function<void()> stateChanged;
    // The mouse confirmed the upload with the start button's click; the listener's thread.
    std::function<void()> confirmed;
    // An upload asks for the status blink (the mouse waits for its click); may be empty.
    std::function<void()> startBlink;
    // A DPI button of the mouse changed the level; the executor's thread; may be empty.
    std::function<void(int level)> dpiChangedByMouse;
    // The mouse's function chose the next profile and it was uploaded (saved:
    // the settings file took it); the executor's thread, profileLock held; may be empty.
    std::function<void(bool saved)> uploadedByMouse;
    // The mouse is gone (its node was removed or a read failed); any thread,
    // possibly more than once.
    std::function<void()> removed;
    // The machine woke from a suspend, in which the mouse lost what it was
    // sent; the loop's thread; may be empty.
    std::function<void()> resumed;
};

class DriverRuntime {
  public:
    // state outlives the runtime; its settings and profile are loaded
    // already. The watches wait in loop, which outlives the runtime too.
    DriverRuntime(DriverState& state, DriverRuntimeHooks hooks, EventLoop& loop);
    ~DriverRuntime();
    DriverRuntime(const DriverRuntime&) = delete;
    DriverRuntime& operator=(const DriverRuntime&) = delete;

    // Finds and opens the mouse through backend. When it is there and
    // mayDrive (when given) allows its node, the sender, the injection and the
    // pointer settings (made by makePointer, whose desktop speed is
    // remembered for the end) are set up; otherwise the result says why (or
    // is just not present when mayDrive refused), and nothing else is.
    FindResult Open(std::unique_ptr<HidBackend> backend,
                    const std::function<std::unique_ptr<PointerSettings>()>& makePointer,
                    const std::function<bool(const std::string& devicePath)>& mayDrive = {});
    // Starts the executor, the listener, the removal watch (the system's when
    // removalWatch is null) and the logind watch, which also pauses keys and
    // clicks while the session is in the background. After Open found the mouse.
    // A removal watch that cannot start is logged and not fatal: a failed
    // read of the mouse reports its removal as well.
    void Start(std::unique_ptr<RemovalWatch> removalWatch = nullptr);

    // Uploads state.config as the current profile, saved when saveSettings;
    // the caller holds state.profileLock. Nothing without a mouse (no save
    // tried either).
    UploadResult UploadLocked(bool saveSettings = true);
    // An application rule's profile n, loaded and uploaded without saving; profileLock held.
    void UploadRuleProfileLocked(int n);

    // The close sequence: the logind watch and then the executor end first (a pause is cut short),
    // then every held key is let go, the closing report goes out and the pointer speed goes back.
    // Nothing is injected or sent after it.
    void Close();
    // The mouse is gone: the executor ends and nothing stays held on the
    // injection, which outlives the mouse; no closing report, the pointer speed stays.
    void Removed();
    // Ends the watches, the executor and the listener (also done on destruction).
    void Stop();

    bool open() const { return sender_ != nullptr; }
    const std::string& devicePath() const { return link_.devicePath; }
    // Null until Start.
    ActionExecutor* executor() { return executor_.get(); }
    // Null without a mouse.
    ShellLauncher* shell() { return injection_.shell.get(); }

  private:
    DriverState& state_;
    DriverRuntimeHooks hooks_;
    EventLoop& loop_;
    std::unique_ptr<HidBackend> backend_;
    DeviceLink link_;
    std::unique_ptr<FeatureReportSender> sender_;
    Injection injection_;
    std::unique_ptr<PointerSettings> pointer_;
    SteadyClock clock_;
    UploadServices uploadServices_;
    std::unique_ptr<ActionExecutor> executor_;
    std::unique_ptr<InputReportListener> listener_;
    std::unique_ptr<RemovalWatch> removalWatch_;
    LogindWatch logindWatch_;
};

}  // namespace pelorix
