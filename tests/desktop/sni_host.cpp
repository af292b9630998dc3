// A small status-notifier host for the desktop tests: it owns
// org.kde.StatusNotifierWatcher on the session bus, as the panels of KDE and
// Xfce do, takes the items that register, and clicks them the way such a
// panel does, with one org.kde.StatusNotifierItem.Activate call.
//
// Prints "ready" once it owns the name and "registered SERVICE" for each item.
// Reads commands on its standard input, one a line:
//   activate X Y   Activate(X, Y) on every registered item, then "sent N"
// Ends when its standard input closes.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <string>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

  public:
    explicit Watcher(QDBusConnection bus) : bus_(std::move(bus)) {
        gone_.setConnection(bus_);
        gone_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString& service) {
                    if (items_.removeAll(service) > 0)
                        Q_EMIT StatusNotifierItemUnregistered(service);
                });
    }

    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // Each item lives at the standard path of the bus name it gives.
    void ActivateAll(int x, int y) {
        for (const QString& service : items_) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(service, kItemPath, kItemInterface, "Activate");
            call << x << y;
            bus_.send(call);  // no waiting: the item's program answers from its own loop
        }
        Say(QStringLiteral("sent %1").arg(items_.size()));
    }

  public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        if (items_.contains(service))
            return;
        items_.append(service);
        gone_.addWatchedService(service);
        Say(QStringLiteral("registered ") + service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

  Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    QDBusConnection bus_;
    QDBusServiceWatcher gone_;
    QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(kWatcherService)) {
        std::fprintf(stderr, "cannot own %s\n", qPrintable(kWatcherService));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            int x = 0;
            int y = 0;
            if (std::sscanf(line.c_str(), "activate %d %d", &x, &y) == 2)
                watcher.ActivateAll(x, y);
        }
    });
    Say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "sni_host.moc"
