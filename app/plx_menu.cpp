/*
 * Builds the tray, window and event list menus in the chosen language and paints their items. A
 * Make function picks a table of texts and ids and fills a CPlxMenu, which keeps every entry's id
 * in its action's data; CommandIdOf reads it back, and TrayCommandOf turns a tray id into a
 * command. The menus share one PlxMenuStyle, which sizes items with PlxItemSize and draws them
 * itself. Sizing and drawing use the same indent, so they have to change together.
 */
#include "app/plx_menu.h"

#include "app/ui_text.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <array>
#include <cmath>

#include "macros/macro_table.h"

namespace pelorix {
namespace {

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 1;
constexpr int kArrowSize = 4;

// The menu resources: texts exactly as shipped, trailing spaces included.
struct TrayMenuTexts {
    const char* title;
    const char* show;
    int showId;
    const char* exit;
    int exitId;
};
constexpr TrayMenuTexts kTrayEnglish{"Menu_Tray", "Show Window", kCmdTrayShowWindow, "Exit Driver",
                                     kCmdTrayExitDriver};
constexpr TrayMenuTexts kTrayChinese{"托盘菜单", "显示窗口   ", kCmdTrayShowWindowCn, "关闭驱动",
                                     kCmdTrayExitDriverCn};

struct ButtonItems {
    const char* button;
    const char* down;
    int downId;
    const char* up;
    int upId;
};
struct InsertItems {
    const char* title;
    std::array<ButtonItems, 3> buttons;  // left, right, middle
};
struct EventListMenuTexts {
    const char* title;
    std::array<InsertItems, 2> inserts;  // before, after
    const char* modify;
    int modifyId;
    const char* remove;
    int removeId;
};
constexpr EventListMenuTexts kEventListEnglish{
    "MENU_CN",
    {{
        {"Add Forward",
         {{{"Left Button", "Down ", kCmdAddForwardLeftDown, "Up", kCmdAddForwardLeftUp},
           {"Right Button", "Down", kCmdAddForwardRightDown, "Up", kCmdAddForwardRightUp},
           {"Mid Button", "Down", kCmdAddForwardMidDown, "Up", kCmdAddForwardMidUp}}}},
        {"Add Backward",
         {{{"Left Button", "Down ", kCmdAddBackwardLeftDown, "Up", kCmdAddBackwardLeftUp},
           {"Right Button", "Down", kCmdAddBackwardRightDown, "Up", kCmdAddBackwardRightUp},
           {"Mid Button", "Down", kCmdAddBackwardMidDown, "Up", kCmdAddBackwardMidUp}}}},
    }},
    "Modify Delay",
    kCmdModifyDelay,
    "Delete",
    kCmdDelete};
constexpr EventListMenuTexts kEventListChinese{
    "插入菜单",
    {{
        {"项前插入    ",
         {{{"左键    ", "向下    ", kCmdAddForwardLeftDownCn, "向上", kCmdAddForwardLeftUpCn},
           {"右键", "向下    ", kCmdAddForwardRightDownCn, "向上", kCmdAddForwardRightUpCn},
           {"中键", "向下    ", kCmdAddForwardMidDownCn, "向上", kCmdAddForwardMidUpCn}}}},
        {"项后插入",
         {{{"左键   ", "向下  ", kCmdAddBackwardLeftDownCn, "向上", kCmdAddBackwardLeftUpCn},
           {"右键   ", "向下   ", kCmdAddBackwardRightDownCn, "向上", kCmdAddBackwardRightUpCn},
           {"中键   ", "向下   ", kCmdAddBackwardMidDownCn, "向上", kCmdAddBackwardMidUpCn}}}},
    }},
    "修改延迟",
    kCmdModifyDelayCn,
    "删除",
    kCmdDeleteCn};

constexpr std::array<std::uint8_t, 3> kButtonKeys = {kLeftMouseKey, kRightMouseKey,
                                                     kMiddleMouseKey};

// The tables hold plain char literals, so the Chinese entries come out right only while the
// compiler stores them as UTF-8.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A solid rectangle given by a corner and signed extents, the way a 3-D frame
// is drawn: negative extents reach back from the corner.
void FillExtent(QPainter* painter, int x, int y, int width, int height, const QColor& colour) {
    // With x 10 and width -1 the left edge is min(10, 9) = 9 and the width 1, so the strip covers
    // column 9.
    const QRect r(QPoint(std::min(x, x + width), std::min(y, y + height)),
                  QSize(std::abs(width), std::abs(height)));
    if (!r.isEmpty())
        painter->fillRect(r, colour);
}

// Top and left sides in one colour, then bottom and right in the other.
void Draw3dFrame(QPainter* painter, const QRect& r, const QColor& topLeft,
                 const QColor& bottomRight) {
    const int x = r.x();
    const int y = r.y();
    const int cx = r.width();
    const int cy = r.height();
    // The top and left strips stop one pixel short, leaving the top right and bottom left corners
    // to the second colour: at 10 columns the top covers 0 to 8, the right strip 9.
    FillExtent(painter, x, y, cx - 1, 1, topLeft);
    FillExtent(painter, x, y, 1, cy - 1, topLeft);
    FillExtent(painter, x + cx, y, -1, cy, bottomRight);
    FillExtent(painter, x, y + cy, cx, -1, bottomRight);
}

void DrawGradient(QPainter* painter, const QRect& r) {
    const int top = r.top();
    const int bottom = r.top() + r.height();
    // An empty rectangle never enters the loop, so PlxGradientRow is not asked to divide by a
    // height of zero.
    for (int y = top; y < bottom; ++y) {
        painter->fillRect(QRect(r.left(), y, r.width(), 1),
                          PlxGradientRow(kPlxGradientTop, kPlxGradientBottom, top, bottom, y));
    }
}

void DrawSubMenuArrow(QPainter* painter, const QRect& r) {
    const int x = r.right() - kArrowSize - 2;
    const int y = r.center().y();
    const QPoint points[] = {{x, y - kArrowSize}, {x + kArrowSize, y}, {x, y + kArrowSize}};
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawPolygon(points, 3);
}

// Two places by three buttons by two directions make twelve commands. The submenu pointers are
// borrowed; the parent menus own them.
void AddInsertMenus(CPlxMenu& menu, const EventListMenuTexts& texts) {
    for (const InsertItems& insert : texts.inserts) {
        CPlxMenu* sub = menu.AddSubMenu(U(insert.title));
        for (const ButtonItems& button : insert.buttons) {
            CPlxMenu* actions = sub->AddSubMenu(U(button.button));
            actions->AddCommand(U(button.down), button.downId);
            actions->AddCommand(U(button.up), button.upId);
        }
    }
}

}  // namespace

// Searches the tables of both languages, so an id resolves whichever language its menu was built
// in. An id found nowhere gives None.
TrayCommand TrayCommandOf(int id) {
    if (id == kCmdAppProfiles)
        return TrayCommand::AppProfiles;
    for (const TrayMenuTexts* texts : {&kTrayEnglish, &kTrayChinese}) {
        if (id == texts->showId)
            return TrayCommand::ShowWindow;
        if (id == texts->exitId)
            return TrayCommand::ExitDriver;
    }
    return TrayCommand::None;
}

// An action without data gives 0 as well, just like no action, because QVariant::toInt returns 0
// for an empty value.
int CommandIdOf(const QAction* action) {
    return action == nullptr ? 0 : action->data().toInt();
}

QSize PlxItemSize(const QFontMetrics& metrics, const QString& text, bool separator, bool subMenu) {
    if (separator)
        return {1, kSeparatorHeight};
    // Measured as drawn: a mnemonic's ampersand takes no room.
    QString shown = text;
    // "E&xit" is measured as "Exit"; in "A && B" the lookahead spares the first ampersand and the
    // second is removed, leaving the one that is drawn.
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int width = metrics.horizontalAdvance(shown) + kPlxTextIndent + kPlxTextRightMargin +
                      (subMenu ? kPlxArrowReserve : 0);
    // A font 14 pixels high gives max(20, 18) = 20, one 18 high gives 22.
    return {width, std::max(kItemHeight, metrics.height() + 4)};
}

// The colour of row y, where top is the first row and bottom lies one past the last. The two must
// differ, as their difference is the divisor.
QColor PlxGradientRow(QColor start, QColor end, int top, int bottom, int y) {
    const auto channel = [&](int from, int to) {
        // The step is cut to a whole number, so the end colour may not be reached: from 0 to 100
        // over 30 rows it is 3, and the last row has 87. A difference smaller than the row count
        // leaves the channel flat.
        const int step = static_cast<int>(static_cast<double>(to - from) / (bottom - top));
        // Wraps into 0 to 255; adding 256 corrects the negative remainder that % gives for a
        // negative value.
        return ((from + step * (y - top)) % 256 + 256) % 256;
    };
    return {channel(start.red(), end.red()), channel(start.green(), end.green()),
            channel(start.blue(), end.blue())};
}

PlxMenuStyle* PlxMenuStyle::Instance() {
    // QWidget::setStyle takes no ownership, so the application becomes the parent and has to exist
    // before the first call. When it deletes the style this pointer turns null, and a later call
    // makes a new one.
    static QPointer<PlxMenuStyle> instance;
    if (instance == nullptr) {
        instance = new PlxMenuStyle();
        instance->setParent(qApp);  // ends with the application
    }
    return instance;
}

QSize PlxMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                     const QSize& size, const QWidget* widget) const {
    if (type == CT_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            return PlxItemSize(item->fontMetrics, item->text,
                               item->menuItemType == QStyleOptionMenuItem::Separator,
                               item->menuItemType == QStyleOptionMenuItem::SubMenu);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void PlxMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || item == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Pen and brush change below, so both ways out after this line have to restore the painter.
    painter->save();
    QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        Draw3dFrame(painter, r.adjusted(kPlxSeparatorIndent, 0, 0, 0), kPlxSeparatorTopLeft,
                    kPlxSeparatorBottomRight);
        painter->restore();
        return;
    }
    if (item->state & State_Selected) {
        // A framed item with the gradient inside the frame.
        painter->setPen(Qt::black);
        painter->setBrush(Qt::white);
        // A one pixel pen draws the right and bottom lines just outside the given rectangle, hence
        // the -1 to keep the frame within the item.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        // An item 20 high leaves 18 gradient rows. The text and arrow use the shrunk rectangle
        // too, so selected text sits one pixel further right.
        r.adjust(1, 1, -1, -1);
        DrawGradient(painter, r);
    } else {
        painter->fillRect(r, kPlxItemColour);
    }
    painter->setPen(Qt::white);
    painter->drawText(r.adjusted(kPlxTextIndent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                      item->text);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        DrawSubMenuArrow(painter, r);
    painter->restore();
}

CPlxMenu::CPlxMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    // Qt does not pass a widget's style on to its children, so each submenu sets it here for
    // itself.
    setStyle(PlxMenuStyle::Instance());
    // The action that stands for this menu inside a parent menu carries a fixed id, which
    // CommandIdOf returns for it.
    menuAction()->setData(kSubMenuItemId);
}

QAction* CPlxMenu::AddCommand(const QString& text, int id) {
    QAction* action = addAction(text);
    action->setData(id);
    return action;
}

CPlxMenu* CPlxMenu::AddSubMenu(const QString& title) {
    // The parent given here owns the submenu, since addMenu does not take ownership.
    auto* sub = new CPlxMenu(title, this);
    addMenu(sub);
    return sub;
}

QAction* CPlxMenu::AddSeparatorItem() {
    QAction* action = addSeparator();
    action->setData(kSeparatorItemId);
    return action;
}

std::unique_ptr<QMenu> MakeTrayMenu(Language language) {
    const TrayMenuTexts& texts = language == Language::English ? kTrayEnglish : kTrayChinese;
    auto menu = std::make_unique<CPlxMenu>(U(texts.title));
    menu->AddCommand(U(texts.show), texts.showId);
    menu->AddCommand(U(texts.exit), texts.exitId);
    menu->AddSeparatorItem();
    menu->AddCommand(AppProfilesMenuText(language), kCmdAppProfiles);
    return menu;
}

std::unique_ptr<QMenu> MakeWindowMenu(Language language, bool windowShown) {
    const bool english = language == Language::English;
    const TrayMenuTexts& tray = english ? kTrayEnglish : kTrayChinese;
    auto menu = std::make_unique<CPlxMenu>(QStringLiteral("Pelorix"));
    // With the window shown this entry is left out, and the menu has four commands instead of
    // five.
    if (!windowShown)
        menu->AddCommand(U(tray.show), tray.showId);
    menu->AddCommand(english ? QStringLiteral("Minimize") : U("最小化"), kCmdWindowMinimize);
    menu->AddCommand(U(tray.exit), tray.exitId);
    menu->AddSeparatorItem();
    menu->AddCommand(AppProfilesMenuText(language), kCmdAppProfiles);
    menu->AddCommand(english ? QStringLiteral("About Pelorix...") : U("关于 Pelorix..."),
                     kCmdWindowAbout);
    return menu;
}

std::unique_ptr<QMenu> MakeEventListMenu(Language language) {
    const EventListMenuTexts& texts =
        language == Language::English ? kEventListEnglish : kEventListChinese;
    auto menu = std::make_unique<CPlxMenu>(U(texts.title));
    AddInsertMenus(*menu, texts);
    menu->AddCommand(U(texts.modify), texts.modifyId);
    menu->AddCommand(U(texts.remove), texts.removeId);
    return menu;
}

}  // namespace pelorix
