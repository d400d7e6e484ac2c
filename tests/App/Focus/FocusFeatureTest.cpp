// The focus feature on the service hub: the settings window's vitals
// settings reach the shared vitals engine as they are written.
#include "FocusTestSupport.h"

#include "App/AppServices.h"
#include "Core/UserDefaults.h"

namespace ovik {
void installFocusFeature(AppServices& hub);
}

namespace ovik::test {
namespace {

class FocusFeatureTest : public FocusTest {
protected:
    void SetUp() override
    {
        FocusTest::SetUp();
        hub = std::make_unique<AppServices>(nullptr);
        installFocusFeature(*hub);
    }
    void TearDown() override
    {
        hub.reset();
        FocusTest::TearDown();
    }
    std::unique_ptr<AppServices> hub;
};

TEST_F(FocusFeatureTest, VitalsSettingsWrittenBySettingsRestartOrStopThePollLoop)
{
    UserDefaults::standard().setBool(VitalsEngine::enabledKey, true);
    emit hub->settingChanged(QString::fromLatin1(VitalsEngine::enabledKey));
    ASSERT_TRUE(engine->isPolling());

    // Another setting leaves the engine alone, even when the stored flag
    // has changed behind it.
    UserDefaults::standard().setBool(VitalsEngine::enabledKey, false);
    emit hub->settingChanged(QStringLiteral("notchStyle"));
    EXPECT_TRUE(engine->isPolling());

    emit hub->settingChanged(QString::fromLatin1(VitalsEngine::enabledKey));
    EXPECT_FALSE(engine->isPolling());

    UserDefaults::standard().setBool(VitalsEngine::enabledKey, true);
    UserDefaults::standard().setInteger(VitalsEngine::pollMinutesKey, 10);
    emit hub->settingChanged(QString::fromLatin1(VitalsEngine::pollMinutesKey));
    EXPECT_TRUE(engine->isPolling());
    EXPECT_EQ(engine->effectivePollMinutes(), 10);
}

} // namespace
} // namespace ovik::test
