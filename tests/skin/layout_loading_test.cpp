/*
 * Writes small sets of the four layout files into a scratch folder, loads them with LoadSkinLayout
 * and compares the filled SkinLayout with literal values. The fixture's reporter turns each
 * missing file or bad value into a line of text in events_, so a test checks both what was
 * reported and in which order. Several tests put old values into the layout before loading, to
 * tell an entry that was reset from one that was left alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "skin/skin_layout.h"
#include "test_support.h"

namespace pelorix {
namespace {

// The values index the name tables below and the contents given to WriteSet, so all of them must
// keep this order.
enum FileIndex { kMain, kColor, kAdvanced, kWarning };

// Written out literally so that a wrong file name in the loader shows up as a
// missing file rather than being mirrored by the test.
constexpr std::array<const char*, 4> kEnglishNames = {
    "INI_EN/skin_main_en.ini", "INI_EN/skin_color_en.ini", "INI_EN/skin_advance_en.ini",
    "INI_EN/LBWarning_en.ini"};
// Same order as the English table. Apart from the folder, these names differ by having no "_en".
constexpr std::array<const char*, 4> kChineseNames = {
    "INI_CN/skin_main.ini", "INI_CN/skin_color.ini", "INI_CN/skin_advance.ini",
    "INI_CN/LBWarning.ini"};

// Member order matters: skinFolder_ is built from dir_, so dir_ must be declared first. The
// reporter's callbacks reach events_ through the captured this pointer.
class LoadSkinLayoutTest : public ::testing::Test {
  protected:
    static const std::array<const char*, 4>& Names(Language language) {
        return language == Language::English ? kEnglishNames : kChineseNames;
    }

    // Joined as plain text because the tests compare it with the path that the loader reports,
    // character for character.
    std::string PathOf(Language language, FileIndex file) const {
        return skinFolder_ + "/" + Names(language)[file];
    }

    // Writes all four files. An empty string gives a file that exists but has no entries, which
    // the loader must treat differently from a missing one.
    void WriteSet(Language language, const std::array<std::string, 4>& contents) {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            test::WriteFile(PathOf(language, static_cast<FileIndex>(i)), contents[i]);
        }
    }

    // Nothing clears events_, so the reports of a second load in the same test are added after
    // those of the first.
    bool Load(Language language, SkinLayout& layout) {
        return LoadSkinLayout(skinFolder_, language, layout, reporter_);
    }

    // Builds the same text as the reporter's second callback; change the two formats together.
    std::string Bad(Language language, FileIndex file, const std::string& section, int entry) {
        return "bad " + PathOf(language, file) + " " + section + " " + std::to_string(entry);
    }

    test::ScratchDir dir_;
    std::string skinFolder_ = (dir_ / "skins").string();
    std::vector<std::string> events_;
    LayoutReporter reporter_{
        [this](const std::string& path) { events_.push_back("missing " + path); },
        [this](const std::string& path, std::string_view section, int entry) {
            events_.push_back("bad " + path + " " + std::string(section) + " " +
                              std::to_string(entry));
        }};
};

// The key is the text written in the file and the entry is the array index looked at afterwards,
// so that "07" can be shown not to fill entry 7.
TEST_F(LoadSkinLayoutTest, ButtonValuesGiveRegionAndLabel) {
    struct Case {
        std::string key;
        std::string value;
        int entry;
        SkinRegion region;
        std::string label;
    };
    // The prefix "btn,1,2,3,4," takes 12 of the 259 characters kept, so 247 of these 250 letters
    // survive and the commas after them are lost.
    const std::string longLabel(250, 'a');
    // Numbers are read leniently: "abc" gives 0, "12px" gives 12 and "+7" gives 7. Labels keep
    // their spaces. A value without commas leaves the region and the label empty.
    const Case cases[] = {
        {"0", "tab,10,20,30,40,Word,x", 0, {10, 20, 30, 40}, "Word"},
        {"1", "tab,10,20,30,40,Word", 1, {10, 20, 30, 40}, "Word"},
        {"2", "tab,10,20,30,40", 2, {10, 20, 30, 40}, ""},
        {"3", "tab,10,20,30,40,Word,a,b,c", 3, {10, 20, 30, 40}, "Word"},
        {"4", "plain", 4, {}, ""},
        {"5", "btn,abc,-5,+7,12px,Label", 5, {0, -5, 7, 12}, "Label"},
        {"6", "btn, 11 , 21,31,41, spaced label ,x", 6, {11, 21, 31, 41}, " spaced label "},
        {"07", "btn,1,2,3,4,Seven", 7, {}, ""},
        // Cut to 259 characters before splitting: the commas past the cut do not count.
        {"8", "btn,1,2,3,4," + longLabel + ",b,c,d", 8, {1, 2, 3, 4}, std::string(247, 'a')},
        {"99", "last,9,9,9,9,Last", 99, {9, 9, 9, 9}, "Last"},
    };
    std::string main = "[BUTTONPOS]\n";
    for (const Case& c : cases)
        main += c.key + "=" + c.value + "\n";
    // Entry 100 lies past the last one read, 99. Its eight commas would add a report if it were
    // read after all.
    main +=
        "100=beyond,1,1,1,1,x,y,z,w\n"
        "[FUN_STRING]\n0=Zero\n1=Left click\n2=Copy,Paste\n54=Last name\n";
    WriteSet(Language::English, {main, "", "", ""});

    SkinLayout layout;
    // Entry 4 has no label in the file, so this text must be gone after the load.
    layout.mainLabels[4] = "stale";
    ASSERT_TRUE(Load(Language::English, layout));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        EXPECT_EQ(layout.mainRegions[c.entry], c.region);
        EXPECT_EQ(layout.mainLabels[c.entry], c.label);
    }
    // Function names count from 1 in the file and from 0 in the array: entry 1 lands at index 0
    // and entry 54 at index 53. The file's entry 0 is ignored.
    EXPECT_EQ(layout.functionNames[0], "Left click");
    EXPECT_EQ(layout.functionNames[1], "Copy");
    EXPECT_EQ(layout.functionNames[2], "");
    EXPECT_EQ(layout.functionNames[53], "Last name");
    // Entry 3 has eight commas where six are allowed. Entry 8 has as many in the file, but only
    // five before the cut, so it is not reported.
    EXPECT_EQ(events_, (std::vector<std::string>{Bad(Language::English, kMain, "BUTTONPOS", 3)}));
}

// Each file carries at least one value that only it can supply, so a section read from the wrong
// file shows up as a wrong member.
TEST_F(LoadSkinLayoutTest, EachFileFillsItsMembersAndReportsBadValuesInOrder) {
    WriteSet(Language::English,
             {"[BUTTONPOS]\n0=m,1,1,1,1,M0\n[FUN_STRING]\n5=Name,a,b,c,d,e,f,g\n",
              "[BUTTONPOS]\n12=c,5,6,7,8,Red\n",
              "[BUTTONPOS]\n45=a,1,2,3,4,Adv\n"
              "[EDIT]\n3=e,100,200,50,20,ignored\n4=e,1,2,3,4,,x,y\n"
              "[MACRODISPLAY]\n1=m,10,20,300,400\n2=m,2147483000,0,1000,10\n",
              "[BUTTONPOS]\n2=w,7,8,9,10,OK,,,\n"});

    SkinLayout layout;
    ASSERT_TRUE(Load(Language::English, layout));

    EXPECT_EQ(layout.mainLabels[0], "M0");
    EXPECT_EQ(layout.functionNames[4], "Name");
    EXPECT_EQ(layout.colorRegions[12], (SkinRegion{5, 6, 7, 8}));
    EXPECT_EQ(layout.colorLabels[12], "Red");
    EXPECT_EQ(layout.advancedRegions[45], (SkinRegion{1, 2, 3, 4}));
    EXPECT_EQ(layout.advancedLabels[45], "Adv");
    EXPECT_EQ(layout.warningRegions[2], (SkinRegion{7, 8, 9, 10}));
    EXPECT_EQ(layout.warningLabels[2], "OK");

    // The region is x, y, width and height as written; the rect is left, top, right and bottom.
    // For the repeat count, 100 + 50 gives right 150 and 200 + 20 gives bottom 220.
    struct Control {
        const char* name;
        const SkinControlRect& control;
        SkinRegion region;
        SkinRect rect;
    };
    // The event list's right edge would be 2147484000, above the 32-bit maximum of 2147483647, so
    // it is held at that maximum instead of wrapping to a negative number.
    const Control controls[] = {
        {"repeat count", layout.repeatCountEditRect, {100, 200, 50, 20}, {100, 200, 150, 220}},
        {"macro name", layout.macroNameEditRect, {1, 2, 3, 4}, {1, 2, 4, 6}},
        {"macro list", layout.macroListRect, {10, 20, 300, 400}, {10, 20, 310, 420}},
        {"event list",
         layout.eventListRect,
         {2147483000, 0, 1000, 10},
         {2147483000, 0, std::numeric_limits<std::int32_t>::max(), 10}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control.region, c.region);
        EXPECT_EQ(c.control.rect, c.rect);
    }

    // The order is that in which the files are read: main, advanced, warning. A reported value is
    // still used, as the name, region and label checked above show.
    EXPECT_EQ(events_, (std::vector<std::string>{
                           Bad(Language::English, kMain, "FUN_STRING", 5),
                           Bad(Language::English, kAdvanced, "EDIT", 4),
                           Bad(Language::English, kWarning, "BUTTONPOS", 2),
                       }));
}

// Areas are kept as a list without their entry numbers: frame entries 1 and 3 become elements 0
// and 1. Panel entry 32 is still read, 33 is not, and a text after the numbers is dropped.
TEST_F(LoadSkinLayoutTest, FrameAndPanelAreasAreReadWithGapsAndWithoutReports) {
    WriteSet(Language::English,
             {"[BUTTONPOS]\n0=m,1,1,1,1\n[FRAME]\n1=header,0,0,860,60\n3=footer,0,516,860,64\n"
              "[PANEL]\n2=card,172,68,676,262\n",
              "[BUTTONPOS]\n0=c,1,1,1,1\n",
              "[BUTTONPOS]\n0=a,1,1,1,1\n[PANEL]\n1=card,1,2,3,4\n12=caption,5,6,7,8,Words\n"
              "32=card,9,9,9,9\n33=card,beyond,0,0,0\n",
              "[BUTTONPOS]\n0=w,1,1,1,1\n"});
    SkinLayout layout;
    // The colour file has no PANEL section, so the load must empty this list.
    layout.colorPanels = {{"stale", {}}};
    ASSERT_TRUE(Load(Language::English, layout));
    EXPECT_EQ(layout.frameAreas,
              (std::vector<SkinArea>{{"header", {0, 0, 860, 60}}, {"footer", {0, 516, 860, 64}}}));
    EXPECT_EQ(layout.mainPanels, (std::vector<SkinArea>{{"card", {172, 68, 676, 262}}}));
    EXPECT_EQ(layout.advancedPanels,
              (std::vector<SkinArea>{
                  {"card", {1, 2, 3, 4}}, {"caption", {5, 6, 7, 8}}, {"card", {9, 9, 9, 9}}}));
    EXPECT_TRUE(layout.colorPanels.empty());
    EXPECT_TRUE(events_.empty());
}

TEST_F(LoadSkinLayoutTest, StopsAtTheFirstMissingFileOfTheSelectedLanguage) {
    // Main entry 1 and the first entries of the advanced and warning files have too many commas,
    // so the reports show how far the loader got.
    const std::array<std::string, 4> complete = {
        "[BUTTONPOS]\n0=m,1,1,1,1,Main\n1=m,1,1,1,1,x,,,\n",
        "[BUTTONPOS]\n0=c,2,2,2,2,Color\n",
        "[BUTTONPOS]\n0=a,3,3,3,3,Adv,,,\n[EDIT]\n3=e,4,4,4,4\n",
        "[BUTTONPOS]\n0=w,5,5,5,5,Warn,,,\n",
    };
    // The Chinese set stays complete on disk, so falling back to it for the missing English file
    // would be noticed.
    WriteSet(Language::Chinese, complete);
    WriteSet(Language::English, complete);
    std::filesystem::remove(PathOf(Language::English, kColor));

    SkinLayout layout;
    // Seeds for the members filled from the missing file and from the two after it; they must
    // survive the failed load.
    layout.colorLabels[0] = "old";
    layout.advancedLabels[0] = "old";
    layout.warningLabels[0] = "old";
    layout.repeatCountEditRect.region = {9, 9, 9, 9};
    EXPECT_FALSE(Load(Language::English, layout));

    // The bad values of the later files are never read, hence never reported.
    EXPECT_EQ(events_, (std::vector<std::string>{
                           Bad(Language::English, kMain, "BUTTONPOS", 1),
                           "missing " + PathOf(Language::English, kColor),
                       }));
    // A failed load is not undone: the main file's values are already in the layout, beside the
    // old values of the rest.
    EXPECT_EQ(layout.mainLabels[0], "Main");
    EXPECT_EQ(layout.colorLabels[0], "old");
    EXPECT_EQ(layout.advancedLabels[0], "old");
    EXPECT_EQ(layout.warningLabels[0], "old");
    EXPECT_EQ(layout.repeatCountEditRect.region, (SkinRegion{9, 9, 9, 9}));
}

TEST_F(LoadSkinLayoutTest, ReloadInAnotherLanguageReplacesEveryEntry) {
    WriteSet(Language::English, {"[BUTTONPOS]\n1=m,1,2,3,4,Eng\n[FUN_STRING]\n1=Left click\n",
                                 "[BUTTONPOS]\n0=c,1,1,1,1,Red\n",
                                 "[BUTTONPOS]\n0=a,1,1,1,1,Adv\n[EDIT]\n3=e,5,6,7,8\n",
                                 "[BUTTONPOS]\n0=w,1,1,1,1,OK\n"});
    // Four files that exist but hold only one entry between them: everything else loaded from the
    // English set must fall back to its default.
    WriteSet(Language::Chinese, {"[FUN_STRING]\n1=左键\n", "", "", ""});

    SkinLayout layout;
    ASSERT_TRUE(Load(Language::English, layout));
    ASSERT_EQ(layout.mainLabels[1], "Eng");
    ASSERT_TRUE(Load(Language::Chinese, layout));

    EXPECT_EQ(layout.mainRegions[1], SkinRegion{});
    EXPECT_EQ(layout.mainLabels[1], "");
    EXPECT_EQ(layout.functionNames[0], "左键");
    EXPECT_EQ(layout.colorLabels[0], "");
    EXPECT_EQ(layout.advancedLabels[0], "");
    EXPECT_EQ(layout.repeatCountEditRect.region, SkinRegion{});
    EXPECT_EQ(layout.repeatCountEditRect.rect, SkinRect{});
    EXPECT_EQ(layout.warningLabels[0], "");
    EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace pelorix
