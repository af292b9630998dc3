#pragma once
// The main window's shape from its mask picture. Building it decodes the
// picture and visits every pixel (tens of milliseconds at start-up), so the
// result is kept in a cache file beside the user's files, valid while the
// picture keeps its size and modification time.

#include <QRegion>
#include <QSize>
#include <QString>

namespace pelorix {

struct WindowShape {
    QSize size;  // empty when the picture is missing or undecodable
    QRegion region;
};

// The shape of the mask at maskPath; cacheFile is read when it matches the
// picture and rewritten when it does not (an empty name: no cache).
WindowShape LoadWindowShape(const QString& maskPath, const QString& cacheFile);

inline constexpr const char* kMaskCacheFile = "main_mask.region";

}  // namespace pelorix
