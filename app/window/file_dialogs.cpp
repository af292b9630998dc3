/*
 * Turns a kind of file into a dialog request and shows the modal dialog for it. FileRequestOf
 * yields the request as plain data; AskForFile matches Qt's translator to the language before it
 * builds the dialog, so that the dialog's texts are looked up in the right one. The sizing step
 * works on the child widgets of Qt's own dialog and leaves the dialog alone where they do not
 * exist. The installed translator is the one state kept between calls.
 */
#include "app/window/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QScreen>
#include <QSplitter>
#include <QTranslator>
#include <QTreeView>
#include <memory>

namespace pelorix {

bool UseQtTranslations(Language language) {
    static std::unique_ptr<QTranslator> installed;
    const bool chinese = language == Language::Chinese;
    // The static pointer doubles as the record of what is installed: non-null means the Chinese
    // texts are in place. After a failed load it stays null, so the next request for Chinese tries
    // again.
    if (chinese == (installed != nullptr))
        return true;
    if (!chinese) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    // Until the load succeeds the local pointer owns the translator, so a failure destroys it and
    // leaves the application as it was.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // Only ownership moves; the object keeps its address, which the application now holds.
    installed = std::move(translator);
    return true;
}

namespace {

// Qt's own dialog shows name, size, type and date in its detail view: make
// the dialog wide enough that each column shows whole, within the screen.
void WidenForColumns(QFileDialog& dialog) {
    // Found by the object name Qt gives its detail view; without a match the dialog keeps its own
    // size.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    const QFontMetrics metrics(view->font());
    QHeaderView* header = view->header();
    // Room for typical texts of the columns: a size, a type, a date.
    const int size = metrics.horizontalAdvance(QStringLiteral("1023.99 KiB")) + 24;
    const int type = metrics.horizontalAdvance(QStringLiteral("plain text document")) + 24;
    const int date = metrics.horizontalAdvance(QStringLiteral("30 Sep 2026 23:59:59")) + 24;
    const int name = metrics.horizontalAdvance(QLatin1Char('M')) * 24;
    header->resizeSection(0, name);
    // The larger of heading and sample text, so that a long translated heading is not cut either.
    header->resizeSection(1, std::max(header->sectionSizeHint(1), size));
    header->resizeSection(2, std::max(header->sectionSizeHint(2), type));
    header->resizeSection(3, std::max(header->sectionSizeHint(3), date));
    // The places beside the list wide enough for their names.
    const int side = metrics.horizontalAdvance(QLatin1Char('M')) * 12;
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({side, name + size + type + date});
    // Section widths are read back from the header, since a heading may have made a column wider
    // than its sample.
    const int wanted = side + name + header->sectionSize(1) + header->sectionSize(2) +
                       header->sectionSize(3) + 80;  // frames, margins, the scroll bar
    int width = std::max(dialog.sizeHint().width(), wanted);
    int height = std::max(dialog.sizeHint().height(), 440);
    if (const QScreen* screen = dialog.screen()) {
        // The screen limit comes after the minimum and wins over it: with 400 pixels of height
        // available, the wanted 440 becomes 360.
        width = std::min(width, screen->availableGeometry().width() - 40);
        height = std::min(height, screen->availableGeometry().height() - 40);
    }
    dialog.resize(width, height);
    // Once a folder is read, the columns after the name take their contents'
    // width and the name column gives up what the view lacks.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr)
        return;
    // With view as the context object the connection ends when the view is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        QHeaderView* columns = view->header();
        int others = 0;
        for (int i = 1; i < columns->count(); ++i) {
            const int before = columns->sectionSize(i);
            view->resizeColumnToContents(i);
            if (columns->sectionSize(i) < before)
                columns->resizeSection(i, before);
            others += columns->sectionSize(i);
        }
        // With a viewport of 600 and other columns of 420, room is 180 and a name column of 240
        // shrinks to 180. If room were 50 and an M 10 wide, it would stop at 120.
        const int room = view->viewport()->width() - others;
        const int least = view->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12;
        if (columns->sectionSize(0) > room)
            columns->resizeSection(0, std::max(room, least));
    });
}

}  // namespace

FileDialogRequest FileRequestOf(FileKind kind, Language language, const QString& folder) {
    const FileKindInfo& info = FileKindInfoOf(kind);
    return FileDialogRequest{
        .folder = folder,
        .filter = QString::fromStdString(QtFileFilter(kind, language)),
        .defaultSuffix = info.save
                             ? QString::fromUtf8(info.extension.data(),
                                                 static_cast<qsizetype>(info.extension.size()))
                             : QString(),
        .save = info.save,
        .readOnly = !info.save,
    };
}

QString AskForFile(QWidget* parent, Language language, const FileDialogRequest& request) {
    UseQtTranslations(language);
    QFileDialog dialog(parent, QString(), request.folder, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Keeps Qt's dialog from renaming or deleting files and from creating folders while the user
    // only picks one.
    if (request.readOnly)
        dialog.setOption(QFileDialog::ReadOnly);
    // Only Qt's own dialog has widgets; a desktop's dialog sizes itself.
    WidenForColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace pelorix
