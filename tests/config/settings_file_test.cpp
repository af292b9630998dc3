/*
 * Checks how a MouseConfig travels to and from an INI file: saved into a numbered section, loaded
 * back with its text values cut and narrowed, exported and imported through a section of its own,
 * or changed one key at a time. The SettingsFileTest cases work in a scratch folder, write a file
 * by hand or through the save functions, and then compare the raw text or a reread MouseConfig.
 * The last test reads the config.ini of the source tree instead and holds its factory sections to
 * usable ranges.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "config/function_codes.h"
#include "config/private_profile.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The literals below rest on these values, such as buttons 1, 2, 3, 5, 4, 6 and a fire time of 50,
// so changing a factory value means changing the expected texts and the shipped profile 1 too.
MouseConfig Factory() {
    MouseConfig config;
    config.SetFactoryValues();
    return config;
}

TEST(SettingsFileTest, FreshSectionHasEveryKeyInFileOrder) {
    ScratchDir dir;
    MouseConfig config = Factory();
    // Index 2 is the third DPI step and shows up as DPI_SET_EN3=0, as keys count from 1.
    config.dpiEnabled[2] = false;
    config.MACRO_MODE2 = 1;
    config.fireTime = -3;
    config.appliedDpiStep = {4, 4, 4, 4};  // derived values are never written
    ASSERT_TRUE(SaveProfile(dir / "config.ini", 3, config));
    // The whole text is compared, so the order and spelling of the keys are pinned as well as
    // their values.
    EXPECT_EQ(ReadFile(dir / "config.ini"),
              "[Config3]\nK1=1\nK2=2\nK3=3\nK4=5\nK5=4\nK6=6\nDPI_LEVEL=0\nWHEEL_STATUS=0\n"
              "MACRO_MODE2=1\nDPI_SET1=1\nDPI_SET_EN1=1\nDPI_SET2=2\nDPI_SET_EN2=1\nDPI_SET3=3\n"
              "DPI_SET_EN3=0\nDPI_SET4=4\nDPI_SET_EN4=1\nLED_STATUS=0\nDPI_SPEED=4\n"
              "WHEEL_SPEED=2\nFIRE_TIME=-3\n");
}

TEST(SettingsFileTest, RewriteReplacesValuesInPlaceAndKeepsOtherKeys) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    // K7 is no key of a profile and must survive; k1 must be matched as K1 whatever its case and
    // keep its spelling.
    WriteFile(path, "[Init]\nCurConfig=2\n[Config2]\nK7=99\nk1=5\nFIRE_TIME=10\n[Config3]\nK1=9\n");
    MouseConfig config = Factory();
    ASSERT_TRUE(SaveProfile(path, 2, config));
    const std::string text = ReadFile(path);
    // K2 is the first key the section lacks, so the text before it is what the file already held,
    // with k1 and FIRE_TIME changed where they stood.
    EXPECT_EQ(text.substr(0, text.find("K2=")),
              "[Init]\nCurConfig=2\n[Config2]\nK7=99\nk1=1\nFIRE_TIME=50\n");
    // The added keys must go in ahead of the next section header, not at the end of the file.
    EXPECT_NE(text.find("\n[Config3]\nK1=9\n"), std::string::npos);

    MouseConfig reread;
    LoadProfile(path, 2, false, Language::English, reread);
    EXPECT_EQ(reread, config);
}

TEST(SettingsFileTest, ValuesAreCutConvertedAndNarrowed) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    // Text without a leading number gives 0, leading blanks are skipped, and parsing stops at the
    // first character that is no digit, so "3x" gives 3.
    WriteFile(path,
              "[Config1]\nK1=abc\nK2=-5\nK3=  31\nDPI_LEVEL=3x\nFIRE_TIME=12345\n"
              "DPI_SET1=123456789012\nDPI_SET_EN1=2\nDPI_SET_EN2=256\nDPI_SET2=-1\n"
              "LED_STATUS=300\nDPI_SPEED=9999\nWHEEL_SPEED=1\nK6=1\n");
    MouseConfig config;
    LoadProfile(path, 1, false, Language::Chinese, config);
    EXPECT_EQ(config.buttonFunction[0], 0);
    EXPECT_EQ(config.buttonFunction[1], -5);
    EXPECT_EQ(config.buttonFunction[2], 31);
    EXPECT_EQ(config.dpiLevel, 3);
    EXPECT_EQ(config.fireTime, 1234);                // 4 characters
    EXPECT_EQ(config.dpiStep[0], 123456789 & 0xFF);  // 9 characters, low 8 bits
    EXPECT_TRUE(config.dpiEnabled[0]);
    EXPECT_FALSE(config.dpiEnabled[1]);  // 256 keeps 0 in its low 8 bits
    // -1 keeps its low 8 bits, which are 255.
    EXPECT_EQ(config.dpiStep[1], 255);
    EXPECT_EQ(config.ledStatus, 300 & 0xFF);
    EXPECT_EQ(config.pointerSpeed, 9999 & 0xFF);
    EXPECT_EQ(config.appliedDpiStep, config.dpiStep);
    // A region is 60 + 5 * index + step, here 320, so it must not be narrowed to 8 bits as the
    // step is.
    EXPECT_EQ(config.dpiStepRegion[1], 60 + 5 + 255);

    // An enable flag read as 2 is written back as 1.
    ASSERT_TRUE(SaveProfile(path, 1, config));
    EXPECT_EQ(ReadProfileString(path, "Config1", "DPI_SET_EN1", 10), "1");
}

TEST(SettingsFileTest, MissingFileOrSectionReadsAsZeroProfile) {
    ScratchDir dir;
    // Starts from factory values so that a field the load fails to overwrite shows up as a
    // difference.
    MouseConfig config = Factory();
    LoadProfile(dir / "none.ini", 1, false, Language::Chinese, config);
    MouseConfig zero;
    zero.fireTime = 0;
    zero.dpiStepRegion = {60, 65, 70, 75};
    zero.buttonFunction[0] = LEFT_CLICK_CODE;  // the one value a profile must not lack
    EXPECT_EQ(config, zero);
    EXPECT_EQ(ReadCurrentProfile(dir / "none.ini"), 0);
    // 0 stands for Chinese, so a missing file reads as Chinese.
    EXPECT_EQ(ReadLanguageSetting(dir / "none.ini"), 0);
}

TEST(SettingsFileTest, FactorySectionsFollowTheLanguage) {
    struct Case {
        int n;
        bool factory;
        Language language;
        const char* section;
    };
    // Only factory section 5 differs by language: profile 3 stays CfgReset3 in English, while 5
    // becomes CfgReset_EN5.
    const Case cases[] = {
        {1, false, Language::English, "Config1"},  {5, false, Language::English, "Config5"},
        {3, true, Language::English, "CfgReset3"}, {5, true, Language::English, "CfgReset_EN5"},
        {5, true, Language::Chinese, "CfgReset5"}, {7, false, Language::Chinese, "Config7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileSectionName(c.n, c.factory, c.language), c.section);
    }

    ScratchDir dir;
    // K2=1 supplies a left click in both sections; without one, loading would put 1 in slot one
    // and hide the 11 and 22 that tell them apart.
    WriteFile(dir / "config.ini", "[CfgReset5]\nK1=11\nK2=1\n[CfgReset_EN5]\nK1=22\nK2=1\n");
    MouseConfig config;
    LoadProfile(dir / "config.ini", 5, true, Language::English, config);
    EXPECT_EQ(config.buttonFunction[0], 22);
    LoadProfile(dir / "config.ini", 5, true, Language::Chinese, config);
    EXPECT_EQ(config.buttonFunction[0], 11);
}

TEST(SettingsFileTest, InitKeysAndDpiLevelWrites) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    MouseConfig config = Factory();
    ASSERT_TRUE(SaveProfile(path, 1, config));
    ASSERT_TRUE(WriteCurrentProfile(path, 4));
    ASSERT_TRUE(WriteLanguageSetting(path, Language::English));
    config.dpiLevel = 2;
    config.fireTime = 300;  // only the level is written
    ASSERT_TRUE(SaveDpiLevel(path, 1, config));

    EXPECT_EQ(ReadCurrentProfile(path), 4);
    EXPECT_EQ(ReadLanguageSetting(path), 1);
    MouseConfig reread;
    LoadProfile(path, 1, false, Language::English, reread);
    EXPECT_EQ(reread.dpiLevel, 2);
    // 50 comes from the first save; 300 would mean SaveDpiLevel had rewritten more than the level.
    EXPECT_EQ(reread.fireTime, 50);

    // The language is the low 8 bits of VER_SEL.
    WriteFile(path, "[Init]\nVER_SEL=257\n");
    EXPECT_EQ(ReadLanguageSetting(path), 1);
    WriteFile(path, "[Init]\nVER_SEL=256\n");
    EXPECT_EQ(LanguageFromSetting(ReadLanguageSetting(path)), Language::Chinese);
}

// The driver's threads rewrite the file at once (a DPI step's save beside a
// rule change or an upload): each keeps what the other wrote.
TEST(SettingsFileTest, UpdatesFromTwoThreadsKeepEachOthersChanges) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    // Both counters start at 0, which is what the first round (i = 1) expects to read.
    WriteFile(path, "[Init]\nOTHER=0\n[Config1]\nDPI_LEVEL=0\n");
    constexpr int kSteps = 40;
    std::atomic<int> lost{0};
    std::atomic<int> failed{0};
    // Each thread is the only writer of its key, so before writing i it must read i - 1. An older
    // number, say 3 when i is 5, means the other thread wrote back a stale copy of the file.
    const auto writer = [&](const std::function<bool(int)>& write,
                            const std::function<int()>& read) {
        for (int i = 1; i <= kSteps; ++i) {
            if (read() != i - 1)
                ++lost;
            if (!write(i))
                ++failed;
        }
    };
    std::thread dpi(
        writer,
        [&](int i) {
            // The level serves as a plain counter up to kSteps here and is stored without a range
            // check.
            MouseConfig config;
            config.dpiLevel = i;
            return SaveDpiLevel(path, 1, config);
        },
        [&] { return std::stoi("0" + ReadProfileString(path, "Config1", "DPI_LEVEL", 16)); });
    // The "0" put in front in both readers turns a missing value into 0 instead of making
    // std::stoi throw, which would end the process if it happened in the dpi thread; "04" still
    // parses as 4.
    writer([&](int i) { return WriteProfileString(path, "Init", "OTHER", std::to_string(i)); },
           [&] { return std::stoi("0" + ReadProfileString(path, "Init", "OTHER", 16)); });
    // The thread uses the locals by reference, so it must be joined before they are read or go out
    // of scope.
    dpi.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    // The loop never reads back its last write, so a loss there shows only here.
    EXPECT_EQ(ReadProfileString(path, "Config1", "DPI_LEVEL", 16), std::to_string(kSteps));
    EXPECT_EQ(ReadProfileString(path, "Init", "OTHER", 16), std::to_string(kSteps));
}

TEST(SettingsFileTest, ExportThenImportKeepsTheProfile) {
    ScratchDir dir;
    MouseConfig config = Factory();
    config.buttonFunction = {31, 1, 41, 6, 17, 18};
    config.dpiLevel = 3;
    config.fireTime = 12345;  // the read cut applies to the re-import
    ASSERT_TRUE(ExportProfile(dir / "mine.ini", config));
    // rfind with position 0 tests that the file starts with this header; 7 is the section number
    // used for transfer.
    EXPECT_EQ(ReadFile(dir / "mine.ini").rfind("[Config7]\n", 0), 0u);

    MouseConfig imported;
    ImportProfile(dir / "mine.ini", Language::English, imported);
    config.fireTime = 1234;
    EXPECT_EQ(imported, config);

    // A file without the transfer section gives a zero profile, left click aside.
    WriteFile(dir / "other.ini", "[Config1]\nK1=1\n");
    ImportProfile(dir / "other.ini", Language::English, imported);
    // The 1 in slot one is the left click added on loading, not K1 of [Config1], which an import
    // does not read. The zeros also show that nothing of the previous import remains.
    EXPECT_EQ(imported.buttonFunction, (std::array<std::int32_t, kButtonSlots>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(imported.fireTime, 0);

    // Only the exported one counts as a profile to import.
    EXPECT_TRUE(IsExportedProfile(ProfileDocument::Load(dir / "mine.ini"), Language::English));
    EXPECT_TRUE(IsExportedProfile(ProfileDocument::Load(dir / "mine.ini"), Language::Chinese));
    EXPECT_FALSE(IsExportedProfile(ProfileDocument::Load(dir / "other.ini"), Language::English));
    EXPECT_FALSE(IsExportedProfile(ProfileDocument::Parse(""), Language::English));
}

TEST(SettingsFileTest, AProfileWithoutLeftClickGetsItInSlotOneWhenLoaded) {
    ScratchDir dir;
    const auto path = dir / "config.ini";
    using Functions = std::array<std::int32_t, kButtonSlots>;
    struct Case {
        const char* keys;
        Functions loaded;
    };
    // The left click replaces whatever slot one held, so K1=2 is lost, and the other slots stay as
    // they are.
    const Case cases[] = {
        // Hand-edited: every slot something else.
        {"K1=2\nK2=3\nK3=31\nK4=5\nK5=4\nK6=41\n", {1, 3, 31, 5, 4, 41}},
        {"K1=0\nK2=0\nK3=0\nK4=0\nK5=0\nK6=0\n", {1, 0, 0, 0, 0, 0}},
        // A left click in any slot is enough; nothing changes.
        {"K1=2\nK2=3\nK3=31\nK4=5\nK5=4\nK6=1\n", {2, 3, 31, 5, 4, 1}},
    };
    for (const Case& c : cases) {
        WriteFile(path, std::string("[Config2]\n") + c.keys);
        MouseConfig config;
        LoadProfile(path, 2, false, Language::English, config);
        EXPECT_EQ(config.buttonFunction, c.loaded) << c.keys;
    }
}

// The settings file that ships with the program: every profile must be usable as it is.
TEST(ShippedSettingsTest, ProfilesAreCompleteSensibleAndDistinct) {
    const std::filesystem::path path = PELORIX_SOURCE_DIR "/resources/program/config.ini";
    // Stops here because a missing file would load as a zero profile and fail below for misleading
    // reasons.
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadCurrentProfile(path), 1);

    MouseConfig profile1;
    LoadProfile(path, 1, false, Language::English, profile1);
    MouseConfig factory = Factory();
    // MACRO_MODE2 is taken from the file, which leaves it out of the comparison.
    factory.MACRO_MODE2 = profile1.MACRO_MODE2;
    EXPECT_EQ(profile1, factory) << "profile 1 must match the built-in factory values";

    // The document is searched directly because LoadProfile reads a missing key as zero and so
    // cannot show that it is absent.
    const ProfileDocument doc = ProfileDocument::Load(path);
    std::vector<MouseConfig> resets;
    // Profile 5 appears twice because its factory section depends on the language.
    for (const auto& [n, language] : {std::pair{2, Language::Chinese},
                                      {3, Language::Chinese},
                                      {4, Language::Chinese},
                                      {5, Language::Chinese},
                                      {5, Language::English}}) {
        const std::string section = ProfileSectionName(n, true, language);
        // The default MouseConfig serves only to list the key names; its values are not used.
        for (const auto& [key, value] : ProfileKeyValues(MouseConfig{})) {
            EXPECT_TRUE(doc.Find(section, key).has_value()) << section << "/" << key;
        }
        MouseConfig config;
        LoadProfile(path, n, true, language, config);
        EXPECT_TRUE(config.HasLeftClick()) << section;
        // This must be an assertion that stops the test, as the next line uses the level as an
        // index.
        ASSERT_TRUE(config.dpiLevel >= 0 && config.dpiLevel < kDpiLevels) << section;
        EXPECT_TRUE(config.dpiEnabled[static_cast<std::size_t>(config.dpiLevel)]) << section;
        for (auto step : config.dpiStep)
            EXPECT_LE(step, 4) << section;
        for (int code : config.buttonFunction)
            EXPECT_TRUE(DeviceCodeOf(code)) << section;
        EXPECT_LE(config.ledStatus, 3) << section;
        EXPECT_LE(config.pointerSpeed, 9) << section;
        EXPECT_LE(config.wheelSpeed, 9) << section;
        EXPECT_TRUE(config.fireTime >= 0 && config.fireTime <= 300) << section;
        for (const auto& other : resets)
            EXPECT_NE(config, other) << section;
        // Added only after the comparison, so a profile is checked against the earlier ones and
        // never against itself.
        resets.push_back(config);
    }
}

}  // namespace
}  // namespace pelorix
