// The C++ types the check's own test takes from Ovik.Relay's type
// information: this folder's sources declare them as QML types, as
// App/Relay does. Never built.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovik {

class RelaySettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
};

class AudioRelay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
};

} // namespace ovik
