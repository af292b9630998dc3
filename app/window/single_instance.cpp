#include "app/window/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <iostream>

namespace pelorix {

namespace {
constexpr int kConnectTimeoutMs = 500;
const char kShowMessage[] = "show\n";

// True when the process at the other end of a local socket runs as this user.
bool PeerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::geteuid();
}

// A folder no other user can enter: made 0700 when missing; an existing one
// must be a real folder (not a link) of this user, and is closed to others.
bool PrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Only a copy of the same user may bring the window up.
            if (!PeerIsThisUser(client->socketDescriptor())) {
                client->abort();
                client->deleteLater();
                continue;
            }
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("show"))
                    Q_EMIT showRequested();
                client->disconnectFromServer();
            });
        }
    });
}

QString SingleInstance::DefaultName() {
    // The runtime folder is private to the user, so the lock is per user.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // Without one, a folder of the user's own rather than a fixed name in
        // the shared temporary folder, which another user could take first.
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty() || !QDir().mkpath(cache))
            return {};
        folder = cache + QStringLiteral("/pelorix");
        if (!PrivateFolder(folder))
            return {};
    }
    return folder + QStringLiteral("/CPelorixApp");
}

bool SingleInstance::Claim() {
    if (name_.isEmpty()) {
        std::cerr << "pelorix: no private folder for the single-instance socket; "
                     "not checking for another copy\n";
        return true;
    }
    QLocalSocket other;
    other.connectToServer(name_);
    if (other.waitForConnected(kConnectTimeoutMs)) {
        if (!PeerIsThisUser(other.socketDescriptor())) {
            // Someone else's socket under this name: neither tell it anything
            // nor give way to it. It cannot be replaced, so run without one.
            other.abort();
            std::cerr << "pelorix: " << QFile::encodeName(name_).constData()
                      << " belongs to another user; not checking for another copy\n";
            return true;
        }
        other.write(kShowMessage);
        other.waitForBytesWritten(kConnectTimeoutMs);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answered: whatever socket file is there is stale.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    return true;
}

}  // namespace pelorix
