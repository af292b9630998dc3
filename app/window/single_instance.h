#pragma once
// One Pelorix per user: the first copy listens on a local socket named after
// the application; a later copy asks it to show its window and exits. A
// socket left by a crashed copy answers nobody and is replaced. Both sides
// check that the other runs as the same user before they act on each other.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace pelorix {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);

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
    QString name_;
    QLocalServer server_;
};

}  // namespace pelorix
