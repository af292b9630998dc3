/*
 * Words changes of DPI level and profile as desktop notices and shows them while the setting is
 * on. Each event asks for the current language, builds its text and passes through Show, the one
 * place that checks the setting.
 */
#include "ui/change_notices.h"

#include <utility>

#include "config/notification_setting.h"

namespace pelorix {

namespace {
constexpr const char* kSummary = "Pelorix";

const char* ByLanguage(Language language, const char* english, const char* chinese) {
    return language == Language::English ? english : chinese;
}
}  // namespace

ChangeNotice DpiLevelNotice(Language language, int level) {
    // std::to_string makes + join text; adding the bare int would move the char pointer.
    return {kSummary, ByLanguage(language, "DPI level ", "DPI 档位 ") + std::to_string(level + 1)};
}

ChangeNotice RuleProfileNotice(Language language, int profile, const std::string& app) {
    const std::string number = std::to_string(profile);
    // Profile 2 reads "Profile 2 for firefox" with an app and "Profile 2, chosen by hand" without.
    if (app.empty()) {
        return {kSummary, language == Language::English ? "Profile " + number + ", chosen by hand"
                                                        : "配置 " + number + "（手动选择）"};
    }
    return {kSummary, language == Language::English ? "Profile " + number + " for " + app
                                                    : "配置 " + number + "（" + app + "）"};
}

// enabled_ is read through the member path, as the parameter has been moved from; settingsPath_
// must therefore stay declared before enabled_.
ChangeNotifier::ChangeNotifier(DesktopNotifications& out, std::function<Language()> language,
                               std::filesystem::path settingsPath)
    : out_(out),
      language_(std::move(language)),
      settingsPath_(std::move(settingsPath)),
      enabled_(ReadNotificationsEnabled(settingsPath_)) {}

void ChangeNotifier::DpiLevelChangedByMouse(int level) {
    Show(DpiLevelNotice(language_(), level));
}

void ChangeNotifier::ProfileChangedByRule(int profile, const std::string& app) {
    Show(RuleProfileNotice(language_(), profile, app));
}

bool ChangeNotifier::SetEnabled(bool enabled) {
    enabled_ = enabled;
    return WriteNotificationsEnabled(settingsPath_, enabled);
}

void ChangeNotifier::Show(const ChangeNotice& notice) {
    // A notice that arrives while disabled is dropped, not kept for later.
    if (enabled_)
        out_.Show(notice.summary, notice.body);
}

}  // namespace pelorix
