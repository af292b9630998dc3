// The logind watch against a stand-in logind on a bus of the test's own,
// named to the watch as the system bus.

#include "platform/logind_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "private_bus.h"
#include "test_support.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::PrivateBus;
using test::ScopedEnv;
using test::ScratchDir;

// What the watch reported, in order. The hooks run on the loop's thread,
// this one, while the test waits in the loop.
class Reports {
  public:
    explicit Reports(EventLoop& loop) : loop_(loop) {}
    LogindWatch::Hooks Hooks() {
        LogindWatch::Hooks hooks;
        hooks.sessionActive = [this](bool active) {
            seen_.push_back(active ? "active" : "inactive");
        };
        hooks.resumed = [this] { seen_.push_back("resumed"); };
        return hooks;
    }
    // The reports once there are count of them, or as they are after the wait.
    std::vector<std::string> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        const auto until = test::Clock::now() + timeout;
        while (seen_.size() < count && test::Clock::now() < until)
            loop_.Iterate(10ms);
        return seen_;
    }

  private:
    EventLoop& loop_;
    std::vector<std::string> seen_;
};

class LogindWatchTest : public ::testing::Test {
  protected:
    // Starts the stand-in logind on the bus; false (with the test failed or
    // skipped) when it cannot run.
    void StartLogind(bool pidSession) {
        if (bus_.address().empty())
            GTEST_SKIP() << "dbus-daemon did not start";
        std::vector<std::string> args{bus_.address()};
        if (pidSession)
            args.push_back("--pid-session");
        logind_ = std::make_unique<ChildProcess>(PELORIX_BUILD_DIR "/pelorix-fake-logind", args);
        ASSERT_EQ(logind_->ReadLine(), "ready") << logind_->errorOutput();
    }
    void Command(const std::string& line) {
        ASSERT_TRUE(logind_->WriteLine(line));
        ASSERT_EQ(
            logind_->WaitForLine([](const std::string& l) { return !l.starts_with("call "); }),
            "ok")
            << line;
    }
    // The look-ups logind was asked for so far.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const std::string& line : logind_->lines()) {
            if (line.starts_with("call "))
                calls.push_back(line.substr(5));
        }
        return calls;
    }

    PrivateBus bus_;
    ScopedEnv system_{"DBUS_SYSTEM_BUS_ADDRESS", bus_.address()};
    EventLoop loop_;
    std::unique_ptr<ChildProcess> logind_;
};

// However the session is found, the watch reports its Active property at the
// start and at each change logind announces for it; changes of another
// session, and changes announced by a client other than logind, are not heard.
TEST_F(LogindWatchTest, FollowsTheActivePropertyOfTheDriversSessionOnLogindsWordAlone) {
    const std::string pid = std::to_string(getpid());
    const std::string uid = std::to_string(getuid());
    struct Case {
        const char* what;
        std::optional<std::string> sessionId;
        bool pidSession;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"XDG_SESSION_ID", "c1", false, {"GetSession c1"}},
        {"the process's own session", std::nullopt, true, {"GetSessionByPID " + pid}},
        {"a user service: the user's display session",
         std::nullopt,
         false,
         {"GetSessionByPID " + pid, "GetUser " + uid}},
        {"a stale XDG_SESSION_ID",
         "c9",
         false,
         {"GetSession c9", "GetSessionByPID " + pid, "GetUser " + uid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartLogind(c.pidSession));
        if (IsSkipped())
            return;
        ScopedEnv sessionId("XDG_SESSION_ID", c.sessionId);
        Reports reports(loop_);
        LogindWatch watch;
        ASSERT_TRUE(watch.Start(loop_, reports.Hooks()));
        ASSERT_EQ(reports.WaitFor(1), std::vector<std::string>{"active"});

        // Each wrongly heard change would shift what follows.
        for (const char* line : {"spoof c1 0", "active c1 0", "spoof c1 1", "active c2 1",
                                 "sleep 1", "sleep 0", "active c1 1", "active c1 0"})
            ASSERT_NO_FATAL_FAILURE(Command(line));
        EXPECT_EQ(reports.WaitFor(5), (std::vector<std::string>{"active", "inactive", "resumed",
                                                                "active", "inactive"}));
        EXPECT_EQ(Calls(), c.calls);
        watch.Stop();
        logind_.reset();
    }
}

// A user service follows the user's display session when it changes.
TEST_F(LogindWatchTest, AUserServiceFollowsTheUsersNewDisplaySession) {
    ASSERT_NO_FATAL_FAILURE(StartLogind(false));
    if (IsSkipped())
        return;
    ScopedEnv sessionId("XDG_SESSION_ID", std::nullopt);
    Reports reports(loop_);
    LogindWatch watch;
    ASSERT_TRUE(watch.Start(loop_, reports.Hooks()));
    ASSERT_EQ(reports.WaitFor(1), std::vector<std::string>{"active"});
    // The new session's state is read when the watch hears of it.
    ASSERT_NO_FATAL_FAILURE(Command("display c2"));
    ASSERT_EQ(reports.WaitFor(2), (std::vector<std::string>{"active", "inactive"}));
    for (const char* line : {"active c1 0", "active c2 1"})
        ASSERT_NO_FATAL_FAILURE(Command(line));
    EXPECT_EQ(reports.WaitFor(3), (std::vector<std::string>{"active", "inactive", "active"}));
}

// Without logind, or without any system bus, nothing is reported (injection
// goes on as before) and the watch still ends at once.
TEST_F(LogindWatchTest, WithoutLogindNothingIsReportedAndStopIsPrompt) {
    ScratchDir dir;
    for (const std::string& address : {bus_.address(), "unix:path=" + (dir / "none").string()}) {
        SCOPED_TRACE(address);
        ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", address);
        Reports reports(loop_);
        LogindWatch watch;
        ASSERT_TRUE(watch.Start(loop_, reports.Hooks()));
        EXPECT_FALSE(watch.Start(loop_, reports.Hooks()));
        EXPECT_EQ(reports.WaitFor(1, 300ms), std::vector<std::string>{});
        const auto start = test::Clock::now();
        watch.Stop();
        EXPECT_LT(test::Clock::now() - start, 1s);
    }
}

}  // namespace
}  // namespace pelorix
