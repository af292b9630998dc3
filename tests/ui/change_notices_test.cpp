/*
 * Drives a notifier with a recorder in place of the desktop and a settings file in a scratch
 * folder. A second notifier on the same file plays the next run and shares the recorder, so both
 * the stored switch and the silence after it can be checked.
 */
#include "ui/change_notices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace pelorix {
namespace {

struct RecordingNotifications : DesktopNotifications {
    void Show(const std::string& summary, const std::string& body) override {
        shown.push_back(summary + ": " + body);
    }
    std::vector<std::string> shown;
};

// The setting outlives the run, in a section of its own; the rest of the file stays as it was.
TEST(ChangeNotifierTest, TurningNoticesOffIsKeptAndLeavesTheOtherSettingsAlone) {
    test::ScratchDir dir;
    const auto settings = dir / "config.ini";
    const std::string before = "[Init]\r\nCurConfig=2\r\nVER_SEL=1\r\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // notifier is built on it.
    std::ofstream(settings, std::ios::binary) << before;

    RecordingNotifications out;
    Language language = Language::English;
    ChangeNotifier notifier(
        out, [&] { return language; }, settings);
    ASSERT_TRUE(notifier.enabled());  // no setting yet: on
    // Levels count from 0 in the call and from 1 in the notice.
    notifier.DpiLevelChangedByMouse(0);
    // The language is asked for through the callback, so this change reaches a notifier that is
    // already built.
    language = Language::Chinese;
    notifier.ProfileChangedByRule(2, "");
    EXPECT_EQ(out.shown,
              (std::vector<std::string>{"Pelorix: DPI level 1", "Pelorix: 配置 2（手动选择）"}));

    ASSERT_TRUE(notifier.SetEnabled(false));
    const std::string after = test::ReadFile(settings);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_NE(after.find("[Notifications]\r\nEnabled=0"), std::string::npos) << after;

    ChangeNotifier nextRun(
        out, [&] { return language; }, settings);
    EXPECT_FALSE(nextRun.enabled());
    nextRun.DpiLevelChangedByMouse(1);
    nextRun.ProfileChangedByRule(3, "gimp");
    EXPECT_EQ(out.shown.size(), 2u);
}

}  // namespace
}  // namespace pelorix
