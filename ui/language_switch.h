#pragma once
// The interface language switch, one sequence for every front end: the
// choice is kept with the settings, then everything that exists per language
// is loaded again. The front end supplies the steps that touch its windows.

#include <functional>
#include <string>

#include "actions/driver_state.h"
#include "config/language.h"
#include "ui/ui_state.h"

namespace pelorix {

struct LanguageSwitchSteps {
    // The language's layout files; false when they cannot be read: the window
    // is closing then and the switch goes no further.
    std::function<bool()> loadLayout;
    // The language's macro file; the macros in memory are replaced unsaved.
    std::function<void(const std::string& macroFile)> loadMacros;
    // Only while the advanced page is shown: its lists follow the new macros.
    std::function<void()> refillMacroPage;
    // The window's title, the icon's tip and the controls' font.
    std::function<void()> followLanguage;
};

// Switches to language, also when it is the one in force.
void SwitchLanguage(DriverState& state, const UiState& ui, Language language,
                    const std::string& userFolder, const LanguageSwitchSteps& steps);

}  // namespace pelorix
