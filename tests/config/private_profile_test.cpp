/*
 * Exercises reading and editing of INI text, first in memory through ProfileDocument, then on
 * disk, and last the conversion of text to int. The document tests parse a text, write keys and
 * compare the serialized result byte for byte; some parse that result again, so that an edited
 * document and a fresh one must give the same answers. Tests that touch the disk each work in a
 * ScratchDir of their own and check the file's bytes, its mode or what a failed write leaves
 * behind.
 */
#include "config/private_profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct Write {
    const char* section;
    const char* key;
    const char* value;
};

// The writes run in order on one document parsed from before, and after is the exact text expected
// once the last is done. Order matters, since a write can move the lines that a later one has to
// find.
struct EditCase {
    const char* name;
    const char* before;
    std::vector<Write> writes;
    const char* after;
};

TEST(ProfileDocumentTest, WritesTouchOnlyTheirOwnLines) {
    // Two rows depend on how headers are read. Key "[C" with value "1" makes the line "[C=1",
    // which opens a section named "C=1"; a later key for A therefore goes above it, and "C=1" can
    // be written to. A section written as "A]x" gets the header "[A]x]", which reads back as A:
    // writing k to A changes that section, while a second write to "A]x" finds no match and adds
    // another header.
    const std::vector<EditCase> cases = {
        {"new section into empty file", "", {{"Init", "CurConfig", "1"}}, "[Init]\nCurConfig=1\n"},
        {"existing key keeps its place; other lines stay byte for byte",
         "; comment\n[Init]\n  CurConfig = 3 \nVER_SEL=0\n\n[Other]\nx = y\n",
         {{"Init", "CurConfig", "4"}},
         "; comment\n[Init]\nCurConfig=4\nVER_SEL=0\n\n[Other]\nx = y\n"},
        {"new key after the section's last key, before blank lines and the next section",
         "[A]\na=1\n\n[B]\nb=2\n",
         {{"A", "c", "3"}},
         "[A]\na=1\nc=3\n\n[B]\nb=2\n"},
        {"names match without regard to case; the file's spelling stays",
         "[Config1]\nK1=1\n",
         {{"CONFIG1", "k1", "9"}},
         "[Config1]\nK1=9\n"},
        {"new section after a last line without line end",
         "[A]\na=1",
         {{"B", "b", "2"}},
         "[A]\na=1\n[B]\nb=2\n"},
        {"empty section header gets its first key right below it",
         "[A]\n\n[B]\n",
         {{"A", "k", "v"}},
         "[A]\nk=v\n\n[B]\n"},
        {"CRLF files get CRLF lines",
         "[A]\r\na=1\r\n",
         {{"A", "b", "2"}, {"C", "c", "3"}},
         "[A]\r\na=1\r\nb=2\r\n[C]\r\nc=3\r\n"},
        {"a UTF-8 byte-order mark stays in front",
         "\xEF\xBB\xBF[A]\na=1\n",
         {{"A", "a", "2"}},
         "\xEF\xBB\xBF[A]\na=2\n"},
        {"only the first of two same-named sections is written",
         "[A]\na=1\n[A]\nb=2\n",
         {{"A", "b", "3"}},
         "[A]\na=1\nb=3\n[A]\nb=2\n"},
        {"keys added to a section move the sections after it; later writes still find their lines",
         "[A]\na=1\n\n[B]\nb=2\n",
         {{"A", "x", "1"}, {"A", "y", "2"}, {"B", "b", "3"}, {"B", "c", "4"}, {"A", "a", "5"}},
         "[A]\na=5\nx=1\ny=2\n\n[B]\nb=3\nc=4\n"},
        {"a key that reads as a header starts a section of its own",
         "[A]\na=1\n[B]\nb=1\n",
         {{"A", "[C", "1"}, {"B", "b", "2"}, {"A", "z", "3"}, {"C=1", "k", "v"}},
         "[A]\na=1\nz=3\n[C=1\nk=v\n[B]\nb=2\n"},
        {"a new section after a repeated one, then keys for both",
         "[A]\na=1\n[A]\n",
         {{"B", "b", "1"}, {"B", "c", "2"}, {"A", "x", "1"}},
         "[A]\na=1\nx=1\n[A]\n[B]\nb=1\nc=2\n"},
        {"a section name with a bracket is read up to it",
         "",
         {{"A]x", "k", "v"}, {"A", "k", "w"}, {"A]x", "j", "1"}},
         "[A]x]\nk=w\n[A]x]\nj=1\n"},
    };
    for (const auto& c : cases) {
        ProfileDocument doc = ProfileDocument::Parse(c.before);
        for (const auto& w : c.writes) {
            // Checking after each write, not just at the end, catches a lookup that still points
            // to where a line stood before an insertion moved it.
            doc.Write(w.section, w.key, w.value);
            // Lookups between writes see what the file now says.
            const ProfileDocument fresh = ProfileDocument::Parse(doc.Serialize());
            // The probes include keys whose write is still to come, so the two documents must also
            // agree on what is absent.
            for (const auto& probe : c.writes) {
                EXPECT_EQ(doc.Find(probe.section, probe.key), fresh.Find(probe.section, probe.key))
                    << c.name << ": " << probe.section << "/" << probe.key;
            }
        }
        EXPECT_EQ(doc.Serialize(), c.after) << c.name;
    }
}

TEST(ProfileDocumentTest, ACopyKeepsItsValuesWhenTheOtherIsWritten) {
    ProfileDocument original = ProfileDocument::Parse("[A]\na=1\n");
    ASSERT_EQ(original.Find("A", "a"), "1");  // the copy below shares this lookup
    ProfileDocument copy = original;
    // Both sides are written after the copy, so neither may change what they shared. Each must see
    // its own new keys and get nullopt, not an empty string, for the other's.
    copy.Write("A", "a", "2");
    copy.Write("A", "b", "3");
    original.Write("B", "c", "4");
    EXPECT_EQ(original.Find("A", "a"), "1");
    EXPECT_EQ(original.Find("A", "b"), std::nullopt);
    EXPECT_EQ(original.Find("B", "c"), "4");
    EXPECT_EQ(copy.Find("A", "a"), "2");
    EXPECT_EQ(copy.Find("A", "b"), "3");
    EXPECT_EQ(copy.Find("B", "c"), std::nullopt);
}

TEST(ProfileDocumentTest, LongRunsOfWritesAndCopiesKeepEveryLine) {
    // Written lines share buffers that grow at their end; neither more lines
    // nor a copy taken in between may move or change a line written before.
    const std::string shared = "[A]\na=0\n[B]\n";
    ProfileDocument doc = ProfileDocument::Parse(shared);
    std::vector<ProfileDocument> copies;
    std::vector<std::string> copyTexts;
    std::string expectedA = "[A]\na=";
    std::string expectedB = "[B]\n";
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 96 * 37 = 3552 bytes and start again at 0 when i reaches 97, so
        // empty, short and long lines alternate in the buffers. The letter changes each round,
        // which makes a mixed-up line visible.
        const std::string value(static_cast<std::size_t>(i % 97) * 37,
                                static_cast<char>('a' + i % 26));
        // This key is overwritten every round while the keys in B pile up, so only its last value
        // may appear in the result.
        doc.Write("A", "a", value);
        doc.Write("B", "k" + std::to_string(i), value);
        expectedB += "k" + std::to_string(i) + "=" + value + "\n";
        // Takes six snapshots, at rounds 0 to 250, each with its text at that moment to compare
        // with later.
        if (i % 50 == 0) {
            copies.push_back(doc);
            copyTexts.push_back(doc.Serialize());
        }
        // Round 299 is the last to write A's key: 299 % 97 = 8, so the value is 296 characters
        // long.
        if (i == 299)
            expectedA += value + "\n";
    }
    EXPECT_EQ(doc.Serialize(), expectedA + expectedB);
    const ProfileDocument fresh = ProfileDocument::Parse(doc.Serialize());
    for (int i = 0; i < 300; i += 7) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(doc.Find("B", key), fresh.Find("B", key)) << key;
    }
    // The copies are extended only after the original has grown past them. Each must add its
    // section to its own old text, without picking up lines written later or disturbing another
    // copy.
    for (std::size_t c = 0; c < copies.size(); ++c) {
        copies[c].Write("C", "c", "1");
        EXPECT_EQ(copies[c].Serialize(), copyTexts[c] + "[C]\nc=1\n") << c;
    }
}

TEST(ProfileDocumentTest, ReadsLikeTheWindowsProfileFunctions) {
    const auto doc = ProfileDocument::Parse(
        "orphan=1\n"
        "[Init]\n"
        "  CurConfig  =  12345  \n"
        "Quoted=\"a b\"\n"
        "Label=\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80x\n"  // 中文, an emoji (two units), x
        "Empty=\n"
        "[init]\n"
        "Later=1\n");
    // The buffer counts UTF-16 units including the terminator, as the Windows functions do. Label
    // takes 1 + 1 + 2 units before the x, so a buffer of 5 holds both Chinese characters and the
    // emoji, while 4 leaves room for only half the emoji and drops it whole.
    struct Case {
        const char* section;
        const char* key;
        std::size_t buffer;
        const char* expected;
    };
    const Case cases[] = {
        {"Init", "CurConfig", 260, "12345"},
        {"INIT", "curconfig", 5, "1234"},  // cut to buffer - 1
        {"Init", "CurConfig", 1, ""},
        {"Init", "Quoted", 260, "a b"},
        {"Init", "Label", 5, "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"},
        {"Init", "Label", 4, "\xE4\xB8\xAD\xE6\x96\x87"},  // never half a character
        {"Init", "Empty", 260, ""},
        {"Init", "Missing", 260, ""},
        {"Missing", "CurConfig", 260, ""},
        {"Init", "Later", 260, ""},  // a second section of the same name is not looked at
        {"", "orphan", 260, ""},     // keys before the first section belong to none
    };
    for (const auto& c : cases) {
        // Read gives an empty string for a missing key as well as for an empty value; telling them
        // apart takes Find, which returns an optional.
        EXPECT_EQ(doc.Read(c.section, c.key, c.buffer), c.expected)
            << c.section << "/" << c.key << " buffer " << c.buffer;
    }
}

TEST(ProfileDocumentTest, ReadsTheSameBeforeAndAfterItsFirstWrite) {
    // A document read and never written looks lines up in the text as read;
    // the first write splits it into lines. Both must answer alike.
    const char* const texts[] = {
        "[A]\na=1\n  [B] \nb = [x] \n\t[C\nc=3",
        "k=[A]\n[A]\r\na=1\r\nb=\r\r\n \r[B]\r\nb=2\r",
        "x [A]\n[A]x]\na=1\n[a]\na=2\n[]\n=e\n[B]",
        "\n\n[A]\n\n\na = \"q\" \n;[B]\n#b=1\n[B]\nb\n",
    };
    // "A]x" is probed because the header "[A]x]" ends its name at the first bracket, and the empty
    // name because of "[]" and "=e".
    const char* const sections[] = {"A", "B", "C", "", "a", "A]x"};
    const char* const keys[] = {"a", "b", "c", "k", "", "B"};
    for (const char* text : texts) {
        const ProfileDocument read = ProfileDocument::Parse(text);
        ProfileDocument written = read;
        // The section Zz is not among those probed, so this write switches the copy to split lines
        // without changing any expected answer.
        written.Write("Zz", "z", "1");
        EXPECT_EQ(read.Serialize(), text);
        for (const char* section : sections) {
            EXPECT_EQ(read.HasSection(section), written.HasSection(section)) << text << section;
            for (const char* key : keys) {
                EXPECT_EQ(read.Find(section, key), written.Find(section, key))
                    << text << " " << section << "/" << key;
            }
        }
        EXPECT_EQ(read.IsIniText(), ProfileDocument::Parse(text).IsIniText());
    }
    // Files without sections: INI text only when every line is blank or a comment.
    EXPECT_TRUE(ProfileDocument::Parse("; a\n\n  # b\n").IsIniText());
    EXPECT_FALSE(ProfileDocument::Parse("; a\nk=v\n").IsIniText());
    // The explicit length of 8 keeps the NUL and the line end after it; without it the view would
    // stop at the NUL. The NUL rules the text out although it has a section.
    EXPECT_FALSE(ProfileDocument::Parse(std::string_view("[A]\na=\0\n", 8)).IsIniText());
}

TEST(ProfileDocumentTest, ReadsUtf16FilesAndRewritesThemAsUtf8) {
    ScratchDir dir;
    // "[A]\r\nk=中\r\n" as UTF-16LE with a byte-order mark.
    const std::u16string text = u"[A]\r\nk=\u4E2D\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        // Little-endian order puts the low byte first: U+4E2D becomes 2D 4E.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    WriteFile(dir / "w.ini", bytes);
    EXPECT_EQ(ReadProfileString(dir / "w.ini", "a", "K", 260), "\xE4\xB8\xAD");
    // Adding one key converts the whole file: the old value becomes UTF-8, the UTF-16 mark is
    // gone, and the new line takes the file's CRLF ending.
    ASSERT_TRUE(WriteProfileString(dir / "w.ini", "A", "n", "1"));
    EXPECT_EQ(ReadFile(dir / "w.ini"), "[A]\r\nk=\xE4\xB8\xAD\r\nn=1\r\n");
}

TEST(ProfileFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    ScratchDir dir;
    // Starts as Ok so that Missing can only come from Load.
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(dir / "none.ini", &status);
    EXPECT_EQ(status, FileStatus::Missing);
    EXPECT_EQ(ReadProfileString(dir / "none.ini", "Init", "CurConfig", 5), "");
    ASSERT_TRUE(WriteProfileString(dir / "none.ini", "Init", "CurConfig", "2"));
    EXPECT_EQ(ReadFile(dir / "none.ini"), "[Init]\nCurConfig=2\n");
}

TEST(ProfileFileTest, FailedWritesLeaveEverythingAsItWas) {
    ScratchDir dir;
    // The parent "folder" is a regular file: nothing can be created.
    WriteFile(dir / "plain", "keep");
    EXPECT_FALSE(WriteProfileString(dir / "plain" / "config.ini", "A", "k", "1"));
    EXPECT_EQ(ReadFile(dir / "plain"), "keep");

    // The target is a folder: it can be neither read nor replaced.
    std::filesystem::create_directories(dir / "folder.ini" / "inner");
    EXPECT_FALSE(WriteProfileString(dir / "folder.ini", "A", "k", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini" / "inner"));

    // No temporary files are left behind by the failures.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The two are plain and folder.ini; the iterator does not descend, so inner is not counted.
    EXPECT_EQ(entries, 2);
}

TEST(ProfileFileTest, SaveReplacesTheFileWholeAndKeepsItsMode) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    WriteFile(path, "[A]\na=1\n");
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that lost the old mode would show.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_TRUE(WriteProfileString(path, "A", "a", "2"));
    EXPECT_EQ(ReadFile(path), "[A]\na=2\n");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);

    // A link is followed: its target changes, the link stays a link.
    std::filesystem::create_symlink(path, dir / "link.ini");
    ASSERT_TRUE(WriteProfileString(dir / "link.ini", "A", "a", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(path), "[A]\na=3\n");
}

TEST(ParseDecimalTest, ConvertsLikeTheProfileReaders) {
    // Leading blanks and one sign are accepted, and digits must follow the sign directly, so " -
    // 3" gives 0. Reading stops at the first other character, and values beyond int are held at
    // INT_MAX or INT_MIN instead of wrapping.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  \t7", 7},
        {"-5", -5},
        {"+8", 8},
        {"12ab", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" - 3", 0},
        {"0042", 42},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseDecimal(text), expected) << text;
}

}  // namespace
}  // namespace pelorix
