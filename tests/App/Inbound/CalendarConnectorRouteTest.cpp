// The calendar event creator's first route: with a saved Google Calendar
// connection the event goes to the connector service, and the program's own
// calendar file is never touched, not even when the service fails.
#include "App/Inbound/CalendarEventCreator.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "Core/OvikCloud.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ComposioCalendar.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class CalendarConnectorRouteTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl());
        home().writeFile(QStringLiteral(".ovik/connections.json"),
                         R"({"userId":"u-1","composioApiKey":"ck_saved","connectedAccounts":{"GOOGLECALENDAR":"ca_cal"}})");
    }
    FakeHttpServer server;
};

TEST_F(CalendarConnectorRouteTest, ASavedConnectionTakesTheEvent)
{
    ScopedEnvironment zone("TZ", "UTC");
    server.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT",
              HttpReply::json(R"({"successful":true,"data":{"response_data":{"id":"gcal_7"}}})"));
    const QDateTime midnight(QDate(2025, 9, 21), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(awaitTask(CalendarEventCreator::createEvent(QStringLiteral("Due"), midnight, 3, QStringLiteral("HQ"),
                                                          QStringLiteral("notes"))),
              "gcal_7");
    const QJsonObject args = QJsonDocument::fromJson(server.lastRequest().body).object().value("arguments").toObject();
    EXPECT_EQ(args.value("start_datetime"), "2025-09-21T09:00:00");
    EXPECT_EQ(args.value("event_duration_minutes"), 5);
    EXPECT_EQ(args.value("description"), "notes");
    EXPECT_EQ(args.value("location"), "HQ");
    EXPECT_FALSE(QFile::exists(CalendarEventCreator::calendarFilePath()));
}

TEST_F(CalendarConnectorRouteTest, AFailingServiceIsPassedOnWithoutTheLocalCalendar)
{
    server.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT", HttpReply::json(R"({"error":"x"})", 503));
    EXPECT_THROW(awaitTask(CalendarEventCreator::createEvent(QStringLiteral("Due"), QDateTime::currentDateTime(), 30,
                                                             std::nullopt, QString())),
                 ComposioCalendar::CalendarError);
    EXPECT_FALSE(QFile::exists(CalendarEventCreator::calendarFilePath()));
}

} // namespace
