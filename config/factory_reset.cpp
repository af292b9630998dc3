#include "config/factory_reset.h"

#include "config/private_profile.h"
#include "config/settings_file.h"

namespace pelorix {

void LoadFactoryProfile(const ProfileDocument& factorySettings, int n, Language language,
                        MouseConfig& config) {
    if (n != 1 && factorySettings.HasSection(ProfileSectionName(n, true, language))) {
        LoadProfile(factorySettings, n, true, language, config);
    } else {
        config.SetFactoryValues();
    }
}

bool RestoreFactoryProfiles(const std::filesystem::path& settingsPath, int currentProfile,
                            Language language, MouseConfig& config) {
    config.SetFactoryValues();
    bool ok = SaveProfile(settingsPath, 1, config);
    for (int n = kProfileCount; n >= 2; --n) {
        LoadProfile(settingsPath, n, true, language, config);
        ok = SaveProfile(settingsPath, n, config) && ok;
    }
    LoadProfile(settingsPath, currentProfile, false, language, config);
    return ok;
}

}  // namespace pelorix
