#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovik {

struct JpegThumbnail {
    QByteArray data;
    QString mediaType;  // "image/jpeg"
};

// Reads an image file, turns it upright by its orientation tag, shrinks it so
// that its larger side is at most `maxPixelSize` pixels (keeping the aspect
// ratio; never enlarging) and encodes it as JPEG with `compression` (0 to 1)
// as quality. Nothing for a missing or unreadable file or a failed encoding.
std::optional<JpegThumbnail> jpegThumbnail(const QString& imagePath, double maxPixelSize, double compression);

} // namespace ovik
