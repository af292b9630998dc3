/*
 * Asks the user for a file to open or save through the Windows common dialogs. FileRequestOf turns
 * a kind of file into a request; AskForFile converts its UTF-8 texts to wide strings, runs the
 * matching dialog and returns the chosen path as UTF-8.
 */
#include "app/win32/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "app/win32/gdi_painter.h"

namespace pelorix {

FileDialogRequest FileRequestOf(FileKind kind, Language language, const std::string& folder) {
    const FileKindInfo& info = FileKindInfoOf(kind);
    return FileDialogRequest{
        .folder = folder,
        .filterName = FileFilterName(kind, language),
        .filterPattern = std::string(info.pattern),
        .defaultExtension = info.save ? std::string(info.extension) : std::string(),
        .save = info.save,
    };
}

std::string AskForFile(HWND owner, const FileDialogRequest& request) {
    // name NUL pattern NUL NUL
    std::wstring filter = Wide(request.filterName);
    filter += L'\0';
    filter += Wide(request.filterPattern);
    filter += L'\0';
    std::wstring folder = Wide(request.folder);
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    const std::wstring extension = Wide(request.defaultExtension);
    // All zeros, so the dialog starts without a file name. It writes the chosen path here, with
    // room for 1040 characters including the closing NUL.
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER |
                   (request.save ? OFN_OVERWRITEPROMPT : OFN_READONLY);
    const BOOL chosen = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // Zero also covers a failure, such as a path too long for the buffer.
    return chosen != 0 ? Utf8(file.data()) : std::string();
}

}  // namespace pelorix
