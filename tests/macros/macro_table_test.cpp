/*
 * Pins down the byte layout of a MacroSlot, its UTF-16 name and what freeing a slot resets. The
 * layout tests go through ToBytes and FromBytes, first with known values at fixed offsets and then
 * with a pattern over the whole slot. The name tests go through SetName and NameUtf8, which
 * convert between UTF-8 text and the fixed array of 20 units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "macros/macro_table.h"

namespace pelorix {
namespace {

TEST(MacroSlotBytes, FieldsSitAtTheirOffsets) {
    MacroSlot slot;
    ASSERT_TRUE(slot.SetName("Go"));
    slot.repeatOn = 0x5A;
    slot.repeatCount = 0x1234;
    slot.eventCount = 3;
    slot.events[0] = {0x41, 1, 0xABCD};
    slot.events[1] = {0x42, 2, 0x0001};
    // The last step marks the end of both areas. The pair of step i is at 44 + 2 * i and its delay
    // at 554 + 2 * i, so step 254 lies at 552 and 1062.
    slot.events[254] = {0xF2, 7, 0x0102};

    const auto bytes = slot.ToBytes();
    EXPECT_EQ(bytes[0], 'G');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 'o');
    for (std::size_t i = 3; i < 40; ++i)
        EXPECT_EQ(bytes[i], 0) << "name byte " << i;
    EXPECT_EQ(bytes[40], 0x5A);
    EXPECT_EQ(bytes[41], 0x34);  // repeat count, little-endian
    EXPECT_EQ(bytes[42], 0x12);
    EXPECT_EQ(bytes[43], 3);
    // Key/action pairs lie together, the delays follow them.
    EXPECT_EQ(bytes[44], 0x41);
    EXPECT_EQ(bytes[45], 1);
    EXPECT_EQ(bytes[46], 0x42);
    EXPECT_EQ(bytes[47], 2);
    EXPECT_EQ(bytes[552], 0xF2);
    EXPECT_EQ(bytes[553], 7);
    EXPECT_EQ(bytes[554], 0xCD);
    EXPECT_EQ(bytes[555], 0xAB);
    EXPECT_EQ(bytes[556], 0x01);
    EXPECT_EQ(bytes[557], 0x00);
    EXPECT_EQ(bytes[1062], 0x02);
    EXPECT_EQ(bytes[1063], 0x01);
}

TEST(MacroSlotBytes, EveryByteSurvivesFromBytesAndBack) {
    std::array<std::uint8_t, kMacroSlotSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The i / 256 term keeps the pattern from repeating after 256 bytes, so data moved by a
        // whole block is noticed too.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 3);
    }
    const MacroSlot slot = MacroSlot::FromBytes(bytes);
    EXPECT_EQ(slot.ToBytes(), bytes);
    EXPECT_EQ(slot.events[254].delay, bytes[1062] | (bytes[1063] << 8));
}

TEST(MacroSlotName, SetNameAcceptsAtMost19Utf16Units) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    // The limit counts UTF-16 units, not bytes or characters: 17 letters and the emoji make 19 and
    // fit, 18 and the emoji make 20 and do not. Invalid UTF-8 and an embedded NUL, which would end
    // the name early, are refused. That last text needs its explicit length 3, or the string would
    // stop at the NUL.
    struct Case {
        std::string text;
        std::optional<std::u16string> units;  // nothing: rejected
    } cases[] = {
        {"Go", u"Go"},
        {"", u""},
        {std::string(19, 'x'), std::u16string(19, u'x')},
        {std::string(20, 'x'), std::nullopt},
        {"复制粘贴", u"复制粘贴"},
        {std::string(17, 'a') + emoji, std::u16string(17, u'a') + u"\U0001F600"},
        {std::string(18, 'a') + emoji, std::nullopt},
        {"bad\xFF", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        MacroSlot slot;
        ASSERT_TRUE(slot.SetName("A longer old name"));
        const auto before = slot.name;
        EXPECT_EQ(slot.SetName(c.text), c.units.has_value()) << c.text;
        if (c.units) {
            // The tail of the old, longer name must not survive behind the NUL.
            std::array<char16_t, kMacroNameUnits> expected{};
            std::copy(c.units->begin(), c.units->end(), expected.begin());
            EXPECT_EQ(slot.name, expected) << c.text;
            EXPECT_EQ(slot.NameUtf8(), c.text);
        } else {
            // A refused name must leave the old one whole, so the text has to be checked before
            // the array is written.
            EXPECT_EQ(slot.name, before) << c.text;
        }
    }
}

TEST(MacroSlotName, LoadedNamesWithoutNulOrWithBrokenSurrogatesStillRead) {
    MacroSlot slot;
    // All 20 units are used and no NUL follows, so reading must stop at the end of the array.
    slot.name.fill(u'A');
    EXPECT_EQ(slot.NameUtf8(), std::string(20, 'A'));

    slot.name = {};
    slot.name[0] = u'a';
    slot.name[1] = 0xD800;  // a high surrogate with no low one after it
    slot.name[2] = u'b';
    // The lone surrogate reads as U+FFFD, the bytes EF BF BD. The literal is split because a "b"
    // straight after \xBD would be taken as another hex digit.
    EXPECT_EQ(slot.NameUtf8(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(MacroSlotFree, ResetsPlaybackFieldsAndKeepsNameAndCells) {
    MacroSlot slot;
    ASSERT_TRUE(slot.SetName("Keep"));
    slot.repeatOn = 1;
    slot.repeatCount = 500;
    slot.eventCount = 2;
    slot.events[0] = {65, 1, 10};
    slot.events[1] = {65, 2, 20};

    FreeSlot(slot);
    EXPECT_EQ(slot.repeatOn, 0);
    // The count goes back to 1, not 0, the same value a newly added macro gets.
    EXPECT_EQ(slot.repeatCount, 1);
    EXPECT_EQ(slot.eventCount, 0);
    EXPECT_EQ(slot.NameUtf8(), "Keep");
    EXPECT_EQ(slot.events[1], (MacroEvent{65, 2, 20}));
}

}  // namespace
}  // namespace pelorix
