#pragma once
// The notification-area icon that exists while the main window is hidden:
// double click (in an X tray) or the status-notifier host's activation (a
// single click in the panels of KDE, Xfce and others) or "Show Window" brings
// the window back, "Exit Driver" closes.

#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "config/language.h"

class QMenu;

namespace pelorix {

class CPlxMenu;

// Entries of the icon's menu that belong to others (the notification toggle):
// add appends them, handle takes a chosen command id and says whether it was
// theirs. The menu is built again after one of them was chosen, so their
// texts can follow what the choice changed.
struct TrayMenuExtension {
    std::function<void(CPlxMenu& menu, Language language)> add;
    std::function<bool(int id)> handle;
};

class CTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Whether the desktop shows tray icons; without one, hiding must not lose the window.
    static bool Available();

    // Adds the icon with the window title as tip and the menu of the language.
    void Add(const QString& tip, Language language);
    void Remove();
    bool visible() const;
    // Where the icon is on the screen; empty while the tray host has not placed it.
    QRect geometry() const;
    QMenu* menu() const { return menu_.get(); }
    void SetExtension(TrayMenuExtension extension) { extension_ = std::move(extension); }

  Q_SIGNALS:
    void showRequested();
    void exitRequested();
    void appProfilesRequested();

  private:
    void BuildMenu(Language language);

    QSystemTrayIcon* icon_;
    std::unique_ptr<QMenu> menu_;
    Language language_ = Language::English;
    TrayMenuExtension extension_;
};

}  // namespace pelorix
