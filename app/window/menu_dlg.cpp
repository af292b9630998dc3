#include "app/window/menu_dlg.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "app/window/menu_accessible.h"
#include "app/window/skin_keyboard.h"
#include "app/window/skin_painter.h"
#include "app/window/warning_dlg.h"
#include "app/window/window_shower.h"
#include "ui/menu_keys.h"

namespace pelorix {
namespace {

// On Wayland, popups of their parent window: a compositor places a window
// only as a popup, relative to its parent (a tool window would land wherever
// the compositor likes). The tool-tip kind takes neither the focus nor a grab,
// so the menus stay open when the pointer leaves them and the main window
// still gets its presses. On X11 that kind never became viewable under a
// window manager, so there the menus stay tool windows, placed where they are
// asked to be.
Qt::WindowFlags PopupFlags() {
    const Qt::WindowFlags kind =
        QGuiApplication::platformName() == QStringLiteral("wayland") ? Qt::ToolTip : Qt::Tool;
    return kind | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
           Qt::NoDropShadowWindowHint;
}
// The submenu closes itself this long after a choice, unless it went with its menu.
constexpr int kSubMenuCloseDelayMs = 10;

SkinPoint ToSkin(QPoint p) {
    return {p.x(), p.y()};
}

QRect RowRect(const MenuGeometry& geometry, int row) {
    return {0, (row - 1) * geometry.itemHeight, geometry.width, geometry.itemHeight};
}

}  // namespace

SkinPopup::SkinPopup(QWidget* parent) : QWidget(parent, PopupFlags()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole window
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void SkinPopup::PaintSteps(const MenuGeometry& geometry, const std::vector<DrawStep>& steps,
                           PictureCache& pictures, const QFont& font) {
    const QSize size(geometry.width, geometry.windowHeight);
    if (size.isEmpty())
        return;
    ResetFrame(frame_, size, devicePixelRatioF());
    ExecuteFrame(frame_, steps, pictures, font);
    QPainter(this).drawImage(0, 0, frame_);
}

bool SkinPopup::event(QEvent* event) {
    // Neither menu takes the focus, and a change of the active window must not
    // repaint them: a paint of the function menu rebuilds its submenu.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return true;
    return QWidget::event(event);
}

void SkinPopup::mouseMoveEvent(QMouseEvent* event) {
    TakeHover(event->position().toPoint());
}

void SkinPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        PressAt(event->position().toPoint());
}

void SkinPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ReleaseAt(event->position().toPoint());
}

FunctionMenuShared& FunctionMenuSharedState::Of(QWidget* owner) {
    if (owner == nullptr) {
        static FunctionMenuShared unowned;
        return unowned;
    }
    auto* state = owner->findChild<FunctionMenuSharedState*>(QString(), Qt::FindDirectChildrenOnly);
    if (state == nullptr)
        state = new FunctionMenuSharedState(owner);
    return state->values;
}

QPoint MenuAnchorOf(const QWidget* window, const SkinRegion& buttonRegion) {
    return window->mapToGlobal(QPoint(buttonRegion.x, buttonRegion.y + buttonRegion.height));
}

CMenuDlg::CMenuDlg(QWidget* owner, const SkinLayout& layout, PictureCache& pictures,
                   const QFont& font, int slot, MenuContext context)
    : SkinPopup(owner),
      owner_(owner),
      layout_(layout),
      pictures_(pictures),
      font_(font),
      slot_(slot),
      context_(std::move(context)),
      shared_(FunctionMenuSharedState::Of(owner)) {
    setObjectName(QStringLiteral("MainMenuDlg"));
    const QImage& mask = pictures_.Get(QString::fromUtf8(kFunctionMenuPictures.mask));
    geometry_ = FunctionMenuGeometry(mask.width(), mask.height());
    labels_ = FunctionMenuLabels(layout_);
    InstallMenuAccessibility();
    if (owner_ != nullptr)
        owner_->installEventFilter(this);
}

CMenuDlg::~CMenuDlg() {
    Q_EMIT closed();
}

void CMenuDlg::ShowAt(QPoint anchor) {
    OnFunctionMenuOpened(shared_);
    // The shown part wholly on the screen of the anchor.
    const QPoint at =
        FitOnScreen(QRect(anchor, QSize(geometry_.width, geometry_.windowHeight)), anchor)
            .topLeft();
    setGeometry(at.x(), at.y(), kFunctionMenuWindowWidth, kFunctionMenuWindowHeight);
    setMask(QRegion(0, 0, geometry_.width, geometry_.windowHeight));
    show();
}

QRect CMenuDlg::EntryRect(int entry) const {
    return RowRect(geometry_, entry);
}

bool CMenuDlg::eventFilter(QObject* watched, QEvent* event) {
    // The owner's paint carries out the close a submenu choice asked for.
    if (watched == owner_ && event->type() == QEvent::Paint && TakeMenuCloseRequest(shared_)) {
        hide();
        deleteLater();  // the submenu that asked may still be on the stack
    }
    return false;
}

void CMenuDlg::paintEvent(QPaintEvent*) {
    PaintSteps(geometry_,
               ComposeMenuFrame(kFunctionMenuPictures, geometry_, labels_, shared_.menuHover,
                                shared_.menuPressed),
               pictures_, font_);
    RefreshSubMenu();
}

void CMenuDlg::RefreshSubMenu() {
    // Every paint replaces the submenu: the hovered category's opens anew.
    if (subMenu_ != nullptr) {
        subMenu_->hide();
        subMenu_->deleteLater();
        subMenu_ = nullptr;
    }
    if (!PaintOpensSubMenu(shared_))
        return;
    const int entry = shared_.menuHover;
    subMenu_ = new CSubMenuDlg(this, entry);
    const SkinPoint at = SubMenuTopLeft(entry, ToSkin(mapToGlobal(QPoint(0, 0))), geometry_,
                                        static_cast<int>(context_.macroNames.size()));
    subMenu_->OpenAt(QPoint(at.x, at.y));
    if (announceSubMenu_ && shared_.keyInSubMenu) {
        announceSubMenu_ = false;
        AnnounceItemFocus(subMenu_, shared_.subMenuKeyItem - 1);
    }
}

void CMenuDlg::TakeHover(QPoint point) {
    if (OnFunctionMenuMove(shared_, geometry_, ToSkin(point)))
        update();
}

void CMenuDlg::PressAt(QPoint point) {
    // A click may come without a move before it.
    TakeHover(point);
    OnFunctionMenuPress(shared_);
    update();
}

void CMenuDlg::ReleaseAt(QPoint point) {
    TakeHover(point);
    const int code = OnFunctionMenuRelease(shared_);
    update();
    if (code == 0)
        return;
    const QPointer<CMenuDlg> self(this);
    Q_EMIT functionChosen(slot_, code);
    if (self == nullptr)
        return;
    hide();
    deleteLater();
}

CMenuDlg::KeyOutcome CMenuDlg::KeyPress(int qtKey) {
    const std::optional<MenuKey> key = MenuKeyOf(SkinKeyCodeOf(qtKey));
    return key ? KeyPress(*key) : KeyOutcome::Ignored;
}

CMenuDlg::KeyOutcome CMenuDlg::KeyPress(MenuKey key) {
    CSubMenuDlg* sub = subMenu_;
    const MenuKeyAction action = OnMenuKey(shared_, sub != nullptr ? sub->hoveredItem() : kNoRegion,
                                           static_cast<int>(context_.macroNames.size()), key);
    // Keys act at the middle of the row, through the pointer's own handling.
    const auto middle = [](const QRect& row) { return row.center(); };
    switch (action.what) {
        case MenuKeyDo::Nothing:
            break;
        case MenuKeyDo::HighlightEntry:
        case MenuKeyDo::ShutSubMenu:
            TakeHover(middle(EntryRect(action.row)));
            ApplyMenuKey(shared_, action);
            update();  // the paint shuts a submenu
            AnnounceItemFocus(this, action.row - 1);
            break;
        case MenuKeyDo::OpenSubMenu:
            ApplyMenuKey(shared_, action);
            announceSubMenu_ = true;
            update();  // the paint opens the submenu
            break;
        case MenuKeyDo::HighlightItem:
            ApplyMenuKey(shared_, action);
            if (sub != nullptr) {
                sub->TakeHover(middle(sub->ItemRect(action.row)));
                AnnounceItemFocus(sub, action.row - 1);
            }
            break;
        case MenuKeyDo::ChooseEntry:
            PressAt(middle(EntryRect(action.row)));
            ReleaseAt(middle(EntryRect(action.row)));
            break;
        case MenuKeyDo::ChooseItem:
            if (sub != nullptr) {
                sub->PressAt(middle(sub->ItemRect(action.row)));
                sub->ReleaseAt(middle(sub->ItemRect(action.row)));
            }
            break;
        case MenuKeyDo::CloseMenu:
            return KeyOutcome::CloseMenu;
    }
    return KeyOutcome::Handled;
}

void CMenuDlg::ChooseFromSubMenu(int code) {
    const QPointer<CMenuDlg> self(this);
    Q_EMIT functionChosen(slot_, code);
    if (self == nullptr)
        return;
    // Hidden now; destroyed by the owner's paint, which it asks for at once.
    close();
    if (owner_ != nullptr)
        owner_->repaint();
}

CSubMenuDlg::CSubMenuDlg(CMenuDlg* menu, int entry) : SkinPopup(menu), menu_(menu) {
    const QImage& mask = menu_->pictures_.Get(QString::fromUtf8(kSubMenuPictures.mask));
    const int macroCount = static_cast<int>(menu_->context_.macroNames.size());
    state_ = OnSubMenuOpened(menu_->shared_, entry, mask.width(), mask.height(), macroCount);
    labels_ = SubMenuLabels(entry, menu_->layout_, menu_->context_.macroNames);
}

void CSubMenuDlg::OpenAt(QPoint topLeft) {
    if (state_.geometry.windowHeight <= 0) {
        setGeometry(topLeft.x(), topLeft.y(), kSubMenuWindowWidth, kSubMenuWindowHeight);
        return;
    }
    const QSize shown(state_.geometry.width, state_.geometry.windowHeight);
    QPoint at = topLeft;
    // Past the screen's right edge it opens on the menu's left side instead.
    const QRect fitted = FitOnScreen(QRect(at, shown), at);
    if (fitted.x() < at.x())
        at.setX(menu_->mapToGlobal(QPoint(0, 0)).x() - shown.width());
    at = FitOnScreen(QRect(at, shown), topLeft).topLeft();
    // A Wayland compositor keeps a popup on its output by moving it, and
    // wlroots flips it around its anchor point, onto the menu: there the
    // window is no larger than what it shows, so it moves only when that
    // does not fit.
    const QSize window = QGuiApplication::platformName() == QStringLiteral("wayland")
                             ? shown
                             : QSize(kSubMenuWindowWidth, kSubMenuWindowHeight);
    setGeometry(QRect(at, window));
    setMask(QRegion(0, 0, state_.geometry.width, state_.geometry.windowHeight));
    show();
}

QRect CSubMenuDlg::ItemRect(int item) const {
    return RowRect(state_.geometry, item);
}

void CSubMenuDlg::paintEvent(QPaintEvent*) {
    PaintSteps(
        state_.geometry,
        ComposeMenuFrame(kSubMenuPictures, state_.geometry, labels_, state_.hover, state_.pressed),
        menu_->pictures_, menu_->font_);
}

void CSubMenuDlg::TakeHover(QPoint point) {
    if (OnSubMenuMove(state_, menu_->shared_, ToSkin(point)))
        update();
}

void CSubMenuDlg::PressAt(QPoint point) {
    TakeHover(point);
    OnSubMenuPress(state_);
    update();
}

void CSubMenuDlg::ReleaseAt(QPoint point) {
    TakeHover(point);
    const int code = OnSubMenuRelease(state_, menu_->shared_);
    update();
    if (code == 0)
        return;
    const QPointer<CSubMenuDlg> self(this);
    menu_->ChooseFromSubMenu(code);
    if (self == nullptr)
        return;
    QTimer::singleShot(kSubMenuCloseDelayMs, this, [this] {
        hide();
        deleteLater();
    });
}

CMenuDlg* OpenFunctionMenu(QWidget* owner, const SkinLayout& layout, PictureCache& pictures,
                           const QFont& font, int slot, bool needsWarning,
                           const SkinRegion& buttonRegion, MenuContext context) {
    const QPoint anchor = MenuAnchorOf(owner, buttonRegion);
    if (needsWarning) {
        WarningDlg warning(owner, layout, pictures, font);
        if (warning.Run(anchor) == kWarningCancel)
            return nullptr;
    }
    auto* menu = new CMenuDlg(owner, layout, pictures, font, slot, std::move(context));
    menu->ShowAt(anchor);
    return menu;
}

}  // namespace pelorix
