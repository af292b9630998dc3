#pragma once
// The skinned function menu of a mouse button (CMenuDlg) and the submenu of
// its categories (CSubMenuDlg): frameless windows above their owner, painted
// from the menu pictures, hovered by pointer moves and chosen by a click.
// Neither closes when the focus goes elsewhere; the owner destroys the
// function menu at its next press, and after a submenu choice at its next
// paint (the menu watches the owner's paints for that).

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/window/picture_cache.h"
#include "skin/skin_layout.h"
#include "ui/function_menu.h"
#include "ui/menu_keys.h"

namespace pelorix {

// What a function menu shows besides the layout's names.
struct MenuContext {
    std::vector<std::string> macroNames;  // the stored macros, macro k at index k
};

// The menus' state that outlives each menu; one per owner window, kept as its child.
class FunctionMenuSharedState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    static FunctionMenuShared& Of(QWidget* owner);

    FunctionMenuShared values;
};

// Just below the button's region, left-aligned with it, on the screen.
QPoint MenuAnchorOf(const QWidget* window, const SkinRegion& buttonRegion);

// What both menus are built on: a frameless popup above its parent that
// takes neither the focus nor activation changes, paints its whole window
// from one composed frame and answers the left button and pointer moves with
// TakeHover, PressAt and ReleaseAt.
class SkinPopup : public QWidget {
    Q_OBJECT
  public:
    explicit SkinPopup(QWidget* parent);

  protected:
    virtual void TakeHover(QPoint point) = 0;
    virtual void PressAt(QPoint point) = 0;
    virtual void ReleaseAt(QPoint point) = 0;
    // Draws steps into the frame, as large as the geometry's shown part, and
    // puts the frame on the window.
    void PaintSteps(const MenuGeometry& geometry, const std::vector<DrawStep>& steps,
                    PictureCache& pictures, const QFont& font);

    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage frame_;
};

class CSubMenuDlg;

class CMenuDlg : public SkinPopup {
    Q_OBJECT
  public:
    // The menu for button slot 1 ... 6. layout and pictures must outlive it;
    // font is the current language's label font.
    CMenuDlg(QWidget* owner, const SkinLayout& layout, PictureCache& pictures, const QFont& font,
             int slot, MenuContext context);
    ~CMenuDlg() override;

    // Opens the menu with its top-left corner at anchor (screen pixels).
    void ShowAt(QPoint anchor);

    int slot() const { return slot_; }
    const MenuGeometry& geometry() const { return geometry_; }
    // Entry 1 ... 10's row in the menu's own pixels.
    QRect EntryRect(int entry) const;
    // The submenu shown now, if any.
    CSubMenuDlg* subMenu() const { return subMenu_; }
    int hoveredEntry() const { return shared_.menuHover; }
    const std::vector<std::string>& labels() const { return labels_; }
    int macroCount() const { return static_cast<int>(context_.macroNames.size()); }
    // The menus take no focus: the owner passes its keys on while the menu is
    // open. Up, Down, Left, Right, Return, Enter and Escape are the menu's;
    // CloseMenu asks the owner to close it (Escape at the top).
    enum class KeyOutcome : std::uint8_t { Ignored, Handled, CloseMenu };
    KeyOutcome KeyPress(MenuKey key);
    KeyOutcome KeyPress(int qtKey);

  Q_SIGNALS:
    // A function was chosen for slot: the receiver stores it with
    // ApplyFunctionChoice and repaints. It must not delete the menu: the menu
    // closes itself after a choice.
    void functionChosen(int slot, int code);
    // The menu window is being destroyed, whoever destroys it.
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void TakeHover(QPoint point) override;
    void PressAt(QPoint point) override;
    void ReleaseAt(QPoint point) override;

  private:
    friend class CSubMenuDlg;
    void RefreshSubMenu();
    void ChooseFromSubMenu(int code);

    QPointer<QWidget> owner_;
    const SkinLayout& layout_;
    PictureCache& pictures_;
    QFont font_;
    int slot_;
    MenuContext context_;
    FunctionMenuShared& shared_;
    MenuGeometry geometry_;
    std::vector<std::string> labels_;
    QPointer<CSubMenuDlg> subMenu_;
    // A key opened the submenu: its highlighted item is announced once it shows.
    bool announceSubMenu_ = false;
};

class CSubMenuDlg : public SkinPopup {
    Q_OBJECT
  public:
    // The submenu of category entry 7 ... 10 of menu, owned by it.
    CSubMenuDlg(CMenuDlg* menu, int entry);

    // Shows it with its top-left corner at topLeft (screen pixels); a submenu
    // without items stays hidden, as there is nothing to show or click.
    void OpenAt(QPoint topLeft);

    int entry() const { return state_.entry; }
    int itemCount() const { return state_.geometry.rows; }
    int hoveredItem() const { return state_.hover; }
    const std::vector<std::string>& labels() const { return labels_; }
    // Item 1 ... itemCount()'s row in the submenu's own pixels.
    QRect ItemRect(int item) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void TakeHover(QPoint point) override;
    void PressAt(QPoint point) override;
    void ReleaseAt(QPoint point) override;

  private:
    friend class CMenuDlg;

    CMenuDlg* menu_;
    SubMenuState state_;
    std::vector<std::string> labels_;
};

class WarningDlg;

// The opening of a button's function menu: the left-click warning first when
// needsWarning (Cancel opens nothing and gives nullptr), then the menu, shown
// below buttonRegion. The caller connects functionChosen and keeps the pointer
// (as a QPointer) to destroy the menu at the next press.
CMenuDlg* OpenFunctionMenu(QWidget* owner, const SkinLayout& layout, PictureCache& pictures,
                           const QFont& font, int slot, bool needsWarning,
                           const SkinRegion& buttonRegion, MenuContext context);

}  // namespace pelorix
