#pragma once
// One Pelorix per user: the first copy listens on a Unix-domain socket in the
// user's runtime folder; a later copy asks it to show its window and exits. A
// socket left by a crashed copy answers nobody and is replaced. Both sides
// check that the other runs as the same user before they act on each other.
// A plain socket watched by the event loop, not Qt Network: that library
// alone would load a dozen more shared libraries (proxy, Kerberos) at start.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pelorix {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy (it now listens); false after another
    // copy was asked to show itself.
    bool Claim();

    // The socket in the user's runtime folder or, without a usable one, in a
    // 0700 folder of the user's cache folder; "" when neither can be had
    // (Claim then runs without the check).
    static QString DefaultName();

  Q_SIGNALS:
    void showRequested();

  private:
    struct Client;
    void Accept();
    void ReadFrom(Client* client);
    void Drop(Client* client);

    QString name_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace pelorix
