/*
 * Tests the text shown for a macro: the name of each key code, and the lines built from a slot's
 * steps. Key names are checked in both languages, where only the text for an unnamed code differs.
 * The line tests then fill slots by hand, up to the full kMaxEvents, and compare the lines and the
 * press and release counts with those worked out from the steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "macros/event_lines.h"
#include "macros/key_names.h"

namespace pelorix {
namespace {

constexpr Language kBothLanguages[] = {Language::English, Language::Chinese};

TEST(KeyName, NamedCodesAreTheSameInBothLanguages) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {65, "A"},           {77, "M"},         {90, "Z"},          {48, "0"},
        {57, "9"},           {8, "BACK"},       {9, "TAB"},         {12, "CLEAR"},
        {13, "RETURN"},      {16, "SHIFT"},     {17, "CONTROL"},    {18, "MENU"},
        {19, "PAUSE"},       {20, "CAPITAL"},   {21, "KANA"},       {23, "JUNJA"},
        {24, "FINAL"},       {25, "HANJA"},     {27, "ESCAPE"},     {28, "CONVERT"},
        {29, "NONCONVERT"},  {30, "ACCEPT"},    {31, "MODECHANGE"}, {32, "SPACE"},
        {33, "PRIOR"},       {34, "NEXT"},      {35, "END"},        {36, "HOME"},
        {37, "LEFT"},        {38, "UP"},        {39, "RIGHT"},      {40, "DOWN"},
        {41, "SELECT"},      {42, "PRINT"},     {43, "EXECUTE"},    {44, "SNAPSHOT"},
        {45, "INSERT"},      {46, "DELETE"},    {47, "HELP"},       {91, "LWIN"},
        {92, "RWIN"},        {93, "APPS"},      {95, "SLEEP"},      {96, "NUMPAD0"},
        {100, "NUMPAD4"},    {105, "NUMPAD9"},  {106, "MULTIPLY"},  {107, "ADD"},
        {108, "SEPARATOR"},  {109, "SUBTRACT"}, {110, "DECIMAL"},   {111, "DIVIDE"},
        {112, "F1"},         {121, "F10"},      {135, "F24"},       {144, "NUMLOCK"},
        {145, "SCROLL"},     {160, "LSHIFT"},   {161, "RSHIFT"},    {162, "LCONTROL"},
        {163, "RCONTROL"},   {164, "LMENU"},    {165, "RMENU"},     {186, ";:"},
        {187, "+"},          {188, ","},        {189, "-"},         {190, "."},
        {191, "/?"},         {192, "`~"},       {219, "[{"},        {220, "\\|"},
        {221, "]}"},         {222, " ' "},      {240, "Left_Key"},  {241, "Right_Key"},
        {242, "Middle_Key"},
    };
    for (const Case& c : cases) {
        for (const Language language : kBothLanguages) {
            EXPECT_EQ(KeyName(c.code, language), c.name) << "code " << c.code;
        }
        EXPECT_TRUE(IsNamedKey(c.code)) << "code " << c.code;
    }
}

TEST(KeyName, OtherCodesAreNotRecordableInTheLanguage) {
    // Mostly gaps between and beside the named ranges, such as 136 just after F24 at 135. -1 and
    // 256 do not fit in a byte, so the look-up must cope with codes outside a 256-entry range.
    const int codes[] = {-1,  0,   1,   7,   10,  14,  22,  26,  58,  64,  94,  136,
                         143, 146, 159, 166, 185, 193, 218, 223, 239, 243, 255, 256};
    for (const int code : codes) {
        EXPECT_EQ(KeyName(code, Language::English), "Not Available") << "code " << code;
        EXPECT_EQ(KeyName(code, Language::Chinese), "不可录制") << "code " << code;
        EXPECT_FALSE(IsNamedKey(code)) << "code " << code;
    }
}

// Relies on a new slot having an eventCount of 0, and does not check the limit, so the list must
// not exceed kMaxEvents.
MacroSlot SlotWith(std::initializer_list<MacroEvent> events) {
    MacroSlot slot;
    for (const MacroEvent& e : events)
        slot.events[slot.eventCount++] = e;
    return slot;
}

TEST(EventLines, PressAndReleaseWithThePauseBetween) {
    // The delay of the last step, 30 here, appears nowhere: a pause line is shown only between two
    // steps.
    const MacroSlot slot = SlotWith({{65, 1, 120}, {65, 2, 30}});
    const EventLines list = BuildEventLines(slot, Language::English);
    EXPECT_EQ(list.lines, (std::vector<std::string>{"[↓]A", "    120ms", "[↑]A"}));
    EXPECT_EQ(list.pressCount, 1);
    EXPECT_EQ(list.releaseCount, 1);
}

TEST(EventLines, OtherActionsShowTheBareNameAndCountNothing) {
    // Actions 0 and 3 are neither press nor release, so they get no arrow and no count. The press
    // of code 255 counts although the key has no name.
    const MacroSlot slot = SlotWith({{241, 0, 65535}, {255, 3, 0}, {255, 1, 7}});
    const EventLines chinese = BuildEventLines(slot, Language::Chinese);
    EXPECT_EQ(chinese.lines, (std::vector<std::string>{"Right_Key", "    65535ms", "不可录制",
                                                       "    0ms", "[↓]不可录制"}));
    EXPECT_EQ(chinese.pressCount, 1);
    EXPECT_EQ(chinese.releaseCount, 0);
}

TEST(EventLines, FirstStepAddsOneLineEveryLaterStepTwo) {
    MacroSlot slot;
    slot.eventCount = kMaxEvents;
    for (int j = 0; j < kMaxEvents; ++j) {
        // Even steps press and odd ones release, so 255 steps give 128 presses and 127 releases.
        // Each delay is three times the step number, so a pause taken from the wrong step would be
        // noticed.
        slot.events[j] = {static_cast<std::uint8_t>(65 + j % 26),
                          static_cast<std::uint8_t>(1 + j % 2), static_cast<std::uint16_t>(j * 3)};
    }

    EventLines grown;
    for (int j = 0; j < 3; ++j) {
        AppendEventLines(grown, slot, j, Language::English);
        // Sizes run 1, 3, 5: a later step first adds the pause of the step before it, then its own
        // line.
        EXPECT_EQ(grown.lines.size(), static_cast<std::size_t>(2 * j + 1));
    }

    const EventLines list = BuildEventLines(slot, Language::English);
    ASSERT_EQ(list.lines.size(), 2u * kMaxEvents - 1);
    EXPECT_EQ(list.pressCount, 128);
    EXPECT_EQ(list.releaseCount, 127);
    // Line 2j shows step j, line 2j + 1 the pause after it.
    for (int line = 0; line < static_cast<int>(list.lines.size()); ++line) {
        const MacroEvent& event = slot.events[EventOfLine(line)];
        EXPECT_EQ(list.lines[line],
                  IsPauseLine(line) ? PauseText(event.delay) : EventText(event, Language::English))
            << "line " << line;
    }
    EXPECT_EQ(list.lines[3], "    3ms");
    // Step 254 is even, so it is a press, and its code is 65 + 254 % 26 = 85, the letter U.
    EXPECT_EQ(list.lines[LineOfEvent(254)], "[↓]U");

    // An empty slot needs its own check, as 2 * count - 1 does not hold for 0 steps.
    EXPECT_TRUE(BuildEventLines(MacroSlot{}, Language::English).lines.empty());
}

}  // namespace
}  // namespace pelorix
