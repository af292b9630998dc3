#pragma once
// Skin pictures, decoded once and kept while the file on disk is unchanged;
// a picture replaced on disk shows at the next paint.

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

namespace pelorix {

class PictureCache {
  public:
    explicit PictureCache(QString folder = {}) : folder_(std::move(folder)) {}
    void SetFolder(const QString& folder);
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
    };
    QString folder_;
    QHash<QString, Entry> entries_;
};

}  // namespace pelorix
