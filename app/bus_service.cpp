#include "app/bus_service.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "config/settings_file.h"

namespace pelorix {

namespace {

// The length of text in UTF-8, counted without making the UTF-8 copy; stops
// counting once past limit.
qsizetype Utf8Length(QStringView text, qsizetype limit) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size() && bytes <= limit; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // also a lone surrogate, sent as U+FFFD
        }
    }
    return bytes;
}

}  // namespace

BusService::BusService(BusControl& control, QObject* parent)
    : QObject(parent),
      control_(control),
      bus_(QString()),
      status_(control.Status()),
      handProfile_(status_.profile) {}

bool BusService::Register(QDBusConnection bus, QString* problem) {
    auto fail = [&](const QString& why) {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus"));
    if (!bus.registerObject(QString::fromLatin1(kBusObjectPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
        return fail(bus.lastError().message());
    if (!bus.registerService(QString::fromLatin1(kBusServiceName))) {
        bus.unregisterObject(QString::fromLatin1(kBusObjectPath));
        return fail(
            QStringLiteral("the name %1 is taken").arg(QString::fromLatin1(kBusServiceName)));
    }
    bus_ = bus;
    return true;
}

BusService::~BusService() {
    Unregister();
}

void BusService::Unregister() {
    if (!bus_.isConnected())
        return;
    bus_.unregisterService(QString::fromLatin1(kBusServiceName));
    bus_.unregisterObject(QString::fromLatin1(kBusObjectPath));
    bus_ = QDBusConnection(QString());
}

QList<int> BusService::dpiSteps() const {
    return QList<int>(status_.dpiSteps.begin(), status_.dpiSteps.end());
}

QList<bool> BusService::dpiEnabled() const {
    return QList<bool>(status_.dpiEnabled.begin(), status_.dpiEnabled.end());
}

QVariantMap BusService::PropertyValues() const {
    return {{QStringLiteral("Profile"), profile()},
            {QStringLiteral("ChosenProfile"), chosenProfile()},
            {QStringLiteral("ChosenByRule"), chosenByRule()},
            {QStringLiteral("DpiLevel"), dpiLevel()},
            {QStringLiteral("DpiSteps"), QVariant::fromValue(dpiSteps())},
            {QStringLiteral("DpiEnabled"), QVariant::fromValue(dpiEnabled())},
            {QStringLiteral("Lighting"), lighting()},
            {QStringLiteral("LightingOff"), lightingOff()},
            {QStringLiteral("DriverState"), driverState()}};
}

void BusService::Refresh() {
    const QVariantMap before = PropertyValues();
    status_ = control_.Status();
    if (!byRule_)
        handProfile_ = status_.profile;
    const QVariantMap after = PropertyValues();
    QVariantMap changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    if (changed.isEmpty() || !bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kBusObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kBusInterface) << changed << QStringList();
    bus_.send(signal);
}

void BusService::SetChosenByRule(bool byRule) {
    byRule_ = byRule;
    Refresh();
}

bool BusService::Refuse(const QString& why) {
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, why);
    return false;
}

bool BusService::RefuseTooLong(const QString& text, const char* name) {
    // Every UTF-16 unit is at least one UTF-8 byte: a longer text needs no counting.
    if (text.size() <= kMaxBusStringBytes &&
        Utf8Length(text, kMaxBusStringBytes) <= kMaxBusStringBytes)
        return false;
    Refuse(QStringLiteral("%1 is longer than %2 bytes")
               .arg(QLatin1String(name))
               .arg(kMaxBusStringBytes));
    return true;
}

void BusService::ChooseProfile(int profile) {
    if (profile < 1 || profile > kProfileCount) {
        Refuse(QStringLiteral("profile %1 does not exist; profiles are 1 to %2")
                   .arg(profile)
                   .arg(kProfileCount));
        return;
    }
    // A choice by hand: rules no longer hold the profile in use.
    byRule_ = false;
    control_.ChooseProfile(profile);
    Refresh();
}

void BusService::SetDpiLevel(int level) {
    if (level < 0 || level >= kDpiLevels) {
        Refuse(QStringLiteral("DPI level %1 does not exist; levels are 0 to %2")
                   .arg(level)
                   .arg(kDpiLevels - 1));
        return;
    }
    if (!control_.Status().dpiEnabled[static_cast<std::size_t>(level)]) {
        Refuse(QStringLiteral("DPI level %1 is switched off in the profile in use").arg(level));
        return;
    }
    control_.SetDpiLevel(level);
    Refresh();
}

void BusService::StepDpi(int direction) {
    if (direction != -1 && direction != 1) {
        Refuse(QStringLiteral("direction %1: use -1 (down) or 1 (up)").arg(direction));
        return;
    }
    control_.StepDpi(direction);
    Refresh();
}

void BusService::ReportFocusedApplication(const QString& appId, const QString& executable) {
    // QtDBus has already turned the arguments into these strings (it does so
    // before any slot is chosen); nothing more is made of an overlong one.
    if (RefuseTooLong(appId, "appId") || RefuseTooLong(executable, "executable"))
        return;
    if (focusedAppHook)
        focusedAppHook(FocusedApp{appId.toStdString(), executable.toStdString()});
}

}  // namespace pelorix
