#pragma once
// Where the program's files lie: everything is found relative to the folder
// of the program file, never the current directory. Fixed names are appended
// with a leading '/', so a program in the root folder has folder "".

#include <string>
#include <string_view>

#include "config/language.h"

namespace pelorix {

// The folder of programFile: everything before its last '/', "" when it has none.
std::string ProgramFolderOf(std::string_view programFile);

std::string SettingsPath(std::string_view programFolder);  // + "/config.ini"
std::string SkinFolder(std::string_view programFolder);    // + "/skins"
// programFolder + "/Macro_EN.dat" or "/Macro_CN.dat".
std::string MacroFilePath(std::string_view programFolder, Language language);
// skinFolder + "/INI_EN/defMacro.dat" or "/INI_CN/defMacro.dat".
std::string DefaultMacroFilePath(std::string_view skinFolder, Language language);

}  // namespace pelorix
