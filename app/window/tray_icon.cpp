#include "app/window/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "app/window/plx_menu.h"

namespace pelorix {

namespace {

// Whether the icon sits in an X tray (the XEmbed protocol): the toolkit then
// shows it in a window of its own, which gets the real clicks. Otherwise the
// icon is a status-notifier item, whose host sends one activation for a click.
bool InXEmbedTray() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0;
    });
}

// A double click, or a status-notifier host's single activation. An X tray's
// single click (Trigger too, also before each double click) does nothing.
bool RestoresFromTray(QSystemTrayIcon::ActivationReason reason, bool xembedTray) {
    return reason == QSystemTrayIcon::DoubleClick ||
           (reason == QSystemTrayIcon::Trigger && !xembedTray);
}

}  // namespace

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (RestoresFromTray(r, InXEmbedTray()))
            Q_EMIT showRequested();
    });
}

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::BuildMenu(Language language) {
    // The icon must let go of the old menu before it is destroyed.
    language_ = language;
    std::unique_ptr<QMenu> menu = MakeTrayMenu(language);
    if (auto* plx = dynamic_cast<CPlxMenu*>(menu.get()); plx != nullptr && extension_.add)
        extension_.add(*plx, language);
    connect(menu.get(), &QMenu::triggered, this, [this](QAction* action) {
        const int id = CommandIdOf(action);
        switch (TrayCommandOf(id)) {
            case TrayCommand::ShowWindow:
                Q_EMIT showRequested();
                break;
            case TrayCommand::ExitDriver:
                Q_EMIT exitRequested();
                break;
            case TrayCommand::AppProfiles:
                Q_EMIT appProfilesRequested();
                break;
            case TrayCommand::None:
                // Not now: the menu that sent the signal would be destroyed under it.
                if (extension_.handle && extension_.handle(id)) {
                    QMetaObject::invokeMethod(
                        this, [this] { BuildMenu(language_); }, Qt::QueuedConnection);
                }
                break;
        }
    });
    icon_->setContextMenu(menu.get());
    menu_ = std::move(menu);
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

QRect CTrayIcon::geometry() const {
    return icon_->geometry();
}

}  // namespace pelorix
