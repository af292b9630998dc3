/*
 * Shows the system tray icon with a two-entry menu and reports the user's choices as signals. Add
 * builds the menu in the given language and then shows the icon; a double click and the first
 * entry both emit showRequested, the second entry emits exitRequested.
 */
#include "app/tray_icon.h"

#include <QApplication>
#include <QMenu>

namespace pelorix {

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            Q_EMIT showRequested();
    });
}

CTrayIcon::~CTrayIcon() {
    // The menu has no parent and setContextMenu takes no ownership, so it is deleted by hand.
    delete menu_;
}

bool CTrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::BuildMenu(Language language) {
    delete menu_;
    menu_ = new QMenu();
    const bool english = language == Language::English;
    menu_->addAction(english ? QStringLiteral("Show Window") : QStringLiteral("显示窗口   "), this,
                     &CTrayIcon::showRequested);
    menu_->addAction(english ? QStringLiteral("Exit Driver") : QStringLiteral("关闭驱动"), this,
                     &CTrayIcon::exitRequested);
    icon_->setContextMenu(menu_);
}

void CTrayIcon::Add(const QString& tip, Language language) {
    BuildMenu(language);
    icon_->setIcon(QApplication::windowIcon());
    icon_->setToolTip(tip);
    icon_->show();
}

void CTrayIcon::Remove() {
    icon_->hide();
}

bool CTrayIcon::visible() const {
    return icon_->isVisible();
}

}  // namespace pelorix
