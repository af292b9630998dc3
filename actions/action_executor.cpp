/*
 * Turns a mouse button's press code into its PC-side action, split over two threads. PerformAtOnce
 * is the immediate handler of state_.events: it looks the code up in config and finishes the
 * function, records its first keys in begun_, or declines. The thread made by Start takes what is
 * left, through FinishBegun if begun_ is set and through HandleEvent otherwise. DPI steps go
 * through ChangeDpiLevel, which updates config, sends the report and asks for the save.
 * SendDpiReport, ChangeDpiLevel and NextProfile lock profileLock themselves, so it must not be
 * held when they are called.
 */
#include "actions/action_executor.h"

#include <optional>

#include "actions/macro_player.h"
#include "config/function_codes.h"
#include "config/settings_file.h"

namespace pelorix {

namespace {
// A press code is this base plus the button's device number, so device number 2 arrives as 242.
constexpr int kPressCodeBase = 240;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkF4 = 0x73;
constexpr int kVkVolumeMute = 0xAD;
// The file manager opens at the root of the file system.
constexpr const char* kComputerFolder = "/";

bool Enabled(const std::array<bool, kDpiLevels>& enabled, int level) {
    return level >= 0 && level < kDpiLevels && enabled[static_cast<std::size_t>(level)];
}

// Functions whose whole work is a few key events with no pause between them.
bool CompletesAtOnce(int function) {
    // PerformAtOnce runs the functions listed here on the listener's thread, so one belongs here
    // only if its case in PerformFunction cannot wait.
    return function == VOLUME_MUTE_CODE || function == CLOSE_WINDOW_CODE;
}

// The letter of a Ctrl combination, 0 for every other function.
int CtrlComboLetter(int function) {
    // The result doubles as the virtual-key code to send, since Windows uses the capital's ASCII
    // value for letter keys: copy gives 0x43.
    switch (function) {
        case COPY_CODE:
            return 'C';
        case PASTE_CODE:
            return 'V';
        case SELECT_ALL_CODE:
            return 'A';
        case UNDO_CODE:
            return 'Z';
        default:
            return 0;
    }
}
}  // namespace

void ReleaseAltKeys(InputInjector& injector) {
    constexpr int kAltReleasesAtClose = 6;
    for (int i = 0; i < kAltReleasesAtClose; ++i)
        injector.Key(kVkMenu, false);
}

void ReleaseInputAtEnd(KeyStateInjector& injector) {
    injector.ReleaseAll();
    ReleaseAltKeys(injector);
}

// With level 1 disabled and 0 and 2 enabled, up from 0 gives 2 and down from 2 gives 0. Only
// action 2 wraps around the ends.
int NextDpiLevel(int level, int action, const std::array<bool, kDpiLevels>& enabled) {
    // A hand-edited level outside the table steps from the first level.
    if (level < 0 || level >= kDpiLevels)
        level = 0;
    switch (action) {
        case -1:
            for (int l = level - 1; l >= 0; --l) {
                if (Enabled(enabled, l))
                    return l;
            }
            return level;
        case 1:
            for (int l = level + 1; l < kDpiLevels; ++l) {
                if (Enabled(enabled, l))
                    return l;
            }
            return level;
        case 2:
            // k stops one short of a full round, so the starting level is not tried again; with
            // five levels, the order from 3 would be 4, 0, 1, 2.
            for (int k = 1; k < kDpiLevels; ++k) {
                const int l = ((level + k) % kDpiLevels + kDpiLevels) % kDpiLevels;
                if (Enabled(enabled, l))
                    return l;
            }
            return level;
        default:
            return level;
    }
}

// The state is held by reference and must outlive the executor. The clock must be set whenever the
// injector is, as the pauses and macros dereference it.
ActionExecutor::ActionExecutor(DriverState& state, ExecutorServices services)
    : state_(state), services_(std::move(services)) {}

ActionExecutor::~ActionExecutor() {
    Stop();
}

void ActionExecutor::Start() {
    if (thread_.joinable())
        return;
    // The handler captures this, so Stop has to remove it before the executor is destroyed.
    state_.events.SetImmediateHandler([this](std::uint8_t code) { return PerformAtOnce(code); });
    thread_ = std::thread([this] {
        while (const auto code = state_.events.WaitForEvent()) {
            // HandleEvent is skipped after a begun function, or the same press would be performed
            // twice.
            if (!FinishBegun())
                HandleEvent(*code);
            state_.events.FinishEvent();
        }
    });
}

void ActionExecutor::Stop() {
    if (thread_.joinable()) {
        state_.events.Shutdown();
        thread_.join();
        // Shutdown keeps new events off the listener's thread; this waits for one running there.
        state_.events.SetImmediateHandler({});
        // One begun there as the executor ended: its releases still go out
        // (the stop cuts its pause short).
        if (FinishBegun())
            state_.events.FinishEvent();
    }
    state_.dpiLevelSaver.Flush();
}

// False with begun_ empty means nothing was sent, so the executor starts from scratch; false with
// begun_ set means a beginning was made and only the rest may follow.
bool ActionExecutor::PerformAtOnce(std::uint8_t code) {
    int function = 0;
    {
        // An upload or the window may hold the lock for a while; the listener
        // does not wait for it, the executor does.
        std::unique_lock<std::mutex> lock(state_.profileLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        int slot = 0;
        while (slot < kButtonSlots && kPressCodeBase + deviceButtonNumber[slot] != code)
            ++slot;
        if (slot == kButtonSlots)
            return false;
        const auto i = static_cast<std::size_t>(slot);
        // A DPI action takes precedence over the slot's function, as in HandleEvent; it needs a
        // device report, so the executor does it.
        if (state_.config.buttonDpiAction[i] != 0)
            return false;
        function = state_.config.buttonFunction[i];
    }
    if (CompletesAtOnce(function)) {
        PerformFunction(function);
        return true;
    }
    if (services_.injector == nullptr)
        return false;
    if (const int letter = CtrlComboLetter(function)) {
        begun_.emplace();
        begun_->letter = letter;
        begun_->releaseAt = PressCtrlCombo(letter);
        return false;
    }
    const std::optional<int> macro = MacroIndexOf(function);
    if (!macro)
        return false;
    {
        // Tried before anything is sent, so a busy macro table leaves begun_ empty and HandleEvent
        // plays the whole macro instead.
        std::unique_lock<std::mutex> lock(state_.macroLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        // A macro that does not exist does nothing.
        if (*macro >= state_.macros.macroCount)
            return true;
        begun_.emplace();
        begun_->macro.emplace(state_.macros.slots[static_cast<std::size_t>(*macro)],
                              state_.macroMode.load(), *services_.injector, *services_.clock);
    }
    begun_->macro->Begin();
    return false;
}

bool ActionExecutor::FinishBegun() {
    if (!begun_)
        return false;
    if (begun_->letter != 0)
        ReleaseCtrlCombo(begun_->letter, begun_->releaseAt);
    if (begun_->macro)
        begun_->macro->Finish(state_.events);
    // Emptied so that neither the next event nor Stop finishes the same function again.
    begun_.reset();
    return true;
}

void ActionExecutor::HandleEvent(std::uint8_t code) {
    // Every slot is looked at; the codes of different slots differ, so at most one matches.
    for (int slot = 0; slot < kButtonSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        if (kPressCodeBase + deviceButtonNumber[i] != code)
            continue;
        int dpiAction = 0;
        int function = 0;
        {
            // Both values are copied and the lock dropped at once, because DpiStep and some
            // functions lock profileLock again and std::mutex is not recursive.
            std::lock_guard<std::mutex> guard(state_.profileLock);
            dpiAction = state_.config.buttonDpiAction[i];
            function = state_.config.buttonFunction[i];
        }
        if (dpiAction != 0) {
            DpiStep(dpiAction);
            continue;
        }
        const std::optional<int> macro = MacroIndexOf(function);
        if (!macro) {
            PerformFunction(function);
            continue;
        }
        std::optional<MacroSlot> copy;
        {
            std::lock_guard<std::mutex> guard(state_.macroLock);
            if (*macro < state_.macros.macroCount) {
                // Copied so that the table stays editable during a long playback; an index past
                // the last macro leaves the copy empty and nothing is played.
                copy = state_.macros.slots[static_cast<std::size_t>(*macro)];
            }
        }
        if (copy && services_.injector != nullptr) {
            PlayMacro(*copy, state_.macroMode.load(), state_.events, *services_.injector,
                      *services_.clock);
        }
    }
}

void ActionExecutor::SendDpiReport() {
    int level = 0;
    int step = 0;
    int lighting = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        level = state_.config.dpiLevel;
        if (level >= 0 && level < kDpiLevels) {
            step = state_.config.appliedDpiStep[static_cast<std::size_t>(level)];
        }
        lighting = state_.lightingOff.load() ? kLightingOffValue : state_.config.appliedLed;
    }
    if (services_.sender != nullptr) {
        services_.sender->Send(CMD_SET_DPI, static_cast<std::uint8_t>(level & 0xFF),
                               DpiLightingByte(step, lighting));
    }
}

// choose runs under profileLock, which makes reading the old level and storing the new one a
// single step; it must not lock profileLock itself.
int ActionExecutor::ChangeDpiLevel(const std::function<int(const MouseConfig&)>& choose,
                                   bool waitForSave) {
    int before = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        MouseConfig& config = state_.config;
        before = config.dpiLevel;
        config.dpiLevel = choose(config);
    }
    SendDpiReport();
    Invalidate();
    {
        // Asked for under the lock, so that an upload, which waits for the
        // saves asked for before it, is never overwritten by an older level.
        std::lock_guard<std::mutex> guard(state_.profileLock);
        state_.dpiLevelSaver.Request(state_.settingsPath, state_.currentProfile.load(),
                                     state_.config.dpiLevel);
    }
    if (waitForSave)
        state_.dpiLevelSaver.Flush();
    return before;
}

void ActionExecutor::DpiStep(int action) {
    int after = 0;
    const int before = ChangeDpiLevel(
        [&](const MouseConfig& config) {
            after = NextDpiLevel(config.dpiLevel, action, config.dpiEnabled);
            return after;
        },
        false);
    // A step with nowhere to go still sends its report and asks for a save; only this notice is
    // left out.
    if (after != before && services_.dpiChangedByMouse)
        services_.dpiChangedByMouse(after);
}

void ActionExecutor::StepDpi(int action) {
    ChangeDpiLevel(
        [&](const MouseConfig& config) {
            return NextDpiLevel(config.dpiLevel, action, config.dpiEnabled);
        },
        true);
}

void ActionExecutor::SetDpiLevel(int level) {
    ChangeDpiLevel([&](const MouseConfig&) { return level; }, true);
}

Clock::TimePoint ActionExecutor::PressCtrlCombo(int letter) {
    InputInjector& in = *services_.injector;
    in.Key(kVkControl, true);
    in.Key(letter, true);
    // An absolute time, so the hand-over between threads counts towards the pause: an executor
    // that gets going 5 ms later waits only the other 15.
    return services_.clock->Now() + kCtrlComboPause;
}

void ActionExecutor::ReleaseCtrlCombo(int letter, Clock::TimePoint at) {
    InputInjector& in = *services_.injector;
    // Cut short by a stop; the releases follow either way.
    services_.clock->SleepUntil(at, state_.events);
    // The letter goes up first, so it is not left held without Ctrl, when it could repeat as plain
    // text.
    in.Key(letter, false);
    in.Key(kVkControl, false);
}

void ActionExecutor::PerformFunction(int code) {
    InputInjector* in = services_.injector;
    ShellLauncher* shell = services_.shell;
    switch (code) {
        case LIGHTING_SWITCH_CODE:
            // Only the flag changes; config.appliedLed is kept, so switching back on sends the
            // configured lighting again.
            state_.lightingOff.store(!state_.lightingOff.load());
            SendDpiReport();
            Invalidate();
            break;
        case VOLUME_MUTE_CODE:
            // The press and at once its release: a press alone would hold
            // the key, and the next press would never reach the desktop.
            if (in != nullptr) {
                in->Key(kVkVolumeMute, true);
                in->Key(kVkVolumeMute, false);
            }
            break;
        case COPY_CODE:
        case PASTE_CODE:
        case SELECT_ALL_CODE:
        case UNDO_CODE:
            if (in != nullptr) {
                const int letter = CtrlComboLetter(code);
                // The argument is evaluated before the call, so the presses precede the pause and
                // the releases. This path serves presses that PerformAtOnce could not begin, for
                // instance while profileLock was busy.
                ReleaseCtrlCombo(letter, PressCtrlCombo(letter));
            }
            break;
        case CLOSE_WINDOW_CODE:
            if (in != nullptr) {
                in->Key(kVkMenu, true);
                in->Key(kVkF4, true);
                in->Key(kVkF4, false);
                in->Key(kVkMenu, false);
            }
            break;
        case OPEN_COMPUTER_CODE:
            if (shell != nullptr)
                shell->Open(kComputerFolder);
            break;
        case LOCK_CODE:
            if (shell != nullptr)
                shell->Lock();
            break;
        case CALCULATOR_CODE:
            if (shell != nullptr)
                shell->StartCalculator();
            break;
        case COMMAND_PROMPT_CODE:
            if (shell != nullptr)
                shell->StartTerminal();
            break;
        case NEXT_PROFILE_CODE:
            NextProfile();
            break;
        default:
            break;  // served by the mouse, or nothing to do
    }
}

void ActionExecutor::NextProfile() {
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        const int current = state_.currentProfile.load();
        // Profiles count from 1: the last one wraps to 1, and the initial 0 leads to 1 as well.
        const int next = current >= kProfileCount ? 1 : current + 1;
        state_.currentProfile.store(next);
        state_.dpiLevelSaver.Flush();  // the file holds the last DPI step
        // Not a factory profile, so the language does not matter here.
        LoadProfile(state_.settingsPath, next, false, state_.language.load(), state_.config);
        // Without this the next macro would play in the previous profile's mode.
        state_.SyncMacroMode();
        if (services_.upload)
            services_.upload();
    }
    Invalidate();
}

void ActionExecutor::Invalidate() {
    if (services_.invalidate)
        services_.invalidate();
}

}  // namespace pelorix
