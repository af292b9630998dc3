#include "app/picture_cache.h"

#include <QFileInfo>

#include "skin/hidpi_picture.h"

namespace pelorix {

void PictureCache::SetFolder(const QString& folder) {
    if (folder == folder_)
        return;
    folder_ = folder;
    entries_.clear();
}

const QImage& PictureCache::Get(const QString& name) {
    const QFileInfo info(folder_ + QLatin1Char('/') + name);
    Entry& entry = entries_[name];
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (entry.modified != modified || entry.size != size || entry.size < 0) {
        entry.modified = modified;
        entry.size = size;
        entry.image =
            size >= 0 ? QImage(info.filePath()).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    return entry.image;
}

const QImage& PictureCache::GetForRatio(const QString& name, qreal devicePixelRatio) {
    if (devicePixelRatio > 1) {
        const QImage& sharp = Get(QString::fromStdString(HiDpiPictureName(name.toStdString())));
        // Qt's reader takes the ratio from the "@2x" in the name.
        if (!sharp.isNull() && sharp.devicePixelRatio() == 2)
            return sharp;
    }
    return Get(name);
}

}  // namespace pelorix
