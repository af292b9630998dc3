#pragma once
// The profile part of restoring the factory settings: profile 1 from the
// built-in values, profiles 5, 4, 3, 2 from the factory sections (in that
// order), then the current profile read back into the record.

#include <filesystem>

#include "config/language.h"
#include "config/mouse_config.h"

namespace pelorix {

class ProfileDocument;

// The factory values of profile n: its factory section in factorySettings
// (the shipped config.ini) when that has one, else the built-in values.
void LoadFactoryProfile(const ProfileDocument& factorySettings, int n, Language language,
                        MouseConfig& config);

// config keeps its MACRO_MODE2 for profile 1 and ends as the restored
// current profile. False when a write failed (the files written before stay).
bool RestoreFactoryProfiles(const std::filesystem::path& settingsPath, int currentProfile,
                            Language language, MouseConfig& config);

}  // namespace pelorix
