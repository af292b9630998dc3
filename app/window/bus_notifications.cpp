/*
 * Sends notifications as asynchronous D-Bus calls, one at a time. Show sends at once or, while a
 * call is out, parks the text in queued_; the reply brings the id that the next call replaces and
 * then sends what was parked. With A out, showing B and then C drops B and sends C with A's id.
 */
#include "app/window/bus_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace pelorix {

namespace {
// Long enough for a desktop that is busy; the notification is not worth more.
constexpr int kNotifyTimeoutMs = 5000;
// The server's default display time.
constexpr int kServerDefaultExpiry = -1;
}  // namespace

BusNotifications::BusNotifications(QObject* parent) : QObject(parent) {}

void BusNotifications::Show(const std::string& summary, const std::string& body) {
    if (waiting_) {
        queued_ = std::make_pair(summary, body);  // only the newest one matters
        return;
    }
    Send(summary, body);
}

void BusNotifications::Send(const std::string& summary, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // waiting_ is still false here, so a later Show tries the bus again.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // A lastId_ of 0 replaces nothing and opens a new notification.
    call << QStringLiteral("Pelorix") << lastId_ << QStringLiteral("input-mouse")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << QVariantMap() << kServerDefaultExpiry;
    waiting_ = true;
    // The watcher is a child of this object, so no reply arrives after its end.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kNotifyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<quint32> reply = *finished;
                finished->deleteLater();
                // No server (or a failing one): the next call starts afresh.
                lastId_ = reply.isValid() ? reply.value() : 0;
                waiting_ = false;
                if (queued_) {
                    // Moved out before the reset, as Send may be followed by another Show that
                    // fills queued_ again.
                    const auto [summary, body] = std::move(*queued_);
                    queued_.reset();
                    Send(summary, body);
                }
            });
}

}  // namespace pelorix
