#include "config/factory_reset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/private_profile.h"
#include "config/settings_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

// Factory sections whose profiles differ in K2 and FIRE_TIME only.
std::string FactorySections() {
    std::string text = "[Init]\nCurConfig=3\n";
    const std::pair<const char*, int> sections[] = {{"CfgReset2", 12},
                                                    {"CfgReset3", 13},
                                                    {"CfgReset4", 14},
                                                    {"CfgReset5", 15},
                                                    {"CfgReset_EN5", 25}};
    for (const auto& [name, tag] : sections) {
        text += std::string("[") + name + "]\nK1=1\nK2=" + std::to_string(tag) +
                "\nFIRE_TIME=" + std::to_string(tag) + "\nMACRO_MODE2=1\n";
    }
    return text;
}

TEST(FactoryResetTest, RestoresEveryProfileInOrderAndReloadsTheCurrentOne) {
    for (const Language language : {Language::Chinese, Language::English}) {
        test::ScratchDir dir;
        const auto path = dir / "config.ini";
        test::WriteFile(path, FactorySections());
        MouseConfig config;
        config.MACRO_MODE2 = 1;
        config.fireTime = 7;
        ASSERT_TRUE(RestoreFactoryProfiles(path, 3, language, config));

        MouseConfig expected;
        LoadProfile(path, 3, true, language, expected);
        EXPECT_EQ(config, expected);  // the record is the restored profile 3

        MouseConfig profile1;
        LoadProfile(path, 1, false, language, profile1);
        MouseConfig builtIn;
        builtIn.SetFactoryValues();
        builtIn.MACRO_MODE2 = 1;  // kept from the record
        EXPECT_EQ(profile1, builtIn);

        for (int n = 2; n <= 5; ++n) {
            MouseConfig saved, factory;
            LoadProfile(path, n, false, language, saved);
            LoadProfile(path, n, true, language, factory);
            EXPECT_EQ(saved, factory) << n;
        }
        MouseConfig five;
        LoadProfile(path, 5, false, language, five);
        // Profile 5 comes from the English factory section in English only.
        EXPECT_EQ(five.buttonFunction[1], language == Language::English ? 25 : 15);
    }
}

// A user folder before a reset: settings with comments and CRLF line ends
// (kept byte for byte), a recorded macro in each language.
class ResetUndoTest : public ::testing::Test {
  protected:
    static constexpr std::string_view kSettings =
        "; mine\r\n[Init]\r\nCurConfig=2\r\nVER_SEL=1\r\n\r\n[Config2]\r\nK2=41\r\n";
    static constexpr std::string_view kMacrosEn = "[Macros]\nmacroNum=1\n0=recorded-en\n";
    static constexpr std::string_view kMacrosCn = "[Macros]\nmacroNum=1\n0=recorded-cn\n";

    void SetUp() override {
        test::WriteFile(dir_ / "config.ini", kSettings);
        test::WriteFile(dir_ / "Macro_EN.dat", kMacrosEn);
        test::WriteFile(dir_ / "Macro_CN.dat", kMacrosCn);
    }

    ResetFiles Files(Language language) const {
        return ResetFilesIn(dir_.path().string(), language);
    }
    std::string Read(std::string_view name) const { return test::ReadFile(dir_ / name); }

    // What a reset in language does to the files once their copies are kept.
    void Reset(Language language) {
        MouseConfig config;
        ASSERT_TRUE(RestoreFactoryProfiles(dir_ / "config.ini", 2, language, config));
        test::WriteFile(Files(language).macros, "[Macros]\nmacroNum=0\n");
    }

    test::ScratchDir dir_;
};

TEST_F(ResetUndoTest, UndoPutsBackTheReplacedFilesByteForByteAndIsThenGone) {
    for (const Language language : {Language::English, Language::Chinese}) {
        SetUp();
        const ResetFiles files = Files(language);
        EXPECT_FALSE(HasFilesBeforeReset(files));
        std::filesystem::path failed;
        ASSERT_TRUE(KeepFilesBeforeReset(files, &failed));
        Reset(language);
        ASSERT_NE(Read("config.ini"), kSettings);
        ASSERT_TRUE(HasFilesBeforeReset(files));

        // The settings file keeps the language it had, which is the interface's.
        const Language shown = LanguageFromSetting(ReadLanguageSetting(files.settings));
        EXPECT_EQ(PutBackFilesBeforeReset(files, shown).status, PutBackStatus::Done);
        EXPECT_EQ(Read("config.ini"), kSettings);
        EXPECT_EQ(Read("Macro_EN.dat"), kMacrosEn);
        EXPECT_EQ(Read("Macro_CN.dat"), kMacrosCn);
        EXPECT_FALSE(HasFilesBeforeReset(files));
        EXPECT_EQ(PutBackFilesBeforeReset(files, shown).status, PutBackStatus::NothingKept);
        EXPECT_EQ(Read("config.ini"), kSettings);
    }
}

TEST_F(ResetUndoTest, ASecondResetReplacesTheKeptCopies) {
    ASSERT_TRUE(KeepFilesBeforeReset(Files(Language::English), nullptr));
    Reset(Language::English);
    const std::string afterFirst = Read("config.ini");
    const std::string enAfterFirst = Read("Macro_EN.dat");

    // The second reset, after a switch to Chinese, replaces the Chinese macros
    // only: the English copy of the first reset must not come back.
    ASSERT_TRUE(KeepFilesBeforeReset(Files(Language::Chinese), nullptr));
    Reset(Language::Chinese);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Macro_EN.dat.before-reset"));

    ASSERT_EQ(PutBackFilesBeforeReset(Files(Language::Chinese), Language::English).status,
              PutBackStatus::Done);
    EXPECT_EQ(Read("config.ini"), afterFirst);
    EXPECT_EQ(Read("Macro_EN.dat"), enAfterFirst);
    EXPECT_EQ(Read("Macro_CN.dat"), kMacrosCn);
}

TEST_F(ResetUndoTest, TheInterfaceLanguageStaysWhenSwitchedSinceTheReset) {
    ASSERT_TRUE(KeepFilesBeforeReset(Files(Language::English), nullptr));
    Reset(Language::English);
    ASSERT_TRUE(WriteLanguageSetting(dir_ / "config.ini", Language::Chinese));

    // Both languages' kept copies go back whichever language is shown.
    ASSERT_EQ(PutBackFilesBeforeReset(Files(Language::Chinese), Language::Chinese).status,
              PutBackStatus::Done);
    EXPECT_EQ(ReadLanguageSetting(dir_ / "config.ini"), 0);
    EXPECT_EQ(ReadCurrentProfile(dir_ / "config.ini"), 2);
    EXPECT_EQ(ProfileDocument::Load(dir_ / "config.ini").Find("Config2", "K2"), "41");
    EXPECT_EQ(Read("Macro_EN.dat"), kMacrosEn);
}

TEST_F(ResetUndoTest, MissingFilesKeepNothingAndAnUnreadableCopyChangesNothing) {
    std::filesystem::remove(dir_ / "Macro_EN.dat");
    ASSERT_TRUE(KeepFilesBeforeReset(Files(Language::English), nullptr));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "config.ini.before-reset"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Macro_EN.dat.before-reset"));
    Reset(Language::English);
    const std::string settingsAfter = Read("config.ini");
    const std::string macrosAfter = Read("Macro_EN.dat");

    // A copy that is no regular file stops the undo before anything is written.
    std::filesystem::create_directory(dir_ / "Macro_CN.dat.before-reset");
    const PutBackResult result =
        PutBackFilesBeforeReset(Files(Language::English), Language::English);
    EXPECT_EQ(result.status, PutBackStatus::Unreadable);
    EXPECT_EQ(result.file, dir_ / "Macro_CN.dat.before-reset");
    EXPECT_EQ(Read("config.ini"), settingsAfter);
    EXPECT_EQ(Read("Macro_EN.dat"), macrosAfter);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "config.ini.before-reset"));
}

TEST_F(ResetUndoTest, AFailedPutBackTakesBackWhatItWrote) {
    ASSERT_TRUE(KeepFilesBeforeReset(Files(Language::English), nullptr));
    Reset(Language::English);
    const std::string settingsAfter = Read("config.ini");
    // A folder where the macro file was cannot be written over.
    std::filesystem::remove(dir_ / "Macro_EN.dat");
    std::filesystem::create_directory(dir_ / "Macro_EN.dat");

    const PutBackResult result =
        PutBackFilesBeforeReset(Files(Language::English), Language::English);
    EXPECT_EQ(result.status, PutBackStatus::CannotWrite);
    EXPECT_EQ(result.file, dir_ / "Macro_EN.dat");
    EXPECT_EQ(Read("config.ini"), settingsAfter);
    EXPECT_TRUE(HasFilesBeforeReset(Files(Language::English)));
}

TEST_F(ResetUndoTest, ACopyThatCannotBeWrittenKeepsNothing) {
    // Something in the way that cannot be removed: a folder with a file in it.
    test::WriteFile(dir_ / "Macro_EN.dat.before-reset" / "x", "x");
    std::filesystem::path failed;
    EXPECT_FALSE(KeepFilesBeforeReset(Files(Language::English), &failed));
    EXPECT_EQ(failed, dir_ / "Macro_EN.dat.before-reset");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config.ini.before-reset"));
}

// Macros can hold typed text: a copy is no more open than its original or the umask.
TEST_F(ResetUndoTest, CopiesAreNoMoreOpenThanTheOriginalAndTheUmask) {
    struct Case {
        mode_t umask;
        std::filesystem::perms original;
        std::filesystem::perms copy;
    };
    using std::filesystem::perms;
    const perms rw644 =
        perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
    const perms rw600 = perms::owner_read | perms::owner_write;
    const perms rw660 = rw600 | perms::group_read | perms::group_write;
    const Case cases[] = {
        {022, rw644, rw644}, {077, rw644, rw600}, {022, rw600, rw600}, {002, rw660, rw660}};
    for (const Case& c : cases) {
        std::filesystem::permissions(dir_ / "Macro_EN.dat", c.original);
        const mode_t old = ::umask(c.umask);
        const bool kept = KeepFilesBeforeReset(Files(Language::English), nullptr);
        ::umask(old);
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::filesystem::status(dir_ / "Macro_EN.dat.before-reset").permissions(), c.copy)
            << std::oct << c.umask;
    }
}

}  // namespace
}  // namespace pelorix
