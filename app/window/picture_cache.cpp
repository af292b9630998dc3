#include "app/window/picture_cache.h"

#include <malloc.h>

#include <QFileInfo>
#include <algorithm>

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
    for (Preloading& p : preloads_)
        p.decoded.wait();
}

void PictureCache::Watch() {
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
    AdoptPreloaded();
    folder_ = folder;
    entries_.clear();
    Watch();
}

PictureCache::Entry PictureCache::Load(const QString& path, const QList<QRect>& parts) {
    Entry entry;
    const QFileInfo info(path);
    if (!info.exists())
        return entry;
    entry.modified = info.lastModified();
    entry.size = info.size();
    QImage whole = QImage(path).convertToFormat(QImage::Format_RGB32);
    entry.ratio = whole.isNull() ? 0 : whole.devicePixelRatio();
    if (parts.isEmpty() || whole.isNull()) {
        entry.image = std::move(whole);
        return entry;
    }
    // The hover and pressed pictures are each as large as the window, but
    // only their buttons are ever drawn: about a third of the pixels.
    const qreal scale = whole.devicePixelRatio();
    for (const QRect& r : parts) {
        const QRect pixels =
            QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale)
                .toAlignedRect();
        if (!whole.rect().contains(pixels))
            continue;  // drawn from the whole picture, should it ever be
        QImage part = whole.copy(pixels);
        part.setDevicePixelRatio(scale);
        entry.partAt.emplace(KeyOf(r), entry.parts.size());
        entry.parts.append({r, std::move(part)});
    }
    // The whole picture's 2 MB, once freed, would stay in the decoding
    // thread's malloc arena (glibc raises its mmap threshold after the first
    // such free); hand them back to the system now.
    whole = QImage();
    ::malloc_trim(0);
    return entry;
}

std::uint64_t PictureCache::KeyOf(const QRect& rect) {
    const auto field = [](int v) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v));
    };
    return field(rect.x()) << 48 | field(rect.y()) << 32 | field(rect.width()) << 16 |
           field(rect.height());
}

void PictureCache::KeepParts(const QString& name, const QList<QRect>& rects) {
    AdoptPreloaded();
    const QString twin = QString::fromStdString(HiDpiPictureName(name.toStdString()));
    for (const QString& n : {name, twin}) {
        QList<QRect>& kept = keptParts_[n];
        if (kept == rects)
            continue;
        kept = rects;
        entries_.remove(n);  // cut again at the next use
    }
}

void PictureCache::Preload(const QStringList& names) {
    const QString folder = folder_;
    QStringList wanted;
    QHash<QString, QList<QRect>> parts;
    for (const QString& name : names) {
        const bool preloading =
            std::any_of(preloads_.begin(), preloads_.end(),
                        [&](const Preloading& p) { return p.names.contains(name); });
        if (entries_.contains(name) || preloading)
            continue;
        wanted.append(name);
        parts.insert(name, keptParts_.value(name));
    }
    if (wanted.isEmpty())
        return;
    preloads_.push_back({wanted, std::async(std::launch::async, [folder, wanted, parts] {
                             std::vector<Decoded> decoded;
                             for (const QString& name : wanted)
                                 decoded.push_back({name, Load(folder + QLatin1Char('/') + name,
                                                               parts.value(name))});
                             return decoded;
                         })});
}

void PictureCache::AdoptPreloaded(const QString* name) {
    for (auto it = preloads_.begin(); it != preloads_.end();) {
        if (name != nullptr && !it->names.contains(*name)) {
            ++it;
            continue;
        }
        const auto now = clock_();
        for (Decoded& d : it->decoded.get()) {
            d.entry.checked = now;
            d.entry.stale = false;
            const QString path = PathOf(d.name);
            if (d.entry.size >= 0 && !watcher_.files().contains(path))
                watcher_.addPath(path);
            entries_.insert(d.name, std::move(d.entry));
        }
        it = preloads_.erase(it);
    }
}

PictureCache::Entry& PictureCache::Fresh(const QString& name) {
    AdoptPreloaded(&name);
    const auto now = clock_();
    Entry& entry = entries_[name];
    if (!entry.stale && now - entry.checked < kCheckInterval)
        return entry;
    const QString path = PathOf(name);
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (entry.modified != modified || entry.size != size || entry.size < 0) {
        entry = Load(path, keptParts_.value(name));
        // A picture written in place keeps the folder's listing; watch the file itself.
        if (entry.size >= 0 && !watcher_.files().contains(path))
            watcher_.addPath(path);
    }
    entry.checked = now;
    entry.stale = false;
    return entry;
}

const QImage& PictureCache::Whole(const QString& name, Entry& entry) {
    // A copy from outside every kept part (only a hand-edited setting makes
    // one) decodes the whole picture once.
    if (entry.image.isNull() && entry.ratio > 0)
        entry.image = Load(PathOf(name), {}).image;
    return entry.image;
}

const QImage& PictureCache::Get(const QString& name) {
    return Whole(name, Fresh(name));
}

QString PictureCache::ChosenFor(const QString& name, qreal devicePixelRatio) {
    if (devicePixelRatio > 1) {
        const QString twin = QString::fromStdString(HiDpiPictureName(name.toStdString()));
        // Qt's reader takes the ratio from the "@2x" in the name.
        if (Fresh(twin).ratio == 2)
            return twin;
    }
    return name;
}

const QImage& PictureCache::GetForRatio(const QString& name, qreal devicePixelRatio) {
    return Get(ChosenFor(name, devicePixelRatio));
}

const QImage& PictureCache::GetPart(const QString& name, qreal devicePixelRatio, const QRect& rect,
                                    QPoint& origin) {
    const QString chosen = ChosenFor(name, devicePixelRatio);
    Entry& entry = Fresh(chosen);
    if (const auto it = entry.partAt.find(KeyOf(rect)); it != entry.partAt.end()) {
        const Part& part = entry.parts[it->second];
        if (part.rect == rect) {  // not another rectangle of the same key
            origin = part.rect.topLeft();
            return part.image;
        }
    }
    for (const Part& part : entry.parts) {
        if (part.rect.contains(rect)) {
            origin = part.rect.topLeft();
            return part.image;
        }
    }
    origin = QPoint(0, 0);
    return Whole(chosen, entry);
}

}  // namespace pelorix
