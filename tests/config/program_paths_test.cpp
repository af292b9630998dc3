#include "config/program_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kProgram = "/opt/pelorix";
const std::string kInstalled = "/usr/share/pelorix";
const std::string kXdg = "/xdg";
const std::string kHome = "/home/user";

enum class Where { Program, Installed, Xdg, HomeConfig };

std::string FolderOf(Where where) {
    switch (where) {
        case Where::Program:
            return kProgram;
        case Where::Installed:
            return kInstalled;
        case Where::Xdg:
            return kXdg + "/pelorix";
        case Where::HomeConfig:
            return kHome + "/.config/pelorix";
    }
    return {};
}

struct Row {
    bool holdsData;
    bool writable;
    std::string xdg;
    Where user;
    Where data;
};

// The folder of a file as the files beside it are found: a program file, or a
// settings file named on the command line. A name without a folder lies in the
// current folder; "" is the root folder, as fixed names follow with a '/'.
TEST(ProgramPathsTest, TheFolderOfAFileNamedWithoutOneIsTheCurrentFolder) {
    struct Case {
        std::string file;
        std::string folder;
        std::string macroFile;
    };
    const Case cases[] = {
        {"settings.ini", ".", "./Macro_EN.dat"},
        {"./settings.ini", ".", "./Macro_EN.dat"},
        {"cfg/settings.ini", "cfg", "cfg/Macro_EN.dat"},
        {"../settings.ini", "..", "../Macro_EN.dat"},
        {"/home/user/settings.ini", "/home/user", "/home/user/Macro_EN.dat"},
        {"/config.ini", "", "/Macro_EN.dat"},
        {"/opt/pelorix/pelorix", "/opt/pelorix", "/opt/pelorix/Macro_EN.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramFolderOf(c.file), c.folder) << c.file;
        EXPECT_EQ(MacroFilePath(ProgramFolderOf(c.file), Language::English), c.macroFile) << c.file;
    }
}

TEST(ProgramPathsTest, ChoosesFoldersFromTheFacts) {
    const Row rows[] = {
        // A build tree or an unpacked archive: everything stays beside the program.
        {true, true, "", Where::Program, Where::Program},
        {true, true, kXdg, Where::Program, Where::Program},
        // Its data but no right to write: the user's files move out.
        {true, false, "", Where::HomeConfig, Where::Program},
        {true, false, kXdg, Where::Xdg, Where::Program},
        // Installed: no data beside the program, writable (root) or not.
        {false, false, "", Where::HomeConfig, Where::Installed},
        {false, false, kXdg, Where::Xdg, Where::Installed},
        {false, true, kXdg, Where::Xdg, Where::Installed},
        // A relative XDG_CONFIG_HOME is ignored.
        {false, false, "relative", Where::HomeConfig, Where::Installed},
    };
    for (const Row& row : rows) {
        LocationFacts facts;
        facts.programFolder = kProgram;
        facts.programFolderHoldsData = row.holdsData;
        facts.programFolderWritable = row.writable;
        facts.installedDataFolder = kInstalled;
        facts.xdgConfigHome = row.xdg;
        facts.home = kHome;
        const FileLocations got = ChooseFileLocations(facts);
        SCOPED_TRACE(testing::Message() << "holdsData=" << row.holdsData
                                        << " writable=" << row.writable << " xdg=" << row.xdg);
        EXPECT_EQ(got.userFolder, FolderOf(row.user));
        EXPECT_EQ(got.dataFolder, FolderOf(row.data));
    }
}

// Windows: an unpacked zip keeps everything beside the program while its
// folder is writable; in Program Files the user's files go to %APPDATA%.
TEST(ProgramPathsTest, WindowsUserFilesGoToAppDataWhenTheProgramFolderIsNotWritable) {
    const std::string appData = "C:/Users/someone/AppData/Roaming";
    for (const bool writable : {true, false}) {
        LocationFacts facts;
        facts.programFolder = kProgram;
        facts.programFolderHoldsData = true;
        facts.programFolderWritable = writable;
        facts.installedDataFolder = kInstalled;
        facts.xdgConfigHome = kXdg;
        facts.home = kHome;
        facts.appData = appData;
        const FileLocations got = ChooseFileLocations(facts);
        EXPECT_EQ(got.userFolder, writable ? kProgram : appData + "/Pelorix") << writable;
        EXPECT_EQ(got.dataFolder, kProgram) << writable;
    }
}

TEST(ProgramPathsTest, GathersWhetherTheProgramFolderHoldsData) {
    for (const bool withSkins : {false, true}) {
        ScratchDir dir;
        if (withSkins)
            std::filesystem::create_directories(dir / "skins");
        const LocationFacts facts = GatherLocationFacts(dir.path().string());
        EXPECT_EQ(facts.programFolderHoldsData, withSkins);
        EXPECT_TRUE(facts.programFolderWritable);
    }
}

// A data folder with a factory config.ini and both default macro files.
FileLocations MakeInstall(const ScratchDir& dir) {
    FileLocations locations{(dir / "user/pelorix").string(), (dir / "data").string()};
    WriteFile(SettingsPath(locations.dataFolder), "[Init]\nCurConfig=1\n");
    for (const Language language : {Language::English, Language::Chinese}) {
        const std::string path = DefaultMacroFilePath(SkinFolder(locations.dataFolder), language);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, "[MACRO]\nCount=" + std::to_string(static_cast<int>(language)) + "\n");
    }
    return locations;
}

TEST(ProgramPathsTest, FirstStartCopiesTheFactoryFiles) {
    ScratchDir dir;
    const FileLocations locations = MakeInstall(dir);
    // The factory file names no language (Chinese): a Chinese first start keeps it as it is.
    ASSERT_TRUE(PrepareUserFolder(locations, Language::Chinese));
    EXPECT_EQ(ReadFile(SettingsPath(locations.userFolder)),
              ReadFile(SettingsPath(locations.dataFolder)));
    for (const Language language : {Language::English, Language::Chinese}) {
        EXPECT_EQ(ReadFile(MacroFilePath(locations.userFolder, language)),
                  ReadFile(DefaultMacroFilePath(SkinFolder(locations.dataFolder), language)));
    }
}

TEST(ProgramPathsTest, ExistingUserFilesAreLeftAlone) {
    ScratchDir dir;
    const FileLocations locations = MakeInstall(dir);
    std::filesystem::create_directories(locations.userFolder);
    const std::string mine = "[Init]\nCurConfig=4\n";
    WriteFile(SettingsPath(locations.userFolder), mine);
    WriteFile(MacroFilePath(locations.userFolder, Language::English), mine);
    ASSERT_TRUE(PrepareUserFolder(locations, Language::English));
    EXPECT_EQ(ReadFile(SettingsPath(locations.userFolder)), mine);
    EXPECT_EQ(ReadFile(MacroFilePath(locations.userFolder, Language::English)), mine);
    // The missing one is still filled.
    EXPECT_EQ(ReadFile(MacroFilePath(locations.userFolder, Language::Chinese)),
              ReadFile(DefaultMacroFilePath(SkinFolder(locations.dataFolder), Language::Chinese)));
}

TEST(ProgramPathsTest, TheFirstStartTakesItsLanguageFromTheLocale) {
    const std::pair<const char*, Language> locales[] = {
        {"zh_CN.UTF-8", Language::Chinese}, {"zh_TW", Language::Chinese},
        {"zh", Language::Chinese},          {"en_US.UTF-8", Language::English},
        {"C", Language::English},           {"", Language::English},
        {"zhx_YY", Language::English},      {"de_DE@euro", Language::English},
    };
    for (const auto& [locale, language] : locales)
        EXPECT_EQ(LanguageOfLocale(locale), language) << locale;

    // LC_ALL over LC_MESSAGES over LANG, an empty value counting as unset.
    const auto messages = [](const char* all, const char* lcMessages, const char* lang) {
        for (const auto& [name, value] :
             {std::pair{"LC_ALL", all}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
            ::setenv(name, value, 1);
        }
        return MessagesLocale();
    };
    EXPECT_EQ(messages("zh_CN", "en_GB", "en_US"), "zh_CN");
    EXPECT_EQ(messages("", "en_GB", "zh_CN"), "en_GB");
    EXPECT_EQ(messages("", "", "zh_CN"), "zh_CN");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        ::unsetenv(name);

    for (const Language language : {Language::English, Language::Chinese}) {
        ScratchDir dir;
        const FileLocations locations = MakeInstall(dir);
        ASSERT_TRUE(PrepareUserFolder(locations, language));
        EXPECT_EQ(LanguageFromSetting(ReadLanguageSetting(SettingsPath(locations.userFolder))),
                  language);
        // Later starts leave the user's choice alone.
        const Language other =
            language == Language::English ? Language::Chinese : Language::English;
        ASSERT_TRUE(PrepareUserFolder(locations, other));
        EXPECT_EQ(LanguageFromSetting(ReadLanguageSetting(SettingsPath(locations.userFolder))),
                  language);
    }
}

// Restores the umask of the process when the test ends.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

  private:
    mode_t old_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The first start's copies are new files of the user's: 0666 less the umask,
// whatever the mode of the data files (read-only in /usr/share, or wider).
TEST(ProgramPathsTest, FirstStartCopiesGetTheModeTheUmaskAllows) {
    struct Row {
        mode_t umask;
        mode_t dataMode;
        bool programFolder;  // a build tree: only the macro files are copied
        Language language;   // a Chinese first start rewrites the copied config.ini
        mode_t expected;
    };
    const Row rows[] = {
        {077, 0644, false, Language::English, 0600}, {077, 0444, false, Language::Chinese, 0600},
        {077, 0666, false, Language::English, 0600}, {077, 0644, true, Language::English, 0600},
        {022, 0644, false, Language::English, 0644}, {022, 0444, false, Language::Chinese, 0644},
        {022, 0600, false, Language::English, 0644}, {022, 0666, true, Language::English, 0644},
        {027, 0644, false, Language::English, 0640}, {002, 0444, false, Language::English, 0664},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "umask " << std::oct << row.umask << " data " << row.dataMode
                     << (row.programFolder ? " build tree" : "") << std::dec << " language "
                     << static_cast<int>(row.language));
        ScratchDir dir;
        FileLocations locations = MakeInstall(dir);
        if (row.programFolder)
            locations.userFolder = locations.dataFolder;
        std::vector<std::string> copies;
        for (const Language language : {Language::English, Language::Chinese}) {
            const std::string data =
                DefaultMacroFilePath(SkinFolder(locations.dataFolder), language);
            ::chmod(data.c_str(), row.dataMode);
            copies.push_back(MacroFilePath(locations.userFolder, language));
        }
        const std::string settings = SettingsPath(locations.userFolder);
        if (!row.programFolder) {
            ::chmod(SettingsPath(locations.dataFolder).c_str(), row.dataMode);
            copies.push_back(settings);
        }
        const mode_t settingsBefore = ModeOf(settings);
        {
            UmaskScope scope(row.umask);
            ASSERT_TRUE(PrepareUserFolder(locations, row.language));
        }
        for (const std::string& copy : copies)
            EXPECT_EQ(ModeOf(copy), row.expected) << copy;
        // A build tree's own config.ini is no copy and keeps its mode.
        if (row.programFolder) {
            EXPECT_EQ(ModeOf(settings), settingsBefore);
        }
        // The copies are the data files, byte for byte (the language aside).
        EXPECT_EQ(
            ReadFile(MacroFilePath(locations.userFolder, Language::English)),
            ReadFile(DefaultMacroFilePath(SkinFolder(locations.dataFolder), Language::English)));
    }
}

// A build tree is its own user folder: its missing macro files come from the
// default ones, so a first start finds them; nothing existing is replaced.
TEST(ProgramPathsTest, AProgramFolderGetsItsMissingMacroFilesOnly) {
    ScratchDir dir;
    FileLocations locations = MakeInstall(dir);
    locations.userFolder = locations.dataFolder;
    const std::string settings = ReadFile(SettingsPath(locations.dataFolder));
    const std::string mine = "[Macros]\nmacroNum=0\n";
    WriteFile(MacroFilePath(locations.userFolder, Language::Chinese), mine);
    ASSERT_TRUE(PrepareUserFolder(locations));
    EXPECT_EQ(ReadFile(MacroFilePath(locations.userFolder, Language::English)),
              ReadFile(DefaultMacroFilePath(SkinFolder(locations.dataFolder), Language::English)));
    EXPECT_EQ(ReadFile(MacroFilePath(locations.userFolder, Language::Chinese)), mine);
    EXPECT_EQ(ReadFile(SettingsPath(locations.userFolder)), settings);
}

}  // namespace
}  // namespace pelorix
