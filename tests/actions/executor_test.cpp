#include "actions/action_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "actions/driver_upload.h"
#include "actions/key_state_injector.h"
#include "actions/macro_player.h"
#include "actions/recording_injector.h"
#include "config/function_codes.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/recording_hid.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ScratchDir;
using test::WriteFile;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

using Recorder = RecordingInjector;

// Simulated time: sleeps return at once and move the clock; each sleep may
// overshoot its deadline, as a real thread's wake-up does.
class FakeClock : public Clock {
  public:
    TimePoint Now() override { return now_; }
    bool SleepUntil(TimePoint deadline, const ButtonEvents& events) override {
        sleeps.push_back(std::chrono::duration_cast<milliseconds>(deadline - now_));
        if (deadline > now_)
            now_ = deadline + overshoot;
        if (onSleep)
            onSleep(sleeps.size());
        return !events.stopRequested();
    }
    milliseconds Elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - start_); }

    std::vector<milliseconds> sleeps;
    std::chrono::microseconds overshoot{0};
    std::function<void(std::size_t)> onSleep;

  private:
    TimePoint start_ = TimePoint{} + std::chrono::hours(1);
    TimePoint now_ = start_;
};

struct ExecutorRig {
    ScratchDir dir;
    DriverState state;
    RecordingHidHandle device;
    FeatureReportSender sender{&device, 9};
    Recorder recorder;
    FakeClock clock;
    int invalidations = 0;
    int uploads = 0;
    std::vector<int> mouseDpiChanges;
    ActionExecutor executor{state, Services()};

    ExecutorRig() {
        state.settingsPath = dir / "config.ini";
        state.currentProfile = 2;
        state.config.SetFactoryValues();
        state.config.buttonDpiAction = {0, 0, 0, 0, 0, 2};
    }
    ExecutorServices Services() {
        ExecutorServices s;
        s.sender = &sender;
        s.injector = &recorder;
        s.shell = &recorder;
        s.clock = &clock;
        s.invalidate = [this] { ++invalidations; };
        s.upload = [this] { ++uploads; };
        s.dpiChangedByMouse = [this](int level) { mouseDpiChanges.push_back(level); };
        return s;
    }
    // Presses the button of slot (1 ... 6) with function code.
    void Press(int slot, int code) {
        state.config.buttonFunction[static_cast<std::size_t>(slot - 1)] = code;
        executor.HandleEvent(static_cast<std::uint8_t>(240 + deviceButtonNumber[slot - 1]));
    }
    Bytes LastReportHead() const {
        const auto& r = device.sent.back();
        return Bytes(r.begin(), r.begin() + 4);
    }
};

TEST(DpiStepTest, NextLevelPassesOverDisabledLevels) {
    struct Case {
        int level;
        int action;
        std::array<bool, 4> enabled;
        int expected;
    };
    const std::array<bool, 4> all = {true, true, true, true};
    const Case cases[] = {
        {0, -1, all, 0},
        {3, 1, all, 3},
        {2, -1, all, 1},
        {1, 1, all, 2},
        {1, 1, {true, true, false, false}, 1},
        {3, -1, {true, false, false, true}, 0},
        {3, 2, {true, false, true, true}, 0},
        {0, 2, {true, false, true, true}, 2},
        {2, 2, {false, false, true, false}, 2},
        {1, 2, {false, false, false, false}, 1},
        {3, 2, all, 0},
        {7, -1, {false, true, false, false}, 0},  // a hand-edited level never reads past the table
        {-3, 2, all, 1},                          // outside 0..3: steps from level 0
        {7, 2, {true, false, true, true}, 2},
        {9, 1, all, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextDpiLevel(c.level, c.action, c.enabled), c.expected)
            << "level " << c.level << " action " << c.action;
    }
}

TEST(DpiStepTest, StepSendsTheReportRepaintsAndSavesTheLevelEvenWhenUnchanged) {
    ExecutorRig rig;
    rig.state.config.dpiStep = {1, 2, 3, 4};
    rig.state.config.appliedDpiStep = {1, 2, 3, 4};
    rig.state.config.appliedLed = 2;
    rig.state.config.buttonDpiAction = {0, 0, 0, 1, -1, 0};

    rig.executor.HandleEvent(245);  // slot 4 (device button 5): up
    EXPECT_EQ(rig.state.config.dpiLevel, 1);
    EXPECT_EQ(rig.LastReportHead(), (Bytes{7, 0x09, 1, 0xA2}));
    rig.state.dpiLevelSaver.Flush();
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5), "1");

    rig.executor.HandleEvent(244);  // slot 5 (device button 4): down
    rig.executor.HandleEvent(244);  // already at 0: stays, still sent and saved
    EXPECT_EQ(rig.state.config.dpiLevel, 0);
    EXPECT_EQ(rig.device.sent.size(), 3u);
    EXPECT_EQ(rig.LastReportHead(), (Bytes{7, 0x09, 0, 0x92}));
    rig.state.dpiLevelSaver.Flush();
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5), "0");
    EXPECT_EQ(rig.invalidations, 3);
    EXPECT_TRUE(rig.recorder.Lines().empty());
}

// Only a level the mouse's button really changed is reported (it raises a
// desktop notification); a script's change sends and saves like the button.
TEST(DpiStepTest, MouseChangesAreReportedScriptChangesActLikeTheButton) {
    ExecutorRig rig;
    rig.state.config.appliedDpiStep = {1, 2, 3, 4};
    rig.state.config.appliedLed = 2;
    rig.state.config.dpiEnabled = {true, false, true, true};
    rig.state.config.buttonDpiAction = {0, 0, 0, 1, -1, 0};
    rig.executor.HandleEvent(245);  // up: passes over level 1
    rig.executor.HandleEvent(244);  // down
    rig.executor.HandleEvent(244);  // already at 0
    EXPECT_EQ(rig.mouseDpiChanges, (std::vector<int>{2, 0}));

    rig.executor.SetDpiLevel(3);
    EXPECT_EQ(rig.LastReportHead(), (Bytes{7, 0x09, 3, 0xC2}));
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5), "3");
    rig.executor.StepDpi(-1);
    EXPECT_EQ(rig.state.config.dpiLevel, 2);
    EXPECT_EQ(rig.LastReportHead(), (Bytes{7, 0x09, 2, 0xB2}));
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5), "2");
    EXPECT_EQ(rig.mouseDpiChanges.size(), 2u);  // scripts raise no notification
}

// Saves DPI_LEVEL like the real one, on a slow disk: the file is read, then
// the disk takes its time, then the file is replaced.
struct SlowDisk {
    milliseconds pause{0};
    std::promise<void> gate;  // when gated, its opening is waited for, not pause
    std::shared_future<void> opened = gate.get_future().share();
    bool gated = false;
    std::atomic<int> saves{0};
    std::vector<int> levels;  // as written, in order

    DpiLevelSaver::Write Writer() {
        return [this](const std::filesystem::path& settings, int n, int level) {
            ProfileDocument document = ProfileDocument::Load(settings);
            if (gated)
                opened.wait();
            else
                std::this_thread::sleep_for(pause);
            levels.push_back(level);
            ++saves;
            document.Write("Config" + std::to_string(n), "DPI_LEVEL", std::to_string(level));
            return document.Save(settings);
        };
    }
};

// The executor is free once a DPI step's report is out; the level's save
// follows. Presses 30 ms apart while the disk holds the first save: every
// press steps, the saves are coalesced, and the last level is in the file
// once the executor has ended.
TEST(DpiStepTest, ASlowSaveLosesNoPress) {
    ExecutorRig rig;
    rig.state.config.appliedDpiStep = {1, 2, 3, 4};
    rig.state.config.dpiLevel = 0;
    rig.state.config.dpiEnabled = {true, true, true, true};
    SlowDisk disk;
    disk.gated = true;
    rig.state.dpiLevelSaver.SetWrite(disk.Writer());
    rig.executor.Start();
    constexpr int kPresses = 8;
    for (int i = 0; i < kPresses; ++i) {
        std::this_thread::sleep_for(milliseconds(30));
        // Free once the report is out, however long the disk takes.
        for (int wait = 0; wait < 5000 && rig.state.events.eventPending(); ++wait)
            std::this_thread::sleep_for(milliseconds(1));
        EXPECT_TRUE(rig.state.events.Latch(246)) << "press " << i << " found the executor busy";
    }
    for (int wait = 0; wait < 5000 && rig.device.sent.size() < kPresses; ++wait)
        std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(rig.device.sent.size(), static_cast<std::size_t>(kPresses));
    disk.gate.set_value();
    rig.executor.Stop();

    ASSERT_EQ(rig.device.sent.size(), static_cast<std::size_t>(kPresses));
    for (int i = 0; i < kPresses; ++i)
        EXPECT_EQ(rig.device.sent[static_cast<std::size_t>(i)][2], (i + 1) % 4) << "press " << i;
    const int last = kPresses % 4;
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5),
              std::to_string(last));
    // The held first save, then one for all the rest.
    EXPECT_EQ(disk.levels, (std::vector<int>{1, last}));
}

// A save of the profile (an upload, the next-profile function) waits for the
// DPI level still on its way to the file: the level's replacement, read
// before the profile's save, would otherwise undo it.
TEST(DpiStepTest, AProfileSaveWaitsForTheLevelOnItsWay) {
    ExecutorRig rig;
    WriteFile(rig.state.settingsPath, "[Config2]\nDPI_LEVEL=0\n");
    SlowDisk disk;
    disk.gated = true;
    rig.state.dpiLevelSaver.SetWrite(disk.Writer());
    rig.executor.HandleEvent(246);  // cycle: level 1, its save held on the disk
    const int level = rig.state.config.dpiLevel;
    std::promise<void> saving;
    auto upload = std::async(std::launch::async, [&] {
        std::lock_guard lock(rig.state.profileLock);
        rig.state.config.ledStatus = 2;
        saving.set_value();
        UploadServices services;
        services.sender = &rig.sender;
        return UploadCurrentProfileLocked(rig.state, services).save;
    });
    saving.get_future().wait();
    EXPECT_EQ(upload.wait_for(milliseconds(100)), std::future_status::timeout);
    disk.gate.set_value();
    EXPECT_EQ(upload.get(), SettingsSave::Saved);
    rig.state.dpiLevelSaver.Flush();
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "DPI_LEVEL", 5),
              std::to_string(level));
    EXPECT_EQ(ReadProfileString(rig.state.settingsPath, "Config2", "LED_STATUS", 5), "2");
}

TEST(LightingSwitchTest, TogglesBetweenOffAndTheUploadedValue) {
    for (int appliedLed : {1, 3}) {
        ExecutorRig rig;
        rig.state.config.appliedLed = static_cast<std::uint8_t>(appliedLed);
        rig.Press(2, LIGHTING_SWITCH_CODE);
        EXPECT_EQ(rig.LastReportHead()[3] & 0x0F, 3);
        EXPECT_TRUE(rig.state.lightingOff);
        rig.Press(2, LIGHTING_SWITCH_CODE);
        EXPECT_EQ(rig.LastReportHead()[3] & 0x0F, appliedLed);
        EXPECT_FALSE(rig.state.lightingOff);
        EXPECT_FALSE(std::filesystem::exists(rig.state.settingsPath));  // nothing written
    }

    // An upload leaves the switch off: the next DPI step sends the off value again.
    ExecutorRig rig;
    rig.Press(2, LIGHTING_SWITCH_CODE);
    rig.executor.HandleEvent(246);  // slot 6: DPI cycle
    EXPECT_EQ(rig.LastReportHead()[3] & 0x0F, 3);
}

TEST(FunctionTableTest, EachCodeSendsItsEventsInOrder) {
    struct Case {
        int code;
        std::vector<std::string> lines;
        std::vector<milliseconds> sleeps;
    };
    const Case cases[] = {
        {31, {"key 17 down", "key 67 down", "key 67 up", "key 17 up"}, {milliseconds(20)}},
        {32, {"key 17 down", "key 86 down", "key 86 up", "key 17 up"}, {milliseconds(20)}},
        {33, {"key 17 down", "key 65 down", "key 65 up", "key 17 up"}, {milliseconds(20)}},
        {34, {"key 17 down", "key 90 down", "key 90 up", "key 17 up"}, {milliseconds(20)}},
        {35, {"key 18 down", "key 115 down", "key 115 up", "key 18 up"}, {}},
        {26, {"key 173 down", "key 173 up"}, {}},
        {36, {"open /"}, {}},
        {37, {"lock"}, {}},
        {38, {"start calculator"}, {}},
        {39, {"start terminal"}, {}},
        {27, {}, {}},
        {30, {}, {}},
        {1, {}, {}},
        {41, {}, {}},  // no macro 0 in an empty table
        {52, {}, {}},
    };
    for (const auto& c : cases) {
        ExecutorRig rig;
        rig.Press(3, c.code);
        EXPECT_EQ(rig.recorder.Lines(), c.lines) << "code " << c.code;
        EXPECT_EQ(rig.clock.sleeps, c.sleeps) << "code " << c.code;
        EXPECT_TRUE(rig.device.sent.empty()) << "code " << c.code;
    }

    // Event codes of no slot do nothing.
    ExecutorRig rig;
    rig.state.config.buttonFunction = {31, 31, 31, 31, 31, 31};
    for (int code : {241 - 1, 247, 255})
        rig.executor.HandleEvent(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(rig.recorder.Lines().empty());
}

TEST(NextProfileTest, LoadsAndUploadsTheFollowingProfile) {
    struct Case {
        int from;
        int to;
    };
    for (const Case c : {Case{2, 3}, Case{5, 1}, Case{0, 1}}) {
        ExecutorRig rig;
        MouseConfig stored;
        stored.SetFactoryValues();
        stored.fireTime = 100 + c.to;
        stored.MACRO_MODE2 = 1;
        ASSERT_TRUE(SaveProfile(rig.state.settingsPath, c.to, stored));
        rig.state.currentProfile = c.from;
        rig.Press(1, NEXT_PROFILE_CODE);
        EXPECT_EQ(rig.state.currentProfile, c.to);
        EXPECT_EQ(rig.state.config.fireTime, 100 + c.to);
        EXPECT_EQ(rig.state.macroMode, 1);
        EXPECT_EQ(rig.uploads, 1);
        EXPECT_EQ(rig.invalidations, 1);
    }
}

MacroSlot Macro(std::vector<MacroEvent> events, int repeatOn = 0, int repeatCount = 1) {
    MacroSlot slot;
    slot.SetName("m");
    slot.repeatOn = static_cast<std::uint8_t>(repeatOn);
    slot.repeatCount = static_cast<std::uint16_t>(repeatCount);
    slot.eventCount = static_cast<std::uint8_t>(events.size());
    std::copy(events.begin(), events.end(), slot.events.begin());
    return slot;
}

TEST(MacroPlaybackTest, RepetitionsFollowTheModeAndTheMacrosOwnSetting) {
    struct Case {
        int mode;
        int repeatOn;
        int repeatCount;
        int stopAfterSleeps;  // 0: never
        std::size_t lines;
    };
    const Case cases[] = {
        {0, 0, 5, 0, 2},  // repeat off: once
        {0, 1, 3, 0, 6},  // three repetitions
        {0, 1, 0, 0, 0},  // count 0 plays nothing
        {0, 1, 3, 3, 4},  // a stop in the second repetition: the held A is released
        {1, 0, 1, 7, 8},  // held: repeats until the release, whatever the macro says
    };
    for (const auto& c : cases) {
        Recorder recorder;
        FakeClock clock;
        ButtonEvents events;
        events.Latch(241);
        clock.onSleep = [&](std::size_t n) {
            if (static_cast<int>(n) == c.stopAfterSleeps)
                events.RequestStop();
        };
        PlayMacro(Macro({{65, 1, 10}, {65, 2, 30}}, c.repeatOn, c.repeatCount), c.mode, events,
                  recorder, clock);
        EXPECT_EQ(recorder.Lines().size(), c.lines)
            << "mode " << c.mode << " repeat " << c.repeatOn << "/" << c.repeatCount;
    }

    // Held mode ends by itself after its repetitions; an empty macro runs them at once.
    Recorder recorder;
    FakeClock clock;
    ButtonEvents events;
    PlayMacro(Macro({{65, 1, 0}}), 1, events, recorder, clock);
    // Each repetition presses A; the end releases it.
    const auto lines = recorder.Lines();
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHeldMacroRepetitions) + 1);
    EXPECT_EQ(lines.back(), "key 65 up");
    PlayMacro(Macro({}), 1, events, recorder, clock);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(MacroPlaybackTest, StepsMapToKeysAndButtonsAndEveryPauseIsKept) {
    Recorder recorder;
    FakeClock clock;
    ButtonEvents events;
    PlayMacro(Macro({{240, 1, 5},
                     {240, 2, 5},
                     {241, 1, 0},
                     {241, 2, 0},
                     {243, 1, 7},
                     {255, 2, 0},
                     {65, 0, 40},  // no press or release: nothing sent, the pause still kept
                     {0x2C, 1, 1},
                     {0x2C, 3, 1}}),
              0, events, recorder, clock);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"button left down", "button left up", "button right down",
                                        "button right up", "button middle down", "button middle up",
                                        // Print Screen has no release step: the end lets go of it.
                                        "key 44 down", "key 44 up"}));
    EXPECT_EQ(clock.Elapsed(), milliseconds(5 + 5 + 7 + 40 + 1 + 1));
}

TEST(MacroPlaybackTest, PausesKeepAbsoluteTimeInsteadOfAddingUpLateness) {
    std::vector<MacroEvent> steps(250, MacroEvent{65, 0, 10});
    const MacroSlot macro = Macro(steps, 1, 4);  // 1000 steps of 10 ms
    Recorder recorder;
    FakeClock clock;
    clock.overshoot = std::chrono::microseconds(900);  // every wake-up is late
    ButtonEvents events;
    PlayMacro(macro, 0, events, recorder, clock);
    EXPECT_EQ(clock.sleeps.size(), 1000u);
    // 10 s and one wake-up's lateness, not 10 s plus 1000 of them.
    EXPECT_LT(clock.Elapsed(), milliseconds(10001));
    EXPECT_GE(clock.Elapsed(), milliseconds(10000));
}

TEST(ExecutorThreadTest, PlaysALatchedMacroThenClearsTheEventAndStop) {
    ExecutorRig rig;
    rig.state.macros.macroCount = 1;
    rig.state.macros.slots[0] = Macro({{65, 1, 1}, {65, 2, 1}});
    rig.state.config.buttonFunction[2] = 41;

    // A stop request from the idle time before is not kept for the next macro.
    rig.state.events.RequestStop();
    rig.executor.Start();
    ASSERT_TRUE(rig.state.events.Latch(243));
    for (int i = 0; i < 500 && rig.state.events.eventPending(); ++i) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_FALSE(rig.state.events.eventPending());
    EXPECT_FALSE(rig.state.events.stopRequested());
    EXPECT_EQ(rig.recorder.Lines(), (std::vector<std::string>{"key 65 down", "key 65 up"}));
    rig.executor.Stop();
}

// Hands events on to a recorder that the test keeps.
class Forwarder : public InputInjector {
  public:
    explicit Forwarder(InputInjector& to) : to_(to) {}
    void Key(int vk, bool down) override { to_.Key(vk, down); }
    void Button(MouseButton button, bool down) override { to_.Button(button, down); }

  private:
    InputInjector& to_;
};

using Lines = std::vector<std::string>;

TEST(KeyStateTest, APressOfAHeldKeyFirstReleasesItSoEveryPressArrives) {
    Recorder recorder;
    KeyStateInjector keys(std::make_unique<Forwarder>(recorder));
    for (int i = 0; i < 3; ++i)
        keys.Key(65, true);
    keys.Key(65, false);
    keys.Button(MouseButton::Left, true);
    keys.Button(MouseButton::Left, true);
    keys.Button(MouseButton::Left, false);
    keys.Key(18, false);  // a release of what is not held still goes out (Alt at closing)
    EXPECT_EQ(recorder.Lines(),
              (Lines{"key 65 down", "key 65 up", "key 65 down", "key 65 up", "key 65 down",
                     "key 65 up", "button left down", "button left up", "button left down",
                     "button left up", "key 18 up"}));
    EXPECT_FALSE(keys.Holds(65));
}

TEST(KeyStateTest, WhatIsStillHeldIsReleasedAtTheEndAndWhenTheBackendGoes) {
    Recorder recorder;
    {
        KeyStateInjector keys(std::make_unique<Forwarder>(recorder));
        keys.Key(17, true);
        keys.Button(MouseButton::Right, true);
        ReleaseInputAtEnd(keys);
        EXPECT_EQ(recorder.Lines(), (Lines{"key 17 down", "button right down", "key 17 up",
                                           "button right up", "key 18 up", "key 18 up", "key 18 up",
                                           "key 18 up", "key 18 up", "key 18 up"}));
        recorder.Clear();
        keys.Key(16, true);
    }
    EXPECT_EQ(recorder.Lines(), (Lines{"key 16 down", "key 16 up"}));
}

// A session switched to the background gets the releases of what is held and
// then nothing, whatever is typed, until it is in front again.
TEST(KeyStateTest, TheBackgroundReleasesWhatIsHeldAndDropsEverythingUntilTheFront) {
    Recorder recorder;
    KeyStateInjector keys(std::make_unique<Forwarder>(recorder));
    keys.Key(17, true);
    keys.Button(MouseButton::Left, true);
    keys.Key(65, true);
    keys.Key(65, false);

    EXPECT_TRUE(keys.SetSessionActive(false));
    EXPECT_FALSE(keys.SetSessionActive(false));
    EXPECT_FALSE(keys.sessionActive());
    keys.Key(66, true);
    keys.Key(17, true);
    keys.Key(17, false);
    keys.Button(MouseButton::Right, true);
    ReleaseInputAtEnd(keys);
    EXPECT_FALSE(keys.Holds(66));
    EXPECT_EQ(recorder.Lines(), (Lines{"key 17 down", "button left down", "key 65 down",
                                       "key 65 up", "key 17 up", "button left up"}));

    recorder.Clear();
    EXPECT_TRUE(keys.SetSessionActive(true));
    EXPECT_FALSE(keys.SetSessionActive(true));
    keys.Key(67, true);
    keys.Key(67, false);
    EXPECT_EQ(recorder.Lines(), (Lines{"key 67 down", "key 67 up"}));
}

// The executor's thread types while another thread switches the session: a
// press in flight at the switch is either released with the rest or dropped,
// and nothing at all goes out after the switch has returned.
TEST(KeyStateTest, ASwitchDuringTypingLeavesNothingHeldAndLetsNothingThrough) {
    Recorder recorder;
    KeyStateInjector keys(std::make_unique<Forwarder>(recorder));
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread typist([&] {
        while (!done.load()) {
            keys.Key(17, true);
            keys.Button(MouseButton::Left, true);
            keys.Key(65, true);
            keys.Key(65, false);
            keys.Button(MouseButton::Left, false);
            keys.Key(17, false);
            rounds.fetch_add(1);
        }
    });
    for (int switchNo = 0; switchNo < 50; ++switchNo) {
        const int before = rounds.load();
        while (rounds.load() < before + 3 + switchNo % 7)
            std::this_thread::yield();
        ASSERT_TRUE(keys.SetSessionActive(false));
        const Lines atSwitch = recorder.Lines();
        const int after = rounds.load();
        while (rounds.load() < after + 5)
            std::this_thread::yield();
        EXPECT_EQ(recorder.Lines().size(), atSwitch.size()) << "switch " << switchNo;
        // As the kernel keeps it: a release of what is up changes nothing.
        std::set<std::string> down;
        for (const std::string& line : atSwitch) {
            const std::size_t space = line.rfind(' ');
            if (line.substr(space + 1) == "down")
                down.insert(line.substr(0, space));
            else
                down.erase(line.substr(0, space));
        }
        EXPECT_EQ(down, std::set<std::string>{}) << "left down at switch " << switchNo;
        recorder.Clear();
        ASSERT_TRUE(keys.SetSessionActive(true));
    }
    done.store(true);
    typist.join();
}

TEST(KeyStateTest, MuteThreeTimesGivesThreePressReleasePairs) {
    ExecutorRig rig;
    KeyStateInjector keys(std::make_unique<Forwarder>(rig.recorder));
    ExecutorServices services = rig.Services();
    services.injector = &keys;
    ActionExecutor executor(rig.state, services);
    rig.state.config.buttonFunction[2] = VOLUME_MUTE_CODE;
    for (int i = 0; i < 3; ++i)
        executor.HandleEvent(static_cast<std::uint8_t>(240 + deviceButtonNumber[2]));
    EXPECT_EQ(rig.recorder.Lines(), (Lines{"key 173 down", "key 173 up", "key 173 down",
                                           "key 173 up", "key 173 down", "key 173 up"}));
}

TEST(MacroPlaybackTest, AnEarlyStopReleasesWhatThePlaybackHolds) {
    struct Case {
        const char* what;
        std::vector<MacroEvent> steps;
        int mode;
        std::size_t stopAtSleep;
        Lines lines;
    };
    const Case cases[] = {
        {"Ctrl+C stopped in its long pause",
         {{17, 1, 0}, {67, 1, 30000}, {67, 2, 0}, {17, 2, 0}},
         0,
         2,
         {"key 17 down", "key 67 down", "key 67 up", "key 17 up"}},
        {"held mode, released while a button and a key are down",
         {{240, 1, 5}, {16, 1, 5}, {243, 1, 5}, {16, 2, 5}, {240, 2, 5}, {255, 2, 5}},
         1,
         4,
         {"button left down", "key 16 down", "button middle down", "key 16 up", "button middle up",
          "button left up"}},
        {"nothing held: nothing more",
         {{65, 1, 5}, {65, 2, 5}},
         1,
         4,
         {"key 65 down", "key 65 up", "key 65 down", "key 65 up"}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        FakeClock clock;
        ButtonEvents events;
        events.Latch(241);
        clock.onSleep = [&](std::size_t n) {
            if (n == c.stopAtSleep)
                events.RequestStop();
        };
        PlayMacro(Macro(c.steps), c.mode, events, recorder, clock);
        EXPECT_EQ(recorder.Lines(), c.lines) << c.what;
    }
}

// What a playback leaves down, as the kernel would see it: the key and button
// events replayed into a set.
std::set<std::string> StillDown(const Lines& lines) {
    std::set<std::string> down;
    for (const std::string& line : lines) {
        const std::size_t space = line.rfind(' ');
        const std::string what = line.substr(0, space);
        if (line.substr(space + 1) == "down")
            down.insert(what);
        else
            down.erase(what);
    }
    return down;
}

// A macro may press what it never releases (the step editor accepts 16 downs
// and 15 ups). However its playback ends, by itself after its repetitions, at a
// second press, at the release of a held button, or at closing, nothing it
// pressed stays down: the end lets go of it, last pressed first. The events go
// through the key state of the program, so a repeated press reaches the fake
// as a release and a press, as on uinput.
TEST(MacroPlaybackTest, WhateverAMacroLeavesDownIsReleasedWhenItsPlaybackEnds) {
    // Shift down, then A pressed and released 15 times: 16 downs, 15 ups.
    std::vector<MacroEvent> shiftLeftDown = {{16, 1, 5}};
    for (int i = 0; i < 15; ++i) {
        shiftLeftDown.push_back({65, 1, 5});
        shiftLeftDown.push_back({65, 2, 5});
    }
    const std::vector<MacroEvent> buttonsAndKeyLeftDown = {{240, 1, 5}, {243, 1, 5}, {65, 1, 5}};
    const std::vector<MacroEvent> nothingLeftDown = {
        {16, 1, 5}, {65, 1, 5}, {65, 2, 5}, {16, 2, 5}};
    enum class Stop { None, SecondPress, Release, Close };
    struct Case {
        const char* what;
        std::vector<MacroEvent> steps;
        int mode;
        int repeatOn;
        int repeatCount;
        Stop stop;
        std::size_t stopAtSleep;
        std::size_t lines;  // every event the fake sees
        Lines last;         // the last of them
    };
    const Case cases[] = {
        {"count mode, played once",
         shiftLeftDown,
         0,
         0,
         1,
         Stop::None,
         0,
         1 + 30 + 1,
         {"key 65 up", "key 16 up"}},
        // Shift pressed again in each repetition: the key state lets it go first.
        {"count mode, three repetitions",
         shiftLeftDown,
         0,
         1,
         3,
         Stop::None,
         0,
         31 + 2 * (2 + 30) + 1,
         {"key 65 up", "key 16 up"}},
        {"count mode, buttons and a key left down",
         buttonsAndKeyLeftDown,
         0,
         0,
         1,
         Stop::None,
         0,
         3 + 3,
         {"key 65 down", "key 65 up", "button middle up", "button left up"}},
        // Step 10 presses A; the press stops the playback in its pause.
        {"count mode, until the next press",
         shiftLeftDown,
         0,
         1,
         3,
         Stop::SecondPress,
         10,
         10 + 2,
         {"key 65 down", "key 65 up", "key 16 up"}},
        {"held mode, ended by the release in the second repetition",
         shiftLeftDown,
         1,
         0,
         1,
         Stop::Release,
         40,
         31 + 2 + 8 + 1,
         {"key 65 up", "key 16 up"}},
        {"held mode, ended by its last repetition",
         {{16, 1, 0}},
         1,
         0,
         1,
         Stop::None,
         0,
         1 + 2 * (kHeldMacroRepetitions - 1) + 1,
         {"key 16 down", "key 16 up"}},
        {"held mode, closing in the first repetition",
         shiftLeftDown,
         1,
         0,
         1,
         Stop::Close,
         2,
         2 + 2,
         {"key 65 down", "key 65 up", "key 16 up"}},
        {"nothing left down: nothing more",
         nothingLeftDown,
         0,
         1,
         2,
         Stop::None,
         0,
         8,
         {"key 65 up", "key 16 up"}},
    };
    for (const auto& c : cases) {
        Recorder fake;
        KeyStateInjector keys(std::make_unique<Forwarder>(fake));
        FakeClock clock;
        ButtonEvents events;
        events.Latch(241);
        clock.onSleep = [&](std::size_t n) {
            if (n != c.stopAtSleep)
                return;
            switch (c.stop) {
                case Stop::SecondPress:  // what the listener does for a press in count mode
                case Stop::Release:      // and for the release in held mode
                    events.RequestStop();
                    break;
                case Stop::Close:
                    events.Shutdown();
                    break;
                case Stop::None:
                    break;
            }
        };
        PlayMacro(Macro(c.steps, c.repeatOn, c.repeatCount), c.mode, events, keys, clock);
        const Lines lines = fake.Lines();
        EXPECT_EQ(StillDown(lines), std::set<std::string>{}) << c.what;
        EXPECT_FALSE(keys.Holds(16)) << c.what;
        EXPECT_FALSE(keys.Holds(65)) << c.what;
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        const std::size_t tail = std::min(lines.size(), c.last.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(tail), lines.end()), c.last)
            << c.what;
    }
}

// A macro in a 65535 ms pause: the second press and closing end it at once,
// and the keys it held are let go.
TEST(ExecutorThreadTest, StopAndSecondPressCutTheLongestPauseShort) {
    using Clock = std::chrono::steady_clock;
    for (const bool close : {false, true}) {
        ExecutorRig rig;
        SteadyClock clock;
        ExecutorServices services = rig.Services();
        services.clock = &clock;
        ActionExecutor executor(rig.state, services);
        rig.state.macros.macroCount = 1;
        rig.state.macros.slots[0] = Macro({{17, 1, 0}, {67, 1, 65535}, {67, 2, 0}, {17, 2, 0}});
        rig.state.config.buttonFunction[2] = 41;
        executor.Start();
        ASSERT_TRUE(rig.state.events.Latch(243));
        ASSERT_TRUE(rig.recorder.WaitForLines(2, std::chrono::seconds(10)));
        const auto start = Clock::now();
        if (close) {
            executor.Stop();
        } else {
            rig.state.events.RequestStop();  // what the listener does on a second press
            ASSERT_TRUE(rig.recorder.WaitForLines(4, std::chrono::seconds(10)));
        }
        EXPECT_LT(Clock::now() - start, milliseconds(200)) << (close ? "close" : "second press");
        EXPECT_EQ(rig.recorder.Lines(),
                  (Lines{"key 17 down", "key 67 down", "key 67 up", "key 17 up"}));
        executor.Stop();
    }
}

// Notes the thread of every event and lets a test hold an event before it is
// passed on.
class ThreadTagger : public InputInjector, public ShellLauncher {
  public:
    explicit ThreadTagger(RecordingInjector& to) : to_(to) {}
    void Key(int vk, bool down) override {
        Tag();
        to_.Key(vk, down);
    }
    void Button(MouseButton button, bool down) override {
        Tag();
        to_.Button(button, down);
    }
    void Open(const std::string& target) override {
        Tag();
        to_.Open(target);
    }
    void Lock() override {
        Tag();
        to_.Lock();
    }
    void StartCalculator() override {
        Tag();
        to_.StartCalculator();
    }
    void StartTerminal() override {
        Tag();
        to_.StartTerminal();
    }
    void Tag() {
        {
            std::lock_guard lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
        }
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return !held_; });
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // Events wait in Tag while held.
    void Hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        opened_.notify_all();
    }
    bool WaitForTags(std::size_t count, milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Threads().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }

  private:
    RecordingInjector& to_;
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    std::vector<std::thread::id> threads_;
    bool held_ = false;
};

// An executor whose thread runs, over a tagger; the test's thread latches
// as the listener's does.
struct ThreadRig : ExecutorRig {
    ThreadTagger tagger{recorder};
    SteadyClock steady;
    ActionExecutor running{state, TaggedServices()};

    ThreadRig() {
        state.macros.macroCount = 1;
        state.macros.slots[0] = Macro({{65, 1, 0}, {65, 2, 0}});
    }
    ExecutorServices TaggedServices() {
        ExecutorServices s = Services();
        s.injector = &tagger;
        s.shell = &tagger;
        s.clock = &steady;
        s.invalidate = [this] { tagger.Tag(); };
        return s;
    }
    bool WaitUntilIdle() const {
        for (int i = 0; i < 5000 && state.events.eventPending(); ++i)
            std::this_thread::sleep_for(milliseconds(1));
        return !state.events.eventPending();
    }
};

constexpr std::uint8_t kSlot3Code = 243;
constexpr std::uint8_t kSlot4Code = 245;

// What a function sends before its first wait comes from the thread that
// latched the event, without waking the executor: all of an instant
// function, the presses of a Ctrl combination, a macro's first step. The
// rest, and whatever may block, comes from the executor.
TEST(ImmediateEventTest, EventsBeforeTheFirstWaitComeFromTheLatchingThreadTheRestFromTheExecutor) {
    struct Case {
        const char* what;
        int function;
        int dpiAction;
        std::size_t fromLatchingThread;  // the first events; the others from the executor
        Lines lines;
    };
    const Case cases[] = {
        {"volume mute", VOLUME_MUTE_CODE, 0, 2, {"key 173 down", "key 173 up"}},
        {"Alt+F4",
         CLOSE_WINDOW_CODE,
         0,
         4,
         {"key 18 down", "key 115 down", "key 115 up", "key 18 up"}},
        {"Ctrl+C pauses",
         COPY_CODE,
         0,
         2,
         {"key 17 down", "key 67 down", "key 67 up", "key 17 up"}},
        {"shell action", OPEN_COMPUTER_CODE, 0, 0, {OpenLine("/")}},
        {"macro", 41, 0, 1, {"key 65 down", "key 65 up"}},
        {"a DPI button sends a report", VOLUME_MUTE_CODE, 2, 0, {}},
    };
    for (const auto& c : cases) {
        ThreadRig rig;
        rig.state.config.buttonFunction[2] = c.function;
        rig.state.config.buttonDpiAction[2] = c.dpiAction;
        rig.running.Start();
        ASSERT_TRUE(rig.state.events.Latch(kSlot3Code)) << c.what;
        ASSERT_TRUE(rig.WaitUntilIdle()) << c.what;
        rig.running.Stop();
        EXPECT_EQ(rig.recorder.Lines(), c.lines) << c.what;
        const auto threads = rig.tagger.Threads();
        ASSERT_FALSE(threads.empty()) << c.what;
        for (std::size_t i = 0; i < threads.size(); ++i)
            EXPECT_EQ(threads[i] == std::this_thread::get_id(), i < c.fromLatchingThread)
                << c.what << ", event " << i;
    }
}

// Closing while the listener's thread presses Ctrl and C: the executor is
// gone before it could take the rest over, and the releases still go out.
TEST(ImmediateEventTest, ClosingAsTheListenerBeginsACtrlComboStillReleasesIt) {
    ThreadRig rig;
    rig.state.config.buttonFunction[2] = COPY_CODE;
    rig.running.Start();
    rig.tagger.Hold(true);
    std::thread listener([&] { rig.state.events.Latch(kSlot3Code); });
    ASSERT_TRUE(rig.tagger.WaitForTags(1, milliseconds(5000)));
    std::thread closer([&] { rig.running.Stop(); });
    // The executor's thread ends while Ctrl is held up on the listener's.
    std::this_thread::sleep_for(milliseconds(50));
    rig.tagger.Hold(false);
    closer.join();
    listener.join();
    EXPECT_EQ(rig.recorder.Lines(),
              (Lines{"key 17 down", "key 67 down", "key 67 up", "key 17 up"}));
    EXPECT_FALSE(rig.state.events.eventPending());
}

// While the executor plays a macro, a press of an instant function is not
// performed beside it; once the macro ends, the next one is.
TEST(ImmediateEventTest, NothingRunsBesideABusyExecutor) {
    ThreadRig rig;
    rig.state.macros.slots[0] = Macro({{17, 1, 0}, {67, 1, 65535}, {67, 2, 0}, {17, 2, 0}});
    rig.state.config.buttonFunction[2] = 41;
    rig.state.config.buttonFunction[3] = VOLUME_MUTE_CODE;
    rig.running.Start();
    ASSERT_TRUE(rig.state.events.Latch(kSlot3Code));
    ASSERT_TRUE(rig.recorder.WaitForLines(2, std::chrono::seconds(10)));
    EXPECT_FALSE(rig.state.events.Latch(kSlot4Code));
    rig.state.events.RequestStop();
    ASSERT_TRUE(rig.WaitUntilIdle());
    ASSERT_TRUE(rig.state.events.Latch(kSlot4Code));
    rig.running.Stop();
    EXPECT_EQ(rig.recorder.Lines(), (Lines{"key 17 down", "key 67 down", "key 67 up", "key 17 up",
                                           "key 173 down", "key 173 up"}));
    EXPECT_EQ(rig.tagger.Threads().back(), std::this_thread::get_id());
}

// A press during an instant function finds the event busy; closing waits for
// the function to end and nothing is performed on the listener's thread after.
TEST(ImmediateEventTest, StopWaitsForAnInstantFunctionAndEndsThem) {
    ThreadRig rig;
    rig.state.config.buttonFunction[2] = VOLUME_MUTE_CODE;
    rig.state.config.buttonFunction[3] = CLOSE_WINDOW_CODE;
    rig.running.Start();
    rig.tagger.Hold(true);
    std::thread listener([&] { rig.state.events.Latch(kSlot3Code); });
    EXPECT_TRUE(rig.tagger.WaitForTags(1, milliseconds(5000)));
    EXPECT_FALSE(rig.state.events.Latch(kSlot4Code));

    std::promise<void> stopped;
    std::thread closer([&] {
        rig.running.Stop();
        stopped.set_value();
    });
    auto done = stopped.get_future();
    EXPECT_EQ(done.wait_for(milliseconds(100)), std::future_status::timeout);
    rig.tagger.Hold(false);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    closer.join();
    listener.join();

    EXPECT_TRUE(rig.state.events.Latch(kSlot4Code));
    EXPECT_EQ(rig.recorder.Lines(), (Lines{"key 173 down", "key 173 up"}));
}

// The listener never waits for the profile lock (an upload may hold it for a
// second): the event goes to the executor, which waits instead.
TEST(ImmediateEventTest, AHeldProfileLockSendsTheEventToTheExecutor) {
    ThreadRig rig;
    rig.state.config.buttonFunction[2] = VOLUME_MUTE_CODE;
    rig.running.Start();
    std::unique_lock lock(rig.state.profileLock);
    auto latched = std::async(std::launch::async, [&] {
        return std::pair(rig.state.events.Latch(kSlot3Code), std::this_thread::get_id());
    });
    const bool inTime = latched.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    lock.unlock();
    ASSERT_TRUE(inTime);
    const auto [ok, listenerThread] = latched.get();
    EXPECT_TRUE(ok);
    ASSERT_TRUE(rig.WaitUntilIdle());
    rig.running.Stop();
    EXPECT_EQ(rig.recorder.Lines(), (Lines{"key 173 down", "key 173 up"}));
    ASSERT_FALSE(rig.tagger.Threads().empty());
    EXPECT_NE(rig.tagger.Threads().front(), listenerThread);
}

}  // namespace
}  // namespace pelorix
