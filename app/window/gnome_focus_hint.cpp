#include "app/window/gnome_focus_hint.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#include <cstdlib>
#include <optional>

#include "app/window/ui_text.h"

namespace pelorix {

namespace {

// What GNOME Shell 43 and later report as the state of a running extension.
constexpr int kExtensionRunning = 1;

// The extension's state as the shell tells it; nullopt when no GNOME Shell
// answers, 0 when it does not know the extension (not installed, or
// installed after this login).
std::optional<int> ExtensionState(int timeoutMs) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
    ask << QString::fromLatin1(GnomeFocusExtensionUuid());
    ask.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().first());
    return info.value(QStringLiteral("state"), 0).toInt();
}

}  // namespace

const char* GnomeFocusExtensionUuid() {
    return PELORIX_GNOME_EXTENSION_UUID;
}

QString GnomeFocusHint(Language language, int timeoutMs) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || *wayland == '\0')
        return {};  // X11 shows the window in front to every program
    const std::optional<int> state = ExtensionState(timeoutMs);
    if (!state || *state == kExtensionRunning)
        return {};
    const QString command = QStringLiteral("gnome-extensions enable %1")
                                .arg(QString::fromLatin1(GnomeFocusExtensionUuid()));
    return ByLanguage(language,
                      QStringLiteral("On GNOME, the rules follow the window in front only with "
                                     "Pelorix's Shell extension. Enable it once with\n%1\n"
                                     "(or in the Extensions app). Just after installing Pelorix, "
                                     "log out and in first.")
                          .arg(command),
                      QStringLiteral("在 GNOME 上，规则需要 Pelorix 的 Shell 扩展才能跟随前台窗口。"
                                     "请执行一次\n%1\n（或在“扩展”应用中启用）。"
                                     "刚安装 Pelorix 时，请先注销并重新登录。")
                          .arg(command));
}

}  // namespace pelorix
