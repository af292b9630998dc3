/*
 * Edits its own list of application rules, held in editor_, and mirrors it in a list widget where
 * row n shows rule n. The buttons change editor_ first and then call Refill, which rebuilds the
 * rows, selects one and brings the buttons and name suggestions up to date. Changing the selected
 * rule's profile rewrites just that row. OK and Cancel only close the dialog with a result; the
 * edited rules stay readable through rules().
 */
#include "app/window/app_profiles_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window/macro_page.h"
#include "app/window/ui_text.h"
#include "config/settings_file.h"

namespace pelorix {

namespace {

QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// %1 is the accent colour and %2 the track colour. Both are filled in by one arg call, which
// replaces every occurrence, so a new rule can use either marker without touching the call.
QString StyleSheet() {
    return QStringLiteral(
               "QDialog { background: black; }"
               "QLabel { color: white; }"
               "QListWidget { background: black; color: white; border: 1px solid %2;"
               " outline: none; }"
               "QListWidget::item { padding: 3px 4px; }"
               // Every state of a selected rule black on orange, whatever
               // the desktop's theme gives a focused, hovered or inactive one.
               "QListWidget::item:selected, QListWidget::item:selected:active,"
               " QListWidget::item:selected:!active, QListWidget::item:selected:hover,"
               " QListWidget::item:selected:focus { background: %1; color: black; }"
               "QComboBox, QLineEdit { background: black; color: white; border: 1px solid %2;"
               " padding: 2px 4px; selection-background-color: %1; selection-color: black; }"
               "QComboBox QAbstractItemView { background: black; color: white;"
               " selection-background-color: %1; selection-color: black; }"
               "QPushButton { background: %2; color: white; border: 1px solid %1;"
               " padding: 4px 12px; }"
               "QPushButton:hover { background: %1; color: black; }"
               "QPushButton:focus { border-color: white; }"
               "QPushButton:disabled { color: gray; border-color: %2; }")
        .arg(kListAccent.name(), kListTrack.name());
}

}  // namespace

AppProfilesDialog::AppProfilesDialog(Language language, std::vector<AppRule> rules,
                                     const std::vector<FocusedApp>& running, QWidget* parent,
                                     const QString& setupHint)
    : QDialog(parent), language_(language), editor_(std::move(rules)), running_(running) {
    // Picks the wording for the dialog's language. The literals are converted as UTF-8, which the
    // Chinese ones need.
    const auto text = [language](const char* english, const char* chinese) {
        return ByLanguage(language, QString::fromUtf8(english), QString::fromUtf8(chinese));
    };
    setObjectName(QStringLiteral("appProfilesDialog"));
    setWindowTitle(text("Application profiles", "应用程序配置"));
    setStyleSheet(StyleSheet());

    auto* intro =
        new QLabel(text("The first rule that matches the application in front chooses "
                        "the profile. Every other application gets the profile chosen "
                        "by hand.",
                        "前台应用程序按第一条匹配的规则使用配置；其他应用程序使用手动选择的配置。"),
                   this);
    intro->setWordWrap(true);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ruleList"));
    // Styles that draw a selection from the palette rather than the style
    // sheet take the same colours.
    QPalette colours = list_->palette();
    // The list's selection turns Inactive when the window loses the focus, so both groups are set
    // or the row would change colour then.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, kListAccent);
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    list_->setPalette(colours);
    list_->setMinimumSize(420, 180);

    up_ = new QPushButton(text("Up", "上移"), this);
    down_ = new QPushButton(text("Down", "下移"), this);
    remove_ = new QPushButton(text("Remove", "删除"), this);
    selectedProfile_ = new QComboBox(this);
    profile_ = new QComboBox(this);
    // Both boxes hold profile n at index n - 1, so the handlers add 1 when reading an index: index
    // 2 is profile 3.
    for (QComboBox* box : {selectedProfile_, profile_}) {
        for (int n = 1; n <= kProfileCount; ++n)
            box->addItem(text("Profile %1", "配置 %1").arg(n));
    }
    auto* side = new QVBoxLayout;
    side->addWidget(selectedProfile_);
    side->addWidget(up_);
    side->addWidget(down_);
    side->addWidget(remove_);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(side);

    kind_ = new QComboBox(this);
    // The order counts: index 1 is read as Executable and any other index as WindowClass, both
    // when adding a rule and when filling the suggestions.
    kind_->addItem(U(AppMatchKindText(AppMatchKind::WindowClass, language)));
    kind_->addItem(U(AppMatchKindText(AppMatchKind::Executable, language)));
    name_ = new QComboBox(this);
    // Editable, so an application without a window now can be typed in.
    name_->setEditable(true);
    name_->setMinimumWidth(180);
    name_->lineEdit()->setPlaceholderText(text("application", "应用程序"));
    add_ = new QPushButton(text("Add", "添加"), this);
    auto* adding = new QHBoxLayout;
    adding->addWidget(kind_);
    adding->addWidget(name_, 1);
    adding->addWidget(profile_);
    adding->addWidget(add_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Cancel", "取消"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    if (!setupHint.isEmpty()) {
        auto* hint = new QLabel(setupHint, this);
        hint->setObjectName(QStringLiteral("setupHint"));
        hint->setWordWrap(true);
        // The command is there to be copied into a terminal.
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(kListAccent.name()));
        layout->addWidget(hint);
    }
    layout->addLayout(middle);
    layout->addLayout(adding);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelectionChanged(); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { FillSuggestions(); });
    connect(add_, &QPushButton::clicked, this, [this] {
        const auto kind =
            kind_->currentIndex() == 1 ? AppMatchKind::Executable : AppMatchKind::WindowClass;
        // Add gives back the row of the rule, or nothing when it takes none; then the list and the
        // typed name stay as they were.
        const auto at =
            editor_.Add(kind, name_->currentText().toStdString(), profile_->currentIndex() + 1);
        if (at) {
            // Cleared before Refill, because FillSuggestions puts back whatever text it finds in
            // the box.
            name_->clearEditText();
            Refill(static_cast<int>(*at));
        }
    });
    connect(up_, &QPushButton::clicked, this, [this] {
        // OnSelectionChanged enables this button only for rows above 0, so the cast does not meet
        // the -1 that Selected gives for no selection. The returned row keeps the moved rule
        // selected.
        Refill(static_cast<int>(editor_.MoveUp(static_cast<std::size_t>(Selected()))));
    });
    connect(down_, &QPushButton::clicked, this, [this] {
        // Enabled only while a rule follows the selected one, so here too a row is selected.
        Refill(static_cast<int>(editor_.MoveDown(static_cast<std::size_t>(Selected()))));
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int at = Selected();
        editor_.Remove(static_cast<std::size_t>(at));
        // Selects the rule that moved into the gap, or the new last one. Removing row 2 of three
        // leaves two rules, and min(2, 1) selects row 1; removing the only rule gives min(0, -1),
        // which selects nothing.
        Refill(std::min(at, static_cast<int>(editor_.rules().size()) - 1));
    });
    // The side's profile box edits the selected rule.
    connect(selectedProfile_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int at = Selected();
        // Only this row's text is renewed, and only when SetProfile reports true; a Refill would
        // rebuild the whole list for one changed number.
        if (at >= 0 && editor_.SetProfile(static_cast<std::size_t>(at), index + 1))
            list_->item(at)->setText(U(DescribeAppRule(editor_.rules()[at], language_)));
    });

    // Starts on the first rule. Refill also sets the button states and fills the suggestions, so
    // it has to come after all the controls exist.
    Refill(editor_.rules().empty() ? -1 : 0);
}

// The selected row as an index into the rules, or -1. The check against the rule count keeps
// callers from indexing past the rules if list and editor differ.
int AppProfilesDialog::Selected() const {
    const int row = list_->currentRow();
    return row >= 0 && row < static_cast<int>(editor_.rules().size()) ? row : -1;
}

void AppProfilesDialog::Refill(int select) {
    // clear and setCurrentRow would each emit currentRowChanged and run OnSelectionChanged on a
    // half-built list. It is called once by hand below instead.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const AppRule& rule : editor_.rules())
        list_->addItem(U(DescribeAppRule(rule, language_)));
    list_->setCurrentRow(select);
    OnSelectionChanged();
    FillSuggestions();
}

void AppProfilesDialog::OnSelectionChanged() {
    const int at = Selected();
    const int count = static_cast<int>(editor_.rules().size());
    up_->setEnabled(at > 0);
    // With three rules, row 1 can move down (2 < 3) but row 2 cannot (3 < 3 fails).
    down_->setEnabled(at >= 0 && at + 1 < count);
    remove_->setEnabled(at >= 0);
    selectedProfile_->setEnabled(at >= 0);
    if (at >= 0) {
        // Showing the rule's profile must not look like a choice by the user, or the box's handler
        // would write it back into the rule.
        const QSignalBlocker blocker(selectedProfile_);
        selectedProfile_->setCurrentIndex(editor_.rules()[static_cast<std::size_t>(at)].profile -
                                          1);
    }
}

void AppProfilesDialog::FillSuggestions() {
    const auto kind =
        kind_->currentIndex() == 1 ? AppMatchKind::Executable : AppMatchKind::WindowClass;
    // clear empties the edit field too and the first added item fills it, so the typed text is
    // kept here and put back at the end.
    const QString typed = name_->currentText();
    const QSignalBlocker blocker(name_);
    name_->clear();
    // Asked for again on each call with the current rules, as these change while the dialog is
    // open; running_ stays as it was given at the start.
    for (const AppSuggestion& s : SuggestApps(running_, editor_.rules())) {
        if (s.kind == kind)
            name_->addItem(U(s.name));
    }
    name_->setEditText(typed);
}

}  // namespace pelorix
