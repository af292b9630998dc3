/*
 * Checks how per-application profile rules are read from, stored in and matched from the
 * [AppProfiles] section of an ini file. A table of section texts drives the reader in memory, two
 * later tests round-trip rules through a file in a scratch directory, and the last matches a list
 * built in place. Lists are compared whole and in order, because the order decides which rule
 * wins. Every test builds its own data, so none depends on another having run.
 */
#include "config/app_profiles.h"

#include <gtest/gtest.h>

#include "config/private_profile.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr auto kClass = AppMatchKind::WindowClass;
constexpr auto kExe = AppMatchKind::Executable;

struct ReadCase {
    const char* what;
    const char* text;
    // Field order differs from the text: "class,3,firefox" puts the profile before the name, but
    // is expected as {kClass, "firefox", 3}.
    std::vector<AppRule> expected;
};

class AppRulesReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppRulesReadTest, HandEditedSectionsReadAsExpected) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadAppRules(ProfileDocument::Parse(c.text)), c.expected) << c.what;
}

// With Count the reader skips a gap, so Rule3 survives a missing Rule2; without it, the same kind
// of gap ends the list and Rule4 is lost. Profiles run from 1 to 5. Spaces around a field are
// trimmed but those inside a name stay, which leaves Rule9 as "spaced name". Duplicates are judged
// per kind and without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppRulesReadTest,
    ::testing::Values(
        ReadCase{"no section", "[Init]\nCurConfig=2\n", {}},
        ReadCase{"in order, both kinds",
                 "[AppProfiles]\nCount=2\nRule1=class,3,firefox\nRule2=exe,5,blender\n",
                 {{kClass, "firefox", 3}, {kExe, "blender", 5}}},
        ReadCase{"count bounds the list",
                 "[AppProfiles]\nCount=1\nRule1=class,3,a\nRule2=class,4,b\n",
                 {{kClass, "a", 3}}},
        ReadCase{"missing count runs to the first gap",
                 "[AppProfiles]\nRule1=class,3,a\nRule2=exe,4,b\nRule4=class,1,d\n",
                 {{kClass, "a", 3}, {kExe, "b", 4}}},
        ReadCase{"bad count reads like a missing one",
                 "[AppProfiles]\nCount=lots\nRule1=class,3,a\n",
                 {{kClass, "a", 3}}},
        ReadCase{"a missing key inside the count is skipped",
                 "[AppProfiles]\nCount=3\nRule1=class,3,a\nRule3=class,4,c\n",
                 {{kClass, "a", 3}, {kClass, "c", 4}}},
        ReadCase{"bad profiles, kinds and names are skipped",
                 "[AppProfiles]\nCount=9\nRule1=class,0,a\nRule2=class,6,b\nRule3=class,3x,c\n"
                 "Rule4=window,2,d\nRule5=class,2,\nRule6=class,2\nRule7=nonsense\n"
                 "Rule8=class,-1,h\nRule9= EXE , 2 , spaced name \n",
                 {{kExe, "spaced name", 2}}},
        ReadCase{"a later duplicate never matches and is dropped",
                 "[AppProfiles]\nCount=3\nRule1=class,3,Firefox\nRule2=class,4,firefox\n"
                 "Rule3=exe,4,firefox\n",
                 {{kClass, "Firefox", 3}, {kExe, "firefox", 4}}},
        ReadCase{"section and keys in any case",
                 "[appprofiles]\ncount=1\nrule1=CLASS,2,x\n",
                 {{kClass, "x", 2}}}));

TEST(AppRulesTest, AwkwardNamesRoundTripThroughTheFile) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    // The name is the last field of a rule, so a comma inside it must not end it. Quotes, = ; and
    // brackets have to survive the ini syntax too.
    const std::vector<AppRule> rules = {
        {kClass, "org.kde.dolphin", 2}, {kExe, "my game, deluxe", 4},  {kClass, "\"quoted\"", 3},
        {kClass, "a=b;c [d]", 1},       {kExe, "Blender 漢字 ünï", 5},
    };
    ASSERT_TRUE(SaveAppRules(path, rules));
    EXPECT_EQ(LoadAppRules(path), rules);
}

TEST(AppRulesTest, SavingKeepsOtherLinesAndForgetsRulesOfALongerList) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    const std::string before = "[Init]\r\nCurConfig=2 ; mine\r\n[Config2]\r\nK1=1\r\n";
    WriteFile(path, before);
    ASSERT_TRUE(SaveAppRules(path, {{kClass, "a", 1}, {kClass, "b", 2}, {kClass, "c", 3}}));
    ASSERT_TRUE(SaveAppRules(path, {{kExe, "z", 4}}));
    const std::string after = ReadFile(path);
    // Rules beyond the new count are blanked, not removed, and the added section takes over the
    // CRLF line ends.
    EXPECT_EQ(after, before + "[AppProfiles]\r\nCount=1\r\nRule1=exe,4,z\r\nRule2=\r\nRule3=\r\n");
    EXPECT_EQ(LoadAppRules(path), (std::vector<AppRule>{{kExe, "z", 4}}));

    // Even a reader that ignores Count (or a file whose Count was lost) sees one rule.
    auto document = ProfileDocument::Parse(after);
    // An empty Count reads like a missing one, so only the blanked Rule2 keeps the old "b" from
    // coming back.
    document.Write(kAppProfilesSection, "Count", "");
    EXPECT_EQ(ReadAppRules(document), (std::vector<AppRule>{{kExe, "z", 4}}));
}

TEST(AppRulesTest, RulesThatCannotBeStoredAreRefused) {
    // A line break would split the entry, and a leading space would be trimmed on reading, so
    // neither name could come back unchanged.
    for (const AppRule& rule : std::vector<AppRule>{{kClass, "", 1},
                                                    {kClass, "x", 0},
                                                    {kClass, "x", 6},
                                                    {kClass, "line\nbreak", 1},
                                                    {kClass, " padded", 1}}) {
        EXPECT_FALSE(FormatAppRule(rule)) << rule.name << " " << rule.profile;
    }
    ScratchDir dir;
    // One rule that cannot be stored does not fail the save: it is left out and the others are
    // written.
    ASSERT_TRUE(SaveAppRules(dir / "config.ini", {{kClass, "x\ny", 1}, {kClass, "ok", 2}}));
    EXPECT_EQ(LoadAppRules(dir / "config.ini"), (std::vector<AppRule>{{kClass, "ok", 2}}));
}

TEST(AppRulesTest, FirstMatchingRuleWinsByClassOrExecutable) {
    const std::vector<AppRule> rules = {
        {kExe, "firefox-esr", 2}, {kClass, "Firefox-esr", 3}, {kClass, "xterm", 4}};
    struct Case {
        FocusedApp app;
        int profile;  // 0: no rule
    };
    // The first app fits both the executable and the class rule, and the earlier one gives 2. A
    // class rule ignores case but never looks at the executable, and "xterm2" shows that a prefix
    // is not enough.
    for (const Case& c : std::vector<Case>{{{"firefox-esr", "firefox-esr"}, 2},
                                           {{"FIREFOX-ESR", "other"}, 3},
                                           {{"XTerm", ""}, 4},
                                           {{"", "xterm"}, 0},
                                           {{"xterm2", "xterm "}, 0},
                                           {{"", ""}, 0}}) {
        const AppRule* rule = MatchAppRule(rules, c.app);
        EXPECT_EQ(rule ? rule->profile : 0, c.profile) << c.app.appId << "/" << c.app.executable;
    }
}

}  // namespace
}  // namespace pelorix
