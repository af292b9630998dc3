/*
 * Checks how a window frame is described as a list of draw steps and how changes between frames
 * are reduced to areas to repaint. Most tests take inputs from the fixture, set the fields in
 * question, compose the frame and search the list for the picture copied to a region or the text
 * written in it; they compare steps, not pixels. The list order is the painting order, so a later
 * copy hides an earlier one. The last tests cover taking the inputs from shared state, comparing
 * two lists of steps and merging rectangles.
 */
#include "skin/frame_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "skin/frame_diff.h"
#include "skin/rect_merge.h"
#include "ui/frame_capture.h"
#include "ui_test_layout.h"

namespace pelorix {
namespace {

constexpr std::int32_t kFrameWidth = 900;
constexpr std::int32_t kFrameHeight = 400;

// Holds a small test layout and factory settings, built anew for each test. Inputs copies config
// but refers to layout, so a change to config has to come before the call to Inputs, while a
// change to the returned inputs leaves the fixture alone.
class FrameTest : public ::testing::Test {
  protected:
    FrameTest() { config.SetFactoryValues(); }

    // Gives a plain frame: profile 1 and, apart from the size, page and settings, the defaults of
    // FrameInputs. Tests then change only what they are about.
    FrameInputs Inputs(Page page = Page::Main) const {
        FrameInputs in{.layout = layout};
        in.frameWidth = kFrameWidth;
        in.frameHeight = kFrameHeight;
        in.page = page;
        in.config = config;
        in.currentProfile = 1;
        return in;
    }

    const SkinRegion& Main(int i) const { return layout.mainRegions[static_cast<std::size_t>(i)]; }
    const SkinRegion& Adv(int i) const {
        return layout.advancedRegions[static_cast<std::size_t>(i)];
    }
    const SkinRegion& Color(int i) const {
        return layout.colorRegions[static_cast<std::size_t>(i)];
    }

    SkinLayout layout = testing::TestLayout();
    MouseConfig config;
};

// The picture of the last copy of exactly region r to its own place; empty
// when only the base picture covers it.
std::string PictureAt(const std::vector<DrawStep>& steps, const SkinRegion& r) {
    // Keeps the last match, because later copies paint over earlier ones.
    std::string picture;
    for (const DrawStep& s : steps) {
        // Both source and target must fit the region. The base picture, copied as a whole frame,
        // and the DPI knobs, copied from the corner of their own picture, are therefore not found
        // here.
        if (s.kind == DrawStepKind::Copy && s.source == r && s.target == SkinPoint{r.x, r.y})
            picture = s.picture;
    }
    return picture;
}

// The one text step in region; a step with no text when there is none.
DrawStep TextIn(const std::vector<DrawStep>& steps, const SkinRegion& region) {
    DrawStep found;
    // Counting goes on after the first match, so a label and a live text written into the same
    // region are noticed instead of one hiding the other.
    int count = 0;
    for (const DrawStep& s : steps) {
        if (s.kind == DrawStepKind::Text && s.region == region) {
            found = s;
            ++count;
        }
    }
    EXPECT_LE(count, 1) << "two texts in one region";
    return found;
}

std::vector<std::string> Texts(const std::vector<DrawStep>& steps) {
    std::vector<std::string> texts;
    for (const DrawStep& s : steps) {
        if (s.kind == DrawStepKind::Text)
            texts.push_back(s.text);
    }
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(FrameTest, BasePictureFirstThenCopiesThenTexts) {
    for (Page page : {Page::Main, Page::Advanced, Page::Color}) {
        const auto steps = ComposeMainFrame(Inputs(page));
        ASSERT_FALSE(steps.empty());
        // Fields that are not named keep their defaults, so the expected step is a plain copy of
        // the whole frame.
        EXPECT_EQ(steps.front(), (DrawStep{.picture = PicturesOf(page).normal,
                                           .source = {0, 0, kFrameWidth, kFrameHeight}}));
        const auto firstText = std::find_if(steps.begin(), steps.end(), [](const DrawStep& s) {
            return s.kind == DrawStepKind::Text;
        });
        // If the frame had no text, the range would be empty and the check would pass; the tests
        // of labels cover that case.
        EXPECT_TRUE(std::all_of(firstText, steps.end(),
                                [](const DrawStep& s) { return s.kind == DrawStepKind::Text; }));
    }
}

TEST_F(FrameTest, SharedBarButtons) {
    struct Case {
        const char* name;
        Page page;
        int currentProfile;
        int hoverMain;
        bool pressed;
        Language language;
        std::vector<std::pair<int, std::string>> expected;  // region, picture ("" normal)
    };
    // Profile n is region 3 + n, so profile 3 is region 6. Regions 9, 10 and 11 are the tabs of
    // the main, advanced and colour pages, 17 and 18 the languages. The current profile keeps its
    // pressed picture under the pointer, whereas the tab of the page shown changes to the hover
    // picture. On the colour page the hover picture is color_over_red.jpg.
    const std::vector<Case> cases = {
        {"selected profile stays pressed under the pointer",
         Page::Main,
         3,
         6,
         false,
         Language::Chinese,
         {{6, "main_down.jpg"},
          {4, ""},
          {5, ""},
          {7, ""},
          {8, ""},
          {9, "main_down.jpg"},
          {10, ""},
          {11, ""}}},
        {"hovered profile button",
         Page::Main,
         3,
         7,
         false,
         Language::English,
         {{7, "main_over.jpg"}, {6, "main_down.jpg"}}},
        {"held on the advanced page",
         Page::Advanced,
         1,
         5,
         true,
         Language::English,
         {{5, "advanced_down.jpg"},
          {10, "advanced_down.jpg"},
          {9, ""},
          {11, ""},
          {4, "advanced_down.jpg"}}},
        {"hovered tab of the page shown",
         Page::Color,
         1,
         11,
         false,
         Language::English,
         {{11, "color_over_red.jpg"}, {9, ""}}},
        {"Chinese",
         Page::Main,
         1,
         kNoRegion,
         false,
         Language::Chinese,
         {{17, "main_down.jpg"}, {18, ""}}},
        {"English",
         Page::Main,
         1,
         kNoRegion,
         false,
         Language::English,
         {{17, ""}, {18, "main_down.jpg"}}},
        {"hovered language button",
         Page::Main,
         1,
         18,
         false,
         Language::Chinese,
         {{17, "main_down.jpg"}, {18, "main_over.jpg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs in = Inputs(c.page);
        in.currentProfile = c.currentProfile;
        in.hoverMain = c.hoverMain;
        in.pressed = c.pressed;
        in.language = c.language;
        const auto steps = ComposeMainFrame(in);
        // Only the regions named in the case are checked; the empty string stands for a region
        // that shows the base picture.
        for (const auto& [region, picture] : c.expected)
            EXPECT_EQ(PictureAt(steps, Main(region)), picture) << "region " << region;
    }
}

TEST_F(FrameTest, StatusLine) {
    struct Case {
        Language language;
        bool ready;
        bool blinkOn;
        std::string text;
        std::string note = {};  // a rule's switch
    };
    // While the driver waits, the slot number appears in one blink phase and a blank in the other:
    // "[2]", then "[ ]". The text for a running driver does not blink. A note replaces that text
    // entirely, but in the waiting state it is put in front of the request to click, so that the
    // request is not lost.
    const Case cases[] = {
        {Language::English, true, true, "OK,driver is working..."},
        {Language::English, false, true, "Configuration done,click key [2] to start driver"},
        {Language::English, false, false, "Configuration done,click key [ ] to start driver"},
        {Language::Chinese, true, false, "驱动运行中..."},
        {Language::Chinese, false, true, "配置完成，请点击鼠标第[2]键运行驱动"},
        {Language::Chinese, false, false, "配置完成，请点击鼠标第[ ]键运行驱动"},
        {Language::English, true, false, "Profile 3 for firefox", "Profile 3 for firefox"},
        // A rule's switch that waits for the confirming click says why at once.
        {Language::English, false, true, "Profile 3 for firefox: click key [2]",
         "Profile 3 for firefox"},
        {Language::English, false, false, "Profile 3 for firefox: click key [ ]",
         "Profile 3 for firefox"},
        {Language::Chinese, false, true, "firefox 使用配置 3，请点击鼠标第[2]键运行驱动",
         "firefox 使用配置 3"},
        {Language::Chinese, true, true, "恢复配置 1", "恢复配置 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The status line is part of the shared bar, so it must read the same on different pages.
        for (Page page : {Page::Main, Page::Color}) {
            FrameInputs in = Inputs(page);
            in.language = c.language;
            in.driverReady = c.ready;
            in.startButtonSlot = 2;
            in.statusBlinkOn = c.blinkOn;
            in.statusNote = c.note;
            const auto steps = ComposeMainFrame(in);
            const DrawStep status = TextIn(steps, Main(1));
            EXPECT_EQ(status.text, c.text);
            EXPECT_EQ(status.colour, kTextYellow);
            EXPECT_FALSE(status.leftAligned);
        }
    }
}

TEST_F(FrameTest, LabelSlotsOfEachPage) {
    const auto main = Texts(ComposeMainFrame(Inputs(Page::Main)));
    EXPECT_TRUE(Has(main, "m0"));
    EXPECT_TRUE(Has(main, "m53"));
    EXPECT_FALSE(Has(main, "m54"));  // 54 ... 99 are pictures only
    EXPECT_FALSE(Has(main, "a0"));

    // Slots 0 to 19 are the shared bar on each page, and a page's own labels begin at slot 20.
    // Label a45 is therefore slot 20 + 45 = 65, c12 is slot 32 and c9 is slot 29.
    const auto advanced = Texts(ComposeMainFrame(Inputs(Page::Advanced)));
    EXPECT_TRUE(Has(advanced, "m19"));
    EXPECT_FALSE(Has(advanced, "m20"));
    EXPECT_TRUE(Has(advanced, "a0"));
    EXPECT_TRUE(Has(advanced, "a45"));  // slot 65

    const auto color = Texts(ComposeMainFrame(Inputs(Page::Color)));
    EXPECT_TRUE(Has(color, "c0"));
    EXPECT_TRUE(Has(color, "c12"));  // slot 32
    EXPECT_FALSE(Has(color, "c9"));  // slot 29 shows the DPI value
    EXPECT_FALSE(Has(color, "m20"));

    // Labels take their entry's region and are centred, white by default.
    const auto steps = ComposeMainFrame(Inputs(Page::Color));
    // Nothing is hovered in these inputs, so this is the colour a label has at rest.
    const DrawStep label = TextIn(steps, Color(3));
    EXPECT_EQ(label.text, "c3");
    EXPECT_EQ(label.colour, kTextWhite);
    EXPECT_FALSE(label.leftAligned);
}

TEST_F(FrameTest, ButtonFunctionNames) {
    const std::vector<std::string> macros = {"m-a", "m-b", "m-c", "m-d", "Combo"};
    struct Case {
        int code;
        std::string text;
    };
    // Codes count from 1: code 1 gives the first name, 41 the first macro and 45 the fifth. Code
    // 46 is a macro code too, but with five macros it gives no text rather than a name from the
    // list. 53 and 54 come from the name list again, and 0, 55 and negative codes give no text.
    const Case cases[] = {
        {1, "f1"},   {40, "f40"}, {41, "m-a"}, {45, "Combo"}, {46, ""},  // no such macro
        {53, "f53"}, {54, "f54"},  // beyond the macros, still in the name list
        {0, ""},     {55, ""},    {-3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FunctionLabelText(c.code, layout, macros), c.text) << c.code;

    // Button 1 is shown in region 25, and code 45 is the fifth macro, "Combo". The setting has to
    // be made before Inputs copies config.
    config.buttonFunction[0] = 45;
    FrameInputs in = Inputs();
    in.macroNames = macros;
    // The pointer on button 3's field must turn only that text red; the name in region 25 stays
    // white.
    in.hoverMain = 27;
    const auto steps = ComposeMainFrame(in);
    const DrawStep slot25 = TextIn(steps, Main(25));
    EXPECT_EQ(slot25.text, "Combo");
    EXPECT_TRUE(slot25.leftAligned);
    EXPECT_EQ(slot25.colour, kTextWhite);
    // The indent of 5 does not depend on the width of the text, here 30.
    EXPECT_EQ(TextOrigin(Main(25), 30, 6, slot25.leftAligned).x, Main(25).x + 5);
    const DrawStep slot27 = TextIn(steps, Main(27));
    EXPECT_EQ(slot27.text, layout.functionNames[2]);
    EXPECT_EQ(slot27.colour, kTextRed);
}

TEST_F(FrameTest, DpiLevelLabelsRedWhenEnabledGrayWhenNot) {
    // The level labels are regions 50 to 53. Their colour follows these flags one to one, so the
    // first and last are red and the two between are gray.
    config.dpiEnabled = {true, false, false, true};
    const auto steps = ComposeMainFrame(Inputs());
    const Rgb expected[] = {kTextRed, kTextGray, kTextGray, kTextRed};
    for (int level = 0; level < kDpiLevels; ++level) {
        const DrawStep label = TextIn(steps, Main(50 + level));
        EXPECT_EQ(label.text, layout.mainLabels[static_cast<std::size_t>(50 + level)]);
        EXPECT_EQ(label.colour, expected[level]) << level;
    }
}

TEST_F(FrameTest, AdvancedLiveTexts) {
    struct Case {
        Language language;
        bool recording;
        std::string record;
    };
    const Case cases[] = {
        {Language::English, false, "Record"},
        {Language::English, true, "Stop"},
        {Language::Chinese, false, "录制"},
        {Language::Chinese, true, "停止"},
    };
    config.fireTime = 137;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        FrameInputs in = Inputs(Page::Advanced);
        in.language = c.language;
        in.recording = c.recording;
        in.pressCount = 12;
        in.releaseCount = 7;
        // Puts the pointer on the fire time, to show that a text made from a live value turns red
        // like a fixed label, while the release count in region 39 stays white.
        in.hoverAdv = 33;
        const auto steps = ComposeMainFrame(in);
        EXPECT_EQ(TextIn(steps, Adv(4)).text, c.record);
        EXPECT_EQ(TextIn(steps, Adv(33)).text, "137ms");
        EXPECT_EQ(TextIn(steps, Adv(33)).colour, kTextRed);
        EXPECT_EQ(TextIn(steps, Adv(38)).text, "[↓]12");
        EXPECT_EQ(TextIn(steps, Adv(39)).text, "[↑]7");
        EXPECT_EQ(TextIn(steps, Adv(39)).colour, kTextWhite);
    }
}

TEST_F(FrameTest, ColorPageShowsTheAppliedDpiOfTheCurrentLevel) {
    struct Case {
        std::uint8_t step;
        std::string text;
    };
    // Steps 0 and 1 both show 1200, and a step beyond the known ones, such as 9, falls back to
    // 1200 as well.
    const Case cases[] = {{0, "1200"}, {1, "1200"}, {2, "1600"},
                          {3, "2400"}, {4, "3200"}, {9, "1200"}};
    for (const Case& c : cases) {
        config.dpiLevel = 2;
        // Level 2 is the third entry. The others hold step 4, so reading the wrong level would
        // show 3200 instead of the expected value.
        config.appliedDpiStep = {4, 4, c.step, 4};
        config.dpiStep = {0, 0, 0, 0};  // not yet uploaded: not shown
        FrameInputs in = Inputs(Page::Color);
        // Unlike the labels, this value stays white under the pointer.
        in.hoverColor = 9;
        const DrawStep value = TextIn(ComposeMainFrame(in), Color(9));
        EXPECT_EQ(value.text, c.text);
        EXPECT_EQ(value.colour, kTextWhite);
    }
}

TEST_F(FrameTest, MainPageIndicators) {
    config.dpiLevel = 2;
    config.dpiStep = {1, 2, 3, 4};
    // The knobs are drawn at the regions kept in dpiStepRegion, so steps written straight into
    // dpiStep need this call before the frame can show them.
    config.ApplyLoadedDpiSteps();
    config.dpiEnabled = {true, true, false, true};
    config.wheelStatus = 0;
    const auto steps = ComposeMainFrame(Inputs());

    // The marker of the current level is region 80 + dpiLevel, here 80 + 2 = 82.
    EXPECT_EQ(PictureAt(steps, Main(82)), "main_down.jpg");
    EXPECT_EQ(PictureAt(steps, Main(80)), "");
    // Each level has five knob places, starting at region 60, so the place is 60 + 5 * level +
    // step. The steps 1, 2, 3 and 4 give 61, 67, 73 and 79.
    for (int knob : {61, 67, 73, 79}) {
        const SkinRegion& r = Main(knob);
        // The knob has a picture of its own, copied from its top left corner. Source and target
        // differ, so PictureAt cannot find it and the whole step is compared.
        const DrawStep expected{
            .picture = "dpi_slider.jpg", .source = {0, 0, r.width, r.height}, .target = {r.x, r.y}};
        EXPECT_NE(std::find(steps.begin(), steps.end(), expected), steps.end()) << knob;
    }
    // Exactly one knob for each level: the search above would not notice an extra one at an old
    // place.
    const auto knobs = std::count_if(steps.begin(), steps.end(), [](const DrawStep& s) {
        return s.picture == "dpi_slider.jpg";
    });
    EXPECT_EQ(knobs, kDpiLevels);
    EXPECT_EQ(PictureAt(steps, Main(46)), "main_down.jpg");
    EXPECT_EQ(PictureAt(steps, Main(48)), "");  // disabled: its knob is still drawn
    EXPECT_EQ(PictureAt(steps, Main(49)), "main_down.jpg");
    EXPECT_EQ(PictureAt(steps, Main(41)), "main_down.jpg");
    EXPECT_EQ(PictureAt(steps, Main(42)), "");

    // Any value like this one, neither 0 nor 1, still selects the second direction, region 42.
    config.wheelStatus = 7;
    const auto reversed = ComposeMainFrame(Inputs());
    EXPECT_EQ(PictureAt(reversed, Main(41)), "");
    EXPECT_EQ(PictureAt(reversed, Main(42)), "main_down.jpg");
}

TEST_F(FrameTest, StartButtonBlinksUntilTheDriverIsReady) {
    struct Case {
        const char* name;
        bool ready;
        bool blinkOn;
        int hoverMain;
        std::vector<std::pair<int, std::string>> expected;
    };
    // The start button's picture for slot n is region 89 + n, so slot 2 is region 91. The button
    // fields 25 to 30 belong to the pictures 90 to 95, which makes 27 light 92 and 30 light 95. A
    // hovered button field takes over from the blink, while region 20 is no button field and
    // leaves it running.
    const std::vector<Case> cases = {
        {"ready: no start button", true, true, kNoRegion, {{90, ""}, {91, ""}, {92, ""}, {95, ""}}},
        {"waiting, phase on", false, true, kNoRegion, {{91, "main_over.jpg"}, {90, ""}}},
        {"waiting, phase off", false, false, kNoRegion, {{91, "main_down.jpg"}}},
        {"pointer on slot 27 stops the blink", false, false, 27, {{92, "main_over.jpg"}, {91, ""}}},
        {"pointer on slot 30 while ready", true, false, 30, {{95, "main_over.jpg"}}},
        {"pointer elsewhere keeps the blink", false, true, 20, {{91, "main_over.jpg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs in = Inputs();
        in.driverReady = c.ready;
        in.statusBlinkOn = c.blinkOn;
        in.startButtonSlot = 2;
        in.hoverMain = c.hoverMain;
        in.pressed = true;  // the button picture ignores the held button
        const auto steps = ComposeMainFrame(in);
        for (const auto& [region, picture] : c.expected)
            EXPECT_EQ(PictureAt(steps, Main(region)), picture) << "region " << region;
    }
}

TEST_F(FrameTest, AdvancedPageIndicators) {
    struct Case {
        const char* name;
        std::int32_t fireTime;
        std::int32_t sliderWidth;
        std::int32_t barWidth;  // 0: no bar
    };
    // The bar is fireTime * width / 300, rounded down. 150 * 200 / 300 is 100, 1 * 299 / 300 is 0,
    // and 299 * 301 / 300 is 89999 / 300, which gives 299. The product has to come first: 150 /
    // 300 in whole numbers would already be 0.
    const Case bars[] = {
        {"half", 150, 200, 100},
        {"empty", 0, 200, 0},
        {"full", 300, 200, 200},
        {"rounds down", 1, 299, 0},
        {"rounds down, wide", 299, 301, 299},
    };
    for (const Case& c : bars) {
        SCOPED_TRACE(c.name);
        // Changes the fixture's own layout, which Inputs refers to, so the frame composed next
        // uses the new width.
        layout.advancedRegions[30].width = c.sliderWidth;
        config.fireTime = c.fireTime;
        const auto steps = ComposeMainFrame(Inputs(Page::Advanced));
        const SkinRegion& slider = Adv(30);
        // Found by its target corner alone, because the width of the source is what the case is
        // about.
        const auto bar = std::find_if(steps.begin(), steps.end(), [&](const DrawStep& s) {
            return s.kind == DrawStepKind::Copy && s.target == SkinPoint{slider.x, slider.y};
        });
        // A bar of width 0 must be left out altogether, not added as an empty copy.
        if (c.barWidth == 0) {
            EXPECT_EQ(bar, steps.end());
        } else {
            ASSERT_NE(bar, steps.end());
            EXPECT_EQ(bar->picture, "advanced_down.jpg");
            EXPECT_EQ(bar->source, (SkinRegion{slider.x, slider.y, c.barWidth, slider.height}));
        }
    }

    struct Switches {
        std::uint8_t repeatOn;
        std::int32_t macroMode;
        bool recording;
        std::string repeat, mode, record;
    };
    // The two switches read their values differently: the repeat switch is lit only by 1, so 2
    // leaves it dark, while the macro mode is lit by -4 as well as by 1.
    const Switches switches[] = {
        {1, 1, true, "advanced_down.jpg", "advanced_down.jpg", "advanced_down.jpg"},
        {2, 0, false, "", "", ""},  // repeatOn counts only when exactly 1
        {0, -4, false, "", "advanced_down.jpg", ""},
    };
    for (const Switches& s : switches) {
        // The macro mode is part of config and must be set before Inputs copies it; the other two
        // values are fields of the inputs themselves.
        config.MACRO_MODE2 = s.macroMode;
        FrameInputs in = Inputs(Page::Advanced);
        in.currentMacroRepeatOn = s.repeatOn;
        in.recording = s.recording;
        const auto steps = ComposeMainFrame(in);
        EXPECT_EQ(PictureAt(steps, Adv(6)), s.repeat) << int{s.repeatOn};
        EXPECT_EQ(PictureAt(steps, Adv(7)), s.mode) << s.macroMode;
        EXPECT_EQ(PictureAt(steps, Adv(4)), s.record);
    }

    // The speed entries start at region 8 for the pointer and 18 for the wheel, so speed 3 lights
    // 8 + 3 = 11 and speed 9 lights 18 + 9 = 27. The entries for speed 0 must then be dark.
    config.pointerSpeed = 3;
    config.wheelSpeed = 9;
    const auto speeds = ComposeMainFrame(Inputs(Page::Advanced));
    EXPECT_EQ(PictureAt(speeds, Adv(11)), "advanced_down.jpg");
    EXPECT_EQ(PictureAt(speeds, Adv(27)), "advanced_down.jpg");
    EXPECT_EQ(PictureAt(speeds, Adv(8)), "");
    EXPECT_EQ(PictureAt(speeds, Adv(18)), "");
}

TEST_F(FrameTest, ColorPageModeAndLedPreview) {
    struct Case {
        bool dark;
        int colour;
        std::string picture;
    };
    // The dark phase wins over the colour: colour 2 would be red but shows gray. Region 11 is the
    // preview.
    const Case cases[] = {
        {true, 2, "color_normal_gray.jpg"},
        {false, 0, "color_over_blue.jpg"},
        {false, 1, ""},  // the normal picture is pink
        {false, 2, "color_over_red.jpg"},
        {false, 3, "color_down_purple.jpg"},
    };
    // The chosen lighting mode is the entry with the same number. It stays lit whatever the
    // preview shows.
    config.ledStatus = 2;
    for (const Case& c : cases) {
        FrameInputs in = Inputs(Page::Color);
        in.ledPreviewDark = c.dark;
        in.ledPreviewColor = c.colour;
        const auto steps = ComposeMainFrame(in);
        EXPECT_EQ(PictureAt(steps, Color(11)), c.picture) << c.colour;
        EXPECT_EQ(PictureAt(steps, Color(2)), "color_down_purple.jpg");
        EXPECT_EQ(PictureAt(steps, Color(0)), "");
    }
}

TEST_F(FrameTest, HoverOfThePage) {
    FrameInputs color = Inputs(Page::Color);
    color.hoverColor = 4;
    color.hoverMain = 5;  // the shared bar is drawn by its own rules
    EXPECT_EQ(PictureAt(ComposeMainFrame(color), Color(4)), "color_over_red.jpg");
    // The same hovered entry changes from the hover picture to the pressed one when the button is
    // held.
    color.pressed = true;
    EXPECT_EQ(PictureAt(ComposeMainFrame(color), Color(4)), "color_down_purple.jpg");
}

TEST_F(FrameTest, KeptPartsHoldEveryCopyFromTheirPictures) {
    // Every frame a page can show, one setting at a time: each hover with and
    // without the button held, and each indicator's values.
    std::vector<std::function<void(FrameInputs&)>> changes;
    for (int hover = 0; hover < 100; ++hover) {
        for (const bool pressed : {false, true}) {
            // Captures by value, because the function runs after the loops have ended and their
            // variables are gone.
            changes.push_back([=](FrameInputs& in) {
                // The main list has 100 entries, but on the other pages only the first 20, the
                // shared bar, can be under the pointer. The other two lists are shorter, so the
                // higher numbers also try a hover past their end.
                in.hoverMain = hover < 20 || in.page == Page::Main ? hover : kNoRegion;
                in.hoverAdv = hover;
                in.hoverColor = hover;
                in.pressed = pressed;
            });
        }
    }
    // Ten rounds reach each pointer and wheel speed entry, regions 8 to 17 and 18 to 27. The
    // remainders take the shorter ranges through all their values: four levels, six start button
    // slots and four preview colours. The last round shows the dark preview.
    for (int v = 0; v < 10; ++v) {
        changes.push_back([=](FrameInputs& in) {
            in.config.dpiLevel = v % kDpiLevels;
            in.config.dpiEnabled = {true, true, true, true};
            in.config.wheelStatus = v % 2;
            in.config.pointerSpeed = v;
            in.config.wheelSpeed = v;
            in.config.fireTime = v * 30;
            in.config.MACRO_MODE2 = 1;
            in.config.ledStatus = v;
            in.currentMacroRepeatOn = 1;
            in.recording = true;
            in.currentProfile = v % 5;
            in.driverReady = false;
            in.startButtonSlot = 1 + v % 6;
            in.statusBlinkOn = v % 2 == 0;
            in.ledPreviewColor = v % 4;
            in.ledPreviewDark = v == 9;
        });
    }
    for (const Page page : {Page::Main, Page::Advanced, Page::Color}) {
        // The parts are worked out once from the layout and page, without knowing the settings, so
        // they have to cover each frame made in the loop below.
        const std::vector<PictureParts> parts = PicturePartsOf(layout, page);
        for (const auto& change : changes) {
            FrameInputs in = Inputs(page);
            change(in);
            for (const DrawStep& step : ComposeMainFrame(in)) {
                const auto kept = std::find_if(parts.begin(), parts.end(), [&](const auto& p) {
                    return step.picture == p.picture;
                });
                // Texts copy nothing, and a picture that is not in the list has no kept parts to
                // check against.
                if (step.kind != DrawStepKind::Copy || kept == parts.end())
                    continue;
                const SkinRegion& s = step.source;
                // One single rectangle has to contain the whole source. Two that cover it only
                // together do not count.
                const bool held =
                    std::any_of(kept->rects.begin(), kept->rects.end(), [&](const SkinRegion& r) {
                        return s.x >= r.x && s.y >= r.y && s.x + s.width <= r.x + r.width &&
                               s.y + s.height <= r.y + r.height;
                    });
                EXPECT_TRUE(held) << step.picture << " " << s.x << "," << s.y << " " << s.width
                                  << "x" << s.height;
            }
        }
    }
}

TEST_F(FrameTest, EntriesOutsideThePageListAreNotDrawn) {
    // The same frame with a setting just past the list's end lacks exactly
    // the copy the in-range setting made.
    struct Case {
        const char* name;
        Page page;
        // Puts the value into the inputs. It is called twice on the same inputs, first with a
        // value inside the list and then with one outside.
        std::function<void(FrameInputs&, int)> set;
        int inRange;
        int outOfRange;
        DrawStep missing;
    };
    const SkinRegion& knob = Main(65);
    // Each outer value is the first that leaves its list. The main list has 100 entries: 80 + 20
    // and 89 + 11 are both 100, and 80 - 81 is -1. The advanced list has 46: 8 + 38 and 18 + 28
    // are both 46. The colour list has 13, so mode 13 is the first outside it.
    const std::vector<Case> cases = {
        {"DPI marker",
         Page::Main,
         [](FrameInputs& in, int v) { in.config.dpiLevel = v; },
         0,
         20,
         {.picture = "main_down.jpg", .source = Main(80), .target = {Main(80).x, Main(80).y}}},
        {"DPI marker below",
         Page::Main,
         [](FrameInputs& in, int v) { in.config.dpiLevel = v; },
         0,
         -81,
         {.picture = "main_down.jpg", .source = Main(80), .target = {Main(80).x, Main(80).y}}},
        {"knob",
         Page::Main,
         [](FrameInputs& in, int v) { in.config.dpiStepRegion[1] = v; },
         65,
         100,
         {.picture = "dpi_slider.jpg",
          .source = {0, 0, knob.width, knob.height},
          .target = {knob.x, knob.y}}},
        {"start button",
         Page::Main,
         [](FrameInputs& in, int v) {
             // The blink is in its off phase here, as the pressed picture in this case shows, so
             // the status line reads "[ ]" for either slot. The two frames can then differ only in
             // the button.
             in.driverReady = false;
             in.startButtonSlot = v;
         },
         1,
         11,
         {.picture = "main_down.jpg", .source = Main(90), .target = {Main(90).x, Main(90).y}}},
        {"pointer speed",
         Page::Advanced,
         [](FrameInputs& in, int v) { in.config.pointerSpeed = static_cast<std::uint8_t>(v); },
         0,
         38,
         {.picture = "advanced_down.jpg", .source = Adv(8), .target = {Adv(8).x, Adv(8).y}}},
        {"wheel speed",
         Page::Advanced,
         [](FrameInputs& in, int v) { in.config.wheelSpeed = static_cast<std::uint8_t>(v); },
         0,
         28,
         {.picture = "advanced_down.jpg", .source = Adv(18), .target = {Adv(18).x, Adv(18).y}}},
        {"lighting mode",
         Page::Color,
         [](FrameInputs& in, int v) { in.config.ledStatus = static_cast<std::uint8_t>(v); },
         0,
         13,
         {.picture = "color_down_purple.jpg",
          .source = Color(0),
          .target = {Color(0).x, Color(0).y}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs in = Inputs(c.page);
        c.set(in, c.inRange);
        auto expected = ComposeMainFrame(in);
        // The step must exist before it is erased: erasing at end() is undefined, and a case that
        // draws nothing in range would prove nothing.
        const auto it = std::find(expected.begin(), expected.end(), c.missing);
        ASSERT_NE(it, expected.end());
        expected.erase(it);
        c.set(in, c.outOfRange);
        // Comparing the whole list shows that the outer value neither draws something elsewhere
        // nor drops any other step.
        EXPECT_EQ(ComposeMainFrame(in), expected);
    }
}

TEST(TextOriginTest, CentresWithTruncatingDivisionOrIndentsFive) {
    struct Case {
        SkinRegion region;
        std::int32_t width, height;
        bool left;
        SkinPoint origin;
    };
    // The first origin is 10 + (100 - 40) / 2 = 40 and 20 + (30 - 10) / 2 = 30. In the third the
    // text is larger than the region: 10 - 5 = 5 and, with -3 / 2 being -1, 20 - 1 = 19. A right
    // shift would round -11 / 2 to -6 and move the text by a pixel. Left aligned text starts at 10
    // + 5 however wide it is.
    const Case cases[] = {
        {{10, 20, 100, 30}, 40, 10, false, {40, 30}},
        {{10, 20, 100, 30}, 41, 11, false, {39, 29}},  // 59 / 2, 19 / 2 round down
        {{10, 20, 100, 30}, 111, 33, false, {5, 19}},  // overflows both sides: -11 / 2 is -5
        {{10, 20, 100, 30}, 300, 10, true, {15, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOrigin(c.region, c.width, c.height, c.left), c.origin) << c.width;
}

TEST(FrameCaptureTest, TakesTheSharedValuesUnderTheirLocks) {
    const SkinLayout layout = testing::TestLayout();
    UiState ui;
    // The values set here and below are chosen to be recognisable, so a field that is not taken
    // over, or is taken from another one, shows up.
    ui.page = Page::Advanced;
    ui.hoverAdv = 7;
    ui.pressed = true;
    ui.ledPreviewColor = 3;
    DriverState state;
    state.config.fireTime = 222;
    state.currentProfile = 4;
    state.language = Language::English;
    state.handshake.driverReady = false;
    state.handshake.startButtonSlot = 5;
    state.macros.macroCount = 2;
    ASSERT_TRUE(state.macros.slots[0].SetName("alpha"));
    ASSERT_TRUE(state.macros.slots[1].SetName("beta"));
    // The slot still has a name, but the count of 2 excludes it. The names must be taken up to
    // macroCount, not from each slot that has one.
    ASSERT_TRUE(state.macros.slots[2].SetName("deleted"));
    state.macros.slots[1].repeatOn = 1;
    // The index counts from 0, so this is "beta", whose repeat flag was set to 1 just above.
    state.macros.currentMacro = 1;

    const FrameInputs in = CaptureFrameInputs(layout, ui, state);
    // Compares addresses: the inputs refer to the caller's layout and do not copy it, so it has to
    // live as long as they do.
    EXPECT_EQ(&in.layout, &layout);
    EXPECT_EQ(in.page, Page::Advanced);
    EXPECT_EQ(in.hoverAdv, 7);
    EXPECT_TRUE(in.pressed);
    EXPECT_EQ(in.ledPreviewColor, 3);
    EXPECT_EQ(in.config, state.config);
    EXPECT_EQ(in.currentProfile, 4);
    EXPECT_EQ(in.language, Language::English);
    EXPECT_FALSE(in.driverReady);
    EXPECT_EQ(in.startButtonSlot, 5);
    EXPECT_EQ(in.macroNames, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(in.currentMacroRepeatOn, 1);
}

TEST_F(FrameTest, InputsAreEqualOnlyWithEveryFieldAndTheSameLayout) {
    const FrameInputs base = Inputs();
    EXPECT_TRUE(base == Inputs());
    // One entry for each field, changed alone. A field added to FrameInputs needs an entry here,
    // otherwise nothing notices when the comparison leaves it out.
    const std::function<void(FrameInputs&)> changes[] = {
        [](FrameInputs& in) { in.frameWidth += 1; },
        [](FrameInputs& in) { in.frameHeight += 1; },
        [](FrameInputs& in) { in.page = Page::Color; },
        [](FrameInputs& in) { in.hoverMain = 25; },
        [](FrameInputs& in) { in.hoverAdv = 3; },
        [](FrameInputs& in) { in.hoverColor = 3; },
        [](FrameInputs& in) { in.pressed = true; },
        [](FrameInputs& in) { in.config.dpiLevel += 1; },
        [](FrameInputs& in) { in.currentProfile += 1; },
        [](FrameInputs& in) { in.language = Language::English; },
        [](FrameInputs& in) { in.driverReady = !in.driverReady; },
        [](FrameInputs& in) { in.startButtonSlot += 1; },
        [](FrameInputs& in) { in.statusBlinkOn = !in.statusBlinkOn; },
        [](FrameInputs& in) { in.statusNote = "note"; },
        [](FrameInputs& in) { in.macroNames.push_back("m"); },
        [](FrameInputs& in) { in.currentMacroRepeatOn = 1; },
        [](FrameInputs& in) { in.recording = true; },
        [](FrameInputs& in) { in.pressCount = 1; },
        [](FrameInputs& in) { in.releaseCount = 1; },
        [](FrameInputs& in) { in.ledPreviewColor = 2; },
        [](FrameInputs& in) { in.ledPreviewDark = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Starts from base each time, so that one change alone has to make the inputs unequal.
        FrameInputs changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
    }
    // An equal copy of the layout is another layout.
    const SkinLayout copy = layout;
    // Has to be built anew because the layout is a reference and cannot be pointed elsewhere
    // later. The fields below are brought in line with base, which leaves the identity of the
    // layout as the only difference.
    FrameInputs other{.layout = copy};
    other.frameWidth = base.frameWidth;
    other.frameHeight = base.frameHeight;
    other.config = base.config;
    other.currentProfile = base.currentProfile;
    EXPECT_FALSE(other == base);
}

TEST(FrameDiffTest, ChangedStepsAreThoseNotSharedInOrder) {
    // Makes a step that is told apart from others by its x alone.
    auto copy = [](int x) {
        return DrawStep{.picture = "p.jpg", .source = {x, 0, 4, 4}, .target = {x, 0}};
    };
    const DrawStep a = copy(0), b = copy(10), c = copy(20), d = copy(30);
    struct Case {
        std::vector<DrawStep> before, after, changed;
    };
    // In the last case a, b and c keep their order, so only d changes: it is removed at position 3
    // and added at position 0, and therefore appears twice.
    const Case cases[] = {
        {{a, b, c}, {a, b, c}, {}},
        {{a, b, c}, {a, d, c}, {b, d}},  // a step replaced in the middle
        {{a, c}, {a, b, c}, {b}},        // a hover copy added
        {{a, b, c}, {a, c}, {b}},        // and taken away
        {{}, {a, b}, {a, b}},
        {{a, b, c, d}, {d, a, b, c}, {d, d}},  // one step moved over three
    };
    // The changed steps themselves, from the positions the diff gives.
    const auto changedOf = [](const std::vector<DrawStep>& before,
                              const std::vector<DrawStep>& after) {
        // removed holds positions in before and added holds positions in after, so each must be
        // looked up in its own list.
        const StepDiff diff = ChangedSteps(before, after);
        std::vector<DrawStep> steps;
        for (std::size_t i : diff.removed)
            steps.push_back(before.at(i));
        for (std::size_t i : diff.added)
            steps.push_back(after.at(i));
        return steps;
    };
    for (const Case& t : cases) {
        std::vector<DrawStep> changed = changedOf(t.before, t.after);
        // The size is compared as well, because the search below finds one d for both of the
        // expected ones. The order of the changed steps is not checked.
        EXPECT_EQ(changed.size(), t.changed.size());
        for (const DrawStep& step : t.changed)
            EXPECT_NE(std::find(changed.begin(), changed.end(), step), changed.end());
    }
    // Order matters: of two swapped steps one is redrawn where it was and where it goes.
    const std::vector<DrawStep> swapped = changedOf({a, b}, {b, a});
    // Either a or b may be the one that stays, so the test asks only that the same step was both
    // removed and added. The size must be right before the two are read.
    ASSERT_EQ(swapped.size(), 2u);
    EXPECT_EQ(swapped[0], swapped[1]);
}

TEST(FrameDiffTest, WhatIsLeftIsALongestCommonSubsequence) {
    // Random lists over a few steps: taking away the removed steps from one
    // and the added ones from the other leaves the same list, as long as any
    // common subsequence (a table over every pair says how long).
    std::mt19937 random(7);
    const auto step = [](int x) { return DrawStep{.source = {x, 0, 1, 1}}; };
    for (int round = 0; round < 2000; ++round) {
        // Lists have 0 to 11 steps, so empty ones occur too. With only four different steps,
        // repeats are frequent, which gives many possible matches to choose from.
        std::vector<DrawStep> before(random() % 12), after(random() % 12);
        for (DrawStep& s : before)
            s = step(static_cast<int>(random() % 4));
        for (DrawStep& s : after)
            s = step(static_cast<int>(random() % 4));
        // lcs[i][j] is the longest common length of before from i on and after from j on. The
        // extra row and column stay 0 and stand for a list that is used up.
        std::vector<std::vector<std::size_t>> lcs(before.size() + 1,
                                                  std::vector<std::size_t>(after.size() + 1));
        // Filled from the end, since a cell needs the ones below and to the right of it. The
        // condition tests before it decrements, so the unsigned index runs down to 0 without
        // wrapping.
        for (std::size_t i = before.size(); i-- > 0;)
            for (std::size_t j = after.size(); j-- > 0;)
                lcs[i][j] = before[i] == after[j] ? lcs[i + 1][j + 1] + 1
                                                  : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        const StepDiff diff = ChangedSteps(before, after);
        // Leaves out the steps at the given positions and keeps the order of the others.
        const auto without = [](const std::vector<DrawStep>& steps,
                                const std::vector<std::size_t>& gone) {
            std::vector<DrawStep> kept;
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (std::find(gone.begin(), gone.end(), i) == gone.end())
                    kept.push_back(steps[i]);
            return kept;
        };
        const std::vector<DrawStep> left = without(before, diff.removed);
        // What is left must be the same list on both sides, and the next check requires it to be
        // as long as possible; a diff that replaced everything would pass this one alone.
        ASSERT_EQ(left, without(after, diff.added)) << "round " << round;
        ASSERT_EQ(left.size(), lcs[0][0]) << "round " << round;
        // The sums catch a position given twice or past the end, which without would silently
        // ignore. They also show that no step is counted both as kept and as changed.
        ASSERT_EQ(diff.removed.size() + left.size(), before.size()) << "round " << round;
        ASSERT_EQ(diff.added.size() + left.size(), after.size()) << "round " << round;
    }
}

// Rectangles in and what a merge gives for them.
struct RectsCase {
    const char* name;
    std::vector<SkinRegion> rects;
    std::vector<SkinRegion> expected;
};

TEST(RectMergeTest, ARepaintIsOneRectangleUnlessThatWouldTripleIt) {
    // In the first case the two areas are 5400 and 5376, together 10776, and the rectangle around
    // both is 314 * 84 = 26376, less than three times as much, so it is used. In the second it
    // would be 314 * 342 = 107388, about ten times as much, so the two stay apart.
    const RectsCase cases[] = {
        {"a slot and its lit button beside it",
         {{200, 118, 180, 30}, {450, 106, 64, 84}},
         {{200, 106, 314, 84}}},
        {"a slot far below the button",
         {{200, 418, 180, 30}, {450, 106, 64, 84}},
         {{200, 418, 180, 30}, {450, 106, 64, 84}}},
        {"three times as large exactly",
         {{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}},
         {{0, 0, 50, 10}}},
        {"one", {{3, 4, 5, 6}}, {{3, 4, 5, 6}}},
        {"none", {}, {}},
    };
    for (const RectsCase& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(RepaintRects(t.rects), t.expected);
    }
}

TEST(RectMergeTest, NearbyRectanglesBecomeOne) {
    // In the first case the button's bands join across the gap of 2 between x 500 and 502 into 64
    // by 84, while the slot ends at 380, too far from 450 to join. In the last the two small ones
    // become 30 by 10, which lies exactly on top of the first rectangle and joins it to 30 by 16.
    const RectsCase cases[] = {
        {"a hover: the slot, and the lit button cut into bands beside it",
         {{450, 106, 50, 12},
          {200, 118, 180, 30},
          {450, 118, 50, 30},
          {450, 148, 50, 6},
          {450, 154, 50, 20},
          {502, 154, 12, 20},
          {450, 174, 50, 16}},
         {{450, 106, 64, 84}, {200, 118, 180, 30}}},
        {"far apart", {{0, 0, 10, 10}, {100, 0, 10, 10}}, {{0, 0, 10, 10}, {100, 0, 10, 10}}},
        {"empty ones dropped", {{5, 5, 0, 4}, {1, 1, 2, 2}, {3, 3, 4, -1}}, {{1, 1, 2, 2}}},
        {"one inside another", {{0, 0, 20, 20}, {5, 5, 2, 2}}, {{0, 0, 20, 20}}},
        // The first merges with neither of the others alone, but with the two
        // once they are one, which happens after it was looked at.
        {"a merge that reaches an earlier one",
         {{0, 10, 30, 6}, {0, 0, 10, 10}, {20, 0, 10, 10}},
         {{0, 0, 30, 16}}},
    };
    for (const RectsCase& t : cases) {
        SCOPED_TRACE(t.name);
        const std::vector<SkinRegion> merged = MergeNearby(t.rects);
        // The order counts too: a merged rectangle stands where the first of its parts stood, so
        // the button comes before the slot.
        EXPECT_EQ(merged, t.expected);
        // Every pixel of the input lies in the output.
        for (const SkinRegion& r : t.rects) {
            // For a rectangle with no width or a negative height the loops do not run, so the
            // dropped ones ask for no cover.
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x) {
                    EXPECT_TRUE(std::any_of(merged.begin(), merged.end(),
                                            [&](const SkinRegion& m) { return m.Contains(x, y); }))
                        << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace pelorix
