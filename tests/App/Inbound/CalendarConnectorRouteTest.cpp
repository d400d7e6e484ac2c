// The calendar event creator's first route: with a saved Google Calendar
// connection the event goes to the connector service, and the program's own
// calendar file is never touched, not even when the service fails.
#include "App/Inbound/CalendarEventCreator.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "Core/SecretBackend.h"
#include "Core/OvikCloud.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ComposioCalendar.h"
#include "Intelligence/ConnectorHub.h"

#include "MemorySecretBackend.h"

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

// The file names no calendar account: the one the connectors screen lists
// for its key and user id takes the event; with none listed the calendar is
// not connected and the local calendar takes it; a listing that fails is
// passed on, the local calendar untouched.
TEST_F(CalendarConnectorRouteTest, WithoutTheFilesAccountTheListedOneElseTheLocalCalendar)
{
    installSecretBackend(std::make_shared<MemorySecretBackend>());
    home().writeFile(QStringLiteral(".ovik/connections.json"),
                     R"({"userId":"u-1","composioApiKey":"ak_saved","connectedAccounts":{"GMAIL":"ca_mail"}})");
    UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("screen-user"));
    const QString listing = QStringLiteral("/api/v3/connected_accounts");
    server.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT",
              HttpReply::json(R"({"successful":true,"data":{"id":"gcal_9"}})"));
    const auto create = [] {
        return awaitTask(CalendarEventCreator::createEvent(QStringLiteral("Due"), QDateTime::currentDateTime(), 30,
                                                           std::nullopt, QString()));
    };

    server.enqueue("GET", listing,
                   HttpReply::json(R"({"items":[{"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));
    EXPECT_EQ(create(), "gcal_9");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(server.lastRequest().body).object().value("connected_account_id"), "ca_cal");
    EXPECT_FALSE(QFile::exists(CalendarEventCreator::calendarFilePath()));

    server.enqueue("GET", listing, HttpReply::json(R"({"error":"unauthorized"})", 401));
    EXPECT_THROW(create(), ConnectorError);
    EXPECT_FALSE(QFile::exists(CalendarEventCreator::calendarFilePath()));

    server.clearRequests();
    server.enqueue("GET", listing,
                   HttpReply::json(R"({"items":[{"id":"ca_mail","status":"ACTIVE","toolkit":{"slug":"gmail"}}]})"));
    const QString local = create();
    EXPECT_FALSE(local.isEmpty());
    EXPECT_EQ(server.requestCount(), 1) << "an event went to Composio";
    QFile file(CalendarEventCreator::calendarFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("SUMMARY:Due"));
    installSecretBackend(nullptr);
}

} // namespace
