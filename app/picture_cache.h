#pragma once
// Skin pictures, decoded once and kept while the file on disk is unchanged.
// A file is looked at again at most once per check interval, or at once when
// the folder reports a change, so a paint costs no file-system calls; a
// picture replaced on disk shows at the first paint after that.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <future>

namespace pelorix {

class PictureCache {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kCheckInterval{1000};

    explicit PictureCache(QString folder = {}, Clock clock = {});
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    void SetFolder(const QString& folder);
    // Decodes names on a worker thread; the first Get of any picture waits for it.
    void Preload(const QStringList& names);
    // The picture folder + "/" + name; a null image when missing or undecodable.
    const QImage& Get(const QString& name);
    // The picture to paint at a device pixel ratio: above 1 the "@2x" picture
    // (ratio 2) where the folder has one, else the 1x picture.
    const QImage& GetForRatio(const QString& name, qreal devicePixelRatio);

  private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
        std::chrono::steady_clock::time_point checked{};
        bool stale = true;  // look at the file at the next Get
    };
    struct Decoded {
        QString name;
        Entry entry;
    };
    static Entry Load(const QString& path);
    void AdoptPreloaded();
    void Watch();

    QString folder_;
    Clock clock_;
    QHash<QString, Entry> entries_;
    QFileSystemWatcher watcher_;
    std::future<std::vector<Decoded>> preload_;
};

}  // namespace pelorix
