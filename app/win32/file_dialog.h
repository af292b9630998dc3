#pragma once
// The import and export dialogs: the system's open and save file dialogs.

#include <windows.h>

#include <string>

#include "config/language.h"
#include "ui/file_kinds.h"

namespace pelorix {

struct FileDialogRequest {
    std::string folder;            // where the dialog opens
    std::string filterName;        // "All Files(*.dat)"
    std::string filterPattern;     // "*.dat"
    std::string defaultExtension;  // save dialogs: added to a name typed without one
    bool save = false;
};

// The dialog of a kind of file (ui/file_kinds.h) in language, opening in folder.
FileDialogRequest FileRequestOf(FileKind kind, Language language, const std::string& folder);

// The chosen file (UTF-8), or empty when the user cancelled.
std::string AskForFile(HWND owner, const FileDialogRequest& request);

}  // namespace pelorix
