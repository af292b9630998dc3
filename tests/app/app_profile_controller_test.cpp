// The controller between focus reports, the rules in config.ini and the
// uploads, on the Qt event loop: reports from another thread arrive, the
// settle timer decides, Pelorix's own window is passed over, and new rules
// are saved and applied at once.

#include "app/window/app_profile_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "config/private_profile.h"
#include "config/settings_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ScratchDir;

struct ControllerRig {
    ScratchDir dir;
    std::filesystem::path settings = dir / "config.ini";
    int mouse = 2;
    std::vector<int> uploads;
    ReportedFocusSource* source = nullptr;
    std::unique_ptr<AppProfileController> controller;

    ControllerRig() {
        EXPECT_TRUE(WriteProfileString(settings, "Init", "CurConfig", "2"));
        EXPECT_TRUE(SaveAppRules(settings, {{AppMatchKind::WindowClass, "firefox", 3}}));
        AppProfileController::Hooks hooks;
        hooks.uploadRuleProfile = [this](int n) {
            uploads.push_back(n);
            mouse = n;
        };
        hooks.profileInMouse = [this] { return mouse; };
        auto reported = std::make_unique<ReportedFocusSource>();
        source = reported.get();
        controller = std::make_unique<AppProfileController>(settings, hooks, std::move(reported));
        controller->Start();
    }
    // As a focus source does: from a thread of its own.
    void Report(const FocusedApp& app) {
        std::thread([&] { source->Report(app); }).join();
    }
    bool Settled(std::size_t uploadCount) {
        return QTest::qWaitFor([&] { return uploads.size() >= uploadCount; }, 2000);
    }
};

TEST(AppProfileControllerTest, ReportsFromAnyThreadSwitchOnceTheFocusSettles) {
    ControllerRig rig;
    QSignalSpy changed(rig.controller.get(), &AppProfileController::profileInUseChanged);
    rig.Report({"Firefox", "firefox-esr"});
    ASSERT_TRUE(rig.Settled(1));
    EXPECT_EQ(rig.uploads, std::vector<int>{3});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0], (QList<QVariant>{3, true, QStringLiteral("firefox")}));
    EXPECT_EQ(rig.controller->InUse(), (ProfileInUse{3, true, "firefox"}));

    // Pelorix's own window in front changes nothing.
    rig.Report({"pelorix", ""});
    rig.Report({QCoreApplication::applicationName().toStdString(), ""});
    rig.Report({"", "pelorix"});
    QTest::qWait(500);
    EXPECT_EQ(rig.uploads, std::vector<int>{3});

    rig.Report({"xterm", "xterm"});
    ASSERT_TRUE(rig.Settled(2));
    EXPECT_EQ(rig.uploads, (std::vector<int>{3, 2}));
    EXPECT_EQ(ReadCurrentProfile(rig.settings), 2);
}

TEST(AppProfileControllerTest, NewRulesAreSavedAndApplyAtOnce) {
    ControllerRig rig;
    rig.Report({"blender", "blender"});
    QTest::qWait(400);
    EXPECT_TRUE(rig.uploads.empty());
    const std::vector<AppRule> rules = {{AppMatchKind::Executable, "blender", 5}};
    ASSERT_TRUE(rig.controller->SetRules(rules));
    EXPECT_EQ(rig.uploads, std::vector<int>{5});
    EXPECT_EQ(LoadAppRules(rig.settings), rules);
    EXPECT_EQ(rig.controller->Rules(), rules);
}

}  // namespace
}  // namespace pelorix
