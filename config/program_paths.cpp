#include "config/program_paths.h"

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
    if (slash == std::string_view::npos)
        return {};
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
