// The power cards on the machine's own parts: the test session's key ring,
// PulseAudio servers with and without a microphone, the test X display and
// none.
#include "App/Companion/SkillsBoard.h"
#include "App/Onboarding/PowerCardController.h"
#include "App/Shared/MacPermissionCoach.h"
#include "App/Shared/ScreenCaptureConsent.h"

#include "PrivatePulseServer.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "App/AppServices.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Platform/SecretService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace ovik;
using namespace ovik::test;

namespace {

class PowerCardOnRealParts : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        PowerCardController::setHooksForTesting({});
        static std::atomic<int> counter{0};
        KeychainStore::setServiceForTesting(QStringLiteral("com.quillmere.ovik.voice.onboarding-%1-%2")
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(++counter));
        installSecretServiceBackend();
    }
    void TearDown() override
    {
        KeychainStore::remove(ApiKeyKind::anthropic, AccountStore::currentAccountId());
        KeychainStore::setServiceForTesting(std::nullopt);
        installSecretBackend(nullptr);
        TempHomeTest::TearDown();
    }

    std::unique_ptr<PowerCardController> card(const char* power)
    {
        auto c = std::make_unique<PowerCardController>();
        c->setPower(QString::fromLatin1(power));
        QObject::connect(c.get(), &PowerCardController::unlocked, [this] { ++unlocked; });
        return c;
    }
    static bool waitUntil(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    int unlocked = 0;
};

TEST_F(PowerCardOnRealParts, AKeyWithALineBreakIsKeptTrimmedInTheKeyRing)
{
    auto brain = card("brain");
    brain->refresh();
    EXPECT_EQ(brain->status(), "locked");
    brain->setAnthropicKey(QStringLiteral("sk-ant-real\n"));
    brain->wake();
    EXPECT_EQ(brain->status(), "awake");
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, AccountStore::currentAccountId()), "sk-ant-real");
    // A card made again finds the key and wakes on appearance.
    auto again = card("brain");
    again->refresh();
    EXPECT_EQ(again->status(), "awake");
    EXPECT_TRUE(again->hasCredential());
    EXPECT_EQ(unlocked, 2);
}

// A session bus without a Secret Service (in a child process, so that no
// earlier connection is reused): the key is not kept and the brain sleeps on.
TEST(PowerCardWithoutKeyRing, TheBrainStaysAsleepAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempHome home;
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovik-test-bus");
            OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
            installSecretServiceBackend();
            PowerCardController brain;
            brain.setPower(QStringLiteral("brain"));
            int woke = 0;
            QObject::connect(&brain, &PowerCardController::unlocked, [&] { ++woke; });
            brain.setAnthropicKey(QStringLiteral("sk-ant-nowhere"));
            brain.wake();
            const bool ok = brain.status() == QLatin1String("needsSettings") && woke == 0
                && brain.message() == AppServices::keyStoreMissingNotice() && !brain.message().isEmpty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PowerCardOnRealParts, TheEarsWakeWhereTheSoundServerHasAMicrophone)
{
    {
        PrivatePulseServer pulse({"module-null-source source_name=mic"});
        ASSERT_TRUE(pulse.isRunning());
        PrivatePulseServer::Use use(pulse);
        auto ears = card("ears");
        ears->refresh();
        EXPECT_EQ(ears->status(), "awake");
    }
    {
        // Only a speaker's monitor: no microphone.
        PrivatePulseServer pulse({"module-null-sink sink_name=speakers"});
        ASSERT_TRUE(pulse.isRunning());
        PrivatePulseServer::Use use(pulse);
        auto ears = card("ears");
        ears->refresh();
        EXPECT_EQ(ears->status(), "locked");
    }
    EXPECT_EQ(unlocked, 1);
}

TEST_F(PowerCardOnRealParts, TheEyesWakeWithAnXDisplayAndWatchForOne)
{
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty());
    // A display that answers is no consent: the card waits for the press.
    auto eyes = card("eyes");
    eyes->refresh();
    EXPECT_EQ(eyes->status(), "locked");
    EXPECT_FALSE(UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")).has_value());
    EXPECT_FALSE(isGranted(MacPermission::screenRecording)) << "no screen picture before the press";
    EXPECT_FALSE(ScreenCaptureConsent::granted());
    eyes->wake();
    EXPECT_EQ(eyes->status(), "awake");
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")), true);
    // The press is kept as the user's yes to the program's own pictures.
    EXPECT_EQ(UserDefaults::standard().boolean(QLatin1String(ScreenCaptureConsent::settingKey)), true);
    EXPECT_TRUE(isGranted(MacPermission::screenRecording));

    auto blind = card("eyes");
    {
        ScopedEnvironment noDisplay;
        noDisplay.unset("DISPLAY");
        blind->wake();
        EXPECT_EQ(blind->status(), "needsSettings");
    }
    // The display is back: the watch sees it at its next check.
    EXPECT_TRUE(waitUntil([&] { return blind->status() == QLatin1String("awake"); }, 5000));
    EXPECT_EQ(unlocked, 2);
}

// The skills board's eyes on the session's display: awake once the user has
// switched the day log on and allowed the screen, never by the display alone.
TEST_F(PowerCardOnRealParts, TheEyesSkillWakesWithTheDayLogOnAnAnsweringDisplay)
{
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty());
    SkillsBoard board;
    SkillsBoard::Skill eyes;
    for (const SkillsBoard::Skill& skill : SkillsBoard::catalog())
        if (skill.id == QLatin1String("eyes"))
            eyes = skill;
    ASSERT_EQ(eyes.id, "eyes");
    UserDefaults::standard().remove(QStringLiteral("dayTrackerEnabled"));
    EXPECT_FALSE(board.isAwake(eyes));
    UserDefaults::standard().setBool(QStringLiteral("dayTrackerEnabled"), true);
    EXPECT_FALSE(board.isAwake(eyes)) << "the day log on, but the screen not allowed";
    ScreenCaptureConsent::setUserAllows(true);
    EXPECT_TRUE(board.isAwake(eyes));
    {
        ScopedEnvironment noDisplay;
        noDisplay.unset("DISPLAY");
        EXPECT_FALSE(board.isAwake(eyes));
    }
}

} // namespace
