// QML reaches the process-wide engines of this feature, not copies of its own.
#include "App/Companion/CompanionProgress.h"

#include "QmlSingleton.h"
#include "TempHome.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Ovik_CompanionPlugin)

using namespace ovik;

TEST(CompanionSharedInstance, QmlSingletonsAreTheSharedEngines)
{
    test::TempHome home;
    QQmlEngine engine;
    EXPECT_EQ(test::singletonSeenByQml(engine, "Ovik.Companion", "CompanionProgress"),
              &CompanionProgress::shared());
}
