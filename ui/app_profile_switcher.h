#pragma once
// Follows the application in front with the profile its rule names. A target
// is decided once the focus has been still for kSettleTime, so alt-tabbing
// through windows uploads at most once; an application without a rule gets
// the profile chosen by hand back. Without rules nothing is ever switched.
//
// The hand choice is read through a hook each time (it is what the settings
// file's CurConfig says: automatic switches never write it), as is the
// profile in the mouse, so hand switches made elsewhere (the profile buttons,
// the next-profile button function, pelorixctl) need no bookkeeping here.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/app_profiles.h"
#include "ui/focused_app.h"

namespace pelorix {

// A restartable one-shot timer: a QTimer in the program, a fake clock in tests.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    // Fires once after delay; a running timer starts over.
    virtual void Start(std::chrono::milliseconds delay) = 0;
    virtual void Stop() = 0;
};

struct ProfileInUse {
    int profile = 0;
    bool byRule = false;
    std::string ruleApp;  // the matching rule's name when byRule
    bool operator==(const ProfileInUse&) const = default;
};

class AppProfileSwitcher {
  public:
    static constexpr std::chrono::milliseconds kSettleTime{300};

    struct Hooks {
        std::function<int()> handProfile;     // 1 ... 5; anything else: none known
        std::function<int()> profileInMouse;  // the profile last uploaded
        // Loads profile n and uploads it without writing the settings file.
        std::function<void(int n)> upload;
        // After each automatic upload: the profile now in use and why.
        std::function<void(const ProfileInUse&)> changed;
    };

    AppProfileSwitcher(OneShotTimer& timer, Hooks hooks);

    // New rules take effect at once for the application in front.
    void SetRules(std::vector<AppRule> rules);
    const std::vector<AppRule>& Rules() const { return rules_; }
    bool Enabled() const { return !rules_.empty(); }

    void OnFocusChanged(const FocusedApp& app);
    // The timer fired: the focus has been still long enough.
    void OnTimer();
    // A profile was chosen or applied by hand: it is no rule's any more, and
    // it holds until the focus moves again.
    void HandChoiceMade();

    ProfileInUse InUse() const;
    const FocusedApp& Focused() const { return focused_; }

  private:
    void Evaluate();

    OneShotTimer& timer_;
    Hooks hooks_;
    std::vector<AppRule> rules_;
    FocusedApp focused_;
    bool focusKnown_ = false;
    // The rule behind the profile in the mouse, while it is there.
    int ruleProfile_ = 0;
    std::string ruleApp_;
};

}  // namespace pelorix
