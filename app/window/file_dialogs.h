#pragma once
// The import and export dialogs. Where the desktop has a file dialog of its
// own, Qt shows that one: through the platform theme (GTK desktops with Qt's
// GTK theme) or through xdg-desktop-portal (Qt's portal theme). Otherwise
// Qt's own dialog is shown, in the interface language (Qt's translations)
// and wide enough for all of its columns.

#include <QString>
#include <QWidget>

#include "config/language.h"
#include "ui/file_kinds.h"

namespace pelorix {

// Puts Qt's own texts (file dialog, standard buttons, edit menus) in language:
// Chinese loads qtbase_zh_CN from Qt's translations folder, English removes it.
// Cheap when the language did not change. False when Chinese is wanted and no
// translation is installed (Qt's texts stay English).
bool UseQtTranslations(Language language);

struct FileDialogRequest {
    QString folder{};
    QString filter{};         // Qt's form: "All Files(*.ini) (*.ini)"
    QString defaultSuffix{};  // save dialogs: added to a name typed without one
    bool save = false;
    bool readOnly = false;  // open dialogs: the read-only option
};

// The dialog of a kind of file (ui/file_kinds.h) in language, opening in
// folder: its filter, the suffix a save adds, read-only for an open.
FileDialogRequest FileRequestOf(FileKind kind, Language language, const QString& folder);

// The chosen file, or empty when the user cancelled.
QString AskForFile(QWidget* parent, Language language, const FileDialogRequest& request);

}  // namespace pelorix
