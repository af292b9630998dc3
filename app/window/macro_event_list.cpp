// The event list's context menu and the pause edited in place.

#include <QMenu>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <mutex>

#include "app/window/macro_page.h"
#include "app/window/plx_menu.h"

namespace pelorix {

namespace {

// Every command of a menu tree, so a choice is seen however the menu closes.
void ForEachAction(QMenu* menu, const std::function<void(QAction*)>& f) {
    // A submenu's own entry is not passed to f, only the commands inside it, at whatever depth.
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            ForEachAction(action->menu(), f);
        } else {
            f(action);
        }
    }
}

}  // namespace

void MacroPage::OnEventListRightClick(QPoint viewportPos, QPoint globalPos) {
    if (!created())
        return;
    // An empty list has no line to measure, so the font's height stands in.
    const int itemHeight = eventList_->count() > 0
                               ? eventList_->visualItemRect(eventList_->item(0)).height()
                               : eventList_->fontMetrics().height();
    const int topLine = eventList_->verticalScrollBar()->value();
    const int line = LineAtPoint(itemHeight, topLine, viewportPos.y());
    const bool inside = eventList_->viewport()->rect().contains(viewportPos);
    if (controller_.RightClickEventList(line, inside))
        ShowEventListMenu(globalPos);
}

void MacroPage::ShowEventListMenu(QPoint globalPos) {
    std::unique_ptr<QMenu> menu = MakeEventListMenu(language());
    if (menu == nullptr)
        return;
    int chosen = 0;
    // The handlers write to a local by reference, so the menu must be gone before this function
    // returns; the reset below sees to that.
    ForEachAction(menu.get(), [&chosen](QAction* action) {
        QObject::connect(action, &QAction::triggered, action,
                         [&chosen, action] { chosen = CommandIdOf(action); });
    });
    // A null result leaves alone what a triggered handler has already stored.
    if (QAction* action = menu->exec(globalPos))
        chosen = CommandIdOf(action);
    // The menu is destroyed before the command runs; the number chosen no longer depends on its
    // actions.
    menu.reset();
    if (chosen > 0)
        RunEventListCommand(chosen);
}

void MacroPage::BeginEdit() {
    if (eventList_ != nullptr)
        eventList_->SendCharacter(kEditRequestCode);
}

// EndEdit has already put a committed text into the line, so the line is read here, not the box.
// After a cancel it still holds the old text; with no valid line the controller gets nullopt.
void MacroPage::OnEndEdit() {
    if (!created())
        return;
    const int line = controller_.eventListState().selectedLine;
    std::optional<std::string> text;
    if (line >= 0 && line < eventList_->count())
        text = eventList_->item(line)->text().toStdString();
    controller_.EditEnded(text);
}

}  // namespace pelorix
