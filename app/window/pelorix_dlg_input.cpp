// The window's input: the pointer over the skin's regions, the keyboard, and
// the menu a right click opens.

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
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/status_blink.h"

#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace pelorix {

// The menu is built afresh for each request, and its entries depend on the language, on whether
// the window is showing, on the bus control and on whether a reset can be undone. The chosen id is
// then offered to three handlers in turn: the tray commands, the bus control, and the window's own
// commands.
void CPelorixDlg::contextMenuEvent(QContextMenuEvent* event) {
    const Language language = state_.language.load();
    std::unique_ptr<QMenu> menu = MakeWindowMenu(language, isVisible() && !isMinimized());
    // The extra entries need the CPlxMenu interface. For another kind of menu the cast gives null,
    // and the menu opens without them.
    auto* plx = dynamic_cast<CPlxMenu*>(menu.get());
    if (plx != nullptr && bus_)
        bus_->AddMenuEntry(*plx, language);
    if (plx != nullptr && CanUndoFactoryReset(UserFolder(), language)) {
        plx->AddSeparatorItem();
        plx->AddCommand(UndoFactoryResetMenuText(language), kCmdUndoFactoryReset);
    }
    // The menu takes the pointer without a leave: the region under it is no longer hovered.
    ClearPointerLooks();
    const int chosen = CommandIdOf(menu->exec(event->globalPos()));
    // Only the id is needed from here on, so the menu is gone before a command opens a dialog or
    // closes the window.
    menu.reset();
    switch (TrayCommandOf(chosen)) {
        case TrayCommand::ShowWindow:
            ShowFromTray();
            return;
        case TrayCommand::ExitDriver:
            CloseMainWindow();
            return;
        case TrayCommand::AppProfiles:
            EditAppProfiles();
            return;
        case TrayCommand::None:
            break;
    }
    // bus_ is tested again because exec() ran a nested event loop, in which StopWorkers may have
    // reset it since the entries were added.
    if (bus_ && bus_->HandleMenuCommand(chosen))
        return;
    if (chosen == kCmdWindowMinimize) {
        showMinimized();
    } else if (chosen == kCmdUndoFactoryReset) {
        UndoFactoryReset();
    } else if (chosen == kCmdWindowAbout) {
        // arg() is applied to the text ByLanguage has picked, so the version fills %1 in either
        // language.
        QMessageBox::about(
            this,
            ByLanguage(language, QStringLiteral("About Pelorix"), QStringLiteral("关于 Pelorix")),
            ByLanguage(language,
                       QStringLiteral("Pelorix Version %1\n"
                                      "Configuration tool and driver of the ZENKO Z910K."),
                       QStringLiteral("Pelorix 版本 %1\nZENKO Z910K 的配置工具和驱动程序。"))
                .arg(QString::fromLatin1(kPelorixVersion)));
    }
}

// The hooks let the keyboard act through the same functions as the pointer. They capture this, so
// they must not be called once the window is gone.
SkinKeyboard::Hooks CPelorixDlg::KeyboardHooks() {
    SkinKeyboard::Hooks hooks;
    // A key click is a press and a release at one point. The press's commands run before the
    // release is worked out, so the release sees the state they left. The focus stop is asked for
    // afterwards, as the click may have changed it.
    hooks.click = [this](SkinPoint p) {
        Execute(OnPointerPress(ui_, layout_, state_, p));
        Execute(OnPointerRelease(ui_, layout_, state_, p));
        if (const FocusStop* stop = keyboard_->Current())
            AnnounceSkinChange(this, *stop);
    };
    hooks.focusMoved = [this](const FocusStop& stop) { AnnounceSkinFocus(this, stop); };
    hooks.isCurrentValue = [this](const FocusStop& stop) {
        // This lock is a plain mutex, so the hook must not be called by code that already holds
        // profileLock: it would wait for itself.
        std::lock_guard<std::mutex> guard(state_.profileLock);
        return IsCurrentValue(stop, state_.config, state_.currentProfile.load());
    };
    hooks.childControl = [this](int i) -> QWidget* {
        // The macro page is created during OnInitDialog; until then there is no child to give.
        if (!macroPage_)
            return nullptr;
        // The order is the meaning of the index: 0 is the repeat count, 1 the macro name, 2 the
        // macro list, 3 the event list. The caller must keep i within 0 to 3, as it is not checked
        // here.
        const std::array<QWidget*, 4> children = {macroPage_->repeatCountBox(),
                                                  macroPage_->macroNameBox(),
                                                  macroPage_->macroList(), macroPage_->eventList()};
        return children[static_cast<std::size_t>(i)];
    };
    // The result says whether the key was used up. With no menu object but functionMenuOpen still
    // set, Escape closes the menu and gives true, while other keys give false.
    hooks.menuKey = [this](MenuKey key) {
        if (functionMenu_.isNull()) {
            if (!ui_.functionMenuOpen || key != MenuKey::Escape)
                return false;
            Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
            return true;
        }
        // The outcome is kept by value, so functionMenu_ is not touched again after the close
        // command, which may remove it. CloseMenu counts as used, like every outcome but Ignored.
        const CMenuDlg::KeyOutcome outcome = functionMenu_->KeyPress(key);
        if (outcome == CMenuDlg::KeyOutcome::CloseMenu)
            Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
        return outcome != CMenuDlg::KeyOutcome::Ignored;
    };
    return hooks;
}

// Qt calls this for Tab (next is true) and Shift+Tab (false). Handing it to keyboard_ lets the
// focus walk the skin's stops, not just the child widgets.
bool CPelorixDlg::focusNextPrevChild(bool next) {
    return keyboard_->FocusNext(next);
}

void CPelorixDlg::keyPressEvent(QKeyEvent* event) {
    if (keyboard_->KeyPress(*event)) {
        event->accept();
        return;
    }
    // Esc and Enter never close the window; F10 would open no menu here either.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter || event->key() == Qt::Key_F10) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CPelorixDlg::mouseMoveEvent(QMouseEvent* event) {
    // The drag takes the global position, which stays meaningful while the window itself moves;
    // the skin's regions below are tested with the window's own coordinates.
    drag_->Moved(event->globalPosition().toPoint(), event->buttons() & Qt::LeftButton);
    const QPoint p = event->position().toPoint();
    const std::vector<RepaintArea> areas = OnPointerMove(ui_, layout_, SkinPoint{p.x(), p.y()});
    if (areas.empty())
        return;
    // One synchronous repaint of what the hover change altered, so the
    // highlight follows the pointer at the cost of a few rectangles.
    frame_.SetFont(LabelFont());
    FrameRef frame = PlanFrame();
    QRegion changed;
    for (const QRect& r : frame_.Changes(frame, rect()))
        changed |= r;
    // Only the first area decides: PaintRegion trims the repaint to paintRegion_, and another
    // value leaves the changed rectangles whole.
    if (areas.front() == RepaintArea::PaintRegion)
        changed &= paintRegion_;
    if (changed.isEmpty())
        return;
    composed_ = std::move(frame);  // the paint below draws this very frame
    repaint(changed);
    // repaint() paints before it returns, so the prepared frame can be dropped here. With update()
    // the paint would come later and find composed_ already empty.
    composed_.reset();
}

// Leaving, being blocked or deactivated, and opening the menu all end the hover through here.
// OnPointerLeave changes ui_ and names the areas to redraw, which are scheduled, not painted at
// once.
void CPelorixDlg::ClearPointerLooks() {
    for (RepaintArea area : OnPointerLeave(ui_))
        update(area == RepaintArea::PaintRegion ? paintRegion_ : QRegion(rect()));
}

void CPelorixDlg::leaveEvent(QEvent* event) {
    ClearPointerLooks();
    QWidget::leaveEvent(event);
}

void CPelorixDlg::enterEvent(QEnterEvent* event) {
    // Coming back at the very point it left, the pointer sends no move.
    const QPoint p = event->position().toPoint();
    for (RepaintArea area : OnPointerMove(ui_, layout_, SkinPoint{p.x(), p.y()}))
        update(area == RepaintArea::PaintRegion ? paintRegion_ : QRegion(rect()));
    QWidget::enterEvent(event);
}

bool CPelorixDlg::event(QEvent* event) {
    // A modal dialog or a popup takes the pointer without a leave first.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate)
        ClearPointerLooks();
    // The event still goes to the base class, which does Qt's normal handling and calls the
    // specific handlers, such as those in this class.
    return QWidget::event(event);
}

void CPelorixDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    keyboard_->PointerPressed();
    const QPoint p = event->position().toPoint();
    // The global point is stored before Execute, so a command from this press finds this press's
    // starting point and not the last one's.
    dragFrom_ = event->globalPosition().toPoint();
    Execute(OnPointerPress(ui_, layout_, state_, SkinPoint{p.x(), p.y()}));
}

// Only the left button counts, so letting go of the right one during a left drag does not end it.
// The drag is ended before the release's commands run.
void CPelorixDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    drag_->Released();
    const QPoint p = event->position().toPoint();
    Execute(OnPointerRelease(ui_, layout_, state_, SkinPoint{p.x(), p.y()}));
}

}  // namespace pelorix
