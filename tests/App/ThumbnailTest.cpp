/*
 * Checks jpegThumbnail on images made in code and saved in a temporary home. Each test writes a
 * file, asks for a thumbnail with a size limit and a compression factor, and decodes the returned
 * bytes to check size or weight. The helpers build JPEG data in memory, including one with an EXIF
 * orientation.
 */
#include "App/Shared/Thumbnail.h"

#include "TempHome.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace ovik;

namespace {

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Inserts an EXIF block with the given orientation right after the start
// marker of a JPEG file.
QByteArray withOrientation(const QByteArray& jpeg, quint8 orientation)
{
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                          // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, 1
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');  // no next directory
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The length field counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QImage decode(const QByteArray& bytes)
{
    return QImage::fromData(bytes, "JPEG");
}

} // namespace

class ThumbnailTest : public ovik::test::TempHomeTest {};

TEST_F(ThumbnailTest, ShrinksTheLargerSideAndKeepsTheAspectRatio)
{
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString path = home().writeFile("shot.png", QByteArray());
    ASSERT_TRUE(big.save(path, "PNG"));
    const auto thumb = jpegThumbnail(path, 1280, 0.5);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->mediaType, "image/jpeg");
    // 1280 / 4000 is 0.32, and 3000 * 0.32 is 960.
    EXPECT_EQ(decode(thumb->data).size(), QSize(1280, 960));

    const auto small = jpegThumbnail(path, 8000, 0.7);
    ASSERT_TRUE(small);
    EXPECT_EQ(decode(small->data).size(), QSize(4000, 3000)) << "never enlarged";
}

TEST_F(ThumbnailTest, LowerCompressionFactorGivesSmallerFile)
{
    QImage image(800, 600, QImage::Format_RGB32);
    // A busy pattern, because a plain colour would compress to nearly the same size at either
    // factor.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    const QString path = home().writeFile("noise.png", QByteArray());
    ASSERT_TRUE(image.save(path, "PNG"));
    // The limit of 1600 is above both sides, so the two results differ only in the factor.
    const auto low = jpegThumbnail(path, 1600, 0.2);
    const auto high = jpegThumbnail(path, 1600, 0.9);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->data.size(), high->data.size());
}

TEST_F(ThumbnailTest, PhotoWithARotationTagComesOutUpright)
{
    QImage landscape(40, 20, QImage::Format_RGB32);
    landscape.fill(Qt::white);
    const QString path = home().writeFile("photo.jpg", withOrientation(jpegOf(landscape), 6));
    const auto thumb = jpegThumbnail(path, 1280, 0.7);
    ASSERT_TRUE(thumb);
    // Orientation 6 stands for a quarter turn, so 40 x 20 must come out as 20 x 40.
    EXPECT_EQ(decode(thumb->data).size(), QSize(20, 40));
}

TEST_F(ThumbnailTest, NotAnImageGivesNothing)
{
    // A readable file without an image and a missing file both give an empty result.
    EXPECT_FALSE(jpegThumbnail(home().writeFile("notes.txt", "just text\n"), 1280, 0.5));
    EXPECT_FALSE(jpegThumbnail(home().home() + "/missing.png", 1280, 0.5));
}
