// The wlroots focus source against a real Sway on its headless backend: two
// windows of their own app ids, focused in turn through swaymsg.

#include "platform/focus_source_wlr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "child_process.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::WaitUntil;

// Searches PATH from left to right and returns the first executable match with its folder, or an
// empty string when PATH is unset, empty or has no match. SetUp uses the empty result to skip.
std::string InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // On the last entry colon is npos, and substr then takes all that is left. With
        // "/bin:/usr/bin" the rounds try /bin, then /usr/bin, and then rest is empty and the loop
        // ends.
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return {};
}

// What the listener heard, from the source's thread.
class Heard {
  public:
    // The callable holds a pointer to this object, so it may be called only while the Heard is
    // alive.
    FocusSource::Listener Listener() {
        return [this](const FocusedApp& app) {
            std::lock_guard<std::mutex> guard(lock_);
            apps_.push_back(app);
        };
    }
    // Gives out a copy made under the lock, so the test can compare and keep it while the source's
    // thread goes on adding.
    std::vector<FocusedApp> apps() {
        std::lock_guard<std::mutex> guard(lock_);
        return apps_;
    }
    // False while nothing has been heard. The whole FocusedApp is compared, so the second field
    // must be empty as well.
    bool LastIs(const std::string& appId) {
        const auto all = apps();
        return !all.empty() && all.back() == FocusedApp{appId, ""};
    }

  private:
    std::mutex lock_;
    std::vector<FocusedApp> apps_;
};

// A Sway of its own in a fresh runtime folder. Sway refuses to run as root,
// so under root it runs as nobody in a folder nobody owns.
class SwaySession : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string sway = InPath("sway");
        // Skipping returns from SetUp with runtime_ still empty; TearDown runs all the same and
        // copes with that.
        if (sway.empty() || InPath("swaymsg").empty())
            GTEST_SKIP() << "sway is not installed";
        // A writable array, because mkdtemp puts the real name over the X's. The folder is open to
        // its owner only, so under root it must be handed to user 65534 before sway can use it.
        char dir[] = "/tmp/pelorix-sway-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        runtime_ = dir;
        std::ofstream(runtime_ / "config") << "output HEADLESS-1 resolution 640x480\n";
        // With exec the shell is replaced by the command, so the child process that sway_ holds is
        // sway itself and not a shell around it.
        std::string command = "exec ";
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(dir, 65534, 65534), 0);
            command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        command += sway + " -c " + (runtime_ / "config").string() + " >" +
                   (runtime_ / "sway.log").string() + " 2>&1";
        // The settings let sway run on a bare machine: no screen, no input devices, drawing in
        // software. The emptied display variables keep it off a desktop the test may be started
        // from.
        sway_ = std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", command},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_.string(),
                                     "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                     "WLR_RENDERER=pixman", "WAYLAND_DISPLAY=", "DISPLAY="});
        // Sway chooses the socket names itself, so the test waits until both can be found: one for
        // Wayland clients, one for swaymsg.
        ASSERT_TRUE(WaitUntil(
            [&] { return !Socket("wayland-").empty() && !Socket("sway-ipc").empty(); }, 15s))
            << "sway did not start; see " << (runtime_ / "sway.log");
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", Socket("wayland-").c_str(), 1);
    }

    void TearDown() override {
        // The windows go before the compositor they are connected to, and the folder goes last,
        // when no process of the test needs its sockets.
        windows_.clear();
        sway_.reset();
        if (!runtime_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(runtime_, ignored);
        }
    }

    // The name of the socket in the runtime folder that starts with prefix.
    std::string Socket(const std::string& prefix) const {
        // With the error code a folder that cannot be read gives an empty loop and no exception,
        // so the wait in SetUp simply asks again.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
            const std::string name = entry.path().filename().string();
            // The prefix is not enough: a lock file named like the display, wayland-1.lock beside
            // wayland-1, lies in the same folder.
            if (name.starts_with(prefix) && entry.is_socket())
                return name;
        }
        return {};
    }

    // The window stays open as long as its entry in windows_. It finds the display through the
    // variables set at the end of SetUp.
    void OpenWindow(const std::string& appId) {
        windows_.push_back(
            std::make_unique<ChildProcess>(PELORIX_WAYLAND_WINDOW, std::vector<std::string>{appId},
                                           std::vector<std::string>{"QT_QPA_PLATFORM=wayland"}));
    }

    // Runs swaymsg with the command; true when sway accepted it.
    bool Sway(const std::string& command) {
        ChildProcess swaymsg(InPath("swaymsg"),
                             {"-s", (runtime_ / Socket("sway-ipc")).string(), command});
        // A swaymsg that does not finish within 10 s counts as a refused command.
        if (!swaymsg.ReadToEnd(10s))
            return false;
        const auto& lines = swaymsg.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("\"success\": true") != std::string::npos;
        });
    }

    std::filesystem::path runtime_;
    std::unique_ptr<ChildProcess> sway_;
    std::vector<std::unique_ptr<ChildProcess>> windows_;
};

TEST_F(SwaySession, FollowsTheActivatedToplevelUntilStopped) {
    std::string problem;
    const auto source = MakeWlrFocusSource(&problem);
    ASSERT_NE(source, nullptr) << problem;
    Heard heard;
    source->Start(heard.Listener());

    // A new window takes the focus.
    OpenWindow("pelorix.test.alpha");
    ASSERT_TRUE(WaitUntil([&] { return heard.LastIs("pelorix.test.alpha"); }, 15s));
    OpenWindow("pelorix.test.beta");
    // Each window is awaited before the next step, so the order of focus is known: beta is in
    // front when the loop below begins with alpha.
    ASSERT_TRUE(WaitUntil([&] { return heard.LastIs("pelorix.test.beta"); }, 15s));
    EXPECT_TRUE(WaitUntil([&] { return source->RunningApplications().size() == 2; }));
    const auto running = source->RunningApplications();
    for (const char* appId : {"pelorix.test.alpha", "pelorix.test.beta"})
        EXPECT_NE(std::find(running.begin(), running.end(), FocusedApp{appId, ""}), running.end())
            << appId;

    // Each name differs from the one in front, so each round needs a new report and cannot pass on
    // the last one heard.
    for (const char* appId : {"pelorix.test.alpha", "pelorix.test.beta", "pelorix.test.alpha"}) {
        ASSERT_TRUE(Sway(std::string("[app_id=\"") + appId + "\"] focus"));
        EXPECT_TRUE(WaitUntil([&] { return heard.LastIs(appId); }, 10s)) << appId;
    }

    // An empty workspace has no application in front: nothing is reported,
    // and coming back to the same window is no change either.
    const auto before = heard.apps();
    ASSERT_TRUE(Sway("workspace 2"));
    ASSERT_TRUE(Sway("workspace 1"));
    ASSERT_TRUE(Sway("[app_id=\"pelorix.test.beta\"] focus"));
    // The focus on beta serves as a marker: a report caused by the workspace changes would come
    // before it. Waiting for "more" and then checking for exactly one more makes such an extra
    // report show.
    ASSERT_TRUE(WaitUntil([&] { return heard.apps().size() > before.size(); }, 10s));
    EXPECT_EQ(heard.apps().size(), before.size() + 1);
    EXPECT_TRUE(heard.LastIs("pelorix.test.beta"));

    // Stop wakes the thread at once; afterwards the listener hears nothing.
    const auto stopStart = std::chrono::steady_clock::now();
    source->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);
    const auto stopped = heard.apps();
    // Beta was in front, so this is a change that a running source would report.
    ASSERT_TRUE(Sway("[app_id=\"pelorix.test.alpha\"] focus"));
    // Silence has no event to wait for, so a late report gets 300 ms to turn up.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(heard.apps(), stopped);
}

// Needs no compositor, so it does without the fixture and also runs where sway is not installed.
TEST(WlrFocusSource, NoDisplayNoSource) {
    ::setenv("WAYLAND_DISPLAY", "pelorix-no-such-display", 1);
    std::string problem;
    EXPECT_EQ(MakeWlrFocusSource(&problem), nullptr);
    EXPECT_EQ(problem, "no Wayland display");
}

}  // namespace
}  // namespace pelorix
