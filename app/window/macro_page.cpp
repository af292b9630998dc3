/*
 * Builds the macro page's four controls on the main window, styles them and keeps them in step
 * with the controller. Data flows both ways: signals report what the user typed or chose to
 * controller_, and a MacroPageView given to Show is written back into the widgets. While the page
 * writes, syncing_ and signal blockers keep its own changes from returning as user choices. Create
 * and Destroy bracket the controls' life and tell the controller of it; the page can exist without
 * them, so the methods that reach the stored controls check for them first.
 */
#include "app/window/macro_page.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QSignalBlocker>
#include <memory>
#include <mutex>
#include <utility>

#include "actions/key_mapping.h"
#include "app/window/evdev_keyboard_grab.h"
#include "app/window/file_dialogs.h"
#include "app/window/key_event_vk.h"
#include "app/window/plx_menu.h"
#include "app/window/ui_text.h"
#include "config/program_paths.h"
#include "macros/macro_file.h"

namespace pelorix {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// right and bottom are exclusive, so the rectangle is built from a size: left 10 and right 110
// give a width of 100. QRect's two-corner constructor would include the right corner and give 101.
QRect RectOf(const SkinControlRect& r) {
    return QRect(QPoint(r.rect.left, r.rect.top),
                 QSize(r.rect.right - r.rect.left, r.rect.bottom - r.rect.top));
}

void SetSelectedRow(QListWidget* list, int row) {
    if (row >= 0 && row < list->count()) {
        // The highlight and the focus frame on the same line, whatever was selected before.
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    } else {
        // A row out of range, -1 included, means that nothing is selected. The current row and the
        // highlight are separate in Qt, so both are cleared.
        list->setCurrentRow(-1);
        list->clearSelection();
    }
}

std::vector<std::string> LinesOf(const QListWidget* list) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

}  // namespace

// --- MacroPage ---

MacroPage::MacroPage(QWidget* window, DriverState& state, UiState& ui, const SkinLayout& layout,
                     std::string userFolder)
    : QObject(window),
      window_(window),
      state_(state),
      ui_(ui),
      layout_(layout),
      userFolder_(std::move(userFolder)),
      timeOfDay_(CurrentTimeOfDayMs),
      evdevGrab_(new EvdevKeyboardGrab(this)) {
    connect(evdevGrab_, &EvdevKeyboardGrab::keyEvent, this, &MacroPage::RecordEvdevKey);
}

MacroPage::~MacroPage() {
    // Runs before QObject's destructor deletes the page's children, so evdevGrab_ still exists at
    // this point.
    ReleaseKeyboard();
}

void MacroPage::StyleControl(QWidget* control, int controlId, const char* name) const {
    control->setObjectName(QString::fromLatin1(name));
    // A dynamic property lets the id be read from any widget without knowing its class.
    control->setProperty("controlId", controlId);
    // Black background and white text in the language's font, on all four.
    QPalette palette = control->palette();
    // Each colour group is set, so that the background stays black when the window loses the focus
    // or the control is disabled.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) {
        palette.setColor(QPalette::Active, role, Qt::black);
        palette.setColor(QPalette::Inactive, role, Qt::black);
        palette.setColor(QPalette::Disabled, role, Qt::black);
    }
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        palette.setColor(QPalette::Active, role, Qt::white);
        palette.setColor(QPalette::Inactive, role, Qt::white);
        // Gray marks a control that takes no input, such as the repeat box when SyncControls
        // disables it.
        palette.setColor(QPalette::Disabled, role, Qt::gray);
    }
    control->setPalette(palette);
    control->setAutoFillBackground(true);
    control->setFont(font_);
}

// The lists in the skin's colours: black with white text, a dark scroll
// track with an orange thumb, orange selection, and lines tall enough for
// the font's descenders (the underscore of "Left_Key").
QString MacroPage::ListStyleSheet() const {
    const QFontMetrics metrics(font_);
    // The first arg fills %1, the lowest marker; the second fills %2 and %3 together, wherever
    // they occur. With a line spacing of 15 the lines are at least 18 pixels high.
    return QStringLiteral(
               "QListWidget { background: black; color: white; border: none; outline: none; }"
               "QListWidget::item { min-height: %1px; padding: 0px 2px; border: none; }"
               "QListWidget::item:selected { background: %2; color: black; }"
               "QScrollBar:vertical { background: %3; width: 12px; margin: 0px; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 16px; margin: 1px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
               " { height: 0px; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
               " { background: none; }")
        .arg(metrics.lineSpacing() + 3)
        .arg(kListAccent.name(), kListTrack.name());
}

void MacroPage::SetFont(const QFont& font) {
    // Stored first, because ListStyleSheet measures font_ and Create uses it for controls made
    // later. Lists already shown need a new sheet, as their line height is written into it as a
    // number.
    font_ = font;
    for (QWidget* list :
         {static_cast<QWidget*>(macroList_.data()), static_cast<QWidget*>(eventList_.data())}) {
        if (list != nullptr)
            list->setStyleSheet(ListStyleSheet());
    }
    for (QWidget* control :
         {static_cast<QWidget*>(repeatCountBox_.data()),
          static_cast<QWidget*>(macroNameBox_.data()), static_cast<QWidget*>(macroList_.data()),
          static_cast<QWidget*>(eventList_.data())}) {
        if (control != nullptr)
            control->setFont(font_);
    }
}

void MacroPage::Create() {
    // A second call while the controls exist does nothing, so there is no second set over the
    // first.
    if (created() || window_ == nullptr)
        return;

    auto* repeatCount = new QLineEdit(window_);
    StyleControl(repeatCount, kRepeatCountBoxId, "repeatCountBox");
    repeatCount->setGeometry(RectOf(layout_.repeatCountEditRect));
    repeatCount->setAlignment(Qt::AlignCenter);
    repeatCount->setFrame(false);
    repeatCountBox_ = repeatCount;

    auto* macroName = new QLineEdit(window_);
    StyleControl(macroName, kMacroNameBoxId, "macroNameBox");
    macroName->setGeometry(RectOf(layout_.macroNameEditRect));
    macroName->setAlignment(Qt::AlignCenter);
    macroName->setFrame(false);
    macroNameBox_ = macroName;

    // Neither list has a menu of its own; the main window's must not open over them.
    auto* macros = new QListWidget(window_);
    StyleControl(macros, kMacroListId, "macroList");
    macros->setGeometry(RectOf(layout_.macroListRect));
    macros->setFrameShape(QFrame::NoFrame);
    macros->setSelectionMode(QAbstractItemView::SingleSelection);
    macros->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    macros->setContextMenuPolicy(Qt::PreventContextMenu);
    macros->setStyleSheet(ListStyleSheet());
    macroList_ = macros;

    auto* events = new CEditableListBox(window_);
    StyleControl(events, kEventListId, "eventList");
    events->setGeometry(RectOf(layout_.eventListRect));
    events->setFrameShape(QFrame::NoFrame);
    events->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    events->setContextMenuPolicy(Qt::PreventContextMenu);
    events->setStyleSheet(ListStyleSheet());
    eventList_ = events;

    // textEdited reports only the user's typing, not setText, so SyncControls can fill both boxes
    // without a guard here.
    connect(repeatCount, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.RepeatTyped(text.toStdString()); });
    connect(macroName, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.NameTyped(text.toStdString()); });
    // Unlike textEdited, currentRowChanged also fires when the program moves the selection;
    // syncing_ filters that out here and for the event list below.
    connect(macros, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_)
            controller_.MacroChosen(row);
    });
    connect(events, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_)
            controller_.EventChosen(row);
    });
    connect(events, &CEditableListBox::rightButtonReleased, this,
            &MacroPage::OnEventListRightClick);
    connect(events, &CEditableListBox::editEnded, this, &MacroPage::OnEndEdit);

    for (QWidget* control : {static_cast<QWidget*>(repeatCount), static_cast<QWidget*>(macroName),
                             static_cast<QWidget*>(macros), static_cast<QWidget*>(events)}) {
        // A child added to a window that is already visible stays hidden until it is shown.
        control->show();
    }
    // Told last, when all four controls are stored and connected, so a view shown in answer finds
    // them ready.
    controller_.ControlsCreated();
}

void MacroPage::Destroy() {
    // The lists are cut off first: a row change or the end of an edit during their destruction
    // must not reach the controller.
    if (eventList_ != nullptr)
        eventList_->disconnect(this);
    if (macroList_ != nullptr)
        macroList_->disconnect(this);
    // Deleting a null pointer does nothing, so this also works when the controls were not created.
    delete repeatCountBox_.data();
    delete macroNameBox_.data();
    delete macroList_.data();
    delete eventList_.data();
    controller_.ControlsDestroyed();
}

void MacroPage::OnMacrosLoaded() {
    controller_.OnMacrosLoaded();
}

// The event list can be refreshed alone, which leaves the two edit boxes and the macro list
// untouched.
void MacroPage::Show(const MacroPageView& view, bool eventListOnly) {
    if (eventListOnly)
        SyncEventList(view);
    else
        SyncControls(view);
}

void MacroPage::FocusMacroList() {
    if (macroList_ != nullptr)
        macroList_->setFocus();
}

void MacroPage::FocusEventList() {
    if (eventList_ != nullptr)
        eventList_->setFocus();
}

void MacroPage::SyncControls(const MacroPageView& view) {
    if (!created())
        return;
    syncing_ = true;
    {
        // The blocker's scope ends with the macro list; the edit boxes below keep their signals.
        const QSignalBlocker blockList(macroList_.data());
        std::vector<std::string> names = LinesOf(macroList_);
        // Rebuilt only when the names differ, since clearing the list would also lose its scroll
        // position. The selection is set in either case.
        if (names != view.macroNames) {
            macroList_->clear();
            for (const std::string& name : view.macroNames)
                macroList_->addItem(Q(name));
        }
        SetSelectedRow(macroList_, view.macroSelection);
    }
    // setText moves the cursor to the end, so equal text is not written again; otherwise a refresh
    // would disturb someone typing in the middle of the name.
    if (macroNameBox_->text() != Q(view.nameText))
        macroNameBox_->setText(Q(view.nameText));
    if (repeatCountBox_->text() != Q(view.repeatText))
        repeatCountBox_->setText(Q(view.repeatText));
    repeatCountBox_->setEnabled(view.repeatEnabled);
    // Cleared before the call below, because SyncEventList sets and clears the flag itself.
    syncing_ = false;
    SyncEventList(view);
}

void MacroPage::SyncEventList(const MacroPageView& view) {
    if (!created())
        return;
    syncing_ = true;
    // The blocker silences the list's signals for every receiver until the function returns, while
    // syncing_ guards the page's own row handler.
    const QSignalBlocker block(eventList_.data());
    const std::vector<std::string>& lines = view.events.lines;
    const std::vector<std::string> shown = LinesOf(eventList_);
    // While recording lines are only ever appended; keep what is shown then.
    const bool prefix =
        shown.size() <= lines.size() && std::equal(shown.begin(), shown.end(), lines.begin());
    // With A, B shown and A, B, C wanted, only C is added. With A, C wanted, or only A, the list
    // is cleared and filled anew. The size test above comes first because std::equal would
    // otherwise read past the end of lines.
    if (!prefix)
        eventList_->clear();
    for (std::size_t i = prefix ? shown.size() : 0; i < lines.size(); ++i)
        eventList_->addItem(Q(lines[i]));
    // Set after the lines are in, since a row beyond the current count would be taken as no
    // selection.
    SetSelectedRow(eventList_, view.eventSelection);
    syncing_ = false;
}

void MacroPage::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pelorix"), text, QMessageBox::Ok, window_);
    // exec runs an event loop of its own and returns once the box is closed, so other events are
    // still handled meanwhile.
    box.exec();
}

std::optional<std::filesystem::path> MacroPage::AskForMacroFile(bool save) {
    const QString file =
        AskForFile(window_, language(),
                   FileRequestOf(save ? FileKind::MacroExport : FileKind::MacroImport, language(),
                                 Q(userFolder_)));
    // A cancelled dialog becomes nullopt, so the caller does not have to tell an empty path from a
    // chosen one.
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

}  // namespace pelorix
