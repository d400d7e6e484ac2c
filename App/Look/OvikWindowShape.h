#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace ovik {

// Small see-through windows (the orb's tooltip, the permission panel) draw a
// rounded card on clear pixels. Without a compositor the X server shows
// those pixels black, so such a window is cut to its card; with one it
// keeps its whole, blended rectangle.
class OvikWindowShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE(<QWindow>)

public:
    using QObject::QObject;

    // Cuts `window` to a rounded rectangle filling it (corners of `radius`)
    // when nothing blends its clear pixels; otherwise clears its mask.
    Q_INVOKABLE static void cutToRoundedRect(QWindow* window, qreal radius);
};

} // namespace ovik
