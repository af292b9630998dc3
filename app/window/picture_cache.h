#pragma once
// Skin pictures, decoded once and kept while the file on disk is unchanged.
// A file is looked at again at most once per check interval, or at once when
// the folder reports a change, so a paint costs no file-system calls; a
// picture replaced on disk shows at the first paint after that.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <unordered_map>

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
    // Decodes names (those not decoded yet) on a worker thread; a Get of one
    // of them waits for that worker, a Get of another picture does not.
    void Preload(const QStringList& names);
    // Only rects (logical pixels) of the picture name and of its "@2x" twin
    // are ever copied: from the next decoding on, just those parts are kept.
    void KeepParts(const QString& name, const QList<QRect>& rects);
    // The picture folder + "/" + name; a null image when missing or undecodable.
    const QImage& Get(const QString& name);
    // An image holding rect (logical pixels) of the picture to paint at a
    // device pixel ratio (as GetForRatio chooses it), and in origin where the
    // image's top-left lies in the picture, in logical pixels: a kept part
    // when one holds rect, else the whole picture.
    const QImage& GetPart(const QString& name, qreal devicePixelRatio, const QRect& rect,
                          QPoint& origin);
    // The picture to paint at a device pixel ratio: above 1 the "@2x" picture
    // (ratio 2) where the folder has one, else the 1x picture.
    const QImage& GetForRatio(const QString& name, qreal devicePixelRatio);

  private:
    struct Part {
        QRect rect;  // logical pixels of the picture
        QImage image;
    };
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        QImage image;  // null while only parts are kept
        QList<Part> parts;
        // Part by its rectangle: a frame copies whole parts, and a window's
        // picture has some ninety of them.
        std::unordered_map<std::uint64_t, qsizetype> partAt;
        qreal ratio = 0;  // the decoded picture's device pixel ratio; 0 when undecodable
        std::chrono::steady_clock::time_point checked{};
        bool stale = true;  // look at the file at the next Get
    };
    struct Decoded {
        QString name;
        Entry entry;
    };
    static Entry Load(const QString& path, const QList<QRect>& parts);
    static std::uint64_t KeyOf(const QRect& rect);
    Entry& Fresh(const QString& name);
    const QImage& Whole(const QString& name, Entry& entry);
    // name, or its "@2x" twin where the ratio is above 1 and there is one.
    QString ChosenFor(const QString& name, qreal devicePixelRatio);
    QString PathOf(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // Takes what the workers decoded: those decoding name, or all of them.
    void AdoptPreloaded(const QString* name = nullptr);
    void Watch();

    QString folder_;
    Clock clock_;
    QHash<QString, Entry> entries_;
    QHash<QString, QList<QRect>> keptParts_;
    QFileSystemWatcher watcher_;
    struct Preloading {
        QStringList names;
        std::future<std::vector<Decoded>> decoded;
    };
    std::vector<Preloading> preloads_;
};

}  // namespace pelorix
