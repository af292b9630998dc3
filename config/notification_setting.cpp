/*
 * Reads and writes the notification switch as a single 1 or 0 in the settings file.
 */
#include "config/notification_setting.h"

#include "config/private_profile.h"

namespace pelorix {

bool ReadNotificationsEnabled(const std::filesystem::path& settingsPath) {
    const std::string value =
        ReadProfileString(settingsPath, kNotificationsSection, kNotificationsEnabledKey, 8);
    // Only an exact 0 means off; a missing key or unreadable file reads as empty, hence on.
    return value != "0";
}

bool WriteNotificationsEnabled(const std::filesystem::path& settingsPath, bool enabled) {
    return WriteProfileString(settingsPath, kNotificationsSection, kNotificationsEnabledKey,
                              enabled ? "1" : "0");
}

}  // namespace pelorix
