#include "ui/app_profile_switcher.h"

#include <utility>

#include "config/settings_file.h"

namespace pelorix {

namespace {
bool IsProfile(int n) {
    return n >= 1 && n <= kProfileCount;
}
}  // namespace

AppProfileSwitcher::AppProfileSwitcher(OneShotTimer& timer, Hooks hooks)
    : timer_(timer), hooks_(std::move(hooks)) {}

void AppProfileSwitcher::SetRules(std::vector<AppRule> rules) {
    rules_ = std::move(rules);
    timer_.Stop();
    Evaluate();
}

void AppProfileSwitcher::OnFocusChanged(const FocusedApp& app) {
    focused_ = app;
    focusKnown_ = true;
    if (Enabled())
        timer_.Start(kSettleTime);
}

void AppProfileSwitcher::OnTimer() {
    Evaluate();
}

void AppProfileSwitcher::HandChoiceMade() {
    // Later than any focus change still settling: the hand choice wins over it.
    timer_.Stop();
    ruleProfile_ = 0;
    ruleApp_.clear();
}

ProfileInUse AppProfileSwitcher::InUse() const {
    ProfileInUse inUse;
    inUse.profile = hooks_.profileInMouse();
    if (ruleProfile_ != 0 && inUse.profile == ruleProfile_) {
        inUse.byRule = true;
        inUse.ruleApp = ruleApp_;
    }
    return inUse;
}

void AppProfileSwitcher::Evaluate() {
    // With the last rule gone a rule's profile gives way to the hand choice;
    // otherwise nothing moves without rules.
    if (!Enabled() && ruleProfile_ == 0)
        return;
    const AppRule* rule = focusKnown_ ? MatchAppRule(rules_, focused_) : nullptr;
    const int target = rule != nullptr ? rule->profile : hooks_.handProfile();
    if (!IsProfile(target))
        return;
    const bool differs = target != hooks_.profileInMouse();
    if (differs)
        hooks_.upload(target);
    ruleProfile_ = rule != nullptr ? rule->profile : 0;
    ruleApp_ = rule != nullptr ? rule->name : std::string();
    if (differs && hooks_.changed)
        hooks_.changed(InUse());
}

}  // namespace pelorix
