// The window as a real process ends on every end signal, also while one of
// its start-up boxes is open, and a second signal is never swallowed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/window/end_signals.h"
#include "child_process.h"
#include "program_folder.h"
#include "test_support.h"

namespace pelorix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = PELORIX_BUILD_DIR;

// A start-up box: how the program folder is spoilt, what the box says (also
// on standard error) and whether the mouse is there. Every box of the start
// comes before the mouse is opened, so none of them sends the closing report.
struct StartBox {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* says;
    bool mouse;
    bool hidden = false;  // started with -HIDE
    int status = 0;       // the exit status after the signal: 1 when the start failed
};

// The tree of links to the files under from, but for those named in skip.
void LinkTreeExcept(const fs::path& from, const fs::path& to,
                    std::initializer_list<std::string_view> skip) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path name = entry.path().filename();
        if (entry.is_directory())
            LinkTreeExcept(entry.path(), to / name, skip);
        else if (std::find(skip.begin(), skip.end(), name.string()) == skip.end())
            fs::create_symlink(entry.path(), to / name);
    }
}

void ReplaceSettings(const fs::path& folder, const std::function<void(const fs::path&)>& make) {
    fs::remove(folder / "config.ini");
    make(folder / "config.ini");
}

// gtest names a failing case by this.
void PrintTo(const StartBox& box, std::ostream* out) {
    *out << box.name;
}

// An unreadable settings file has no language in it: the box speaks Chinese.
constexpr const char* kCannotRead = "无法读取";

const StartBox kBoxes[] = {
    {"NoMouse", nullptr, "Please plug-in", false},
    {"NoMouseHiddenStart", nullptr, "waiting for the mouse", false, true},
    {"MissingLayoutFile",
     [](const fs::path& folder) {
         // The skin as a tree of links, the main page's layout of each language left out.
         fs::remove(folder / "skins");
         LinkTreeExcept(kBuild / "skins", folder / "skins", {"skin_main_en.ini", "skin_main.ini"});
     },
     // In the settings file's language (English), naming the missing file.
     "skins/INI_EN/skin_main_en.ini is missing", false, false, 1},
    // The program file alone, as when it is copied out of its folder: the
    // data is looked for where an installed program has it, and the box
    // names the missing file in the locale's language (no settings to tell).
    {"ProgramCopiedAlone",
     [](const fs::path& folder) {
         fs::remove_all(folder / "skins");
         fs::remove(folder / "config.ini");
     },
     "Pelorix cannot find its data: /", false, false, 1},
    {"SettingsAFifo",
     [](const fs::path& folder) {
         ReplaceSettings(folder,
                         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
     },
     kCannotRead, true},
    {"SettingsAFolder",
     [](const fs::path& folder) {
         ReplaceSettings(folder, [](const fs::path& p) { fs::create_directory(p); });
     },
     kCannotRead, true},
    {"SettingsALinkToDevZero",
     [](const fs::path& folder) {
         ReplaceSettings(folder, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
     },
     kCannotRead, true},
    {"SettingsTooLarge",
     [](const fs::path& folder) {
         ReplaceSettings(folder,
                         [](const fs::path& p) { std::ofstream(p) << std::string(5 << 20, ';'); });
     },
     kCannotRead, true},
};

// The window of folder, on the virtual mouse at socket, its errors on a pipe.
test::ChildProcess StartWindow(const test::ScratchDir& dir, const fs::path& folder,
                               const fs::path& socket, bool hidden) {
    std::vector<std::string> args{"--virtual-mouse", socket.string()};
    if (hidden)
        args.push_back("-HIDE");
    return test::ChildProcess((folder / "pelorix").string(), args,
                              {"QT_QPA_PLATFORM=offscreen", "PELORIX_ALLOW_ROOT=1",
                               "XDG_RUNTIME_DIR=" + (dir / "run").string(), "LANG=C.UTF-8",
                               "HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=",
                               "DBUS_SESSION_BUS_ADDRESS=", "XDG_CURRENT_DESKTOP="});
}

bool WaitForError(test::ChildProcess& child, const std::string& text,
                  test::Clock::duration timeout) {
    return test::WaitUntil(
        [&] {
            child.ReadToEnd(20ms);
            return child.errorOutput().find(text) != std::string::npos || child.Exited();
        },
        timeout);
}

class StartBoxSignalTest : public ::testing::TestWithParam<std::tuple<StartBox, int>> {};

TEST_P(StartBoxSignalTest, EndsTheProgramWithinASecond) {
    const auto& [box, number] = GetParam();
    test::ScratchDir dir;
    const fs::path folder = dir / "program";
    fs::create_directories(folder);
    fs::create_hard_link(kBuild / "pelorix", folder / "pelorix");
    test::PrepareProgramFolder(kBuild, folder);
    if (box.spoil)
        box.spoil(folder);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);

    fs::path socket;
    std::unique_ptr<test::ChildProcess> mouse;
    if (box.mouse) {
        mouse = test::StartVirtualMouse(kBuild, "endbox", socket);
        ASSERT_TRUE(mouse);
    } else {
        socket = dir / "nobody.sock";
    }
    test::ChildProcess window = StartWindow(dir, folder, socket, box.hidden);
    ASSERT_TRUE(WaitForError(window, box.says, 20s)) << window.errorOutput();
    ASSERT_FALSE(window.Exited()) << "the box should hold the start: " << window.errorOutput();
    // Give the box its loop, then ask the program to end.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(window.Signal(number));
    const auto status = window.WaitForExit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the signal\n"
                                    << window.errorOutput();
    EXPECT_EQ(*status, box.status) << window.errorOutput();
    if (mouse) {
        // Never opened, so nothing was sent to it at all.
        mouse->ReadLines(1, 200ms);
        EXPECT_TRUE(mouse->lines().empty()) << mouse->lines().front();
        fs::remove(socket);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBoxAndSignal, StartBoxSignalTest,
                         ::testing::Combine(::testing::ValuesIn(kBoxes),
                                            ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const auto& info) {
                             const int number = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (number == SIGTERM  ? "_TERM"
                                     : number == SIGINT ? "_INT"
                                                        : "_HUP");
                         });

// A start without the mouse goes on by itself once the mouse comes: the box
// closes itself, a hidden start waits without one.
class MouseArrivalTest : public ::testing::TestWithParam<bool> {};

TEST_P(MouseArrivalTest, TheStartGoesOnWhenTheMouseComes) {
    const bool hidden = GetParam();
    test::ScratchDir dir;
    const fs::path folder = dir / "program";
    fs::create_directories(folder);
    fs::create_hard_link(kBuild / "pelorix", folder / "pelorix");
    test::PrepareProgramFolder(kBuild, folder);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const fs::path socket =
        fs::temp_directory_path() / ("pelorix-arrival-" + std::to_string(::getpid()) + ".sock");
    fs::remove(socket);

    test::ChildProcess window = StartWindow(dir, folder, socket, hidden);
    const std::string says = hidden ? "waiting for the mouse" : "Please plug-in";
    ASSERT_TRUE(WaitForError(window, says, 20s)) << window.errorOutput();
    ASSERT_FALSE(window.Exited()) << window.errorOutput();
    if (hidden) {
        EXPECT_EQ(window.errorOutput().find("Please plug-in"), std::string::npos);
    }

    test::ChildProcess mouse((kBuild / "pelorix-virtual-mouse").string(), {socket.string()});
    // The last report of the first upload is the fire interval.
    EXPECT_TRUE(mouse.WaitForLine([](const std::string& l) { return l.starts_with("07 12"); }, 5s))
        << window.errorOutput();
    EXPECT_FALSE(window.Exited()) << window.errorOutput();
    ASSERT_TRUE(window.Signal(SIGTERM));
    EXPECT_EQ(window.WaitForExit(1s), std::optional<int>(0)) << window.errorOutput();
    EXPECT_TRUE(mouse.WaitForLine([](const std::string& l) { return l.starts_with("07 20"); }, 2s));
    fs::remove(socket);
}

INSTANTIATE_TEST_SUITE_P(ShownAndHidden, MouseArrivalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hidden" : "Shown"; });

// The first signal asks for the close; a second one, while the program still
// runs (its loop busy or stuck), ends it the default way.
TEST(EndSignalsTest, ASecondSignalIsNeverSwallowed) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int argc = 1;
            char name[] = "end_signals";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            EndSignals signals;
            if (!signals.installed())
                ::_exit(3);
            ::raise(number);  // taken: the loop would close the program
            ::raise(number);  // nobody read the first one: this one ends it
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), number);
    }
}

}  // namespace
}  // namespace pelorix
