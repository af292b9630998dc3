/*
 * Ties the focus source, the rule switcher and its timer together. A focus report is checked
 * against Pelorix's own names, queued to this object's thread and handed to the switcher, whose
 * changes leave as profileInUseChanged. The switcher reads the hand choice from the settings file
 * through a hook, and SetRules writes the rules there.
 */
#include "app/window/app_profile_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <utility>

#include "config/settings_file.h"

namespace pelorix {

AppProfileController::AppProfileController(std::filesystem::path settingsPath, Hooks hooks,
                                           std::unique_ptr<FocusSource> source, QObject* parent)
    : QObject(parent),
      settingsPath_(std::move(settingsPath)),
      source_(std::move(source)),
      timer_(this),
      switcher_(timer_, [&] {
          // settingsPath_ and timer_ are declared before switcher_, so both are ready when this
          // runs; that order must stay.
          AppProfileSwitcher::Hooks h;
          // CurConfig is the hand choice: rule switches never write it.
          h.handProfile = [path = settingsPath_] { return ReadCurrentProfile(path); };
          h.profileInMouse = hooks.profileInMouse;
          h.upload = hooks.uploadRuleProfile;
          h.changed = [this](const ProfileInUse& p) {
              Q_EMIT profileInUseChanged(p.profile, p.byRule, QString::fromStdString(p.ruleApp));
          };
          return h;
      }()) {
    connect(&timer_.timer_, &QTimer::timeout, this, [this] { switcher_.OnTimer(); });
}

AppProfileController::~AppProfileController() {
    // The source's callback holds this, so it is stopped before the members go.
    if (source_)
        source_->Stop();
}

void AppProfileController::Start() {
    Start(LoadAppRules(settingsPath_));
}

void AppProfileController::Start(std::vector<AppRule> rules) {
    // The rules go in before the source starts, so the first report already meets them.
    switcher_.SetRules(std::move(rules));
    if (source_)
        source_->Start([this](const FocusedApp& app) { ReportFocusedApplication(app); });
}

void AppProfileController::ReportFocusedApplication(const FocusedApp& app) {
    // Pelorix's own window in front keeps the profile in use: it is being looked at or edited.
    const QString appId = QString::fromStdString(app.appId);
    for (const QString& own : {QCoreApplication::applicationName(),
                               QGuiApplication::desktopFileName(), QStringLiteral("pelorix")}) {
        // An empty name is skipped, or an application reporting no id would pass for Pelorix.
        if (!own.isEmpty() && appId.compare(own, Qt::CaseInsensitive) == 0)
            return;
    }
    if (app.executable == "pelorix")
        return;
    // Queued even on the same thread; app is copied because the caller's reference may be gone by
    // then.
    QMetaObject::invokeMethod(
        this, [this, app] { switcher_.OnFocusChanged(app); }, Qt::QueuedConnection);
}

bool AppProfileController::SetRules(std::vector<AppRule> rules) {
    // Saved first, since the move below gives rules away.
    const bool saved = SaveAppRules(settingsPath_, rules);
    switcher_.SetRules(std::move(rules));
    return saved;
}

void AppProfileController::HandChoiceMade() {
    switcher_.HandChoiceMade();
}

std::vector<FocusedApp> AppProfileController::RunningApplications() {
    return source_ ? source_->RunningApplications() : std::vector<FocusedApp>{};
}

}  // namespace pelorix
