#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// The one table that maps the symbol names the views use ("person",
// "chevron.up.chevron.down" …) to icons of the Adwaita icon theme.
class SymbolIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The icon file of a symbol; an empty URL for a name the table lacks.
    Q_INVOKABLE static QUrl url(const QString& symbolName);
    static QString filePath(const QString& symbolName);
};

} // namespace ovik
