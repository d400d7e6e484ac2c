/*
 * Takes image drags over the notch panel and turns a drop into JPEG bytes for the agent's chat.
 * dragMoved first asks whether the offer can hold an image, then switches the agent into or out of
 * its dropTarget mode by position. drop checks the position again, decodes a file or the carried
 * bytes, then shrinks and encodes the image. The agent is held by a QPointer, so it is tested
 * before use.
 */
#include "App/Notch/NotchDropView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>

#include <cmath>

namespace ovik {

namespace {

const QStringList& imageFormats()
{
    static const QStringList formats{QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                     QStringLiteral("image/jpeg")};
    return formats;
}

QByteArray bytesOf(const QVariant& value)
{
    return value.toByteArray();
}

} // namespace

NotchDropView::NotchDropView(NotchAgent& agent, NotchGeometry geometry, QObject* parent)
    : QObject(parent), m_agent(&agent), m_geometry(geometry)
{
}

std::optional<QString> NotchDropView::firstImageFile(const QList<QUrl>& urls)
{
    static const QMimeDatabase mimes;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // A regular file only: never a device, a fifo or a folder.
        if (!info.isFile() || !info.isReadable())
            continue;
        // The type comes from the file's bytes, not its suffix: a text file renamed to .png is
        // passed over.
        if (mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent).name().startsWith(QLatin1String("image/")))
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

bool NotchDropView::hasDroppableImage(const QList<QUrl>& urls, const QStringList& formats)
{
    // Offered formats are checked first, since firstImageFile has to open files and this runs on
    // each drag move.
    for (const QString& format : formats)
        if (imageFormats().contains(format))
            return true;
    return firstImageFile(urls).has_value();
}

std::optional<QByteArray> NotchDropView::jpegData(const QImage& image, double maxPixelSize)
{
    if (image.isNull())
        return std::nullopt;
    // For 3200 by 1800 and a limit of 1600 the factor is 0.5, giving 1600 by 900; for 800 by 600
    // it is 2, and the image keeps its size.
    const double factor = maxPixelSize / std::max(image.width(), image.height());
    QImage source = image;
    if (factor < 1)
        source = image.scaled(int(std::lround(image.width() * factor)), int(std::lround(image.height() * factor)),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!source.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 70) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void NotchDropView::enterDropTarget()
{
    if (m_agent && m_agent->kind() != NotchAgent::Kind::chat)
        m_agent->setMode(NotchAgent::Mode::of(NotchAgent::Kind::dropTarget));
}

void NotchDropView::leaveDropTarget()
{
    // Checking for dropTarget keeps a passing drag from closing a prompt, notice or chat that it
    // never replaced.
    if (m_agent && m_agent->kind() == NotchAgent::Kind::dropTarget)
        m_agent->setMode(NotchAgent::Mode::of(NotchAgent::Kind::idle));
}

bool NotchDropView::dragMoved(double x, double y, const QList<QUrl>& urls, const QStringList& formats)
{
    if (!hasDroppableImage(urls, formats))
        return false;
    const QPointF point(x, y);
    // The area depends on the mode so that the target does not flicker at its edge: with a notch
    // 200 wide and 32 high, a drag must come within a shape at most 396 by 76 to open it, but may
    // then roam 460 by 222.
    const bool inside = m_agent && m_agent->kind() == NotchAgent::Kind::dropTarget
        ? NotchViewState::dropArea(m_geometry, panelWidth()).contains(point)
        : NotchViewState::dragCatchArea(m_geometry, panelWidth()).contains(point.toPoint());
    if (inside)
        enterDropTarget();
    else
        leaveDropTarget();
    return inside;
}

void NotchDropView::dragLeft()
{
    leaveDropTarget();
}

bool NotchDropView::drop(double x, double y, const QList<QUrl>& urls, const QVariantMap& data)
{
    if (!NotchViewState::dropArea(m_geometry, panelWidth()).contains(QPointF(x, y))) {
        leaveDropTarget();
        return false;
    }
    QImage image;
    if (const std::optional<QString> file = firstImageFile(urls)) {
        QImageReader reader(*file);
        reader.setAutoTransform(true);
        image = reader.read();
    }
    // Carried bytes are the fallback, tried as PNG, TIFF, then JPEG until one decodes.
    if (image.isNull()) {
        for (const QString& format : imageFormats()) {
            const QByteArray bytes = bytesOf(data.value(format));
            if (!bytes.isEmpty() && image.loadFromData(bytes))
                break;
        }
    }
    if (image.isNull()) {
        leaveDropTarget();
        return false;
    }
    const std::optional<QByteArray> jpeg = jpegData(image, 1600);
    if (!jpeg) {
        leaveDropTarget();
        return false;
    }
    if (m_agent)
        m_agent->chatAboutScreen(*jpeg, QStringLiteral("image/jpeg"));
    return true;
}

} // namespace ovik
