/*
 * Checks how one layout value is split into its fields, first on strings alone with
 * SplitLayoutValue and then through ReadLayoutEntry on a file. Both give a LayoutEntry, whose
 * flags keep a missing file and a surplus of commas apart from fields that are simply empty.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "skin/skin_layout.h"
#include "test_support.h"

namespace pelorix {
namespace {

using Fields = std::array<std::string, kLayoutFieldCount>;

TEST(SplitLayoutValueTest, SplitsAtTheFirstSixCommas) {
    struct Case {
        const char* value;
        Fields fields;
        bool tooManyCommas;
    };
    // The seventh field takes the whole remainder, commas included. Six commas alone give seven
    // empty fields and no flag; a seventh comma ends up as the text of the last field and sets the
    // flag.
    const Case cases[] = {
        {"btn,10,20,30,40,Word,x", {"btn", "10", "20", "30", "40", "Word", "x"}, false},
        {"btn,10,20,30,40,Word", {"btn", "10", "20", "30", "40", "Word", ""}, false},
        {"btn,10,20,30,40", {"btn", "10", "20", "30", "40", "", ""}, false},
        {"btn,10,20,30,40,Word,a,b,c", {"btn", "10", "20", "30", "40", "Word", "a,b,c"}, true},
        {"Left click", {"Left click"}, false},
        {"Left click,Copy", {"Left click", "Copy"}, false},
        {" a , 10 ,20,30,40, two words ,z",
         {" a ", " 10 ", "20", "30", "40", " two words ", "z"},
         false},
        {"", {}, false},
        {",,,,,,", {}, false},
        {",,,,,,,", {"", "", "", "", "", "", ","}, true},
        {"a,b,c,d,e,f,", {"a", "b", "c", "d", "e", "f", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const LayoutEntry entry = SplitLayoutValue(c.value);
        EXPECT_EQ(entry.fields, c.fields);
        EXPECT_EQ(entry.tooManyCommas, c.tooManyCommas);
        EXPECT_FALSE(entry.fileMissing);
    }
}

TEST(ReadLayoutEntryTest, ReadsFromFileAndFlagsAMissingOne) {
    test::ScratchDir dir;
    const auto path = dir / "layout.ini";
    test::WriteFile(path, "[BUTTONPOS]\r\n0=tab,1,2,3,4,Main\r\n07=zero,5,5,5,5,Seven\r\n");

    // The section is found whatever its case, and the CRLF line end must not become part of a
    // field.
    const LayoutEntry found = ReadLayoutEntry(path, "buttonpos", 0);
    EXPECT_FALSE(found.fileMissing);
    EXPECT_EQ(found.fields, (Fields{"tab", "1", "2", "3", "4", "Main", ""}));

    // Keys are the plain decimal entry number: "07" is not entry 7.
    for (const auto& [section, entry] : {std::pair{"BUTTONPOS", 7}, std::pair{"EDIT", 0}}) {
        SCOPED_TRACE(section);
        // A missing key or section gives empty fields but leaves fileMissing unset; only the
        // absent file below sets it.
        const LayoutEntry empty = ReadLayoutEntry(path, section, entry);
        EXPECT_FALSE(empty.fileMissing);
        EXPECT_EQ(empty.fields, Fields{});
    }

    const LayoutEntry missing = ReadLayoutEntry(dir / "absent.ini", "BUTTONPOS", 0);
    EXPECT_TRUE(missing.fileMissing);
    EXPECT_EQ(missing.fields, Fields{});
}

}  // namespace
}  // namespace pelorix
