/*
 * Presents the skinned popups to Qt's accessibility layer as a popup or dialog with one child per
 * row or button. InstallMenuAccessibility registers a factory that wraps a matching window in
 * SkinPopupAccessible, which makes its children on demand. Both levels answer from SkinItemsOf,
 * which reads the window's present labels, hover and geometry, so no copy of that state has to be
 * kept in step. AnnounceItemFocus takes the same path from window to child to report a highlight
 * move. Child indexes count from 0, while the dialogs count their rows from 1.
 */
#include "app/window/menu_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "app/window/leaf_accessible.h"
#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/ui_text.h"
#include "app/window/warning_dlg.h"

namespace pelorix {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

// Row numbers from 1 go to the callbacks and are compared with hover, but the result is indexed
// from 0. With three labels and hover 2, items[1] is the highlighted one. A hover outside 1 to the
// label count highlights nothing.
std::vector<SkinItem> MenuRows(const std::vector<std::string>& labels, int hover,
                               const std::function<QRect(int)>& rowRect,
                               const std::function<bool(int)>& hasPopup) {
    std::vector<SkinItem> items;
    for (int row = 1; row <= static_cast<int>(labels.size()); ++row) {
        items.push_back(SkinItem{.role = QAccessible::MenuItem,
                                 .name = Text(labels[static_cast<std::size_t>(row - 1)]),
                                 .rect = rowRect(row),
                                 .highlighted = row == hover,
                                 .hasPopup = hasPopup(row)});
    }
    return items;
}

// A row or button of a skinned popup, looked up in its window each time.
class SkinItemAccessible : public LeafAccessible<QWidget> {
  public:
    // Holds a position rather than an item, so after the window's labels change the same interface
    // describes whatever now stands at that index.
    SkinItemAccessible(QWidget* window, int index) : LeafAccessible(window), index_(index) {}

    bool isValid() const override { return Item().has_value(); }
    QAccessible::Role role() const override {
        const auto item = Item();
        return item ? static_cast<QAccessible::Role>(item->role) : QAccessible::NoRole;
    }
    QString text(QAccessible::Text t) const override {
        const auto item = Item();
        return item && t == QAccessible::Name ? item->name : QString();
    }
    QRect rect() const override {
        const auto item = Item();
        if (!item)
            return {};
        // The item's rectangle is in window coordinates and accessibility clients expect screen
        // coordinates; the corner is mapped and the size kept.
        return {window_->mapToGlobal(item->rect.topLeft()), item->rect.size()};
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto item = Item();
        if (!item) {
            // The window has gone or has fewer items now; the client is told so instead of getting
            // a stale state.
            s.invalid = true;
            return s;
        }
        s.focusable = item->pressable;
        s.selectable = item->role == QAccessible::MenuItem;
        // The menus do not accept window focus, so the highlight stands in for it. A highlighted
        // warning button is thus focused too, but selected is kept for menu items.
        s.focused = item->highlighted;
        s.selected = item->highlighted && item->role == QAccessible::MenuItem;
        s.hasPopup = item->hasPopup;
        return s;
    }

  private:
    std::optional<SkinItem> Item() const {
        if (window_.isNull())
            return std::nullopt;
        const std::vector<SkinItem> items = SkinItemsOf(window_);
        // The index was in range when the child was made, but the list is built anew on each call
        // and may have become shorter.
        if (index_ < 0 || index_ >= static_cast<int>(items.size()))
            return std::nullopt;
        return items[static_cast<std::size_t>(index_)];
    }

    int index_;
};

class SkinPopupAccessible : public QAccessibleWidget {
  public:
    SkinPopupAccessible(QWidget* window, QAccessible::Role role)
        : QAccessibleWidget(window, role) {}
    // The children were registered with QAccessible, which owns them from then on, so they are
    // removed by id and not deleted directly.
    ~SkinPopupAccessible() override {
        for (const auto& [index, id] : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(SkinItemsOf(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Returning the registered child keeps pointers stable, which indexOfChild relies on when
        // it compares them. If the id no longer resolves to an interface, a new child is made and
        // its id replaces the old one.
        if (const auto found = ids_.find(index); found != ids_.end()) {
            if (QAccessibleInterface* existing = QAccessible::accessibleInterface(found->second))
                return existing;
        }
        auto* created = new SkinItemAccessible(widget(), index);
        ids_[index] = QAccessible::registerAccessibleInterface(created);
        return created;
    }
    int indexOfChild(const QAccessibleInterface* item) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i) == item)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override { return ChildAtPoint(*this, x, y); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // The warning has no name here, so it falls through to the widget's own text.
            if (QString name = PopupName(widget()); !name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }

  private:
    // Child index to registered id; mutable because the const child() fills it on first use.
    mutable std::map<int, QAccessible::Id> ids_;
};

// The interface language of the main window that owns a popup.
Language LanguageOf(const QWidget* popup) {
    // The search begins at the parent and climbs, so the main window need not be the direct owner.
    // A popup without such an ancestor gets English.
    for (QWidget* w = popup->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* window = qobject_cast<CPelorixDlg*>(w))
            return window->driverState().language.load();
    }
    return Language::English;
}

}  // namespace

QString PopupName(const QWidget* window) {
    // A function menu is named after its button, a submenu after its category.
    if (const auto* menu = qobject_cast<const CMenuDlg*>(window))
        return FunctionMenuName(menu->slot(), LanguageOf(menu));
    if (const auto* sub = qobject_cast<const CSubMenuDlg*>(window)) {
        const auto* menu = qobject_cast<const CMenuDlg*>(sub->parentWidget());
        // Entries count from 1. An entry of 0 would wrap to a huge unsigned value, which the size
        // test below rejects, leaving the name empty.
        const auto row = static_cast<std::size_t>(sub->entry() - 1);
        if (menu != nullptr && row < menu->labels().size())
            return Text(menu->labels()[row]);
    }
    return {};
}

namespace {

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (qobject_cast<CMenuDlg*>(object) != nullptr || qobject_cast<CSubMenuDlg*>(object) != nullptr)
        return new SkinPopupAccessible(static_cast<QWidget*>(object), QAccessible::PopupMenu);
    if (qobject_cast<WarningDlg*>(object) != nullptr)
        return new SkinPopupAccessible(static_cast<QWidget*>(object), QAccessible::Dialog);
    // Null tells Qt that this factory does not handle the object, so it goes on to its other ways
    // of finding an interface.
    return nullptr;
}

}  // namespace

std::vector<SkinItem> SkinItemsOf(const QWidget* window) {
    if (const auto* menu = qobject_cast<const CMenuDlg*>(window)) {
        // Whether an entry has a submenu depends on the current macro count: one whose submenu
        // would have no items is reported without a popup. The lambdas run before MenuRows
        // returns, so holding the bare menu pointer is fine.
        return MenuRows(
            menu->labels(), menu->hoveredEntry(), [menu](int row) { return menu->EntryRect(row); },
            [menu](int row) { return SubMenuItemCount(row, menu->macroCount()) > 0; });
    }
    if (const auto* sub = qobject_cast<const CSubMenuDlg*>(window)) {
        return MenuRows(
            sub->labels(), sub->hoveredItem(), [sub](int row) { return sub->ItemRect(row); },
            [](int) { return false; });
    }
    if (const auto* warning = qobject_cast<const WarningDlg*>(window)) {
        std::vector<SkinItem> items;
        const SkinLayout& layout = warning->layout();
        for (std::size_t k = 0; k < kWarningEntryCount; ++k) {
            const SkinRegion& r = layout.warningRegions[k];
            const bool button = k < 2;  // OK, Cancel, then the message
            // hover() counts from 1: a value of 2 highlights k = 1, Cancel. The message at k = 2
            // is static text, neither highlighted nor pressable, and so not focusable.
            items.push_back(
                SkinItem{.role = button ? QAccessible::Button : QAccessible::StaticText,
                         .name = Text(layout.warningLabels[k]),
                         .rect = QRect(r.x, r.y, r.width, r.height),
                         .highlighted = button && warning->hover() == static_cast<int>(k) + 1,
                         .pressable = button});
        }
        return items;
    }
    return {};
}

void InstallMenuAccessibility() {
    // Each CMenuDlg constructor calls this; the flag lets the first call install the factory and
    // turns later ones into no-ops.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&Factory); });
}

void AnnounceItemFocus(QWidget* window, int index) {
    // With no assistive client active, this avoids building and registering interfaces on each key
    // press.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(window);
    if (popup == nullptr)
        return;
    // The index counts from 0, so callers pass the row minus 1: row 3 is child 2. An index outside
    // the current items yields null and nothing is announced.
    if (QAccessibleInterface* item = popup->child(index)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace pelorix
