/*
 * Keeps one running instance per name by means of a local socket. Claim first tries to reach an
 * instance already listening under the name; if one answers, it is sent the show message and Claim
 * returns false, otherwise this process starts listening. Messages from later callers arrive in
 * the constructor's handler, which emits showRequested.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace pelorix {

namespace {
constexpr int kConnectTimeoutMs = 500;
const char kShowMessage[] = "show\n";
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting clients, so the queue is emptied.
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("show"))
                    Q_EMIT showRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::DefaultName() {
    // The runtime folder is private to the user, so the lock is per user.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/CPelorixApp");
}

bool SingleInstance::Claim() {
    QLocalSocket other;
    other.connectToServer(name_);
    if (other.waitForConnected(kConnectTimeoutMs)) {
        other.write(kShowMessage);
        // Pushes the bytes out before the local socket goes away.
        other.waitForBytesWritten(kConnectTimeoutMs);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answered: whatever socket file is there is stale.
    QLocalServer::removeServer(name_);
    // Has to be set before listen to take effect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    return true;
}

}  // namespace pelorix
