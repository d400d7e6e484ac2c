// The morning brief on an injected clock, with a fake notification server
// on a private D-Bus.
#include "App/DayLog/MorningBrief.h"

#include "Core/OvikLanguageResolver.h"
#include "Platform/Notifications/DesktopNotificationCenter.h"
#include "Platform/Notifications/NotificationCenter.h"

#include "AwaitTask.h"
#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TempHome.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime seoul(int d, int h, int mi = 0)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, mi), kSeoul);
}

class MorningBriefTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(bus.isRunning());
        server = std::make_unique<FakeNotificationServer>(bus.connect("server"));
        ASSERT_TRUE(server->isRegistered());
        center = std::make_unique<DesktopNotificationCenter>(bus.connect("client"));
        NotificationCenter::setCurrentForTesting(center.get());
        brief.setDefaults(defaults);
        brief.setCalendar(kSeoul);
        brief.setClock([this] { return clock; });
        brief.setVitalsSource([this] { return vitals; });
    }
    void TearDown() override
    {
        NotificationCenter::setCurrentForTesting(nullptr);
        center.reset();
        server.reset();
        TempHomeTest::TearDown();
    }
    void reschedule() { awaitTask(brief.reschedule()); }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotificationCenter> center;
    UserDefaults defaults = UserDefaults::standard();
    MorningBrief brief;
    QDateTime clock = seoul(10, 6, 30);
    std::optional<MorningBrief::Vitals> vitals;
};

TEST_F(MorningBriefTest, TheNextBriefIsAtTheNextLocalHour)
{
    struct Case {
        const char* what;
        std::optional<QVariant> enabled;
        std::optional<QVariant> hour;
        QDateTime now;
        std::optional<QDateTime> next;
    } cases[] = {
        {"absent: off", std::nullopt, 7, seoul(10, 6, 30), std::nullopt},
        {"off", false, 7, seoul(10, 6, 30), std::nullopt},
        {"hour 7", true, 7, seoul(10, 6, 30), seoul(10, 7)},
        {"hour 8", true, 8, seoul(10, 6, 30), seoul(10, 8)},
        {"absent hour: 8", true, std::nullopt, seoul(10, 6, 30), seoul(10, 8)},
        {"mistyped hour: 8", true, QString("early"), seoul(10, 6, 30), seoul(10, 8)},
        {"past the hour: tomorrow", true, 7, seoul(10, 7, 0), seoul(11, 7)},
    };
    for (const Case& c : cases) {
        defaults.remove(MorningBrief::enabledKey);
        defaults.remove(MorningBrief::hourKey);
        if (c.enabled)
            defaults.setObject(MorningBrief::enabledKey, *c.enabled);
        if (c.hour)
            defaults.setObject(MorningBrief::hourKey, *c.hour);
        clock = c.now;
        reschedule();
        EXPECT_EQ(brief.nextFire(), c.next) << c.what;
    }
}

TEST_F(MorningBriefTest, TheBriefFiresOnTheHourWithTheBodyOfThatMoment)
{
    defaults.setBool(MorningBrief::enabledKey, true);
    defaults.setInteger(MorningBrief::hourKey, 8);
    reschedule();
    clock = seoul(10, 7, 59);
    brief.checkClock();
    QTest::qWait(300);
    EXPECT_TRUE(server->received().isEmpty());

    // The readiness arrives after the brief was scheduled: the body has it.
    vitals = MorningBrief::Vitals{QString("09:00–10:00"), 81, QString("Ready")};
    clock = seoul(10, 8).addSecs(40);
    brief.checkClock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->received().isEmpty(); }, 5000));
    EXPECT_EQ(server->received().first().summary, "OVIK today");
    EXPECT_EQ(server->received().first().body, "Readiness 81 · put the hardest thing in 09:00–10:00.");
    EXPECT_EQ(brief.nextFire(), seoul(11, 8));
    brief.checkClock();  // once a morning
    QTest::qWait(300);
    EXPECT_EQ(server->received().size(), 1);
}

TEST_F(MorningBriefTest, WithoutANotificationServerTheChoiceStaysAndNothingIsScheduled)
{
    server.reset();  // nobody answers on the bus
    defaults.setBool(MorningBrief::enabledKey, true);
    reschedule();
    EXPECT_FALSE(brief.nextFire());
    EXPECT_EQ(defaults.boolean(MorningBrief::enabledKey), std::optional<bool>(true));
}

TEST_F(MorningBriefTest, BodyTable)
{
    using V = MorningBrief::Vitals;
    struct Case {
        std::optional<V> vitals;
        const char* korean;
        const char* english;
    } cases[] = {
        {V{QString("07:00–08:00"), 72, "Good"}, "준비도 72 · 가장 어려운 일은 07:00–08:00에.",
         "Readiness 72 · put the hardest thing in 07:00–08:00."},
        {V{QString("07:00–08:00"), std::nullopt, ""}, "오늘 07:00–08:00이 가장 깊어지는 시간이에요.",
         "07:00–08:00 is when you go deepest."},
        {V{std::nullopt, 55, "Take it easy"}, "오늘 준비도 55 · Take it easy", "Readiness 55 · Take it easy"},
        {V{}, "어젯밤 기록을 확인해 볼까요?", "Shall we look at last night?"},
        {std::nullopt, "어젯밤 기록을 확인해 볼까요?", "Shall we look at last night?"},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(MorningBrief::body(c.vitals), QString::fromUtf8(c.korean));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(MorningBrief::body(c.vitals), QString::fromUtf8(c.english));
    }
}

} // namespace
