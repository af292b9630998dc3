#pragma once
// Where the program's files lie: everything is found relative to the folder
// of the program file (or of the settings file named on pelorixctl's command
// line). Fixed names are appended with a leading '/', so a file in the root
// folder has folder "", and a file named without a folder has folder ".".

#include <string>
#include <string_view>

#include "config/language.h"

namespace pelorix {

// The folder of programFile: everything before its last '/' ("" for a file in
// the root folder), "." for a name without a folder (the current folder).
std::string ProgramFolderOf(std::string_view programFile);

std::string SettingsPath(std::string_view programFolder);  // + "/config.ini"
std::string SkinFolder(std::string_view programFolder);    // + "/skins"
// programFolder + "/Macro_EN.dat" or "/Macro_CN.dat".
std::string MacroFilePath(std::string_view programFolder, Language language);
// skinFolder + "/INI_EN/defMacro.dat" or "/INI_CN/defMacro.dat".
std::string DefaultMacroFilePath(std::string_view skinFolder, Language language);

}  // namespace pelorix

namespace pelorix {

// Where the program reads and writes its files. A build tree or an unpacked
// archive keeps everything in its own folder; an installed program reads its
// data from the shared data folder and keeps the user's files in the user's
// configuration folder, since the program's folder is not the user's to write.
// On Windows that folder is %APPDATA%\Pelorix, and the data stay beside the
// program.
struct FileLocations {
    std::string userFolder;  // config.ini and Macro_*.dat
    std::string
        dataFolder;  // skins/ (layouts, pictures, default macros) and the factory config.ini
};

struct LocationFacts {
    std::string programFolder;
    bool programFolderHoldsData = false;  // it has a skins folder
    bool programFolderWritable = false;
    std::string installedDataFolder;  // such as /usr/share/pelorix
    std::string xdgConfigHome;        // $XDG_CONFIG_HOME, "" when unset
    std::string home;                 // $HOME
    std::string appData;              // Windows: %APPDATA% ("" elsewhere)
};

// The decision alone, from facts gathered by the caller.
FileLocations ChooseFileLocations(const LocationFacts& facts);

// The facts of this process: the file system and the environment.
LocationFacts GatherLocationFacts(std::string_view programFolder);

// The interface language a locale asks for: Chinese for "zh" and "zh_*",
// English for anything else.
Language LanguageOfLocale(std::string_view locale);
// The locale of this process's messages: LC_ALL, else LC_MESSAGES, else LANG
// (the first that is set and not empty).
std::string MessagesLocale();

// Creates the user folder and fills each missing file from the data folder:
// config.ini from the factory config.ini, its language set to firstLanguage,
// and each macro file from its default macro file. Existing files are left
// alone. A program folder that is its own user folder gets only the macro
// files. The new files get the mode 0666 less the umask, as every file the
// program creates (not the data files' mode). False when a missing file could
// not be created.
bool PrepareUserFolder(const FileLocations& locations,
                       Language firstLanguage = LanguageOfLocale(MessagesLocale()));

}  // namespace pelorix
