// QML reaches the process-wide engines of this feature, not copies of its own.
#include "App/Companion/CompanionProgress.h"
#include "TempHome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Ovik_CompanionPlugin)

using namespace ovik;

namespace {

// The object a QML document gets when it names the singleton `name` of `module`.
QObject* singletonSeenByQml(QQmlEngine& engine, const QString& module, const QString& name)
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

} // namespace

TEST(CompanionSharedInstance, QmlSingletonsAreTheSharedEngines)
{
    test::TempHome home;
    QQmlEngine engine;
    EXPECT_EQ(singletonSeenByQml(engine, "Ovik.Companion", "CompanionProgress"),
              &CompanionProgress::shared());
}
