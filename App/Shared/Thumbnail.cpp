/*
 * Makes a small JPEG of an image file in memory: read, turn upright, shrink, flatten, encode.
 */
#include "App/Shared/Thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace ovik {

std::optional<JpegThumbnail> jpegThumbnail(const QString& imagePath, double maxPixelSize, double compression)
{
    QImageReader reader(imagePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A limit that is not finite becomes 0 here and means no shrinking; a finite one is at least 1
    // pixel. With 1000.7 the limit is 1000, and a picture of 4000 × 3000 becomes 1000 × 750.
    const int limit = std::isfinite(maxPixelSize) ? std::max(1, int(std::floor(maxPixelSize))) : 0;
    if (limit > 0 && std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return std::nullopt;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    const double quality = std::isfinite(compression) ? std::clamp(compression, 0.0, 1.0) : 1.0;
    // The writer takes 0 to 100, so 0.8 becomes 80; a value that is not finite gives 100.
    writer.setQuality(int(std::lround(quality * 100)));
    // JPEG has no transparency, so the alpha channel goes before encoding.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return JpegThumbnail{bytes, QStringLiteral("image/jpeg")};
}

} // namespace ovik
