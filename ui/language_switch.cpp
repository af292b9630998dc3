/*
 * Saves the chosen language before reloading anything, so the choice is kept even when the layout
 * fails to load; macros load before the page refill, which has to list the new ones.
 */
#include "ui/language_switch.h"

#include "config/program_paths.h"
#include "config/settings_file.h"

namespace pelorix {

void SwitchLanguage(DriverState& state, const UiState& ui, Language language,
                    const std::string& userFolder, const LanguageSwitchSteps& steps) {
    state.language = language;
    WriteLanguageSetting(state.settingsPath, language);
    if (!steps.loadLayout())
        return;
    steps.loadMacros(MacroFilePath(userFolder, language));
    if (ui.page.load() == Page::Advanced)
        steps.refillMacroPage();
    steps.followLanguage();
}

}  // namespace pelorix
