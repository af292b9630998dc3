/*
 * Serves decoded pictures by name and settles at each Get whether the kept copy still holds.
 * Watcher signals only mark entries stale; the next Get compares time and size and decodes again
 * on a difference. The preload worker hands its results over through the future alone, and
 * AdoptPreloaded moves them into entries_ on the caller's thread, so entries_ needs no lock while
 * the cache is used from one thread.
 */
#include "app/picture_cache.h"

#include <QFileInfo>

#include "skin/hidpi_picture.h"

namespace pelorix {

PictureCache::PictureCache(QString folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::steady_clock::now(); };
    // inotify: a picture renamed or written into the folder is looked at again
    // at the next paint instead of after the interval.
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] {
        for (Entry& entry : entries_)
            entry.stale = true;
    });
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_,
                     [this](const QString& path) {
                         auto it = entries_.find(QFileInfo(path).fileName());
                         if (it != entries_.end())
                             it->stale = true;
                     });
    Watch();
}

PictureCache::~PictureCache() {
    if (preload_.valid())
        preload_.wait();
}

void PictureCache::Watch() {
    // Qt warns when removePaths gets an empty list, hence the checks.
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!folder_.isEmpty() && QFileInfo(folder_).isDir())
        watcher_.addPath(folder_);
}

void PictureCache::SetFolder(const QString& folder) {
    if (folder == folder_)
        return;
    // Must come before folder_ changes: a preload still running belongs to the old folder, and
    // adopted later its pictures would appear under the new one.
    AdoptPreloaded();
    folder_ = folder;
    entries_.clear();
    Watch();
}

// Also runs on the preload worker, so it touches no member. Time and size are read before
// decoding, so a file rewritten meanwhile differs at the next look. A missing file keeps size -1
// and a null image.
PictureCache::Entry PictureCache::Load(const QString& path) {
    Entry entry;
    const QFileInfo info(path);
    if (info.exists()) {
        entry.modified = info.lastModified();
        entry.size = info.size();
        entry.image = QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    return entry;
}

void PictureCache::Preload(const QStringList& names) {
    AdoptPreloaded();
    const QString folder = folder_;
    preload_ = std::async(std::launch::async, [folder, names] {
        std::vector<Decoded> decoded;
        for (const QString& name : names)
            decoded.push_back({name, Load(folder + QLatin1Char('/') + name)});
        return decoded;
    });
}

void PictureCache::AdoptPreloaded() {
    if (!preload_.valid())
        return;
    const auto now = clock_();
    for (Decoded& d : preload_.get()) {
        // The interval counts from the adoption, not from the decoding, so the Get that waited
        // does not look at the file again.
        d.entry.checked = now;
        d.entry.stale = false;
        const QString path = folder_ + QLatin1Char('/') + d.name;
        if (d.entry.size >= 0 && !watcher_.files().contains(path))
            watcher_.addPath(path);
        entries_.insert(d.name, std::move(d.entry));
    }
}

// The reference points into entries_: a later Get that adds a name, or SetFolder, may invalidate
// it.
const QImage& PictureCache::Get(const QString& name) {
    AdoptPreloaded();
    const auto now = clock_();
    Entry& entry = entries_[name];
    // Checked at 0 ms, an entry is returned as it is at 999 ms and looked at again at 1000 ms. A
    // new entry starts stale, so its first Get always looks.
    if (!entry.stale && now - entry.checked < kCheckInterval)
        return entry.image;
    const QString path = folder_ + QLatin1Char('/') + name;
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (entry.modified != modified || entry.size != size || entry.size < 0) {
        entry = Load(path);
        // A picture written in place keeps the folder's listing; watch the file itself.
        if (entry.size >= 0 && !watcher_.files().contains(path))
            watcher_.addPath(path);
    }
    entry.checked = now;
    entry.stale = false;
    return entry.image;
}

const QImage& PictureCache::GetForRatio(const QString& name, qreal devicePixelRatio) {
    if (devicePixelRatio > 1) {
        // A ratio of 1.25 already asks for the sharp picture. Its absence is cached like any
        // entry, so falling back does not search the disk at every paint.
        const QImage& sharp = Get(QString::fromStdString(HiDpiPictureName(name.toStdString())));
        // Qt's reader takes the ratio from the "@2x" in the name.
        if (!sharp.isNull() && sharp.devicePixelRatio() == 2)
            return sharp;
    }
    return Get(name);
}

}  // namespace pelorix
