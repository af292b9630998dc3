#pragma once
// What screen readers see of the skinned function menu, its submenu and the
// left-click warning: the menus are named, each row or button is a child with a role (menu item,
// push button), its shown text as the name, and its state (highlighted, has a
// submenu). The keyboard's highlight moves are announced as focus changes.

#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace pelorix {

// One child of a skinned popup as its window describes it.
struct SkinItem {
    int role = 0;  // a QAccessible::Role
    QString name;
    QRect rect;  // in the window's own pixels
    bool highlighted = false;
    bool hasPopup = false;
    bool pressable = true;
};

// Makes the toolkit use these interfaces for the menus and the warning (once per program).
void InstallMenuAccessibility();

// The name screen readers give a function menu ("Functions of button 2") or a
// submenu (its category's entry); empty for other windows.
QString PopupName(const QWidget* window);

// The items of a skinned popup, for the windows below (others give none).
std::vector<SkinItem> SkinItemsOf(const QWidget* window);

// Tells assistive technology that the keyboard highlight of window moved to item index.
void AnnounceItemFocus(QWidget* window, int index);

}  // namespace pelorix
