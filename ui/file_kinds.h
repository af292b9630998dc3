#pragma once
// The kinds of file the window imports and exports, once for every front end
// (Qt on Linux, Win32): what each file dialog filters by, in both interface
// languages, and the extension a save dialog adds to a name typed without
// one. UTF-8; a front end only converts the texts to its own form.

#include <array>
#include <string>
#include <string_view>

#include "config/language.h"

namespace pelorix {

enum class FileKind {
    ProfileImport,  // an exported profile ([Config7]) to load
    ProfileExport,
    MacroImport,  // a macro table ([Macros]) to load
    MacroExport,
};

struct FileKindInfo {
    FileKind kind;
    std::string_view englishName;  // the filter's name, with its pattern
    std::string_view chineseName;
    std::string_view pattern;    // "*.ini"
    std::string_view extension;  // without the dot; what a save dialog adds
    bool save;                   // a save dialog, else an open dialog
};

inline constexpr std::array<FileKindInfo, 4> kFileKinds{{
    {FileKind::ProfileImport, "All Files(*.ini)", "所有文件(*.ini)", "*.ini", "ini", false},
    {FileKind::ProfileExport, "All Files(*.ini)", "所有文件(*.ini)", "*.ini", "ini", true},
    {FileKind::MacroImport, "All Files(*.dat)", "所有文件(*.dat)", "*.dat", "dat", false},
    {FileKind::MacroExport, "All Files(*.dat)", "所有文件(*.dat)", "*.dat", "dat", true},
}};

constexpr const FileKindInfo& FileKindInfoOf(FileKind kind) {
    for (const FileKindInfo& info : kFileKinds) {
        if (info.kind == kind)
            return info;
    }
    return kFileKinds[0];
}

// The filter's name in the interface language: "All Files(*.ini)".
inline std::string FileFilterName(FileKind kind, Language language) {
    const FileKindInfo& info = FileKindInfoOf(kind);
    return std::string(language == Language::English ? info.englishName : info.chineseName);
}

// Qt's form of the filter, the name then the pattern in brackets:
// "All Files(*.ini) (*.ini)".
inline std::string QtFileFilter(FileKind kind, Language language) {
    return FileFilterName(kind, language) + " (" + std::string(FileKindInfoOf(kind).pattern) + ")";
}

}  // namespace pelorix
