/*
 * Checks the editing of the ordered rule list, the suggestions drawn from running apps and the
 * text shown for a rule. Add and the move calls answer with the index where the rule now stands,
 * while SetProfile and Remove answer whether the call was accepted. Refused calls leave the list
 * as it was.
 */
#include "ui/app_rules_editor.h"

#include <gtest/gtest.h>

namespace pelorix {
namespace {

constexpr auto kClass = AppMatchKind::WindowClass;
constexpr auto kExe = AppMatchKind::Executable;

TEST(AppRulesEditorTest, AddingKeepsOneRulePerNameAndRefusesWhatCannotBeStored) {
    AppRulesEditor editor;
    EXPECT_EQ(editor.Add(kClass, "  firefox ", 3), 0u);
    EXPECT_EQ(editor.Add(kExe, "firefox", 4), 1u);  // another kind: a rule of its own
    // Names compare without regard to case, so this changes the profile in slot 0 from 3 to 5 and
    // keeps the stored spelling.
    EXPECT_EQ(editor.Add(kClass, "FIREFOX", 5), 0u) << "a second rule for the same class";
    EXPECT_EQ(editor.Add(kClass, "", 1), std::nullopt);
    EXPECT_EQ(editor.Add(kClass, "two\nlines", 1), std::nullopt);
    // Profile 6 is refused, although 5 was accepted above.
    EXPECT_EQ(editor.Add(kClass, "blender", 6), std::nullopt);
    EXPECT_EQ(editor.rules(), (std::vector<AppRule>{{kClass, "firefox", 5}, {kExe, "firefox", 4}}));
}

TEST(AppRulesEditorTest, ReorderingRemovingAndProfilesStayInsideTheList) {
    AppRulesEditor editor({{kClass, "a", 1}, {kClass, "b", 2}, {kClass, "c", 3}});
    EXPECT_EQ(editor.MoveUp(0), 0u);
    EXPECT_EQ(editor.MoveDown(2), 2u);
    // The order a b c becomes b a c, and the next call turns that into b c a.
    EXPECT_EQ(editor.MoveDown(0), 1u);
    EXPECT_EQ(editor.MoveUp(2), 1u);
    EXPECT_EQ(editor.MoveUp(7), 7u);
    EXPECT_EQ(editor.rules(),
              (std::vector<AppRule>{{kClass, "b", 2}, {kClass, "c", 3}, {kClass, "a", 1}}));
    EXPECT_TRUE(editor.SetProfile(2, 5));
    EXPECT_FALSE(editor.SetProfile(2, 0));
    EXPECT_FALSE(editor.SetProfile(3, 1));
    EXPECT_TRUE(editor.Remove(0));
    EXPECT_FALSE(editor.Remove(2));
    EXPECT_EQ(editor.rules(), (std::vector<AppRule>{{kClass, "c", 3}, {kClass, "a", 5}}));
}

TEST(AppRulesEditorTest, SuggestionsAreTheRunningAppsWithoutARuleEachOnce) {
    const std::vector<FocusedApp> running = {
        {"firefox", "firefox-esr"}, {"XTerm", "xterm"}, {"Firefox", "firefox-esr"}, {"", "bash"}};
    const std::vector<AppRule> rules = {{kClass, "xterm", 2}, {kExe, "FIREFOX-ESR", 3}};
    // Class and executable are covered separately: XTerm has a class rule, so its executable is
    // offered instead. The second Firefox differs from the first only in case and adds nothing.
    EXPECT_EQ(SuggestApps(running, rules),
              (std::vector<AppSuggestion>{{kClass, "firefox"}, {kExe, "xterm"}, {kExe, "bash"}}));
}

TEST(AppRulesEditorTest, RulesReadInBothLanguages) {
    EXPECT_EQ(DescribeAppRule({kClass, "firefox", 3}, Language::English),
              "firefox (window class) → Profile 3");
    EXPECT_EQ(DescribeAppRule({kExe, "blender", 5}, Language::Chinese),
              "blender (可执行文件) → 配置 5");
}

}  // namespace
}  // namespace pelorix
