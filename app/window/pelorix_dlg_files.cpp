// The settings and macro files from the window: profile import and export,
// the factory reset and its undo, the language switch and the support page.

#include "app/window/pelorix_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <array>
#include <iostream>
#include <utility>

#include "app/window/app_profiles_dialog.h"
#include "app/window/file_dialogs.h"
#include "app/window/macro_page.h"
#include "app/window/menu_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/skin_accessible.h"
#include "app/window/skin_painter.h"
#include "app/window/tray_icon.h"
#include "app/window/ui_text.h"
#include "app/window/window_bus_control.h"
#include "app/window/window_shape.h"
#include "app/window/window_shower.h"
#include "config/factory_reset.h"
#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "config/version.h"
#include "macros/macro_file.h"
#include "platform/hid_select.h"
#include "ui/frame_capture.h"
#include "ui/function_menu.h"
#include "ui/language_switch.h"
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/status_blink.h"

#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>
#include "app/window/pelorix_dlg_parts.h"

namespace pelorix {

namespace {

// The support page is a setting (Init/SupportUrl); unset, the manual that
// ships beside the program is opened.
constexpr const char* kSupportUrlKey = "SupportUrl";

}  // namespace

using dlg::Log;
using dlg::Q;

// The chosen file is loaded and checked first, and the profile in use is replaced last, so a
// cancelled dialog or a rejected file leaves state_.config as it was. This method requests a
// repaint but no upload.
void CPelorixDlg::ImportProfileFromFile() {
    const Language language = state_.language.load();
    const QString file = AskForFile(
        this, language, FileRequestOf(FileKind::ProfileImport, language, Q(UserFolder())));
    if (file.isEmpty())
        return;
    // Read before the lock: the executor's profile functions wait for it.
    const ProfileDocument document = ProfileDocument::Load(file.toStdString());
    // Anything else would load as a blank profile: say so and keep this one.
    if (!IsExportedProfile(document, language)) {
        ShowMessage(NotAnExportedProfileText(language, file));
        return;
    }
    {
        // The new profile and the macro mode derived with it change under one hold of the lock, so
        // a thread that takes profileLock cannot see one without the other. The block ends before
        // update(), which needs no lock.
        std::lock_guard<std::mutex> guard(state_.profileLock);
        ImportProfile(document, state_.language, state_.config);
        state_.SyncMacroMode();
    }
    update();
}

// The language is read once, so the file dialog and a failure message agree even if it changes
// while the dialog is open.
void CPelorixDlg::ExportProfileToFile() {
    const Language language = state_.language.load();
    const QString chosen = AskForFile(
        this, language, FileRequestOf(FileKind::ProfileExport, language, Q(UserFolder())));
    if (chosen.isEmpty())
        return;
    const std::string file = chosen.toStdString();
    // The result is carried out of the locked block so that the error box opens after the lock is
    // released. A modal box inside the block would keep the lock until the user answered it.
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = ExportProfile(file, state_.config);
    }
    if (!saved)
        ShowMessage(CannotWriteText(language, chosen));
    update();
}

// The reset works on the state and the files; this method then brings the window and the mouse
// into line with it. If the reset reports that it was not done, its message is shown and nothing
// is refilled or uploaded.
void CPelorixDlg::RestoreFactorySettings() {
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // hides the free function.
    const FactoryResetOutcome reset = pelorix::RestoreFactorySettings(
        state_, UserFolder(), SkinFolder(DataFolder()),
        [this](const std::string& file) { LoadMacrosReporting(file); });
    if (!reset.done) {
        ShowMessage(QString::fromStdString(reset.message));
        return;
    }
    if (ui_.page.load() == Page::Advanced) {
        RefillMacroList();
        update();
    }
    // An unsaved macro file does not undo the reset: it goes to the log, and the upload still
    // follows.
    if (reset.macrosUnsaved)
        Log("cannot write the macro file");
    Upload();
    // The note is set after the upload request because OnUploaded clears it for an upload made by
    // hand. Set earlier, it would be lost to a report arriving during the call.
    ui_.statusNote = reset.note;
    update();
}

// This mirrors the reset: a refusal shows its message and stops, a success refreshes the macro
// list on the Advanced page, uploads, and sets the note last.
void CPelorixDlg::UndoFactoryReset() {
    const FactoryResetOutcome undo = pelorix::UndoFactoryReset(
        state_, UserFolder(), [this](const std::string& file) { LoadMacrosReporting(file); });
    if (!undo.done) {
        ShowMessage(QString::fromStdString(undo.message));
        return;
    }
    if (ui_.page.load() == Page::Advanced)
        RefillMacroList();
    update();
    // The upload goes through Execute, the path that commands from pointer presses and keys take.
    Execute({UiCommand{.kind = UiCommandKind::Upload}});
    ui_.statusNote = undo.note;
    update();
}

// The free function of the same name drives the switch and calls back for what needs the window.
// loadLayout can return false, and by then LoadLayoutOrClose has already run the close sequence.
void CPelorixDlg::SwitchLanguage(Language language) {
    pelorix::SwitchLanguage(
        state_, ui_, language, UserFolder(),
        {.loadLayout = [this] { return LoadLayoutOrClose(); },
         .loadMacros = [this](const std::string& file) { LoadMacrosReporting(file); },
         .refillMacroPage =
             [this] {
                 RefillMacroList();
                 update();
             },
         .followLanguage =
             [this, language] {
                 // The tray menu takes the language when the icon is next
                 // added; a shown icon follows now.
                 if (tray_->visible())
                     tray_->Add(Title(), language);
                 setWindowTitle(Title());
                 macroPage_->SetFont(LabelFont());
                 Q_EMIT languageChanged(language);
                 update();
             }});
}

// One fixed text stands for every status but Ok. Nothing is returned, so callers carry on after a
// failed load.
void CPelorixDlg::LoadMacrosReporting(const std::string& file) {
    // The message is shown without the macro lock, which playback waits for.
    if (host_->LoadMacros(file) != FileStatus::Ok)
        ShowMessage(QString::fromUtf8(kMissingFileText.data(), kMissingFileText.size()));
}

void CPelorixDlg::OpenSupportPage() {
    ShellLauncher* shell = host_->shell();
    if (shell == nullptr)
        return;
    std::string url = ReadProfileString(state_.settingsPath, "Init", kSupportUrlKey, 1024);
    // An empty SupportUrl value counts as unset too. With a data folder of /opt/demo, the launcher
    // would get /opt/demo/README.md.
    if (url.empty())
        url = DataFolder() + "/README.md";
    shell->Open(url);
}

}  // namespace pelorix
