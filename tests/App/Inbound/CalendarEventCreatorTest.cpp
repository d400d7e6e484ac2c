#include "App/Inbound/CalendarEventCreator.h"

#include "Platform/Calendar/IcsCalendar.h"

#include "AwaitTask.h"
#include "TempHome.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace ovik;
using ovik::test::awaitTask;
using ovik::test::TempHomeTest;

namespace {

class CalendarEventCreatorTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        CalendarEventCreator::setCalendarFilePathForTesting(QString());
        TempHomeTest::TearDown();
    }
    QList<CalendarEvent> stored() const { return IcsCalendar(CalendarEventCreator::calendarFilePath()).events(); }
};

TEST_F(CalendarEventCreatorTest, EventGoesIntoTheCalendarFileOfTheDataFolder)
{
    EXPECT_EQ(CalendarEventCreator::calendarFilePath(), home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics"));
    const QDateTime start(QDate(2025, 9, 21), QTime(10, 20), Qt::LocalTime);
    const QString id = awaitTask(CalendarEventCreator::createEvent(QStringLiteral("Review"), start, 30, std::nullopt,
                                                                   QStringLiteral("Meeting: Weekly")));
    const QList<CalendarEvent> events = stored();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].uid, id);
    EXPECT_EQ(events[0].title, "Review");
    EXPECT_EQ(events[0].start, start);
    EXPECT_EQ(events[0].end, start.addSecs(30 * 60));
    EXPECT_EQ(events[0].notes, QStringLiteral("Meeting: Weekly"));
    EXPECT_FALSE(events[0].location);
}

TEST_F(CalendarEventCreatorTest, MidnightStartsAtNineAndTheEndFollows)
{
    const QDateTime midnight(QDate(2025, 9, 21), QTime(0, 0), Qt::LocalTime);
    awaitTask(CalendarEventCreator::createEvent(QStringLiteral("Due"), midnight, 60, std::nullopt, QString()));
    const QList<CalendarEvent> events = stored();
    ASSERT_EQ(events.size(), 1);
    const QDateTime nine(QDate(2025, 9, 21), QTime(9, 0), Qt::LocalTime);
    EXPECT_EQ(events[0].start, nine);
    EXPECT_EQ(events[0].end, nine.addSecs(3600));
    EXPECT_FALSE(events[0].notes) << "empty notes are left out";
}

TEST_F(CalendarEventCreatorTest, ShortDurationsLastFiveMinutes)
{
    const QDateTime start(QDate(2025, 1, 2), QTime(14, 0), Qt::LocalTime);
    for (int minutes : {0, 3, -10, 6}) {
        awaitTask(CalendarEventCreator::createEvent(QString::number(minutes), start, minutes, QString(), QString()));
    }
    const QList<CalendarEvent> events = stored();
    ASSERT_EQ(events.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].start.secsTo(events[i].end), 5 * 60) << events[i].title.toStdString();
    EXPECT_EQ(events[3].start.secsTo(events[3].end), 6 * 60);
    EXPECT_FALSE(events[0].location) << "an empty location is no location";
}

TEST_F(CalendarEventCreatorTest, UnwritableCalendarIsAccessDenied)
{
    QDir().mkpath(CalendarEventCreator::calendarFilePath());  // a folder where the file belongs
    try {
        awaitTask(CalendarEventCreator::createEvent(QStringLiteral("X"), QDateTime::currentDateTime(), 60,
                                                    std::nullopt, QString()));
        FAIL() << "no error";
    } catch (const CalendarEventCreator::CalendarCreateError& error) {
        EXPECT_EQ(error.message(), "Calendar access denied");
    }
}

TEST_F(CalendarEventCreatorTest, CallsMadeTogetherAllLand)
{
    const QDateTime start(QDate(2025, 4, 1), QTime(11, 0), Qt::LocalTime);
    std::vector<QCoro::Task<QString>> calls;
    for (int i = 0; i < 12; ++i)
        calls.push_back(CalendarEventCreator::createEvent(QStringLiteral("E%1").arg(i), start, 15, std::nullopt,
                                                       QString()));
    QSet<QString> ids;
    for (QCoro::Task<QString>& call : calls)
        ids.insert(awaitTask(std::move(call)));
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(stored().size(), 12);
}

} // namespace
