// pelorixctl run end to end: the real program driving the real virtual mouse
// process over its socket, with injected events going to an event log.

#include <signal.h>
#include <sys/un.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "config/function_codes.h"
#include "config/language.h"
#include "config/mouse_config.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "macros/macro_table.h"
#include "private_bus.h"
#include "test_support.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::PrivateBus;
using test::ScratchDir;
using test::WaitUntil;
using Lines = std::vector<std::string>;

const std::string kClosingReport = "07 20 00 00 00 00 00 00 00";
const std::string kConfirmed = "The mouse confirmed: its PC-side functions are working.";
const Lines kAltReleases(6, "key 18 up");

Lines FileLines(const std::filesystem::path& path) {
    Lines lines;
    std::istringstream in(test::ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Lines FeatureReports(const Lines& mouseOutput) {
    Lines reports;
    for (const auto& line : mouseOutput) {
        if (line.starts_with("07 "))
            reports.push_back(line);
    }
    return reports;
}

Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

auto Is(const std::string& expected) {
    return [expected](const std::string& line) { return line == expected; };
}

// The factory profile: slot 6 cycles the DPI levels and is the only PC-served slot.
MouseConfig Factory() {
    MouseConfig config;
    config.SetFactoryValues();
    return config;
}

MouseConfig FactoryWith(int slot, int code) {
    MouseConfig config = Factory();
    config.buttonFunction[static_cast<std::size_t>(slot - 1)] = code;
    return config;
}

class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_LT(socket_.string().size(), sizeof(sockaddr_un::sun_path)) << socket_;
        mouse_ = std::make_unique<ChildProcess>(PELORIX_BUILD_DIR "/pelorix-virtual-mouse",
                                                Lines{socket_.string()});
        ASSERT_TRUE(mouse_->started());
        // The mouse answers its console only once it listens.
        ASSERT_TRUE(mouse_->WriteLine("state"));
        ASSERT_TRUE(mouse_->WaitForLine("buttons=")) << mouse_->errorOutput();
    }

    void WriteSettings(const MouseConfig& config, const MacroTable& macros = {}) {
        ASSERT_TRUE(WriteLanguageSetting(settings_, Language::English));
        ASSERT_TRUE(WriteCurrentProfile(settings_, 1));
        ASSERT_TRUE(SaveProfile(settings_, 1, config));
        ASSERT_TRUE(SaveMacroFile(dir_ / "Macro_EN.dat", macros));
    }

    void StartDriver(const std::filesystem::path& socket, const std::string& systemBus = {}) {
        Lines env{"PELORIX_INJECTOR=log:" + log_.string(),
                  // Empty session bus and desktop keep the tester's pointer settings untouched.
                  "DBUS_SESSION_BUS_ADDRESS=", "XDG_CURRENT_DESKTOP="};
        if (!systemBus.empty()) {
            env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus);
            // The session the stand-in logind knows as the driver's.
            env.push_back("XDG_SESSION_ID=c1");
        }
        driver_ = std::make_unique<ChildProcess>(
            PELORIX_BUILD_DIR "/pelorixctl",
            Lines{"run", "--settings", settings_.string(), "--virtual-mouse", socket.string()},
            env);
        ASSERT_TRUE(driver_->started());
    }

    // Starts the driver, which must name startSlot, and clicks that slot's
    // button on the mouse, which the driver must report as confirmed.
    void StartConfirmed(int startSlot, const std::string& systemBus = {}) {
        StartDriver(socket_, systemBus);
        EXPECT_EQ(driver_->ReadLine(), "Uploaded profile 1 to " + socket_.string() + ".")
            << driver_->errorOutput();
        ASSERT_EQ(driver_->ReadLine(), "Click button [" + std::to_string(startSlot) +
                                           "] on the mouse to start its PC-side functions.");
        const int button = deviceButtonNumber[static_cast<std::size_t>(startSlot - 1)];
        ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(button)));
        ASSERT_EQ(driver_->ReadLine(), kConfirmed);
    }

    // The event log once it holds at least count lines, or as it is after the wait.
    Lines WaitForLog(std::size_t count) {
        Lines lines;
        WaitUntil([&] {
            lines = FileLines(log_);
            return lines.size() >= count;
        });
        return lines;
    }

    // Stops the driver by signal and checks the close sequence: the closing
    // report as the last one the mouse took, Alt released after logBefore.
    void StopAndExpectClosing(int signal, const Lines& logBefore) {
        ASSERT_TRUE(driver_->Signal(signal));
        EXPECT_EQ(driver_->WaitForExit(), 0) << driver_->errorOutput();
        EXPECT_EQ(driver_->ReadLine(), "Stopped.");
        EXPECT_FALSE(driver_->ReadLine());
        ASSERT_TRUE(mouse_->WaitForLine(Is(kClosingReport)));
        // The mouse prints a state line only after every report that had arrived.
        ASSERT_TRUE(mouse_->WriteLine("state"));
        const auto state = mouse_->WaitForLine("buttons=");
        ASSERT_TRUE(state);
        EXPECT_NE(state->find("closed=yes"), std::string::npos) << *state;
        EXPECT_EQ(FeatureReports(mouse_->lines()).back(), kClosingReport);
        EXPECT_EQ(FileLines(log_), Concat(logBefore, kAltReleases));
    }

    ScratchDir dir_;
    std::filesystem::path socket_ = dir_ / "m";
    std::filesystem::path settings_ = dir_ / "config.ini";
    std::filesystem::path log_ = dir_ / "inject.log";
    // Destroyed the other way round: the driver is killed before the mouse.
    std::unique_ptr<ChildProcess> mouse_;
    std::unique_ptr<ChildProcess> driver_;
};

TEST_F(DriverTest, CopyButtonTypesCtrlCAndSigintClosesTheMouse) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(FactoryWith(3, 31)));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(3));

    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    const Lines copy = {"key 17 down", "key 67 down", "key 67 up", "key 17 up"};
    EXPECT_EQ(WaitForLog(copy.size()), copy);

    StopAndExpectClosing(SIGINT, copy);
}

TEST_F(DriverTest, MacroButtonPlaysTheMacroFromTheLanguagesFile) {
    MacroTable macros;
    macros.macroCount = 1;
    MacroSlot& a = macros.slots[0];
    ASSERT_TRUE(a.SetName("A"));
    a.eventCount = 2;
    a.events[0] = {65, kActionPress, 5};
    a.events[1] = {65, kActionRelease, 5};
    // Slot 4 is the mouse's button 5, which the start prompt must account for.
    ASSERT_NO_FATAL_FAILURE(WriteSettings(FactoryWith(4, 41), macros));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(4));

    ASSERT_TRUE(mouse_->WriteLine("click 5"));
    const Lines typed = {"key 65 down", "key 65 up"};
    EXPECT_EQ(WaitForLog(typed.size()), typed);

    StopAndExpectClosing(SIGTERM, typed);
}

TEST_F(DriverTest, DpiCycleButtonSetsTheNextLevelAndSavesIt) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(Factory()));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(6));

    ASSERT_TRUE(mouse_->WriteLine("click 6"));
    EXPECT_TRUE(mouse_->WaitForLine(Is("07 09 01 A0 00 00 00 00 00")))
        << ::testing::PrintToString(mouse_->lines()) << driver_->errorOutput();
    EXPECT_TRUE(WaitUntil([&] {
        return ReadProfileString(settings_, "Config1", "DPI_LEVEL", 16) == "1";
    })) << ReadProfileString(settings_, "Config1", "DPI_LEVEL", 16);

    StopAndExpectClosing(SIGTERM, {});
}

TEST_F(DriverTest, NextProfileButtonUploadsTheNextProfileAndAsksForTheClickAgain) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(FactoryWith(3, NEXT_PROFILE_CODE)));
    ASSERT_TRUE(SaveProfile(settings_, 2, Factory()));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(3));

    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    EXPECT_EQ(driver_->ReadLine(), "Click button [6] on the mouse to start its PC-side functions.")
        << driver_->errorOutput();
    EXPECT_EQ(ReadProfileString(settings_, "Init", "CurConfig", 16), "2");

    StopAndExpectClosing(SIGTERM, {});
}

TEST_F(DriverTest, AfterASuspendTheProfileGoesToTheMouseAgainOnLogindsWordAlone) {
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "dbus-daemon did not start";
    GDBusConnection* logind = bus.Connect();
    GDBusConnection* other = bus.Connect();
    ASSERT_TRUE(logind != nullptr && other != nullptr);
    ASSERT_TRUE(PrivateBus::Own(logind, "org.freedesktop.login1"));
    ASSERT_NO_FATAL_FAILURE(WriteSettings(FactoryWith(3, COPY_CODE)));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(3, bus.address()));
    // The mouse prints a state line only after every report that had arrived.
    const auto reportsSoFar = [&] {
        EXPECT_TRUE(mouse_->WriteLine("state"));
        EXPECT_TRUE(mouse_->WaitForLine("buttons="));
        return FeatureReports(mouse_->lines());
    };
    const Lines firstUpload = reportsSoFar();
    ASSERT_FALSE(firstUpload.empty());

    const auto prepare = [](GDBusConnection* c, bool goingToSleep) {
        PrivateBus::Emit(c, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "PrepareForSleep", g_variant_new("(b)", goingToSleep));
    };
    // Anyone else on the bus, and the going-to-sleep half, change nothing;
    // the wake-up from logind uploads again and asks for the click. The watch
    // may still be subscribing when the driver has said its first lines, so
    // logind's word is repeated until it is heard.
    const std::string again = "Uploaded profile 1 again after the suspend.";
    std::optional<std::string> heard;
    for (int attempt = 0; attempt < 10 && !heard; ++attempt) {
        prepare(other, false);
        prepare(logind, true);
        prepare(logind, false);
        heard = driver_->ReadLine(500ms);
    }
    ASSERT_EQ(heard, again) << driver_->errorOutput();
    ASSERT_EQ(driver_->ReadLine(), "Click button [3] on the mouse to start its PC-side functions.");
    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    ASSERT_EQ(driver_->ReadLine(), kConfirmed);
    // Every report of the first upload went out once more, in the same order.
    const Lines reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 2 * firstUpload.size());
    EXPECT_EQ(Lines(reports.end() - static_cast<std::ptrdiff_t>(firstUpload.size()), reports.end()),
              firstUpload);

    // Only logind is listened to.
    prepare(other, false);
    EXPECT_FALSE(driver_->ReadLine(700ms));
    // The copy button works after the new start.
    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    const Lines copy{"key 17 down", "key 67 down", "key 67 up", "key 17 up"};
    EXPECT_EQ(WaitForLog(4), copy);
    StopAndExpectClosing(SIGTERM, copy);
}

// A switch to another user's session: what a macro holds is released at the
// switch, nothing is typed while the session is in the background (a click of
// the copy button is dropped, the DPI button still works), one line says so
// each way, and typing resumes once the session is in front again.
TEST_F(DriverTest, NothingIsTypedWhileTheSessionIsInTheBackground) {
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "dbus-daemon did not start";
    ChildProcess logind(PELORIX_BUILD_DIR "/pelorix-fake-logind", Lines{bus.address()});
    ASSERT_EQ(logind.ReadLine(), "ready") << logind.errorOutput();
    const auto command = [&](const std::string& line) {
        ASSERT_TRUE(logind.WriteLine(line));
        ASSERT_TRUE(logind.WaitForLine(Is("ok"))) << line;
    };
    MacroTable macros;
    macros.macroCount = 1;
    MacroSlot& hold = macros.slots[0];
    ASSERT_TRUE(hold.SetName("Hold"));
    hold.eventCount = 4;
    hold.events[0] = {17, kActionPress, 0};
    hold.events[1] = {67, kActionPress, 30000};
    hold.events[2] = {67, kActionRelease, 0};
    hold.events[3] = {17, kActionRelease, 0};
    MouseConfig config = FactoryWith(3, COPY_CODE);
    config.buttonFunction[3] = FIRST_MACRO_CODE;  // slot 4, the mouse's button 5
    ASSERT_NO_FATAL_FAILURE(WriteSettings(config, macros));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(3, bus.address()));
    // The watch subscribes before it looks the session up.
    ASSERT_TRUE(logind.WaitForLine(Is("call GetSession c1")));
    const auto said = [&](const std::string& text) {
        const std::string line = "pelorixctl: keys and clicks " + text + "\n";
        const auto count = [&] {
            std::size_t n = 0;
            for (auto at = driver_->errorOutput().find(line); at != std::string::npos;
                 at = driver_->errorOutput().find(line, at + 1))
                ++n;
            return n;
        };
        WaitUntil([&] {
            driver_->ReadLine(10ms);
            return count() > 0;
        });
        return count();
    };

    ASSERT_TRUE(mouse_->WriteLine("click 5"));
    const Lines held{"key 17 down", "key 67 down"};
    ASSERT_EQ(WaitForLog(2), held);
    command("active c1 0");
    command("active c1 0");
    const Lines released = Concat(held, {"key 17 up", "key 67 up"});
    EXPECT_EQ(WaitForLog(4), released);
    EXPECT_EQ(said("paused: this session is in the background"), 1u) << driver_->errorOutput();

    // The second click ends the macro. A press while a function runs is
    // dropped, so DPI clicks go until one is answered and its level saved
    // (the driver is idle again); then a click of the copy button, and DPI
    // clicks until a report shows that the copy click has been handled.
    const auto dpiClick = [&] {
        constexpr int attempts = 20;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            EXPECT_TRUE(mouse_->WriteLine("click 6"));
            const auto report = mouse_->WaitForLine(
                [](const std::string& line) { return line.starts_with("07 09 "); }, 500ms);
            if (!report)
                continue;
            const std::string level = std::to_string(std::stoi(report->substr(6, 2), nullptr, 16));
            const bool saved = WaitUntil(
                [&] { return ReadProfileString(settings_, "Config1", "DPI_LEVEL", 16) == level; });
            std::this_thread::sleep_for(50ms);  // the event ends just after the save
            return saved;
        }
        return false;
    };
    ASSERT_TRUE(mouse_->WriteLine("click 5"));
    ASSERT_TRUE(dpiClick()) << driver_->errorOutput();
    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    ASSERT_TRUE(dpiClick());
    EXPECT_EQ(FileLines(log_), released);

    command("active c1 1");
    EXPECT_EQ(said("resumed: this session is in front again"), 1u) << driver_->errorOutput();
    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    const Lines copied = Concat(released, {"key 17 down", "key 67 down", "key 67 up", "key 17 up"});
    EXPECT_EQ(WaitForLog(copied.size()), copied);
    StopAndExpectClosing(SIGTERM, copied);
}

TEST_F(DriverTest, RemovedMouseEndsTheDriverWithoutClosingReport) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(Factory()));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(6));

    ASSERT_TRUE(mouse_->WriteLine("unplug"));
    EXPECT_EQ(mouse_->WaitForExit(), 0);
    EXPECT_EQ(driver_->WaitForExit(), 0) << driver_->errorOutput();
    EXPECT_EQ(driver_->ReadLine(), "The mouse was removed.");
    EXPECT_FALSE(driver_->ReadLine());
    ASSERT_TRUE(mouse_->ReadToEnd());
    const Lines reports = FeatureReports(mouse_->lines());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), kClosingReport), 0);
}

// A mouse that stops taking feature reports: the driver goes on taking
// presses, says once that the mouse does not answer, and SIGTERM still ends it
// within 2 s (the closing report cannot be sent any more).
TEST_F(DriverTest, AMouseThatStopsTakingReportsHoldsUpNeitherPressesNorTheEnd) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(Factory()));
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(6));
    ASSERT_TRUE(mouse_->WriteLine("stall"));

    // Each handled click of the DPI button sends one report, until the stream is full.
    const std::string said = "did not take a feature report";
    const auto deadline = test::Clock::now() + 60s;
    while (driver_->errorOutput().find(said) == std::string::npos &&
           test::Clock::now() < deadline) {
        ASSERT_TRUE(mouse_->WriteLine("click 6"));
        driver_->ReadLine(2ms);  // keeps the driver's output read
    }
    ASSERT_NE(driver_->errorOutput().find(said), std::string::npos) << driver_->errorOutput();

    ASSERT_TRUE(mouse_->WriteLine("click 6"));
    const auto start = test::Clock::now();
    ASSERT_TRUE(driver_->Signal(SIGTERM));
    EXPECT_EQ(driver_->WaitForExit(5s), 0) << driver_->errorOutput();
    EXPECT_LT(test::Clock::now() - start, 2s);
}

TEST_F(DriverTest, NoMouseFailsWithAMessageAndNoOutput) {
    ASSERT_NO_FATAL_FAILURE(WriteSettings(Factory()));
    ASSERT_NO_FATAL_FAILURE(StartDriver(dir_ / "nobody"));

    EXPECT_EQ(driver_->WaitForExit(), 1);
    ASSERT_TRUE(driver_->ReadToEnd());
    EXPECT_TRUE(driver_->lines().empty());
    EXPECT_TRUE(driver_->errorOutput().starts_with("pelorixctl: ")) << driver_->errorOutput();
}

}  // namespace
}  // namespace pelorix
