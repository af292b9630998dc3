/*
 * Takes one mouse from search to shutdown. Open finds it and builds what sends to it, Start sets
 * the executor, the listener and the watches to work on that, and Close or Removed quiets input
 * before Stop ends what still runs. Start needs an Open that found the mouse, while uploads need
 * only Open. The methods whose names end in Locked take no lock themselves: the caller holds
 * profileLock of the shared DriverState.
 */
#include "app/driver/driver_runtime.h"

#include <mutex>
#include <utility>

#include "config/settings_file.h"

namespace pelorix {

void LoadDriverSettings(DriverState& state, const std::filesystem::path& settingsPath) {
    LoadDriverSettings(state, settingsPath, ProfileDocument::Load(settingsPath));
}

void LoadDriverSettings(DriverState& state, const std::filesystem::path& settingsPath,
                        const ProfileDocument& settings) {
    // The profile number and the language come first because LoadProfile below reads both; config
    // itself is filled under profileLock.
    state.settingsPath = settingsPath;
    state.currentProfile = ReadCurrentProfile(settings);
    state.language = LanguageFromSetting(ReadLanguageSetting(settings));
    std::lock_guard<std::mutex> guard(state.profileLock);
    LoadProfile(settings, state.currentProfile, false, state.language, state.config);
    state.SyncMacroMode();
}

DriverRuntime::DriverRuntime(DriverState& state, DriverRuntimeHooks hooks, EventLoop& loop)
    : state_(state), hooks_(std::move(hooks)), loop_(loop) {
    // log is called without a test further down, so an empty one is replaced; removed and
    // uploadedByMouse may stay empty and are tested at their calls.
    if (!hooks_.log)
        hooks_.log = [](const std::string&) {};
}

DriverRuntime::~DriverRuntime() {
    Stop();
}

FindResult DriverRuntime::Open(std::unique_ptr<HidBackend> backend,
                               const std::function<std::unique_ptr<PointerSettings>()>& makePointer,
                               const std::function<bool(const std::string& devicePath)>& mayDrive) {
    backend_ = std::move(backend);
    const FindResult found = FindAndOpenDevice(*backend_, link_);
    if (!found.present)
        return found;
    // An empty mayDrive permits. A refusal comes before sender_ exists, so nothing has been sent
    // and later uploads do nothing.
    if (mayDrive && !mayDrive(link_.devicePath)) {
        link_ = DeviceLink{};
        return FindResult{};
    }
    sender_ = std::make_unique<FeatureReportSender>(link_.writeHandle.get(),
                                                    link_.writeCaps.feature, hooks_.log);
    injection_ = MakeInjection(hooks_.log);
    if (!injection_.warning.empty())
        hooks_.log(injection_.warning);
    pointer_ = makePointer();
    pointer_->RememberDesktopSpeed();  // closing puts it back
    // These are borrowed pointers: sender_ and pointer_ must stay in place for as long as uploads
    // can run.
    uploadServices_.sender = sender_.get();
    uploadServices_.pointer = pointer_.get();
    uploadServices_.invalidate = hooks_.stateChanged;
    uploadServices_.startBlink = hooks_.startBlink;
    return found;
}

void DriverRuntime::Start(std::unique_ptr<RemovalWatch> removalWatch) {
    ExecutorServices services;
    services.sender = sender_.get();
    services.injector = injection_.input.get();
    services.shell = injection_.shell.get();
    services.clock = &clock_;
    services.invalidate = hooks_.stateChanged;
    // The next-profile function's upload.
    services.upload = [this] {
        // The executor already holds profileLock here; locking the same std::mutex again on this
        // thread could deadlock. The hook below runs under that lock too, so it must hand on work
        // that needs it.
        const bool saved = !UploadLocked().saveFailed();
        if (hooks_.uploadedByMouse)
            hooks_.uploadedByMouse(saved);
    };
    services.dpiChangedByMouse = hooks_.dpiChangedByMouse;
    executor_ = std::make_unique<ActionExecutor>(state_, std::move(services));
    executor_->Start();

    ListenerHooks listenerHooks;
    // The listener's invalidate means the click confirmation, unlike the executor's, which is
    // stateChanged.
    listenerHooks.invalidate = hooks_.confirmed;
    listenerHooks.deviceGone = hooks_.removed;
    listener_ = std::make_unique<InputReportListener>(state_.handshake, state_.events,
                                                      state_.macroMode, listenerHooks);
    listener_->Start(link_.readHandle.get(), link_.readCaps.input, link_.readReportIds);

    removalWatch_ = removalWatch ? std::move(removalWatch) : MakeRemovalWatch(loop_);
    std::string problem;
    const bool watching = removalWatch_->Start(
        [this, devicePath = link_.devicePath](const std::string& node) {
            // Other devices' removals are passed over. The listener's deviceGone calls the same
            // hook, so one unplugging may report twice and the receiver must bear it, as
            // DriverHost does with ended_.
            if (IsOwnDevicePath(node, devicePath) && hooks_.removed)
                hooks_.removed();
        },
        &problem);
    if (!watching) {
        hooks_.log("cannot watch for the mouse being unplugged: " + problem +
                   "; the driver stops at the first failed read instead");
    }
    LogindWatch::Hooks logind;
    logind.resumed = hooks_.resumed;
    // Injection lives as long as the runtime, and Close and Removed end the watch first.
    logind.sessionActive = [this](bool active) {
        if (!injection_.input->SetSessionActive(active))
            return;
        hooks_.log(active ? "keys and clicks resumed: this session is in front again"
                          : "keys and clicks paused: this session is in the background");
    };
    logindWatch_.Start(loop_, std::move(logind));
}

UploadResult DriverRuntime::UploadLocked(bool saveSettings) {
    if (sender_ == nullptr)
        return {};
    // After a resume with a rule in use, DriverHost passes false here, so the rule's profile goes
    // out again unsaved.
    return UploadCurrentProfileLocked(state_, uploadServices_, saveSettings);
}

void DriverRuntime::UploadRuleProfileLocked(int n) {
    // The qualifier is needed: the member of the same name hides the free function.
    if (sender_ != nullptr)
        pelorix::UploadRuleProfileLocked(state_, uploadServices_, n);
}

void DriverRuntime::Close() {
    // An upload after a wake-up must not go out among the closing reports.
    logindWatch_.Stop();
    // Stopped before the release, so no action can press a key after it or send among the closing
    // reports.
    if (executor_)
        executor_->Stop();
    if (injection_.input)
        ReleaseInputAtEnd(*injection_.input);
    if (sender_) {
        SendClosingReport(*sender_);
        RestoreDesktopPointer(pointer_.get());
    }
}

// Sends nothing and leaves the pointer speed alone, but still releases held input.
void DriverRuntime::Removed() {
    logindWatch_.Stop();
    if (executor_)
        executor_->Stop();
    if (injection_.input)
        injection_.input->ReleaseAll();
}

// Must bear repeats and a missing Start: after End with Close, the executor is stopped by Close,
// by End, and by both destructors, four times in all.
void DriverRuntime::Stop() {
    logindWatch_.Stop();
    if (removalWatch_)
        removalWatch_->Stop();
    if (executor_)
        executor_->Stop();
    if (listener_)
        listener_->Stop();
}

}  // namespace pelorix
