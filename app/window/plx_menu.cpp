/*
 * Builds the tray, window and event list menus and paints them in the skin's look through a proxy
 * style. The Make functions fill a CPlxMenu whose actions carry command ids as their data;
 * CommandIdOf reads an id back and TrayCommandOf maps it to a TrayCommand. Each CPlxMenu uses the
 * one PlxMenuStyle, which measures rows with PlxItemSize and takes row pictures and colours from
 * PlxMenuLookOf. That look is built at the first drawing after SetSkinFolder and then kept for all
 * the menus.
 */
#include "app/window/plx_menu.h"

#include "app/window/ui_text.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <array>
#include <cmath>

#include "macros/event_list_edit.h"
#include "macros/event_list_menu.h"
#include "macros/macro_table.h"
#include "ui/function_menu.h"
#include "ui/tray_menu_texts.h"

namespace pelorix {
namespace {

// The least height of a row; PlxItemSize goes above it for a tall font.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 1;
// Width of the triangle and half its height: it is 4 pixels wide and reaches 4 above and 4 below
// its middle.
constexpr int kArrowSize = 4;
// Columns at each side of a row picture kept at their width.
constexpr int kRowCap = 6;
// Wide enough for two caps of kRowCap with a plain middle between them, which DrawRow stretches.
constexpr int kPlainRowWidth = 32;
// The shipped skin's submenu rows, for a menu drawn without a skin.
const QColor kPlainLine{42, 49, 62};
const QColor kPlainRest{27, 31, 40};
// The hover colours go with kHoveredLabelText only by choice of look; nothing computes one from
// the other.
const QColor kPlainHover{55, 36, 20};
const QColor kPlainHoverLine{171, 101, 39};
const QColor kPlainMark{255, 138, 28};
const QColor kPlainFrame{58, 66, 82};
// The function menu's label colours.
const QColor kLabelText{255, 255, 255};
const QColor kHoveredLabelText{255, 0, 0};

constexpr std::array<std::uint8_t, 3> kButtonKeys = {kLeftMouseKey, kRightMouseKey,
                                                     kMiddleMouseKey};

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A row picture over r: its top line one pixel high, the rest stretched
// to the height; at the sides a few columns keep their width (the hover
// row's mark at its left), the middle is stretched to the width.
void DrawRow(QPainter* painter, const QImage& row, const QRect& r) {
    if (row.isNull() || r.isEmpty())
        return;
    const int w = row.width();
    const int h = row.height();
    // The limits keep the two caps from overlapping in the picture or in the target. A 32-pixel
    // picture on a 100-pixel row gives min(6, 10, 50) = 6, so the middle 20 columns are stretched
    // to 88.
    const int cap = std::min({kRowCap, w / 3, r.width() / 2});
    const int middle = w - 2 * cap;
    const int stretched = r.width() - 2 * cap;
    // Draws one horizontal slice of the picture as left cap, stretched middle and right cap. A
    // slice without height is skipped, as the second one is for a picture one pixel high.
    const auto band = [&](int sourceY, int sourceH, int targetY, int targetH) {
        if (sourceH <= 0 || targetH <= 0)
            return;
        painter->drawImage(QRect(r.left(), targetY, cap, targetH), row,
                           QRect(0, sourceY, cap, sourceH));
        painter->drawImage(QRect(r.left() + cap, targetY, stretched, targetH), row,
                           QRect(cap, sourceY, middle, sourceH));
        painter->drawImage(QRect(r.left() + cap + stretched, targetY, cap, targetH), row,
                           QRect(w - cap, sourceY, cap, sourceH));
    };
    band(0, 1, r.top(), 1);
    // With a 20-pixel picture on a 24-pixel row, its lower 19 lines fill 23 pixels while the top
    // line stays one pixel high.
    band(1, h - 1, r.top() + 1, r.height() - 1);
}

// Makes a row in the layout DrawRow expects: the separating line on top, the fill below. An
// invalid mark colour means no mark; a valid one fills columns 1 to 3, inside the cap, so
// stretching the row does not widen it.
QImage PlainRow(const QColor& line, const QColor& fill, const QColor& mark) {
    QImage row(kPlainRowWidth, kItemHeight, QImage::Format_RGB32);
    row.fill(fill);
    QPainter p(&row);
    p.fillRect(0, 0, row.width(), 1, line);
    if (mark.isValid())
        p.fillRect(1, 1, 3, row.height() - 1, mark);
    return row;
}

// Points right, with its tip 2 pixels short of r.right(): for a right edge at 99 the base is at 93
// and the tip at 97. It changes the painter's pen and brush, which the caller has to restore.
void DrawSubMenuArrow(QPainter* painter, const QRect& r, const QColor& colour) {
    const int x = r.right() - kArrowSize - 2;
    const int y = r.center().y();
    const QPoint points[] = {{x, y - kArrowSize}, {x + kArrowSize, y}, {x, y + kArrowSize}};
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(points, 3);
}

// A text's position chooses its command: insert i, button b, then 0 for down and 1 for up. The
// texts and kEventListInsertCommands must therefore keep the same order, or an entry would send
// another entry's command.
void AddInsertMenus(CPlxMenu& menu, const EventListMenuTexts& texts) {
    for (std::size_t i = 0; i < texts.inserts.size(); ++i) {
        const EventListInsertItems& insert = texts.inserts[i];
        CPlxMenu* sub = menu.AddSubMenu(U(insert.title));
        for (std::size_t b = 0; b < insert.buttons.size(); ++b) {
            const EventListButtonItems& button = insert.buttons[b];
            CPlxMenu* actions = sub->AddSubMenu(U(button.button));
            actions->AddCommand(U(button.down), kEventListInsertCommands[i][b][0]);
            actions->AddCommand(U(button.up), kEventListInsertCommands[i][b][1]);
        }
    }
}

}  // namespace

// The window menu uses these same three ids, so its entries can be mapped here too. Any other id
// gives None.
TrayCommand TrayCommandOf(int id) {
    switch (id) {
        case kCmdAppProfiles:
            return TrayCommand::AppProfiles;
        case kCmdTrayShowWindow:
            return TrayCommand::ShowWindow;
        case kCmdTrayExitDriver:
            return TrayCommand::ExitDriver;
        default:
            return TrayCommand::None;
    }
}

// A null action, which QMenu::exec returns when the menu is dismissed, gives 0, and so does an
// action without data.
int CommandIdOf(const QAction* action) {
    return action == nullptr ? 0 : action->data().toInt();
}

QSize PlxItemSize(const QFontMetrics& metrics, const QString& text, bool separator, bool subMenu) {
    // The width of 1 leaves the menu's width to its other items.
    if (separator)
        return {1, kSeparatorHeight};
    // Measured as drawn: a mnemonic's ampersand takes no room.
    QString shown = text;
    // Removes an ampersand unless another follows it: "&Show" is measured as "Show", and "A && B"
    // as "A & B".
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int width = metrics.horizontalAdvance(shown) + kPlxTextIndent + kPlxTextRightMargin +
                      (subMenu ? kPlxArrowReserve : 0);
    // The font decides once it is taller than 16 pixels: a height of 18 gives a row of 22, one of
    // 14 stays at 20.
    return {width, std::max(kItemHeight, metrics.height() + 4)};
}

PlxMenuLook PlxMenuLookOf(const QImage& normal, const QImage& over) {
    PlxMenuLook look;
    look.text = kLabelText;
    look.hoverText = kHoveredLabelText;
    const int rowHeight = normal.height() / kSubMenuPictureRows;
    // Both pictures are cut with the same rectangle, so their sizes must agree. Two missing
    // pictures also have equal sizes, hence the separate null test. If any test fails, the whole
    // look is the plain one, never a mix.
    if (normal.isNull() || over.size() != normal.size() || rowHeight < 2 || normal.width() < 8) {
        look.rest = PlainRow(kPlainLine, kPlainRest, QColor());
        look.hover = PlainRow(kPlainHoverLine, kPlainHover, kPlainMark);
        look.panel = kPlainRest;
        look.line = kPlainLine;
        look.frame = kPlainFrame;
        return look;
    }
    // Row 2: row 1's top line is the outline's.
    const QRect row(1, rowHeight, normal.width() - 2, rowHeight);
    look.rest = normal.copy(row).convertToFormat(QImage::Format_RGB32);
    look.hover = over.copy(row).convertToFormat(QImage::Format_RGB32);
    // Sampled in the middle column, away from the outline at the sides. With rows 20 pixels high,
    // the line comes from y 20, the panel from y 30 and the frame from y 0.
    const int middle = normal.width() / 2;
    look.line = normal.pixelColor(middle, rowHeight);
    look.panel = normal.pixelColor(middle, rowHeight + rowHeight / 2);
    look.frame = normal.pixelColor(middle, 0);
    return look;
}

// Reads nothing yet; look() loads the pictures when next asked. Setting the same folder again also
// forces a reload.
void PlxMenuStyle::SetSkinFolder(const QString& folder) {
    folder_ = folder;
    lookStale_ = true;
}

// The result is kept even when the pictures could not be read, so a plain look stays until
// SetSkinFolder is called again.
const PlxMenuLook& PlxMenuStyle::look() const {
    if (lookStale_) {
        lookStale_ = false;
        const auto picture = [&](const char* name) {
            // Without a folder the path would begin at the file system's root; null images select
            // the plain look instead.
            return folder_.isEmpty() ? QImage()
                                     : QImage(folder_ + QLatin1Char('/') + QString::fromUtf8(name));
        };
        look_ = PlxMenuLookOf(picture(kSubMenuPictures.normal), picture(kSubMenuPictures.over));
    }
    return look_;
}

// QWidget::setStyle takes no ownership, so the application object is made the parent, and it must
// exist before the first call. The QPointer clears itself when the style is deleted, so a later
// application gets a new style instead of a dangling pointer.
PlxMenuStyle* PlxMenuStyle::Instance() {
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
            // The size Qt proposes is ignored for menu items; width and height come from the
            // item's own font and text, with the same indent drawControl uses.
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
    const PlxMenuLook& skin = look();
    // The render hint, pen and brush set below must not leak into the next item drawn with this
    // painter.
    painter->save();
    const QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // One unbroken line across the menu, as between the submenu's rows.
        painter->fillRect(r, skin.line);
        painter->restore();
        return;
    }
    // Qt sets this state for the current item, whether the mouse or the keyboard chose it.
    const bool hovered = (item->state & State_Selected) != 0;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    DrawRow(painter, hovered ? skin.hover : skin.rest, r);
    const QColor& text = hovered ? skin.hoverText : skin.text;
    painter->setPen(text);
    // TextShowMnemonic takes the ampersand out of the text, which is why PlxItemSize leaves it out
    // of the width.
    painter->drawText(r.adjusted(kPlxTextIndent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                      item->text);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        DrawSubMenuArrow(painter, r, text);
    painter->restore();
}

void PlxMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelMenu) {
        painter->fillRect(option->rect, look().panel);
        return;
    }
    if (element == PE_FrameMenu) {
        painter->save();
        painter->setPen(look().frame);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are
        // reduced to keep the right and bottom lines inside the menu.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int PlxMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
    // A one-pixel outline and the items right inside it, as the submenu's.
    switch (metric) {
        case PM_MenuPanelWidth:
            // Leaves exactly the room for the outline that drawPrimitive draws.
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

CPlxMenu::CPlxMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    // A style set on a widget does not pass to its children, so each submenu sets it here for
    // itself.
    setStyle(PlxMenuStyle::Instance());
    // Marks the entry that opens this menu, so CommandIdOf returns this id for it rather than the
    // 0 of an action without data.
    menuAction()->setData(kSubMenuItemId);
}

QAction* CPlxMenu::AddCommand(const QString& text, int id) {
    QAction* action = addAction(text);
    action->setData(id);
    return action;
}

CPlxMenu* CPlxMenu::AddSubMenu(const QString& title) {
    // addMenu does not take ownership, so the parent given here is what deletes the submenu.
    auto* sub = new CPlxMenu(title, this);
    addMenu(sub);
    return sub;
}

QAction* CPlxMenu::AddSeparatorItem() {
    QAction* action = addSeparator();
    action->setData(kSeparatorItemId);
    return action;
}

// The caller owns the menu, and its actions are deleted with it. Any language but English gets the
// Chinese texts.
std::unique_ptr<QMenu> MakeTrayMenu(Language language) {
    const TrayMenuTexts& texts = language == Language::English ? kTrayEnglish : kTrayChinese;
    auto menu = std::make_unique<CPlxMenu>(U(texts.title));
    menu->AddCommand(U(texts.show), kCmdTrayShowWindow);
    menu->AddCommand(U(texts.exit), kCmdTrayExitDriver);
    menu->AddSeparatorItem();
    menu->AddCommand(AppProfilesMenuText(language), kCmdAppProfiles);
    return menu;
}

std::unique_ptr<QMenu> MakeWindowMenu(Language language, bool windowShown) {
    const bool english = language == Language::English;
    const TrayMenuTexts& tray = english ? kTrayEnglish : kTrayChinese;
    auto menu = std::make_unique<CPlxMenu>(QStringLiteral("Pelorix"));
    // Show is offered only while the window is hidden. It carries the tray menu's id, as do exit
    // and the profiles entry, so one handler can serve both menus.
    if (!windowShown)
        menu->AddCommand(U(tray.show), kCmdTrayShowWindow);
    menu->AddCommand(U(tray.minimise), kCmdWindowMinimize);
    menu->AddCommand(U(tray.exit), kCmdTrayExitDriver);
    menu->AddSeparatorItem();
    menu->AddCommand(AppProfilesMenuText(language), kCmdAppProfiles);
    menu->AddCommand(english ? QStringLiteral("About Pelorix...") : U("关于 Pelorix..."),
                     kCmdWindowAbout);
    return menu;
}

std::unique_ptr<QMenu> MakeEventListMenu(Language language) {
    const EventListMenuTexts& texts = EventListMenuTextsOf(language);
    auto menu = std::make_unique<CPlxMenu>(U(texts.title));
    // The insert submenus come first, each opening a submenu per button with its down and up
    // commands.
    AddInsertMenus(*menu, texts);
    menu->AddCommand(U(texts.modify), kCmdModifyDelay);
    menu->AddCommand(U(texts.remove), kCmdDelete);
    return menu;
}

}  // namespace pelorix
