#pragma once
// The desktop notices of changes the user did not make in the window: a DPI
// level chosen with the mouse's button, a profile chosen by an application
// rule. Their texts, in the current language, and the setting that turns them off.

#include <filesystem>
#include <functional>
#include <string>

#include "config/language.h"
#include "platform/desktop_notifications.h"

namespace pelorix {

struct ChangeNotice {
    std::string summary;
    std::string body;
    bool operator==(const ChangeNotice&) const = default;
};

// level 0 ... 3 (shown as 1 ... 4).
ChangeNotice DpiLevelNotice(Language language, int level);
// A rule chose profile for app; an empty app: back to the profile chosen by hand.
ChangeNotice RuleProfileNotice(Language language, int profile, const std::string& app);

class ChangeNotifier {
  public:
    // The setting is read from settingsPath now and written there on a change.
    ChangeNotifier(DesktopNotifications& out, std::function<Language()> language,
                   std::filesystem::path settingsPath);

    void DpiLevelChangedByMouse(int level);
    void ProfileChangedByRule(int profile, const std::string& app);

    bool enabled() const { return enabled_; }
    // False when the setting could not be saved (it holds for this run anyway).
    bool SetEnabled(bool enabled);

  private:
    void Show(const ChangeNotice& notice);

    DesktopNotifications& out_;
    std::function<Language()> language_;
    std::filesystem::path settingsPath_;
    bool enabled_ = true;
};

}  // namespace pelorix
