#pragma once
// The application's ordinary popup menus, the macro event list's context
// menu, the tray menu and the window's menu, in both languages and in the
// skin's look: every item as wide as its text in the menu's font plus margins
// (and the arrow of a submenu item), 20 high or the font's height if more (a
// separator 1), drawn like a row of the function menu's submenu at rest and
// hovered, with its labels' colours (white, red when hovered).
// Each action carries its command identifier as QAction::data, so callers
// dispatch by identifier: -1 on an action that opens a submenu, 0 on a separator.

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QSize>
#include <cstdint>
#include <memory>

#include "config/language.h"

namespace pelorix {

// Command identifiers, the same in both languages' menus. Tray menu:
inline constexpr int kCmdTrayExitDriver = 32800;
inline constexpr int kCmdTrayShowWindow = 32801;
// Opens the application profiles dialog (both languages, tray and window menus).
inline constexpr int kCmdAppProfiles = 32900;

// The main window's own right-click menu (a borderless window has no system
// menu): the system menu's About and Minimize, with the tray menu's commands
// so the program can be ended where no tray exists.
inline constexpr int kCmdWindowAbout = 0x0010;
inline constexpr int kCmdWindowMinimize = 0xF020;
// Offered while a factory reset can be undone.
inline constexpr int kCmdUndoFactoryReset = 0x0030;

inline constexpr int kSubMenuItemId = -1;
inline constexpr int kSeparatorItemId = 0;

enum class TrayCommand : std::uint8_t { None, ShowWindow, ExitDriver, AppProfiles };
TrayCommand TrayCommandOf(int id);

// The identifier an action carries; 0 for none.
int CommandIdOf(const QAction* action);

// The menus' colours and rows, from the skin's submenu pictures so that they
// look like the function menu.
struct PlxMenuLook {
    QImage rest;   // an item at rest: one submenu row, its top line included
    QImage hover;  // an item under the pointer or the keys
    QColor panel;  // behind the items
    QColor line;   // the line between rows; a separator is drawn in it
    QColor frame;  // the outline of the menu
    QColor text;
    QColor hoverText;
};
// From the submenu's normal and hover pictures: their second row without
// the outline's columns (its top line is the line between rows), the
// outline's colour from the top edge. Null pictures give the look of the
// shipped skin in plain colours.
PlxMenuLook PlxMenuLookOf(const QImage& normal, const QImage& over);

// The look: item sizes and drawing of QMenu items and of the panel around them.
class PlxMenuStyle : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;
    // One instance serves every menu.
    static PlxMenuStyle* Instance();

    // The skin folder whose submenu pictures give the look; read at the next
    // drawing. Empty: the plain look.
    void SetSkinFolder(const QString& folder);
    const PlxMenuLook& look() const;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;

  private:
    QString folder_;
    mutable bool lookStale_ = true;
    mutable PlxMenuLook look_;
};

// The text's real width (trailing spaces count) plus the indent, a right
// margin and, for a submenu item, the arrow's room; a separator is 1 high.
QSize PlxItemSize(const QFontMetrics& metrics, const QString& text, bool separator, bool subMenu);

inline constexpr int kPlxTextIndent = 10;
// Room a submenu item keeps at its right for the arrow.
inline constexpr int kPlxArrowReserve = 16;
inline constexpr int kPlxTextRightMargin = 8;

class CPlxMenu : public QMenu {
    Q_OBJECT
  public:
    explicit CPlxMenu(const QString& title, QWidget* parent = nullptr);

    QAction* AddCommand(const QString& text, int id);
    CPlxMenu* AddSubMenu(const QString& title);
    QAction* AddSeparatorItem();
};

// The menus as shown: the tray menu's and the event list menu's popup.
std::unique_ptr<QMenu> MakeTrayMenu(Language language);
std::unique_ptr<QMenu> MakeEventListMenu(Language language);
// windowShown: the window is on screen, so "Show Window" would do nothing and is left out.
std::unique_ptr<QMenu> MakeWindowMenu(Language language, bool windowShown);

}  // namespace pelorix
