// QML reaches the process-wide engines of this feature, not copies of its own.
#include "App/Relay/AudioRelay.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"

#include "QmlSingleton.h"
#include "TempHome.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Links the module's plugin into this executable; a static plugin has to be imported by name
// before the engine can find its types.
Q_IMPORT_QML_PLUGIN(Ovik_RelayPlugin)

using namespace ovik;

TEST(RelaySharedInstance, QmlSingletonsAreTheSharedEngines)
{
    test::TempHome home;
    QQmlEngine engine;
    // Addresses are compared, so an object QML had built for itself would fail here.
    EXPECT_EQ(test::singletonSeenByQml(engine, "Ovik.Relay", "RelaySync"), &RelaySync::shared());
    EXPECT_EQ(test::singletonSeenByQml(engine, "Ovik.Relay", "DevicePresence"), &DevicePresence::shared());
    EXPECT_EQ(test::singletonSeenByQml(engine, "Ovik.Relay", "AudioRelay"), &AudioRelay::shared());
}
