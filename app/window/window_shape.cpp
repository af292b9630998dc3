/*
 * Turns a mask picture into a window size and region, reading them from a cache file when the key
 * stored there still fits the picture. The key is taken from the file system alone, so a hit never
 * decodes the picture. On a miss the picture is decoded, its region built and the cache rewritten.
 */
#include "app/window/window_shape.h"

#include <sys/stat.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>

#include "app/window/skin_painter.h"
#include "platform/atomic_file.h"

namespace pelorix {
namespace {

constexpr quint32 kMagic = 0x504C584D;  // "PLXM"
// To be raised when the stored fields or their order change, so that older caches are refused.
constexpr quint32 kVersion = 1;

// A picture replaced by a rename gets a new inode; one written in place a new
// modification time.
struct Key {
    QString path;
    // Stays -1 when the path is not a regular file that can be examined, which LoadWindowShape
    // takes as no picture.
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
};

Key KeyOf(const QString& maskPath) {
    Key key{QFileInfo(maskPath).absoluteFilePath()};
    struct stat st {};
    // stat follows symbolic links, so the key describes the link's target.
    if (::stat(QFile::encodeName(maskPath).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        key.size = st.st_size;
        key.modifiedNs = qint64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        key.inode = st.st_ino;
    }
    return key;
}

// Leaves shape untouched when it returns false, so the caller can go on with it empty.
bool ReadCache(const QString& cacheFile, const Key& key, WindowShape& shape) {
    QFile file(cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    quint32 magic = 0;
    quint32 version = 0;
    Key stored;
    QSize size;
    QList<QRect> rects;
    in >> magic >> version >> stored.path >> stored.size >> stored.modifiedNs >> stored.inode >>
        size >> rects;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion ||
        stored.path != key.path || stored.size != key.size || stored.modifiedNs != key.modifiedNs ||
        stored.inode != key.inode)
        return false;
    shape.size = size;
    shape.region = QRegion();
    // setRects expects rectangles sorted and disjoint as QRegion itself yields them, which is how
    // WriteCache stored them.
    shape.region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return true;
}

void WriteCache(const QString& cacheFile, const Key& key, const WindowShape& shape) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    QList<QRect> rects(shape.region.begin(), shape.region.end());
    // The fields must keep the order and types in which ReadCache takes them.
    out << kMagic << kVersion << key.path << key.size << key.modifiedNs << key.inode << shape.size
        << rects;
    // A cache that cannot be written only costs the next start its time.
    ReplaceFileAtomically(
        cacheFile.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

WindowShape LoadWindowShape(const QString& maskPath, const QString& cacheFile) {
    const Key key = KeyOf(maskPath);
    WindowShape shape;
    if (key.size < 0)
        return shape;
    if (!cacheFile.isEmpty() && ReadCache(cacheFile, key, shape))
        return shape;
    const QImage mask(maskPath);
    // A picture that cannot be decoded is not cached, so the next start tries it again.
    if (mask.isNull())
        return shape;
    shape.size = mask.size();
    shape.region = MaskRegionOf(mask);
    if (!cacheFile.isEmpty())
        WriteCache(cacheFile, key, shape);
    return shape;
}

}  // namespace pelorix
