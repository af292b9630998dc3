#pragma once
// Whether Pelorix raises desktop notifications (a DPI level changed by the
// mouse, a profile changed by a rule). Kept in a section of its own in
// config.ini, so older readers pass over it; missing means on.

#include <filesystem>

namespace pelorix {

inline constexpr const char* kNotificationsSection = "Notifications";
inline constexpr const char* kNotificationsEnabledKey = "Enabled";

bool ReadNotificationsEnabled(const std::filesystem::path& settingsPath);
// False when the file could not be written.
bool WriteNotificationsEnabled(const std::filesystem::path& settingsPath, bool enabled);

}  // namespace pelorix
