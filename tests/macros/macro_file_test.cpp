/*
 * Checks how a macro slot turns into decimal text and back, and how a table of slots is saved to,
 * loaded from and imported from a profile file. The value tests work on strings alone, while the
 * MacroFileTest fixture adds a scratch folder and ready-made tables. Saved tables hold patterned
 * slots, so that a lost or swapped byte shows up. Most loads go into a table of marker slots,
 * which tells the slots a load wrote from those it left alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "config/private_profile.h"
#include "macros/macro_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

std::string Repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A slot whose every byte differs from its neighbours, with data in the cells
// beyond eventCount and a delay above 255 in the last cell.
MacroSlot PatternSlot(int seed) {
    std::array<std::uint8_t, kMacroSlotSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low 8 bits, so i * 13 alone would repeat after 256 bytes. Adding i /
        // 256 shifts each following block: with seed 0, byte 0 is 0 and byte 256 is 1.
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed * 31 + i / 256);
    }
    MacroSlot slot = MacroSlot::FromBytes(bytes);
    slot.eventCount = 4;
    slot.events[254].delay = 0xBEEF;
    return slot;
}

// A slot different from anything a load produces, to see what a load leaves alone.
MacroSlot Marker() {
    MacroSlot slot;
    slot.SetName("marker");
    slot.repeatCount = 777;
    slot.events[9] = {9, 9, 999};
    return slot;
}

// A fixed text guards the format itself, which a round trip alone cannot do: an encoder and
// decoder that changed together would still agree while older files became unreadable.
TEST(MacroValue, EncodesTheGoExample) {
    MacroSlot slot;
    ASSERT_TRUE(slot.SetName("Go"));
    slot.repeatCount = 1;
    slot.eventCount = 2;
    slot.events[0] = {65, 1, 120};
    slot.events[1] = {65, 2, 30};

    // Each byte is three digits: G is 071 000 and o is 111 000, followed by the 36 zero bytes left
    // of the 40-byte name. Then come repeatOn 000, the repeat count low byte first 001 000, and
    // eventCount 002. In the text each step keeps its delay beside its key and action (065 001 120
    // 000), unlike ToBytes, which puts all delays after the pairs. That makes 44 + 255 * 4 = 1064
    // fields, or 3192 digits.
    const std::string expected = "071000111000" + Repeat("000", 36) + "000001000002" +
                                 "065001120000065002030000" + Repeat("000000000000", 253);
    ASSERT_EQ(expected.size(), kMacroValueDigits);
    EXPECT_EQ(EncodeMacroValue(slot), expected);
    EXPECT_EQ(DecodeMacroValue(expected), slot);
}

// Field n starts at character 3 * n, which holds only as long as small values are padded: 5 must
// be written as "005" or all later fields would shift.
TEST(MacroValue, EveryByteIsThreeDigitsWithLeadingZeros) {
    MacroSlot slot;
    slot.repeatOn = 5;             // field 40
    slot.eventCount = 42;          // field 43
    slot.events[0].keyCode = 255;  // field 44
    const std::string value = EncodeMacroValue(slot);
    EXPECT_EQ(value.substr(3 * 40, 3), "005");
    EXPECT_EQ(value.substr(3 * 43, 3), "042");
    EXPECT_EQ(value.substr(3 * 44, 3), "255");
}

TEST(MacroValue, DecodesShortAndMalformedFieldsLeniently) {
    // The text is cut into fields of three UTF-16 units, and each is read as a leading number with
    // an optional sign or spaces. Text without a number gives 0, and the low 8 bits are kept: 300
    // becomes 44, -1 becomes 255, and "345" becomes 89.
    struct Case {
        std::string value;
        std::vector<std::uint8_t> leading;  // the first fields; all later ones must be 0
    } cases[] = {
        {"", {}},
        {"071", {71}},
        {"07", {7}},  // a cut last field
        {"0711", {71, 1}},
        {"7x1042", {7, 42}},  // stops at the first non-digit
        {"abc042", {0, 42}},
        {"256300", {0, 44}},  // low 8 bits
        {"-01 12+03", {255, 12, 3}},
        {"1\xC3\xA9"
         "2345",
         {1, 89}},  // fields count UTF-16 units: "1é2", "345"
    };
    for (const Case& c : cases) {
        const auto bytes = DecodeMacroValue(c.value).ToBytes();
        // The first 44 fields, name and header, have the same order in the text and in ToBytes, so
        // field i can be compared with byte i. The steps after them are ordered differently, but
        // here they must all be 0.
        for (std::size_t i = 0; i < 44; ++i) {
            const std::uint8_t expected = i < c.leading.size() ? c.leading[i] : 0;
            EXPECT_EQ(bytes[i], expected) << "value \"" << c.value << "\" field " << i;
        }
        // ASSERT stops at the first wrong byte instead of reporting up to 1020 of them.
        for (std::size_t i = 44; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], 0) << "value \"" << c.value << "\" byte " << i;
        }
    }
}

class MacroFileTest : public ::testing::Test {
  protected:
    // Must stay declared before file, because members are initialised in declaration order and
    // file is built from dir.
    ScratchDir dir;
    std::filesystem::path file = dir / "Macro_EN.dat";

    // Fills all twelve slots whatever the count is, so slots at and beyond count hold data that
    // must not turn up after a save and a load.
    static MacroTable PatternTable(int count) {
        MacroTable table;
        table.macroCount = static_cast<std::int16_t>(count);
        for (int i = 0; i < kMaxMacros; ++i)
            table.slots[i] = PatternSlot(i);
        return table;
    }
    static MacroTable MarkedTable() {
        MacroTable table;
        table.slots.fill(Marker());
        table.currentMacro = 9;
        return table;
    }
};

TEST_F(MacroFileTest, SaveAndLoadReproduceEveryByteOfTheUsedSlots) {
    const MacroTable saved = PatternTable(3);
    ASSERT_TRUE(SaveMacroFile(file, saved));

    MacroTable loaded = MarkedTable();
    EXPECT_EQ(LoadMacroFile(file, loaded), FileStatus::Ok);
    EXPECT_EQ(loaded.macroCount, 3);
    // Loading selects the last macro, index count - 1, replacing the 9 set by MarkedTable.
    EXPECT_EQ(loaded.currentMacro, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.slots[i], saved.slots[i]) << "slot " << i;
    EXPECT_EQ(loaded.slots[2].events[254].delay, 0xBEEF);
    for (int i = 3; i < kMaxMacros; ++i)
        EXPECT_EQ(loaded.slots[i], Marker()) << "slot " << i;
}

TEST_F(MacroFileTest, WritesTheFileFormat) {
    ASSERT_TRUE(SaveMacroFile(file, PatternTable(2)));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Macros]\n"), std::string::npos);
    EXPECT_NE(text.find("macroNum=2"), std::string::npos);
    // The leading newline ties the match to a key at the start of its line.
    EXPECT_NE(text.find("\n0=" + EncodeMacroValue(PatternSlot(0))), std::string::npos);
    EXPECT_NE(text.find("\n1=" + EncodeMacroValue(PatternSlot(1))), std::string::npos);
}

// A missing file sets the count and the current macro to 0 but does not wipe the slots, so code
// that reads a slot must check macroCount first.
TEST_F(MacroFileTest, MissingFileIsReportedAndLoadsNoMacros) {
    MacroTable table = MarkedTable();
    table.macroCount = 4;
    EXPECT_EQ(LoadMacroFile(dir / "absent.dat", table), FileStatus::Missing);
    EXPECT_EQ(table.macroCount, 0);
    EXPECT_EQ(table.currentMacro, 0);
    EXPECT_EQ(table.slots[0], Marker());
}

// Key 1 is counted by macroNum but absent. It is decoded like an empty value, so the slot is
// overwritten with zeros and does not keep its earlier content.
TEST_F(MacroFileTest, MissingMacroKeyLoadsAnAllZeroMacro) {
    WriteFile(file, "[Macros]\nmacroNum=2\n0=" + EncodeMacroValue(PatternSlot(0)) + "\n");
    MacroTable table = MarkedTable();
    EXPECT_EQ(LoadMacroFile(file, table), FileStatus::Ok);
    EXPECT_EQ(table.macroCount, 2);
    EXPECT_EQ(table.slots[0], PatternSlot(0));
    EXPECT_EQ(table.slots[1], MacroSlot{});
}

TEST_F(MacroFileTest, MacroCountIsTwoCharactersClampedToTheTable) {
    // A file with 14 macro keys, so any count the reader settles on is backed by keys.
    std::string body;
    for (int i = 0; i < 14; ++i)
        body += std::to_string(i) + "=" + EncodeMacroValue(PatternSlot(i)) + "\n";
    // The first two characters are read as a leading number and clamped to 0..12: "2x" gives 2,
    // "-3" gives 0 and "99" gives 12.
    struct Case {
        std::string macroNum;
        int count;
    } cases[] = {
        {"3", 3},  {"0", 0},   {"", 0},    {"x", 0},   {"2x", 2},
        {"-3", 0}, {"12", 12}, {"13", 12}, {"99", 12}, {"100", 10},  // only "10" is read
    };
    for (const Case& c : cases) {
        WriteFile(file, "[Macros]\nmacroNum=" + c.macroNum + "\n" + body);
        MacroTable table = MarkedTable();
        LoadMacroFile(file, table);
        EXPECT_EQ(table.macroCount, c.count) << c.macroNum;
        // With no macros the current index is 0, not -1.
        EXPECT_EQ(table.currentMacro, c.count > 0 ? c.count - 1 : 0) << c.macroNum;
        for (int i = 0; i < kMaxMacros; ++i) {
            EXPECT_EQ(table.slots[i], i < c.count ? PatternSlot(i) : Marker())
                << "macroNum " << c.macroNum << " slot " << i;
        }
    }
}

TEST_F(MacroFileTest, ShorterSaveKeepsStaleKeysAndOtherLines) {
    WriteFile(file, "; exported macros\n[Other]\nkeep=1\n");
    ASSERT_TRUE(SaveMacroFile(file, PatternTable(5)));
    MacroTable shorter = PatternTable(3);
    // Gives slot 0 new content, to show that the second save replaces an existing key rather than
    // keeping the first value.
    shorter.slots[0] = PatternSlot(40);
    ASSERT_TRUE(SaveMacroFile(file, shorter));

    const ProfileDocument doc = ProfileDocument::Parse(ReadFile(file));
    EXPECT_EQ(doc.Find("Other", "keep"), "1");
    EXPECT_EQ(doc.Find("Macros", "macroNum"), "3");
    EXPECT_EQ(doc.Find("Macros", "0"), EncodeMacroValue(PatternSlot(40)));
    // Left over from the first save of five macros. It does no harm, because loading goes by
    // macroNum, now 3, and does not look for further keys; slot 3 therefore keeps its marker
    // below.
    EXPECT_EQ(doc.Find("Macros", "4"), EncodeMacroValue(PatternSlot(4)));

    MacroTable loaded = MarkedTable();
    LoadMacroFile(file, loaded);
    EXPECT_EQ(loaded.macroCount, 3);
    EXPECT_EQ(loaded.slots[3], Marker());
}

TEST_F(MacroFileTest, FailedSaveReportsFalseAndLeavesTheFileAlone) {
    // Saving does not create the folder for its file, so a path through an absent one fails.
    EXPECT_FALSE(SaveMacroFile(dir / "no-such-folder" / "m.dat", PatternTable(1)));

    // A folder where the file should be cannot be read, so it is not replaced.
    std::filesystem::create_directory(dir / "taken.dat");
    EXPECT_FALSE(SaveMacroFile(dir / "taken.dat", PatternTable(1)));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.dat"));
}

TEST_F(MacroFileTest, ImportTakesOnlyMacroFiles) {
    // Three macros, so the count alone tells the outcomes apart: 2 after an import, 3 when nothing
    // changed, 0 after a missing file.
    const MacroTable original = PatternTable(3);
    ASSERT_TRUE(SaveMacroFile(dir / "two.dat", PatternTable(2)));
    // A well-formed profile without a [Macros] section: being readable is not enough to be
    // imported.
    WriteFile(dir / "settings.ini", "[Init]\nCurConfig=1\n[Config7]\nDPI_SET_EN1=1\n");
    WriteFile(dir / "empty.dat", "");
    std::mutex lock;
    struct Case {
        const char* file;
        MacroImport result;
        int count;  // macros in the table afterwards
    };
    for (const Case& c : {Case{"two.dat", MacroImport::Imported, 2},
                          // Read, but no macro table: nothing changes.
                          Case{"settings.ini", MacroImport::NotAMacroFile, 3},
                          Case{"empty.dat", MacroImport::NotAMacroFile, 3},
                          // Missing: loaded as an empty file, as at start.
                          Case{"missing.dat", MacroImport::Unreadable, 0}}) {
        MacroTable table = original;
        EXPECT_EQ(ImportMacroFile(dir / c.file, table, lock), c.result) << c.file;
        EXPECT_EQ(table.macroCount, c.count) << c.file;
        if (c.result == MacroImport::NotAMacroFile) {
            EXPECT_EQ(table.slots, original.slots) << c.file;
        }
    }
}

}  // namespace
}  // namespace pelorix
