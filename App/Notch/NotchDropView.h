#pragma once

#include "App/Notch/NotchViewState.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// The notch as a drop target for images: a drag that can give an image
// shows the drop target once it is over the drag catch area and keeps it
// while it stays in the drop area; a drop there turns the image into a JPEG
// of at most 1600 pixels and opens the notch chat about it. Only local
// regular files whose content is an image are read; the rest of a drag
// (text, other files) is refused without a change. GUI thread only.
class NotchDropView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notch window")

public:
    NotchDropView(NotchAgent& agent, NotchGeometry geometry, QObject* parent = nullptr);

    // The first local regular file among `urls` whose content is an image.
    static std::optional<QString> firstImageFile(const QList<QUrl>& urls);
    // Whether a drag offering `urls` and data of `formats` can give an image.
    static bool hasDroppableImage(const QList<QUrl>& urls, const QStringList& formats);
    // The image as JPEG (quality 0.7), scaled so that its longer side is at
    // most `maxPixelSize`; nothing when it cannot be encoded.
    static std::optional<QByteArray> jpegData(const QImage& image, double maxPixelSize);

    // A drag entered or moved over the panel at (x, y): whether it is taken.
    Q_INVOKABLE bool dragMoved(double x, double y, const QList<QUrl>& urls, const QStringList& formats);
    Q_INVOKABLE void dragLeft();
    // A drop at (x, y); `data` maps "image/png", "image/tiff" or "image/jpeg"
    // to the bytes the drag carried. Whether the drop was taken.
    Q_INVOKABLE bool drop(double x, double y, const QList<QUrl>& urls, const QVariantMap& data);

private:
    void enterDropTarget();
    void leaveDropTarget();
    double panelWidth() const { return m_geometry.panelSize().width(); }

    QPointer<NotchAgent> m_agent;
    NotchGeometry m_geometry;
};

} // namespace ovik
