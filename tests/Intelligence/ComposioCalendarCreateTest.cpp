// Creating a Google Calendar event through the connector service: the
// request body, the reply readings and the client from saved connections.
#include "Intelligence/ComposioCalendar.h"

#include "ComposioTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::test;

namespace {

// The fixture adds nothing of its own; it gives these tests their suite name on top of
// ComposioTest. The tests reach the fake server, the temporary home and the helpers that write
// saved connections through it.
class ComposioCalendarCreateTest : public ComposioTest {};

const QString kCreate = QStringLiteral("/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT");

// A start of exactly 00:00:00 is sent as 09:00:00 on the same day, in the zone the device reports.
// The 90 minutes go out split, as 1 hour and 30 minutes.
TEST_F(ComposioCalendarCreateTest, SendsAMidnightStartAtNineWithTheDeviceZone)
{
    // TZ has to match the zone of the start below. With another device zone, midnight in Seoul
    // could be a different time on the local clock and would no longer show the midnight rule.
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    server.on("POST", kCreate, HttpReply::json(R"({"successful":true,"data":{"id":"evt_1"}})"));
    ComposioCalendar calendar(QStringLiteral("ck_canary"), QStringLiteral("user-1"), QStringLiteral("ca_cal"));
    const QDateTime midnight(QDate(2025, 3, 4), QTime(0, 0), QTimeZone("Asia/Seoul"));

    EXPECT_EQ(awaitTask(calendar.createEvent(QStringLiteral("Review"), midnight, QString(), 90, QString())), "evt_1");

    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.header("x-api-key"), "ck_canary");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Both sides are parsed first, so key order and spacing don't matter, but an extra or missing
    // key still fails. That also proves that the null location leaves no "location" key, while the
    // null description is sent as an empty string. The zone id is asked from Qt rather than
    // written out, so the expected text follows the id that Qt reports.
    EXPECT_EQ(parsedJson(request.body), parsedJson(R"({"connected_account_id":"ca_cal","user_id":"user-1",
      "arguments":{"calendar_id":"primary","summary":"Review","description":"",
      "start_datetime":"2025-03-04T09:00:00","timezone":")" + QTimeZone::systemTimeZoneId() + R"(",
      "event_duration_hour":1,"event_duration_minutes":30}})"));
}

// The expected split of a duration: rest holds the minutes left after the full hours, not the
// total.
struct DurationCase {
    int minutes;
    int hours;
    int rest;
};

TEST_F(ComposioCalendarCreateTest, DurationsAndOptionalFieldsInTheArguments)
{
    const QTimeZone zone("Europe/Berlin");
    // Durations have a floor of five minutes, so 0, 3 and -10 all become 0 h 5 min, while 6 passes
    // unchanged. Above an hour the value is split: 125 = 2 * 60 + 5.
    for (const DurationCase& c : {DurationCase{0, 0, 5}, {3, 0, 5}, {5, 0, 5}, {-10, 0, 5}, {6, 0, 6},
                                  {60, 1, 0}, {90, 1, 30}, {125, 2, 5}}) {
        // The start is 30 seconds past midnight and must come out unchanged, which shows that only
        // an exact midnight is moved to nine.
        const QJsonObject args = ComposioCalendar::arguments(
            "t", QDateTime(QDate(2025, 3, 4), QTime(0, 0, 30), zone), "", c.minutes, std::nullopt, zone);
        EXPECT_EQ(args.value("event_duration_hour").toInt(), c.hours) << c.minutes;
        EXPECT_EQ(args.value("event_duration_minutes").toInt(), c.rest) << c.minutes;
        EXPECT_EQ(args.value("start_datetime").toString(), "2025-03-04T00:00:30");
        EXPECT_FALSE(args.contains("location"));
    }
    // A null string counts as no location, just like the nullopt above; the key is left out
    // instead of being sent empty.
    EXPECT_FALSE(ComposioCalendar::arguments("t", QDateTime::currentDateTime(), "", 30, QString(), zone)
                     .contains("location"));
    EXPECT_EQ(ComposioCalendar::arguments("t", QDateTime::currentDateTime(), "", 30, QStringLiteral("Room 4"), zone)
                  .value("location"),
              "Room 4");
}

// A row fills either id or error and leaves the other empty. The name becomes part of the test's
// name, so it must be unique in the table and made of letters and digits.
struct ReplyCase {
    const char* name;
    int status;
    const char* body;
    const char* id;      // expected id, or empty
    const char* error;   // expected description, or empty
};

// No server or home is needed here, since readReply is called directly with a status and a body.
class CalendarReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CalendarReplies, ReadsTheIdOrFails)
{
    const ReplyCase& c = GetParam();
    // A non-empty id marks a row that must succeed; the error column is then not looked at.
    if (*c.id) {
        EXPECT_EQ(ComposioCalendar::readReply(c.status, c.body), QString::fromUtf8(c.id));
        return;
    }
    try {
        ComposioCalendar::readReply(c.status, c.body);
        // Reached only when readReply returns normally; without this line a missing exception
        // would let the row pass.
        ADD_FAILURE() << "no error";
    } catch (const ComposioCalendar::CalendarError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(c.error));
    }
}

// An id at the top level wins over the nested ones, but an empty one is skipped in favour of
// data.id. The reply counts as failed when "successful" is false or 0, yet not when it is the text
// "false". A failed reply gives its error message, or "tool error" if it has none, and a 401
// quotes the body as it came.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarReplies,
    ::testing::Values(
        ReplyCase{"TopLevelWins", 200, R"({"id":"top","data":{"id":"inner"}})", "top", ""},
        ReplyCase{"EmptyTopLevelSkipped", 200, R"({"id":"","data":{"id":"inner"}})", "inner", ""},
        ReplyCase{"EventObject", 200, R"({"data":{"event":{"id":"ev"}}})", "ev", ""},
        ReplyCase{"ResponseData", 200, R"({"data":{"response_data":{"id":"rd"}}})", "rd", ""},
        ReplyCase{"SuccessfulAsText", 200, R"({"successful":"false","id":"x"})", "x", ""},
        ReplyCase{"ToolMessage", 200, R"({"successful":false,"error":{"message":"quota"}})", "",
                  "Calendar event creation failed: quota"},
        ReplyCase{"ToolError", 200, R"({"successful":0})", "", "Calendar event creation failed: tool error"},
        ReplyCase{"Array", 200, "[]", "", "Calendar event creation failed: malformed response"},
        ReplyCase{"NoId", 200, R"({"data":{}})", "", "Calendar event creation failed: created event id missing"},
        ReplyCase{"Status", 401, R"({"error":"bad key"})", "",
                  R"(Calendar event creation failed (HTTP 401): {"error":"bad key"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the quoted body is cut, from 1000 to 300 characters; the prefix with the status comes on
// top of that.
TEST_F(ComposioCalendarCreateTest, LongErrorBodiesAreCutTo300Characters)
{
    try {
        ComposioCalendar::readReply(500, QByteArray(1000, 'e'));
        ADD_FAILURE();
    } catch (const ComposioCalendar::CalendarError& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(error.message(), "Calendar event creation failed (HTTP 500): " + QString(300, 'e'));
    }
}

// The saved connections' key and Google Calendar account first; where the
// file names no calendar account, the key and user id the connectors screen
// uses (the account's own key, else the invite code at the hosted proxy),
// with the account it lists found when the event is made.
TEST_F(ComposioCalendarCreateTest, TheFilesAccountElseTheListedOne)
{
    EXPECT_FALSE(ComposioCalendar::fromSavedConnections());  // nothing set up
    writeConnections(QJsonObject{{"userId", ""}, {"composioApiKey", "ck"},
                                 {"connectedAccounts", QJsonObject{{"GOOGLECALENDAR", "c"}}}});
    std::optional<ComposioCalendar> calendar = ComposioCalendar::fromSavedConnections();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->apiKey, "ck");
    EXPECT_EQ(calendar->userId, "");
    EXPECT_EQ(calendar->connectedAccountId, "c");
    // With the account named in the file there is nothing to look up. The empty user id written
    // above doesn't stop the client from being made.
    EXPECT_FALSE(calendar->accountLookup);
    EXPECT_TRUE(calendar->endpoint.toString().endsWith("/tools/execute/GOOGLECALENDAR_CREATE_EVENT"));

    // The file's key without a calendar account, and no user id: not set up.
    writeConnections(QJsonObject{{"userId", "u"}, {"composioApiKey", "ck"},
                                 {"connectedAccounts", QJsonObject{{"GOOGLECALENDAR", ""}, {"GMAIL", "g"}}}});
    // The file does hold a user id, "u", but it isn't used in place of the screen's own, and the
    // GMAIL account doesn't stand in for a calendar one.
    EXPECT_FALSE(ComposioCalendar::fromSavedConnections());

    // With the user id the connectors screen uses, the listed account.
    UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("screen-user"));
    calendar = ComposioCalendar::fromSavedConnections();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->apiKey, "ck");
    // The two sources are mixed here: the key still comes from the file, the user id from the
    // defaults.
    EXPECT_EQ(calendar->userId, "screen-user");
    // The account id stays empty at this point, because it is asked for only when an event is
    // created.
    EXPECT_EQ(calendar->connectedAccountId, "");
    ASSERT_TRUE(calendar->accountLookup);
    EXPECT_EQ(calendar->accountLookup->base.toString(), server.baseUrl() + "/api/v3");
    EXPECT_EQ(calendar->accountLookup->toolkitKey, "GOOGLECALENDAR");

    server.on("GET", "/api/v3/connected_accounts",
              HttpReply::json(R"({"items":[{"id":"ca_listed","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));
    server.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT", HttpReply::json(R"({"data":{"id":"ev_1"}})"));
    EXPECT_EQ(awaitTask(calendar->createEvent("Plan", QDateTime(QDate(2025, 3, 4), QTime(10, 0)), "", 30, {})),
              "ev_1");
    // One listing, then one creation. The check must stop the test on failure, as both requests
    // are indexed below.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].query.queryItemValue("user_ids"), "screen-user");
    const QJsonObject body = QJsonDocument::fromJson(server.requests()[1].body).object();
    EXPECT_EQ(body.value("connected_account_id").toString(), "ca_listed");
    EXPECT_EQ(body.value("user_id").toString(), "screen-user");
    EXPECT_EQ(server.requests()[1].header("x-api-key"), "ck");

    // No file, only an invite code: the hosted proxy's listing.
    ASSERT_TRUE(QFile::remove(home().home() + "/.ovik/connections.json"));
    inviteOnly();
    calendar = ComposioCalendar::fromSavedConnections();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->apiKey, QString::fromLatin1(inviteCode));
    ASSERT_TRUE(calendar->accountLookup);
    EXPECT_EQ(calendar->accountLookup->base.toString(), server.baseUrl() + "/api/ovik/cloud/composio");
    // The address for creating events moves to the proxy together with the listing, so both
    // requests go where the invite code is used as the key.
    EXPECT_TRUE(calendar->endpoint.toString().startsWith(server.baseUrl() + "/api/ovik/cloud/composio/"));
}

} // namespace
