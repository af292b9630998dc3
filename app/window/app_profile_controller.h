#pragma once
// Per-application profiles in the running program: the rules from the
// settings file, the switcher with its settle timer, and the focus source
// (X11's active window, or what a compositor script reports over D-Bus).
// Lives on the user-interface thread; focus reports from any thread are
// handed over to it.

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "config/app_profiles.h"
#include "platform/focus_source.h"
#include "ui/app_profile_switcher.h"

namespace pelorix {

class AppProfileController : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // Loads profile n and uploads it without writing the settings file.
        std::function<void(int n)> uploadRuleProfile;
        std::function<int()> profileInMouse;
    };

    // source may be null: then only reported focus changes count.
    AppProfileController(std::filesystem::path settingsPath, Hooks hooks,
                         std::unique_ptr<FocusSource> source, QObject* parent = nullptr);
    ~AppProfileController() override;

    // Reads the rules and starts following the focus.
    void Start();
    // The same with the rules read before (from the start's one read of the file).
    void Start(std::vector<AppRule> rules);

    // The application in front as a compositor script reports it; any thread.
    // Pelorix's own window is passed over.
    void ReportFocusedApplication(const FocusedApp& app);

    const std::vector<AppRule>& Rules() const { return switcher_.Rules(); }
    // Saves the rules and applies them at once; false when the settings file
    // could not be written (they apply all the same until the program ends).
    bool SetRules(std::vector<AppRule> rules);

    // A profile was chosen or applied by hand.
    void HandChoiceMade();
    ProfileInUse InUse() const { return switcher_.InUse(); }
    // The applications with a window now, for the editing dialog.
    std::vector<FocusedApp> RunningApplications();

  Q_SIGNALS:
    // After each switch made by a rule or by leaving a rule's application.
    // byRule: ruleApp's rule chose profile; otherwise it is the hand choice again.
    void profileInUseChanged(int profile, bool byRule, const QString& ruleApp);

  private:
    class Timer : public OneShotTimer {
      public:
        explicit Timer(QObject* parent) : timer_(parent) { timer_.setSingleShot(true); }
        void Start(std::chrono::milliseconds delay) override { timer_.start(delay); }
        void Stop() override { timer_.stop(); }
        QTimer timer_;
    };

    std::filesystem::path settingsPath_;
    std::unique_ptr<FocusSource> source_;
    Timer timer_;
    AppProfileSwitcher switcher_;
};

}  // namespace pelorix
