#pragma once

// What a QML document sees when it names a singleton: for checking that QML
// reaches a feature's process-wide engine and not a copy of its own. The
// test program links the Qt Qml module and imports the feature's plugin.

#include <QByteArray>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace ovik::test {

// The object a QML document gets when it names the singleton `name` of
// `module`; null (and a test failure) when the document does not load.
inline QObject* singletonSeenByQml(QQmlEngine& engine, const QString& module, const QString& name)
{
    QQmlComponent component(&engine);
    component.setData(("import QtQml\nimport " + module + "\nQtObject { property QtObject seen: " + name + " }\n")
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    return object->property("seen").value<QObject*>();
}

} // namespace ovik::test
