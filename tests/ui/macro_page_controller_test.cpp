// The macro page's glue without a toolkit: controls that record what the
// controller asks of them, on a real macro table and real files.

#include "ui/macro_page_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "macros/macro_file.h"
#include "test_support.h"
#include "ui/page_texts.h"

namespace pelorix {
namespace {

class Controls : public MacroPageControls {
  public:
    bool Created() const override { return created; }
    void Show(const MacroPageView& view, bool eventListOnly) override {
        shown = view;
        if (eventListOnly)
            ++eventListShows;
        else
            ++fullShows;
    }
    void Repaint() override { ++repaints; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void FocusMacroList() override { focus = "macro list"; }
    void FocusEventList() override { focus = "event list"; }
    void TakeKeyboard() override { keyboardTaken = true; }
    void ReleaseKeyboard() override { keyboardTaken = false; }
    void BeginEdit() override { ++edits; }
    std::optional<std::filesystem::path> AskForMacroFile(bool save) override {
        askedToSave = save;
        return chosenFile;
    }

    bool created = true;
    MacroPageView shown;
    int fullShows = 0;
    int eventListShows = 0;
    int repaints = 0;
    std::vector<std::string> messages;
    std::string focus;
    bool keyboardTaken = false;
    int edits = 0;
    std::optional<bool> askedToSave;
    std::optional<std::filesystem::path> chosenFile;
};

struct Rig {
    Rig() {
        state.language = Language::English;
        ui.page = Page::Advanced;
        page.ControlsCreated();
    }
    // Adds a macro named name through the name box and the Add command.
    void Add(const std::string& name) {
        page.NameTyped(name);
        ASSERT_TRUE(page.Run(UiCommandKind::AddMacro));
    }

    test::ScratchDir dir;
    DriverState state;
    UiState ui;
    Controls controls;
    MacroPageController page{state, ui, dir.path().string(), controls};
};

TEST(MacroPageControllerTest, CommandsChangeTheTableAndShowItsViewOnTheControls) {
    Rig p;
    p.Add("Copy");
    p.Add("Paste");
    EXPECT_EQ(p.state.macros.macroCount, 2);
    EXPECT_EQ(p.controls.shown.macroNames, (std::vector<std::string>{"Copy", "Paste"}));
    EXPECT_EQ(p.controls.shown.macroSelection, 1);
    EXPECT_EQ(p.controls.focus, "macro list");
    EXPECT_GE(p.controls.repaints, 2);

    p.page.MacroChosen(0);
    EXPECT_EQ(p.state.macros.currentMacro, 0);
    EXPECT_EQ(p.controls.shown.nameText, "Copy");
    ASSERT_TRUE(p.page.Run(UiCommandKind::DeleteMacro));
    EXPECT_EQ(p.controls.shown.macroNames, std::vector<std::string>{"Paste"});

    // The repeat count typed into its box is stored and the table saved.
    ASSERT_TRUE(p.page.Run(UiCommandKind::ToggleRepeat));
    EXPECT_TRUE(p.controls.shown.repeatEnabled);
    p.page.RepeatTyped("70000");
    ASSERT_TRUE(p.page.Run(UiCommandKind::ApplyRepeatCountAndSave));
    EXPECT_EQ(p.controls.shown.repeatText, "65535");
    MacroTable saved;
    ASSERT_EQ(LoadMacroFile(p.dir / "Macro_EN.dat", saved), FileStatus::Ok);
    EXPECT_EQ(saved.slots[0].repeatCount, 65535);
    EXPECT_TRUE(p.controls.messages.empty());

    // Commands of other parts of the window are not the page's.
    EXPECT_FALSE(p.page.Run(UiCommandKind::Upload));
    EXPECT_FALSE(p.page.Run(UiCommandKind::ShowPage));
}

TEST(MacroPageControllerTest, RefusalsAndFailuresAreToldAndChangeNothing) {
    Rig p;
    p.Add("A name far too long for it");
    EXPECT_EQ(p.state.macros.macroCount, 0);
    ASSERT_EQ(p.controls.messages.size(), 1U);
    EXPECT_EQ(p.controls.messages[0], MacroNameTooLongText(Language::English));

    // A cancelled dialog reads nothing; a file without macros is refused.
    p.page.Run(UiCommandKind::ImportMacros);
    EXPECT_EQ(p.controls.askedToSave, false);
    EXPECT_EQ(p.controls.messages.size(), 1U);
    const std::filesystem::path settings = p.dir / "settings.ini";
    test::WriteFile(settings, "[Init]\r\nVER_SEL=1\r\n");
    p.controls.chosenFile = settings;
    p.page.Run(UiCommandKind::ImportMacros);
    ASSERT_EQ(p.controls.messages.size(), 2U);
    EXPECT_NE(p.controls.messages[1].find("settings.ini is not a macro file"), std::string::npos);

    // A save into a folder that is not there says where.
    p.Add("Kept");
    p.controls.chosenFile = p.dir / "missing" / "out.dat";
    p.page.Run(UiCommandKind::ExportMacros);
    EXPECT_EQ(p.controls.askedToSave, true);
    ASSERT_EQ(p.controls.messages.size(), 3U);
    EXPECT_NE(p.controls.messages[2].find("out.dat"), std::string::npos);
    EXPECT_EQ(p.state.macros.macroCount, 1);

    // Without controls (another page) the lists are not refilled.
    p.controls.created = false;
    const int shows = p.controls.fullShows;
    p.page.RefillMacroList();
    p.page.ApplyRepeatCountAndSave();
    EXPECT_EQ(p.controls.fullShows, shows);
}

TEST(MacroPageControllerTest, RecordingTakesTheKeyboardAndAppendsEventLines) {
    Rig p;
    p.Add("Keys");
    ASSERT_TRUE(p.page.Run(UiCommandKind::StartRecording));
    EXPECT_TRUE(p.page.recording());
    EXPECT_TRUE(p.ui.recording);
    EXPECT_TRUE(p.controls.keyboardTaken);
    EXPECT_EQ(p.controls.focus, "event list");
    const int time = TimeOfDayMs(10, 0, 0, 0);
    EXPECT_TRUE(p.page.RecordMessage({true, false, 'A'}, time));
    EXPECT_TRUE(p.page.RecordMessage({false, false, 'A'}, time + 120));
    EXPECT_EQ(p.controls.eventListShows, 2);
    EXPECT_EQ(p.controls.shown.events.pressCount, 1);
    EXPECT_EQ(p.controls.shown.events.releaseCount, 1);
    ASSERT_TRUE(p.page.Run(UiCommandKind::StopRecording));
    EXPECT_FALSE(p.ui.recording);
    EXPECT_FALSE(p.controls.keyboardTaken);
    EXPECT_EQ(p.state.macros.slots[0].eventCount, 2);
    // Not recording: keys are not steps.
    EXPECT_FALSE(p.page.RecordMessage({true, false, 'B'}, time + 500));
}

TEST(MacroPageControllerTest, TheEventListMenuEditsThePauseInPlace) {
    Rig p;
    p.Add("Pause");
    p.page.Run(UiCommandKind::StartRecording);
    const int time = TimeOfDayMs(10, 0, 0, 0);
    p.page.RecordMessage({true, false, 'A'}, time);
    p.page.RecordMessage({false, false, 'A'}, time + 120);
    p.page.Run(UiCommandKind::StopRecording);

    // Line 1 is the pause between the press and the release.
    EXPECT_TRUE(p.page.RightClickEventList(1, true));
    p.page.RunEventListCommand(kCmdModifyDelay);
    EXPECT_EQ(p.controls.edits, 1);
    p.page.EditEnded(std::string("    300ms"));
    EXPECT_EQ(p.state.macros.slots[0].events[0].delay, 300);

    // While recording, and off the advanced page, there is no menu.
    p.ui.page = Page::Main;
    EXPECT_FALSE(p.page.RightClickEventList(1, true));
}

}  // namespace
}  // namespace pelorix
