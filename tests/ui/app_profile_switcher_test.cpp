/*
 * Runs the switcher on simulated time against a fake mouse and checks which uploads follow from
 * focus changes, rule changes and hand choices. A focus change can arm the timer, Advance moves
 * the clock and calls OnTimer once the deadline is reached, and the switcher then acts through
 * hooks that record uploads and changes and update the profile the mouse reports. Tests set the
 * hand and mouse values directly to play the user's part.
 */
#include "ui/app_profile_switcher.h"

#include <gtest/gtest.h>

#include <optional>

namespace pelorix {
namespace {

using std::chrono::milliseconds;

// A timer on simulated time: Advance fires it once its deadline is passed.
class FakeTimer : public OneShotTimer {
  public:
    void Start(milliseconds delay) override { deadline_ = now_ + delay; }
    void Stop() override { deadline_.reset(); }
    void Advance(milliseconds step, AppProfileSwitcher& switcher) {
        now_ += step;
        if (deadline_ && *deadline_ <= now_) {
            // Cleared before the call, so that a Start made from inside OnTimer would keep its new
            // deadline.
            deadline_.reset();
            switcher.OnTimer();
        }
    }

  private:
    milliseconds now_{0};
    std::optional<milliseconds> deadline_;
};

const FocusedApp kFirefox{"firefox", "firefox-esr"};
const FocusedApp kBlender{"Blender", "blender"};
const FocusedApp kTerminal{"xterm", "xterm"};

struct Rig {
    FakeTimer timer;
    int hand = 2;
    int mouse = 2;
    std::vector<int> uploads;
    std::vector<ProfileInUse> changes;
    // Declared last, so the timer and the values the hooks reach through this are built before the
    // switcher and destroyed after it.
    AppProfileSwitcher switcher{timer, Hooks()};

    AppProfileSwitcher::Hooks Hooks() {
        AppProfileSwitcher::Hooks hooks;
        hooks.handProfile = [this] { return hand; };
        hooks.profileInMouse = [this] { return mouse; };
        // The fake mouse takes the profile at once, so the next profileInMouse call already sees
        // it.
        hooks.upload = [this](int n) {
            uploads.push_back(n);
            mouse = n;
        };
        hooks.changed = [this](const ProfileInUse& p) { changes.push_back(p); };
        return hooks;
    }
    void Focus(const FocusedApp& app, milliseconds stay = milliseconds(1000)) {
        switcher.OnFocusChanged(app);
        timer.Advance(stay, switcher);
    }
};

// Matches kFirefox by window class and kBlender by executable. kTerminal matches neither, so
// focusing it leads back to the hand choice.
std::vector<AppRule> Rules() {
    return {{AppMatchKind::WindowClass, "firefox", 3}, {AppMatchKind::Executable, "blender", 5}};
}

TEST(AppProfileSwitcherTest, FollowsTheFocusAfterItSettlesAndReturnsToTheHandChoice) {
    Rig rig;
    rig.switcher.SetRules(Rules());
    rig.switcher.OnFocusChanged(kFirefox);
    rig.timer.Advance(milliseconds(299), rig.switcher);
    EXPECT_TRUE(rig.uploads.empty()) << "uploaded before the focus settled";
    // 299 + 1 = 300 ms reaches the settle time exactly, and Advance fires on a deadline equal to
    // the current time.
    rig.timer.Advance(milliseconds(1), rig.switcher);
    EXPECT_EQ(rig.uploads, std::vector<int>{3});
    EXPECT_EQ(rig.switcher.InUse(), (ProfileInUse{3, true, "firefox"}));

    rig.Focus(kBlender);
    rig.Focus(kTerminal);
    EXPECT_EQ(rig.uploads, (std::vector<int>{3, 5, 2}));
    EXPECT_EQ(rig.switcher.InUse(), (ProfileInUse{2, false, ""}));
    EXPECT_EQ(rig.changes, (std::vector<ProfileInUse>{
                               {3, true, "firefox"}, {5, true, "blender"}, {2, false, ""}}));
}

TEST(AppProfileSwitcherTest, ABurstOfFocusChangesUploadsOnlyWhereItEnds) {
    Rig rig;
    rig.switcher.SetRules(Rules());
    // Each stay of 120 ms is shorter than the 300 ms settle time, and the next focus change starts
    // the wait again. The last round, i = 9, leaves blender in front.
    for (int i = 0; i < 10; ++i)
        rig.Focus(i % 2 == 0 ? kFirefox : kBlender, milliseconds(120));
    rig.Focus(kBlender);
    EXPECT_EQ(rig.uploads, std::vector<int>{5});

    // Through a matched window and back within the settle time: nothing at all.
    rig.Focus(kTerminal);
    rig.uploads.clear();
    rig.Focus(kFirefox, milliseconds(200));
    // The mouse still holds 2 from the earlier stay in the terminal, so settling here needs no
    // upload.
    rig.Focus(kTerminal);
    EXPECT_TRUE(rig.uploads.empty());
}

TEST(AppProfileSwitcherTest, UploadsNothingWhatTheMouseAlreadyHas) {
    Rig rig;
    rig.hand = 3;
    rig.mouse = 3;
    rig.switcher.SetRules(Rules());
    rig.Focus(kFirefox);  // its rule says 3: already there
    rig.Focus(kTerminal);
    EXPECT_TRUE(rig.uploads.empty());
    EXPECT_TRUE(rig.changes.empty());
}

TEST(AppProfileSwitcherTest, WithoutRulesNothingSwitches) {
    Rig rig;
    rig.Focus(kFirefox);
    rig.switcher.SetRules({{AppMatchKind::WindowClass, "other", 4}});
    rig.Focus(kFirefox);
    EXPECT_TRUE(rig.uploads.empty());
}

TEST(AppProfileSwitcherTest, NewRulesApplyAtOnceAndRemovingThemGivesTheHandChoiceBack) {
    Rig rig;
    rig.Focus(kFirefox);
    // No Advance follows, so the upload must come from SetRules itself, applied to the firefox
    // window already in front.
    rig.switcher.SetRules(Rules());
    EXPECT_EQ(rig.uploads, std::vector<int>{3}) << "a new rule waits for the next focus change";
    rig.switcher.SetRules({{AppMatchKind::WindowClass, "firefox", 4}});
    rig.switcher.SetRules({});
    EXPECT_EQ(rig.uploads, (std::vector<int>{3, 4, 2}));
    rig.Focus(kBlender);
    EXPECT_EQ(rig.uploads.size(), 3u);
}

TEST(AppProfileSwitcherTest, AHandChoiceHoldsUntilTheFocusMoves) {
    Rig rig;
    rig.switcher.SetRules(Rules());
    rig.Focus(kFirefox);
    // The user picks profile 1 by hand while firefox is in front.
    rig.hand = 1;
    // This hand choice does not pass through the upload hook, so the mouse is set here and uploads
    // stays at its single 3.
    rig.mouse = 1;
    rig.switcher.HandChoiceMade();
    EXPECT_EQ(rig.switcher.InUse(), (ProfileInUse{1, false, ""}));
    rig.Focus(kTerminal);
    EXPECT_EQ(rig.uploads, std::vector<int>{3});
    rig.Focus(kFirefox);
    rig.Focus(kTerminal);
    EXPECT_EQ(rig.uploads, (std::vector<int>{3, 3, 1}));
}

TEST(AppProfileSwitcherTest, AnUnknownHandChoiceLeavesTheRuleProfileInPlace) {
    Rig rig;
    rig.switcher.SetRules(Rules());
    rig.Focus(kFirefox);
    // With 0 there is no profile to return to, so the mouse keeps 3.
    rig.hand = 0;  // CurConfig missing or damaged
    rig.Focus(kTerminal);
    EXPECT_EQ(rig.uploads, std::vector<int>{3});
}

}  // namespace
}  // namespace pelorix
