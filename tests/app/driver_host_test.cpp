// The driver host's life in one table: start, the ends by their causes, the
// removal of the mouse, a resume with a rule's or a hand-chosen profile, and
// what the host refuses once it has ended. An in-memory mouse, the host's own
// loop run by the test as the front end's thread; the window and pelorixctl
// run follow the same host in their own tests.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/driver/driver_host.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/fake_hid.h"
#include "platform/driver_lock.h"
#include "platform/focus_source.h"
#include "program_folder.h"
#include "test_support.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;

class NoPointer : public PointerSettings {
  public:
    std::optional<int> MouseSpeed() override { return 10; }
    bool SetMouseSpeed(int) override { return true; }
    std::optional<int> ScrollLines() override { return 3; }
    bool SetScrollLines(int) override { return true; }
};

// Reports the removal a test asks for, like udev's watch would.
class HandRemovalWatch : public RemovalWatch {
  public:
    bool Start(RemovalCallback onRemove, std::string*) override {
        *callback_ = std::move(onRemove);
        return true;
    }
    void Stop() override {}
    std::shared_ptr<RemovalCallback> callback_ = std::make_shared<RemovalCallback>();
};

class DriverHostTest : public ::testing::Test {
  public:
    void SetUp() override {
        test::PrepareProgramFolder(PELORIX_BUILD_DIR, dir_.path());
        // Nothing reaches the tester's desktop; the lock lives in the scratch folder.
        ::setenv("PELORIX_INJECTOR", ("log:" + (dir_ / "inject.log").string()).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        node_ = backend_->AddMouse("/dev/hidraw7");
        host_ = MakeHost("run");
    }
    void TearDown() override { host_.reset(); }

    // Runs what the driver's threads posted in the next moment.
    void Drain() {
        const auto until = std::chrono::steady_clock::now() + 200ms;
        while (std::chrono::steady_clock::now() < until)
            host_->loop().Iterate(10ms);
    }
    // Runs the loop until done() or a few seconds have passed.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < until)
            host_->loop().Iterate(10ms);
        return done();
    }

    std::unique_ptr<DriverHost> MakeHost(const std::string& who) {
        DriverHostEvents events;
        events.uploaded = [this](const UploadReport& r) { uploads_.push_back(r); };
        events.removed = [this] { ++removedCalls_; };
        events.profileInUse = [this](const ProfileInUse& p) { inUse_.push_back(p); };
        auto host = std::make_unique<DriverHost>(who, std::move(events));
        host->LoadSettings(dir_ / "config.ini");
        return host;
    }
    void Start() {
        auto watch = std::make_unique<HandRemovalWatch>();
        removal_ = watch->callback_;
        const auto opened =
            host_->OpenMouse(std::move(backend_), [] { return std::make_unique<NoPointer>(); });
        ASSERT_TRUE(opened.found.present) << opened.found.problem;
        host_->Start(std::move(watch));
    }
    std::size_t Sent() const { return node_->SentFeatureReports().size(); }
    std::string CurConfig() const {
        return ReadProfileString(dir_ / "config.ini", "Init", "CurConfig", 8);
    }
    std::vector<UploadCause> Causes() const {
        std::vector<UploadCause> causes;
        for (const UploadReport& r : uploads_)
            causes.push_back(r.cause);
        return causes;
    }

    test::ScratchDir dir_;
    std::unique_ptr<test::FakeHidBackend> backend_ = std::make_unique<test::FakeHidBackend>();
    std::shared_ptr<test::FakeHidNode> node_;
    std::unique_ptr<DriverHost> host_;
    std::shared_ptr<RemovalWatch::RemovalCallback> removal_;
    std::vector<UploadReport> uploads_;
    std::vector<ProfileInUse> inUse_;
    int removedCalls_ = 0;
};

bool IsClosingReport(const std::vector<std::uint8_t>& report) {
    return report.size() >= 2 && report[0] == 0x07 && report[1] == 0x20;
}

TEST_F(DriverHostTest, EachEndHasItsOrderAndLetsTheMouseGo) {
    struct Case {
        const char* name;
        std::function<void(DriverHostTest&)> end;
        bool closingReport;
        int removedCalls;
    };
    const Case cases[] = {
        {"asked to close", [](DriverHostTest& t) { t.host_->End(EndCause::Close); }, true, 0},
        {"mouse gone, told twice",
         [](DriverHostTest& t) {
             (*t.removal_)("/dev/hidraw7");
             (*t.removal_)("/dev/hidraw7");
             t.RunUntil([&] { return t.host_->ended(); });
         },
         false, 1},
        {"another node gone", [](DriverHostTest& t) { (*t.removal_)("/dev/hidraw8"); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        backend_ = std::make_unique<test::FakeHidBackend>();
        node_ = backend_->AddMouse("/dev/hidraw7");
        uploads_.clear();
        removedCalls_ = 0;
        host_ = MakeHost("run");
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(Causes(), (std::vector<UploadCause>{UploadCause::Start}));
        EXPECT_TRUE(DriverLock::Holder("/dev/hidraw7"));

        c.end(*this);
        Drain();
        EXPECT_EQ(removedCalls_, c.removedCalls);
        const auto sent = node_->SentFeatureReports();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(IsClosingReport(sent.back()), c.closingReport);
        // An ended host takes nothing more to the mouse and lets it go.
        EXPECT_EQ(host_->ended(), c.closingReport || c.removedCalls > 0);
        if (host_->ended()) {
            const std::size_t before = Sent();
            host_->ChooseProfile(2);
            host_->UploadRule(3);
            host_->Resumed();
            host_->StepDpi(1);
            EXPECT_EQ(Sent(), before);
            EXPECT_FALSE(DriverLock::Holder("/dev/hidraw7"));
        }
    }
}

TEST_F(DriverHostTest, AResumeSendsTheSameProfileSavedOnlyWhenChosenByHand) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(CurConfig(), "1");

    // A rule's profile goes to the mouse unsaved, and again after a resume.
    host_->UploadRule(3);
    host_->SetRuleInUse("gimp");
    std::size_t before = Sent();
    host_->Resumed();
    EXPECT_GT(Sent(), before);
    EXPECT_EQ(host_->state().uploadedProfile.load(), 3);
    EXPECT_EQ(CurConfig(), "1");
    EXPECT_EQ(host_->Status().profile, 3);
    // What the user chose stays known while the rule holds another.
    EXPECT_EQ(host_->Status().chosenProfile, 1);
    EXPECT_EQ(host_->Status().ruleApplication, "gimp");

    // A choice by hand ends the rule's hold, is saved, and is what a resume sends.
    host_->ChooseProfile(2);
    EXPECT_TRUE(host_->ruleInUse().empty());
    EXPECT_EQ(CurConfig(), "2");
    before = Sent();
    host_->Resumed();
    EXPECT_GT(Sent(), before);
    EXPECT_EQ(host_->state().uploadedProfile.load(), 2);
    EXPECT_EQ(Causes(),
              (std::vector<UploadCause>{UploadCause::Start, UploadCause::Rule, UploadCause::Resume,
                                        UploadCause::Hand, UploadCause::Resume}));
    for (const UploadReport& r : uploads_)
        EXPECT_TRUE(r.saved);
}

TEST_F(DriverHostTest, ASecondDriverOfTheSameMouseIsRefusedAndToldWho) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto second = MakeHost("window");
    auto backend = std::make_unique<test::FakeHidBackend>();
    auto node = backend->AddMouse("/dev/hidraw7");
    const auto opened =
        second->OpenMouse(std::move(backend), [] { return std::make_unique<NoPointer>(); });
    EXPECT_FALSE(opened.found.present);
    ASSERT_TRUE(opened.busyWith);
    EXPECT_EQ(opened.busyWith->who, "run");
    EXPECT_NE(opened.found.problem.find("driven by pelorixctl run (process"), std::string::npos)
        << opened.found.problem;
    second.reset();
    EXPECT_TRUE(node->SentFeatureReports().empty());

    // Once the first has ended, the mouse is free for the next.
    host_->End(EndCause::Close);
    auto third = MakeHost("window");
    auto again = std::make_unique<test::FakeHidBackend>();
    again->AddMouse("/dev/hidraw7");
    EXPECT_TRUE(third->OpenMouse(std::move(again), [] { return std::make_unique<NoPointer>(); })
                    .found.present);
}

// The application rules the host follows: the focus reported from the
// source's thread (or the bus's), settled on the host's own loop, uploads a
// rule's profile unsaved; the hand choice comes back without a rule.
// A focus source costs a thread and wake-ups: it runs only while a rule
// can use what it reports.
TEST_F(DriverHostTest, TheFocusIsWatchedOnlyWhileThereAreRules) {
    struct WatchedSource : ReportedFocusSource {
        explicit WatchedSource(std::vector<bool>* log) : log_(log) {}
        void Start(Listener listener) override {
            log_->push_back(true);
            ReportedFocusSource::Start(std::move(listener));
        }
        void Stop() override {
            log_->push_back(false);
            ReportedFocusSource::Stop();
        }
        std::vector<bool>* log_;
    };
    std::vector<bool> watching;  // each start (true) and stop (false)
    ASSERT_NO_FATAL_FAILURE(Start());
    host_->FollowApplications(std::make_unique<WatchedSource>(&watching));
    EXPECT_TRUE(watching.empty());

    ASSERT_TRUE(host_->SetAppRules({{AppMatchKind::WindowClass, "firefox", 3}}));
    EXPECT_EQ(watching, std::vector<bool>{true});
    ASSERT_TRUE(host_->SetAppRules({{AppMatchKind::WindowClass, "gimp", 2}}));
    EXPECT_EQ(watching, std::vector<bool>{true});
    ASSERT_TRUE(host_->SetAppRules({}));
    EXPECT_EQ(watching, (std::vector<bool>{true, false}));
    host_.reset();  // before the log the source writes to
}

class DriverHostRulesTest : public DriverHostTest {
  public:
    void SetUp() override {
        DriverHostTest::SetUp();
        ASSERT_TRUE(SaveAppRules(dir_ / "config.ini", {{AppMatchKind::WindowClass, "firefox", 3},
                                                       {AppMatchKind::Executable, "blender", 5}}));
        host_ = MakeHost("run");  // reads the rules with the settings
    }
    // A fresh host and mouse with the same rules.
    void Restart() {
        host_.reset();
        backend_ = std::make_unique<test::FakeHidBackend>();
        node_ = backend_->AddMouse("/dev/hidraw7");
        uploads_.clear();
        inUse_.clear();
        host_ = MakeHost("run");
    }
    // A few turns of the loop, far shorter than the settle time.
    void Turn() {
        for (int i = 0; i < 5; ++i)
            host_->loop().Iterate(10ms);
    }
    void Follow() {
        auto source = std::make_unique<ReportedFocusSource>();
        source_ = source.get();
        host_->FollowApplications(std::move(source));
    }
    // As a focus source does: from a thread of its own.
    void Focus(const FocusedApp& app) {
        std::thread([&] { source_->Report(app); }).join();
    }
    std::vector<int> RuleUploads() const {
        std::vector<int> profiles;
        for (const UploadReport& r : uploads_) {
            if (r.cause == UploadCause::Rule)
                profiles.push_back(r.profile);
        }
        return profiles;
    }
    // Runs the loop for a while: longer than the settle time.
    void Settle() {
        const auto until = std::chrono::steady_clock::now() + 2 * AppProfileSwitcher::kSettleTime;
        while (std::chrono::steady_clock::now() < until)
            host_->loop().Iterate(10ms);
    }

    ReportedFocusSource* source_ = nullptr;
};

TEST_F(DriverHostRulesTest, AFocusChangeUploadsTheRulesProfileOnceTheFocusSettles) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Follow();
    const std::string before = ReadProfileString(dir_ / "config.ini", "Init", "CurConfig", 8);

    Focus({"Firefox", "firefox-esr"});
    // Not at once: the focus may be passing through.
    Turn();
    EXPECT_TRUE(RuleUploads().empty());
    ASSERT_TRUE(RunUntil([&] { return !RuleUploads().empty(); }));
    EXPECT_EQ(RuleUploads(), std::vector<int>{3});
    EXPECT_EQ(inUse_, (std::vector<ProfileInUse>{{3, true, "firefox"}}));
    BusStatus status = host_->Status();
    EXPECT_EQ(status.profile, 3);
    EXPECT_EQ(status.chosenProfile, 1);
    EXPECT_EQ(status.ruleApplication, "firefox");

    // The driver's own windows in front change nothing, by class or by program.
    host_->AddOwnApplicationId("pelorix-test");
    for (const FocusedApp& own :
         {FocusedApp{"Pelorix", ""}, FocusedApp{"PELORIX-TEST", ""}, FocusedApp{"", "pelorix.exe"}})
        Focus(own);
    Settle();
    EXPECT_EQ(RuleUploads(), std::vector<int>{3});

    // An application without a rule gets the hand choice back; the file never changed.
    Focus({"xterm", "xterm"});
    ASSERT_TRUE(RunUntil([&] { return inUse_.size() == 2; }));
    EXPECT_EQ(inUse_[1], (ProfileInUse{1, false, ""}));
    EXPECT_EQ(host_->Status().ruleApplication, "");
    EXPECT_EQ(host_->Status().profile, 1);
    EXPECT_EQ(ReadProfileString(dir_ / "config.ini", "Init", "CurConfig", 8), before);
}

TEST_F(DriverHostRulesTest, PassingThroughApplicationsUploadsAtMostTheLastOnesProfile) {
    struct Case {
        const char* name;
        std::vector<FocusedApp> focus;  // one after the other, quicker than the settle time
        std::vector<int> uploads;
    };
    const std::vector<Case> cases = {
        {"a rule's application and away again", {{"firefox", ""}, {"xterm", "xterm"}}, {}},
        {"through two rules", {{"firefox", ""}, {"", "blender"}}, {5}},
        {"through many, ending on a rule",
         {{"xterm", ""}, {"", "blender"}, {"firefox", ""}, {"xterm", ""}, {"firefox", ""}},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(Start());
        Follow();
        for (const FocusedApp& app : c.focus)
            Focus(app);
        Settle();
        Settle();
        EXPECT_EQ(RuleUploads(), c.uploads);
    }
}

TEST_F(DriverHostRulesTest, AHandChoiceHoldsUntilTheFocusMoves) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Follow();
    Focus({"firefox", ""});
    ASSERT_TRUE(RunUntil([&] { return host_->Status().profile == 3; }));

    // Chosen by hand while the rule's application stays in front: it stays.
    host_->ChooseProfile(2);
    Settle();
    EXPECT_EQ(host_->Status().profile, 2);
    EXPECT_EQ(host_->Status().ruleApplication, "");
    EXPECT_EQ(CurConfig(), "2");

    // A hand choice made while a focus change settles wins over it.
    Focus({"", "blender"});
    Turn();
    host_->ChooseProfile(4);
    Settle();
    EXPECT_EQ(host_->Status().profile, 4);
    EXPECT_EQ(RuleUploads(), std::vector<int>{3});

    // The next move of the focus follows the rules again.
    Focus({"firefox", ""});
    ASSERT_TRUE(RunUntil([&] { return host_->Status().profile == 3; }));
    Focus({"xterm", ""});
    ASSERT_TRUE(RunUntil([&] { return host_->Status().profile == 4; }));
}

TEST_F(DriverHostRulesTest, NewRulesAreSavedAndApplyAtOnceAndNothingMovesAfterTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Follow();
    Focus({"gimp", "gimp-2.10"});
    Settle();
    EXPECT_TRUE(RuleUploads().empty());
    const std::vector<AppRule> rules = {{AppMatchKind::Executable, "gimp-2.10", 4}};
    ASSERT_TRUE(host_->SetAppRules(rules));
    EXPECT_EQ(RuleUploads(), std::vector<int>{4});
    EXPECT_EQ(LoadAppRules(dir_ / "config.ini"), rules);
    EXPECT_EQ(host_->AppRules(), rules);

    // A focus change still settling when the driver ends uploads nothing.
    Focus({"xterm", ""});
    Turn();
    host_->End(EndCause::Close);
    const std::size_t sent = Sent();
    Focus({"firefox", ""});
    Settle();
    EXPECT_EQ(RuleUploads(), std::vector<int>{4});
    EXPECT_EQ(Sent(), sent);
}

}  // namespace
}  // namespace pelorix
