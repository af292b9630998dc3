#include "app/window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace pelorix {

namespace {
constexpr int kConnectTimeoutMs = 500;
const char kShowMessage[] = "show\n";
// A client that has sent this much without asking to show is not a copy of ours.
constexpr std::size_t kMaxMessage = 64;

// True when the process at the other end of a local socket runs as this user.
bool PeerIsThisUser(int descriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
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

// The socket address of a path; false when the path does not fit.
bool AddressOf(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Connects to the socket at address, waiting at most the connect timeout; the
// connected socket or -1 (nobody listens, or no answer in time).
int ConnectTo(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    // A listener whose queue is full makes the connect wait.
    if (errno == EAGAIN || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&p, 1, kConnectTimeoutMs) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// Writes all of text within the connect timeout.
void SendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{fd, POLLOUT, 0};
        if (n == 0 || errno != EAGAIN || ::poll(&p, 1, kConnectTimeoutMs) != 1)
            return;
    }
}
}  // namespace

struct SingleInstance::Client {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string received;
};

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    for (const auto& client : clients_)
        ::close(client->fd);
    if (listener_ >= 0) {
        ::close(listener_);
        // The name is free for the next copy at once, as QLocalServer left it.
        ::unlink(QFile::encodeName(name_).constData());
    }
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
    const QByteArray path = QFile::encodeName(name_);
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        std::cerr << "pelorix: no private folder for the single-instance socket; "
                     "not checking for another copy\n";
        return true;
    }
    if (const int other = ConnectTo(address); other >= 0) {
        if (!PeerIsThisUser(other)) {
            // Someone else's socket under this name: neither tell it anything
            // nor give way to it. It cannot be replaced, so run without one.
            ::close(other);
            std::cerr << "pelorix: " << path.constData()
                      << " belongs to another user; not checking for another copy\n";
            return true;
        }
        SendAll(other, kShowMessage);
        ::close(other);
        return false;
    }
    // Nobody answered: whatever socket file is there is stale.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;
    // Reachable by this user alone; the folder is private already, so the
    // moment between the bind and the chmod lets nobody in.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return true;
    }
    listener_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void SingleInstance::Accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Only a copy of the same user may bring the window up.
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Client* raw = client.get();
        connect(raw->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { ReadFrom(raw); });
        clients_.push_back(std::move(client));
        // What it sent before it was accepted is there already.
        ReadFrom(raw);
    }
}

void SingleInstance::ReadFrom(Client* client) {
    char buffer[kMaxMessage];
    for (;;) {
        const ssize_t n = ::read(client->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n > 0)
            client->received.append(buffer, static_cast<std::size_t>(n));
        const bool show = client->received.find("show") != std::string::npos;
        if (show || n <= 0 || client->received.size() > kMaxMessage) {
            Drop(client);
            if (show)
                Q_EMIT showRequested();
            return;
        }
    }
}

void SingleInstance::Drop(Client* client) {
    // The notifier goes before its descriptor is closed.
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [client](const auto& c) { return c.get() == client; });
    if (it == clients_.end())
        return;
    std::unique_ptr<Client> owned = std::move(*it);
    clients_.erase(it);
    owned->notifier->setEnabled(false);
    owned->notifier.release()->deleteLater();
    ::close(owned->fd);
}

}  // namespace pelorix
