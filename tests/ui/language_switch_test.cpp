/*
 * Runs SwitchLanguage against a real settings file in a scratch folder and checks which callbacks
 * it makes and in what order. Trace supplies those callbacks, and each appends its name with the
 * language value the file holds at that moment, so one list proves both the order and the stored
 * choice. The table covers the main page, the advanced page with its extra refill, and a layout
 * that fails to load.
 */
#include "ui/language_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

// The steps a switch took, in order, with what the setting held at each.
struct Trace {
    std::vector<std::string> steps;
    // The returned callbacks hold this and a reference to state, so the Trace and the state must
    // both outlive them.
    LanguageSwitchSteps Steps(DriverState& state, bool layoutLoads) {
        const auto note = [this, &state](const std::string& step) {
            steps.push_back(step + "@" + std::to_string(ReadLanguageSetting(state.settingsPath)));
        };
        return {
            [=] {
                note("layout");
                return layoutLoads;
            },
            [=](const std::string& file) { note("macros " + file.substr(file.rfind('/') + 1)); },
            [=] { note("refill"); }, [=] { note("follow"); }};
    }
};

TEST(LanguageSwitch, StoresTheChoiceThenReloadsInOrder) {
    struct Case {
        const char* name;
        Language to;
        Page page;
        bool layoutLoads;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"english on the main page",
         Language::English,
         Page::Main,
         true,
         {"layout@1", "macros Macro_EN.dat@1", "follow@1"}},
        {"chinese on the advanced page",
         Language::Chinese,
         Page::Advanced,
         true,
         {"layout@0", "macros Macro_CN.dat@0", "refill@0", "follow@0"}},
        // The window is closing: nothing is loaded after the layout.
        {"missing layout", Language::English, Page::Advanced, false, {"layout@1"}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        DriverState state;
        state.settingsPath = dir / "config.ini";
        test::WriteFile(state.settingsPath, "[Init]\nVER_SEL=7\n");
        // Starting from the other language means the final check of state.language passes only if
        // the switch changed it.
        state.language = c.to == Language::English ? Language::Chinese : Language::English;
        UiState ui;
        ui.page = c.page;
        Trace trace;
        SwitchLanguage(state, ui, c.to, dir.path().string(), trace.Steps(state, c.layoutLoads));
        EXPECT_EQ(state.language.load(), c.to) << c.name;
        EXPECT_EQ(trace.steps, c.steps) << c.name;
    }
}

}  // namespace
}  // namespace pelorix
