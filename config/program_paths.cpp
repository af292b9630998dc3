#include "config/program_paths.h"

#include "config/private_profile.h"
#include "config/settings_file.h"
#include "platform/atomic_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#ifndef PELORIX_DATA_DIR
#define PELORIX_DATA_DIR "/usr/share/pelorix"
#endif

namespace pelorix {

namespace {
std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    path += name;
    return path;
}
}  // namespace

std::string ProgramFolderOf(std::string_view programFile) {
    const auto slash = programFile.rfind('/');
    // Not "": that is the root folder once a name is appended.
    if (slash == std::string_view::npos)
        return ".";
    return std::string(programFile.substr(0, slash));
}

std::string SettingsPath(std::string_view programFolder) {
    return Join(programFolder, "/config.ini");
}

std::string SkinFolder(std::string_view programFolder) {
    return Join(programFolder, "/skins");
}

std::string MacroFilePath(std::string_view programFolder, Language language) {
    return Join(programFolder, language == Language::English ? "/Macro_EN.dat" : "/Macro_CN.dat");
}

std::string DefaultMacroFilePath(std::string_view skinFolder, Language language) {
    return Join(skinFolder,
                language == Language::English ? "/INI_EN/defMacro.dat" : "/INI_CN/defMacro.dat");
}

}  // namespace pelorix

namespace pelorix {

FileLocations ChooseFileLocations(const LocationFacts& facts) {
    FileLocations locations;
    locations.dataFolder =
        facts.programFolderHoldsData ? facts.programFolder : facts.installedDataFolder;
    // A folder without data is no program folder even when writable (root in /usr/bin).
    if (facts.programFolderHoldsData && facts.programFolderWritable) {
        locations.userFolder = facts.programFolder;
        return locations;
    }
    if (!facts.appData.empty()) {
        locations.userFolder = facts.appData + "/Pelorix";
        return locations;
    }
    // Relative values of XDG_CONFIG_HOME are invalid and to be ignored.
    const bool xdgUsable = !facts.xdgConfigHome.empty() && facts.xdgConfigHome.front() == '/';
    locations.userFolder = (xdgUsable ? facts.xdgConfigHome : facts.home + "/.config") + "/pelorix";
    return locations;
}

LocationFacts GatherLocationFacts(std::string_view programFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    LocationFacts facts;
    facts.programFolder = std::string(programFolder);
    const std::string folder = programFolder.empty() ? "/" : facts.programFolder;
    facts.programFolderHoldsData = fs::is_directory(SkinFolder(programFolder), ec);
#ifdef _WIN32
    // Windows' access() looks at the read-only attribute only, never at the
    // folder's permissions (Program Files): a file made and removed tells.
    const fs::path probe = fs::path(folder) / ReplacementTempName("config.ini");
    facts.programFolderWritable = std::ofstream(probe).good();
    fs::remove(probe, ec);
    if (const char* appData = std::getenv("APPDATA"))
        facts.appData = appData;
#else
    facts.programFolderWritable = access(folder.c_str(), W_OK) == 0;
#endif
    // A relocated install (an unpacked package under another prefix) finds its
    // data beside its bin folder before the folder it was built for.
    const std::string beside = facts.programFolder + "/../share/pelorix";
    facts.installedDataFolder = fs::is_directory(SkinFolder(beside), ec)
                                    ? fs::weakly_canonical(beside, ec).string()
                                    : std::string(PELORIX_DATA_DIR);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        facts.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"))
        facts.home = home;
    return facts;
}

Language LanguageOfLocale(std::string_view locale) {
    return locale == "zh" || locale.starts_with("zh_") ? Language::Chinese : Language::English;
}

std::string MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

bool PrepareUserFolder(const FileLocations& locations, Language firstLanguage) {
    namespace fs = std::filesystem;
    // A program folder (a build tree) is its own user folder: it keeps its
    // config.ini, but gets macro files like any user folder.
    const bool programFolder = locations.userFolder == locations.dataFolder;
    std::error_code ec;
    if (!programFolder)
        fs::create_directories(locations.userFolder, ec);
    bool ok = !ec;
    // A copy is a new file of the user's, made as every save makes one: the
    // mode is what the umask allows, never the (read-only, world-readable)
    // data file's.
    // adjust may change the copy's text before it is written (once).
    const auto seed = [&](const std::string& from, const std::string& to,
                          const std::function<void(std::string&)>& adjust) {
        std::error_code e;
        if (fs::exists(to, e) || !fs::exists(from, e))
            return;
        std::string bytes;
        if (ReadRegularFile(from, kMaxProfileFileBytes, bytes) != ReadStatus::Ok) {
            ok = false;
            return;
        }
        if (adjust)
            adjust(bytes);
        if (!ReplaceFileAtomically(to, bytes))
            ok = false;
    };
    if (!programFolder) {
        // The user's first language follows the locale; later VER_SEL alone decides.
        seed(SettingsPath(locations.dataFolder), SettingsPath(locations.userFolder),
             [firstLanguage](std::string& bytes) {
                 ProfileDocument document = ProfileDocument::Parse(bytes);
                 // A file that is not INI text is copied as it is, never written to.
                 if (!document.IsIniText() ||
                     LanguageFromSetting(ReadLanguageSetting(document)) == firstLanguage)
                     return;
                 WriteLanguageSetting(document, firstLanguage);
                 bytes = document.Serialize();
             });
    }
    for (const Language language : {Language::English, Language::Chinese}) {
        seed(DefaultMacroFilePath(SkinFolder(locations.dataFolder), language),
             MacroFilePath(locations.userFolder, language), nullptr);
    }
    return ok;
}

}  // namespace pelorix
