#include "app/driver/driver_host.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "app/bus/bus_service.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"

namespace pelorix {

DriverHost::DriverHost(std::string driver, DriverHostEvents events)
    : driver_(std::move(driver)),
      events_(std::move(events)),
      runtime_(state_, RuntimeHooks(), loop_),
      settleTimer_(loop_, [this] { switcher_.OnTimer(); }),
      switcher_(settleTimer_, SwitcherHooks()) {
    if (!events_.post)
        events_.post = [this](std::function<void()> fn) { loop_.Post(std::move(fn)); };
    if (!events_.log)
        events_.log = [](const std::string&) {};
}

DriverHost::~DriverHost() {
    // No report reaches the loop once it is going.
    if (focusSource_)
        focusSource_->Stop();
    // A host dropped without an end still lets the mouse and the bus go.
    bus_.reset();
    runtime_.Stop();
}

DriverRuntimeHooks DriverHost::RuntimeHooks() {
    // Everything from the driver's threads is handed to the front end's.
    DriverRuntimeHooks hooks;
    hooks.log = [this](const std::string& m) { events_.log(m); };
    hooks.stateChanged = [this] {
        events_.post([this] {
            RefreshBus();
            if (events_.stateChanged)
                events_.stateChanged();
        });
    };
    hooks.confirmed = [this] {
        events_.post([this] {
            if (bus_)
                bus_->Refresh();
            if (events_.confirmed)
                events_.confirmed();
        });
    };
    hooks.startBlink = [this] {
        if (events_.startBlink)
            events_.startBlink();
    };
    hooks.dpiChangedByMouse = [this](int level) {
        events_.post([this, level] {
            if (bus_)
                bus_->Refresh();
            if (events_.dpiChangedByMouse)
                events_.dpiChangedByMouse(level);
        });
    };
    hooks.uploadedByMouse = [this](bool saved) {
        // The executor holds profileLock here: the report goes out after it.
        events_.post([this, saved] {
            // The mouse's choice is a choice by hand: no rule holds it any more.
            rule_.clear();
            Report(UploadCause::Mouse, saved);
        });
    };
    hooks.removed = [this] {
        events_.post([this] {
            if (ended_)
                return;
            End(EndCause::MouseGone);
            if (events_.removed)
                events_.removed();
        });
    };
    hooks.resumed = [this] { events_.post([this] { Resumed(); }); };
    return hooks;
}

AppProfileSwitcher::Hooks DriverHost::SwitcherHooks() {
    AppProfileSwitcher::Hooks hooks;
    // CurConfig is the hand choice: a rule's switch never writes it.
    hooks.handProfile = [this] { return ReadCurrentProfile(state_.settingsPath); };
    hooks.profileInMouse = [this] { return state_.uploadedProfile.load(); };
    hooks.upload = [this](int n) { UploadRule(n); };
    hooks.changed = [this](const ProfileInUse& inUse) {
        SetRuleInUse(inUse.byRule ? inUse.ruleApp : std::string());
        if (events_.profileInUse)
            events_.profileInUse(inUse);
    };
    return hooks;
}

void DriverHost::LoadSettings(const std::filesystem::path& settingsPath) {
    LoadSettings(settingsPath, ProfileDocument::Load(settingsPath));
}

void DriverHost::LoadSettings(const std::filesystem::path& settingsPath,
                              const ProfileDocument& settings) {
    LoadDriverSettings(state_, settingsPath, settings);
    loadedRules_ = ReadAppRules(settings);
}

void DriverHost::FollowApplications(std::unique_ptr<FocusSource> source) {
    if (ended_)
        return;
    switcher_.SetRules(std::move(loadedRules_));
    loadedRules_.clear();
    if (focusSource_)
        focusSource_->Stop();
    focusWatched_ = false;
    focusSource_ = std::move(source);
    WatchFocusForRules();
}

void DriverHost::WatchFocusForRules() {
    if (!focusSource_ || ended_)
        return;
    const bool wanted = !switcher_.Rules().empty();
    if (wanted == focusWatched_)
        return;
    if (wanted) {
        focusSource_->Start([this](const FocusedApp& app) { ReportFocusedApplication(app); });
    } else {
        focusSource_->Stop();
    }
    focusWatched_ = wanted;
}

bool DriverHost::IsOwnApplication(const FocusedApp& app) const {
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const std::string& own : ownAppIds_) {
        if (!own.empty() && same(app.appId, own))
            return true;
    }
    return same(app.executable, "pelorix") || same(app.executable, "pelorix.exe");
}

void DriverHost::ReportFocusedApplication(const FocusedApp& app) {
    // Handed to the loop, where the switcher and its timer live; a report
    // after the end changes nothing.
    loop_.Post([this, app] {
        if (!ended_ && !IsOwnApplication(app))
            switcher_.OnFocusChanged(app);
    });
}

void DriverHost::AddOwnApplicationId(std::string appId) {
    ownAppIds_.push_back(std::move(appId));
}

bool DriverHost::SetAppRules(std::vector<AppRule> rules) {
    const bool saved = SaveAppRules(state_.settingsPath, rules);
    if (!ended_) {
        switcher_.SetRules(std::move(rules));
        WatchFocusForRules();
    }
    return saved;
}

std::vector<FocusedApp> DriverHost::RunningApplications() {
    return focusSource_ ? focusSource_->RunningApplications() : std::vector<FocusedApp>{};
}

FileStatus DriverHost::LoadMacros(const std::filesystem::path& file) {
    return LoadMacroFile(file, state_.macros, state_.macroLock);
}

DriverHost::OpenResult DriverHost::OpenMouse(
    std::unique_ptr<HidBackend> backend,
    const std::function<std::unique_ptr<PointerSettings>()>& makePointer) {
    OpenResult result;
    // The lock is taken before anything is sent, and only for the mouse found.
    result.found =
        runtime_.Open(std::move(backend), makePointer, [&](const std::string& devicePath) {
            std::string problem;
            lock_ = DriverLock::Take(devicePath, driver_, &result.busyWith, &problem);
            if (!problem.empty())
                events_.log("cannot lock the mouse for this driver alone: " + problem);
            return !result.busyWith.has_value();
        });
    if (result.busyWith) {
        result.found.present = false;
        result.found.problem = "the mouse is driven by " + DescribeHolder(result.busyWith) +
                               "; stop it first, or use its window or its commands";
    }
    return result;
}

void DriverHost::Start(std::unique_ptr<RemovalWatch> removalWatch) {
    runtime_.Start(std::move(removalWatch));
    bool saved = true;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = !runtime_.UploadLocked().saveFailed();
    }
    Report(UploadCause::Start, saved);
}

bool DriverHost::ServeBus(std::string* problem) {
    auto bus = std::make_unique<BusService>(*this);
    if (!bus->Register(loop_, problem))
        return false;
    bus->focusedAppHook = [this](const FocusedApp& app) { ReportFocusedApplication(app); };
    bus_ = std::move(bus);
    return true;
}

bool DriverHost::UploadChosen() {
    if (ended_ || !runtime_.open())
        return true;
    bool saved = true;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = !runtime_.UploadLocked().saveFailed();
    }
    rule_.clear();
    Report(UploadCause::Hand, saved);
    return saved;
}

void DriverHost::UploadRule(int n) {
    if (ended_ || !runtime_.open())
        return;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        runtime_.UploadRuleProfileLocked(n);
    }
    Report(UploadCause::Rule, true);
}

void DriverHost::SetRuleInUse(const std::string& app) {
    rule_ = app;
    RefreshBus();
}

void DriverHost::Resumed() {
    if (ended_)
        return;
    // The mouse lost what it was sent: it gets the same again. A rule's
    // profile stays unsaved; a hand choice is saved as always.
    const bool save = rule_.empty();
    bool saved = true;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = !runtime_.UploadLocked(save).saveFailed();
    }
    Report(UploadCause::Resume, saved);
}

void DriverHost::Report(UploadCause cause, bool saved) {
    // What the user chose is what every upload but a rule's (and a resume's)
    // goes to; it holds until the focus moves again.
    if (cause != UploadCause::Rule && cause != UploadCause::Resume)
        handProfile_ = state_.currentProfile.load();
    if (cause == UploadCause::Hand || cause == UploadCause::Mouse)
        switcher_.HandChoiceMade();
    // A rule's upload shows on the bus with its application (SetRuleInUse).
    if (cause != UploadCause::Rule)
        RefreshBus();
    if (events_.uploaded) {
        events_.uploaded(UploadReport{cause, state_.currentProfile.load(), saved,
                                      !state_.handshake.driverReady.load()});
    }
}

void DriverHost::RefreshBus() {
    if (bus_)
        bus_->Refresh();
}

void DriverHost::End(EndCause cause) {
    if (ended_)
        return;
    ended_ = true;
    // No rule's upload after the closing report.
    if (focusSource_)
        focusSource_->Stop();
    settleTimer_.Stop();
    // Scripts hear at once that no driver answers any more.
    bus_.reset();
    if (cause == EndCause::Close)
        runtime_.Close();
    else
        runtime_.Removed();
    runtime_.Stop();
    lock_.reset();
}

BusStatus DriverHost::Status() const {
    DriverState& state = state_;
    BusStatus status;
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        const MouseConfig& config = state.config;
        status.dpiLevel = config.dpiLevel;
        for (std::size_t l = 0; l < kDpiLevels; ++l) {
            status.dpiSteps[l] = config.appliedDpiStep[l];
            status.dpiEnabled[l] = config.dpiEnabled[l];
        }
        status.lighting = config.ledStatus;
    }
    // The profile in the mouse; the one on show may be another, not yet applied.
    status.profile = state.uploadedProfile.load();
    status.lightingOff = state.lightingOff.load();
    if (!runtime_.open() || ended_) {
        status.driverState = kDriverNoMouse;
    } else {
        status.driverState =
            state.handshake.driverReady.load() ? kDriverWorking : kDriverWaitingForClick;
    }
    status.driver = driver_;
    // So a client changing a profile in a file knows whether the driver's is the one.
    status.settingsPath = state_.settingsPath.string();
    status.chosenProfile = rule_.empty() ? status.profile : handProfile_;
    status.ruleApplication = rule_;
    return status;
}

void DriverHost::ChooseProfile(int profile) {
    if (ended_)
        return;
    state_.currentProfile.store(profile);
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        state_.dpiLevelSaver.Flush();  // the file holds the mouse's last DPI step
        LoadProfile(state_.settingsPath, profile, false, state_.language, state_.config);
        state_.SyncMacroMode();
    }
    UploadChosen();
}

void DriverHost::SetDpiLevel(int level) {
    if (ActionExecutor* executor = runtime_.executor(); executor != nullptr && !ended_)
        executor->SetDpiLevel(level);
}

void DriverHost::StepDpi(int direction) {
    if (ActionExecutor* executor = runtime_.executor(); executor != nullptr && !ended_)
        executor->StepDpi(direction);
}

}  // namespace pelorix
