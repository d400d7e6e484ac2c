// QML reaches the process-wide engines of this feature, not copies of its own.
#include "App/Todos/TaskEngine.h"

#include "QmlSingleton.h"
#include "TempHome.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Ovik_TodosPlugin)

using namespace ovik;

TEST(TodosSharedInstance, QmlSingletonsAreTheSharedEngines)
{
    test::TempHome home;
    QQmlEngine engine;
    EXPECT_EQ(test::singletonSeenByQml(engine, "Ovik.Todos", "TaskEngine"), &TaskEngine::shared());
}
