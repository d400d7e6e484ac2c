// The calendar reader against a fake connector service, and the two
// scorers as tables.
#include "Intelligence/ComposioCalendarReader.h"

#include "Core/OvikCloud.h"
#include "Core/PlatformErrors.h"
#include "Core/UserDefaults.h"

#include "Intelligence/ConnectorHub.h"

#include "IntelligenceTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;
using ReaderError = ComposioCalendarReader::CalendarReaderError;

namespace {

// Turns an ISO time, with or without milliseconds, into UTC: "2025-03-04T09:30:00+09:00" becomes
// 00:30Z. Give an offset or Z in the text, because Qt reads a time without one as local time and
// the result would then depend on TZ.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// Used both to register replies on the fake server and to check the endpoint of a reader built
// from the saved file.
const char* kPath = "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST";

// Runs a fake server for each test, with the saved host pointing at it and the time zone set to
// Seoul. Readers must be made after SetUp, since they are given no address and reach the server
// through the saved host.
class ComposioCalendarReaderTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl()));
        // The old zone is read before it is overwritten below. The separate flag is needed because
        // qgetenv returns an empty array both for an unset variable and for an empty one.
        m_tz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        // A zone nine hours from UTC exposes any mix-up of local time and UTC: local midnight on 4
        // March is 15:00Z on 3 March, while the tests expect 00:00Z on 4 March.
        qputenv("TZ", "Asia/Seoul");
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again rather than left empty, so later tests
        // in the same process see the environment as it was.
        if (m_hadTz)
            qputenv("TZ", m_tz);
        else
            qunsetenv("TZ");
        TempHomeTest::TearDown();
    }
    // Takes raw text instead of an object, so that a test can write files with missing keys.
    void saveConnections(const QByteArray& json) { home().writeFile(".ovik/connections.json", json); }
    ComposioCalendarReader reader() { return ComposioCalendarReader("ck_secret", "user-42", "ca_calendar_1"); }
    // Sets the reply and runs one lookup. It is called in loops, where the newest reply for the
    // path has to replace the one before.
    QList<CalendarEventInfo> list(const QByteArray& reply, const QDateTime& from, const QDateTime& to)
    {
        server.on("POST", kPath, HttpReply::json(reply));
        return awaitTask(reader().events(from, to));
    }

    FakeHttpServer server;

private:
    QByteArray m_tz;
    bool m_hadTz = false;
};

TEST_F(ComposioCalendarReaderTest, SendsTheToolRequest)
{
    server.on("POST", kPath, HttpReply::json(R"({"successful":true,"data":{"items":[]}})"));
    // The start is given with a +09:00 offset and the end with milliseconds. The helper has made
    // both UTC by then, 00:30:00Z and 08:30:00.250Z, and the stored JSON file holds the body
    // expected for them.
    const QList<CalendarEventInfo> events =
        awaitTask(reader().events(utc("2025-03-04T09:30:00+09:00"), utc("2025-03-04T08:30:00.250Z")));
    EXPECT_TRUE(events.isEmpty());
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest r = server.lastRequest();
    EXPECT_EQ(r.header("x-api-key"), "ck_secret");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    expectJsonBody(r.body, "calendar-events-request.json");
}

TEST_F(ComposioCalendarReaderTest, ReadsEachReplyShape)
{
    // The event lies well inside the window used below, so a count of 0 or 1 depends on where the
    // list was found and not on the overlap filter.
    const QByteArray item = R"({"id":"e1","summary":"Sync","start":{"dateTime":"2025-03-04T10:00:00Z"},
                                "end":{"dateTime":"2025-03-04T11:00:00Z"}})";
    const QDateTime from = utc("2025-03-04T00:00:00Z");
    const QDateTime to = utc("2025-03-05T00:00:00Z");
    // The fourth shape has an array at data.items, but its elements are numbers. Such an array
    // isn't taken as the list, and the one in response_data is used. A reply with no list at all
    // gives no events and no error.
    const struct {
        const char* label;
        QByteArray reply;
        int count;
    } shapes[] = {
        {"data.items", R"({"successful":true,"data":{"items":[)" + item + "]}}", 1},
        {"data.response_data.items", R"({"data":{"response_data":{"items":[)" + item + "]}}}", 1},
        {"top-level items", R"({"items":[)" + item + "]}", 1},
        {"data.items not objects falls through", R"({"data":{"items":[1,2],"response_data":{"items":[)" + item + "]}}}", 1},
        {"none", R"({"successful":true,"data":{}})", 0},
    };
    for (const auto& s : shapes) {
        const QList<CalendarEventInfo> events = list(s.reply, from, to);
        // Must stop the test on a mismatch, because first() may not be called on an empty list.
        ASSERT_EQ(events.size(), s.count) << s.label;
        if (s.count) {
            EXPECT_EQ(events.first().title, QStringLiteral("Sync")) << s.label;
        }
    }
}

TEST_F(ComposioCalendarReaderTest, KeepsOnlyEventsOverlappingTheWindowInTheirOrder)
{
    // The window is 10:00 to 11:00. "late" overlaps it by its first minute; "before" ends exactly
    // at 10:00 and only touches it; "zero" lies inside but has no length; "broken" has a start
    // without an offset and so gives no event. "late" stays ahead of "inside" although it starts
    // later, because the reply's order is kept and not sorted.
    const QByteArray reply = R"({"data":{"items":[
        {"id":"late","start":{"dateTime":"2025-03-04T10:59:00Z"},"end":{"dateTime":"2025-03-04T12:00:00Z"}},
        {"id":"before","start":{"dateTime":"2025-03-04T09:00:00Z"},"end":{"dateTime":"2025-03-04T10:00:00Z"}},
        {"id":"zero","start":{"dateTime":"2025-03-04T10:30:00Z"},"end":{"dateTime":"2025-03-04T10:30:00Z"}},
        {"id":"inside","start":{"dateTime":"2025-03-04T10:15:00Z"},"end":{"dateTime":"2025-03-04T10:45:00Z"}},
        {"id":"broken","start":{"dateTime":"2025-03-04T10:15:00"},"end":{"dateTime":"2025-03-04T10:45:00Z"}}
    ]}})";
    const QList<CalendarEventInfo> events = list(reply, utc("2025-03-04T10:00:00Z"), utc("2025-03-04T11:00:00Z"));
    QStringList ids;
    for (const CalendarEventInfo& e : events)
        ids.append(e.id);
    EXPECT_EQ(ids, (QStringList{"late", "inside"}));
}

TEST_F(ComposioCalendarReaderTest, ReadsEventsAttendeesAndDefaults)
{
    // The first item lacks id and summary and gets defaults; the second has them as empty strings,
    // which are kept. Of the five attendees, the one with a blank address and the one without any
    // are dropped. Addresses and names are trimmed, a blank name counts as none, and the repeated
    // address stays in twice. Attendees of the wrong type give an empty list without losing the
    // event.
    const QByteArray reply = R"({"data":{"items":[
        {"start":{"date":"2025-03-04"},"end":{"date":"2025-03-05"},
         "attendees":[{"email":" kim@example.com ","displayName":"  Kim  "},{"email":"   "},{"displayName":"No Mail"},
                      {"email":"lee@example.com","displayName":"  ","self":true},{"email":"kim@example.com","displayName":"Kim"}]},
        {"id":"","summary":"","start":{"dateTime":"2025-03-04T10:00:00.250Z"},"end":{"dateTime":"2025-03-04T20:00:00+09:00"},
         "attendees":"nobody"}
    ]}})";
    const QList<CalendarEventInfo> events = list(reply, utc("2025-03-01T00:00:00Z"), utc("2025-03-10T00:00:00Z"));
    ASSERT_EQ(events.size(), 2);
    const CalendarEventInfo& allDay = events[0];
    // The id differs on each run, so only its form can be checked: fromString returns a null UUID
    // for text that isn't one.
    EXPECT_FALSE(QUuid::fromString(allDay.id).isNull());  // a random id
    EXPECT_EQ(allDay.title, QStringLiteral("Calendar event"));
    // All-day dates are read as midnight UTC, not as midnight in the Seoul zone set by the
    // fixture.
    EXPECT_EQ(allDay.start, utc("2025-03-04T00:00:00Z"));
    EXPECT_EQ(allDay.end, utc("2025-03-05T00:00:00Z"));
    EXPECT_EQ(allDay.attendees,
              (QList<CalendarAttendeeInfo>{{"kim@example.com", QStringLiteral("Kim")}, {"lee@example.com", std::nullopt},
                                           {"kim@example.com", QStringLiteral("Kim")}}));
    EXPECT_EQ(events[1].id, QString());
    EXPECT_EQ(events[1].title, QString());
    EXPECT_EQ(events[1].start, utc("2025-03-04T10:00:00.250Z"));
    // 20:00 at +09:00 is 11:00Z.
    EXPECT_EQ(events[1].end, utc("2025-03-04T11:00:00Z"));
    EXPECT_TRUE(events[1].attendees.isEmpty());
}

// time() gives a value only for a full date and time with an offset, or for a plain ISO date,
// which means midnight UTC. Wrong types, other date formats and an empty object give nullopt
// instead of an error.
TEST(ComposioCalendarReaderTimeTest, TimeRules)
{
    const struct {
        const char* json;
        std::optional<QDateTime> expected;
    } cases[] = {
        {R"({"dateTime":"2025-03-04T10:00:00+09:00"})", utc("2025-03-04T01:00:00Z")},
        {R"({"dateTime":"2025-03-04T10:00:00.250Z"})", utc("2025-03-04T10:00:00.250Z")},
        {R"({"dateTime":"2025-03-04T10:00:00Z"})", utc("2025-03-04T10:00:00Z")},
        // Without an offset there is no time, and "date" is then not read.
        {R"({"dateTime":"2025-03-04T10:00:00","date":"2025-03-04"})", std::nullopt},
        {R"({"dateTime":"tomorrow"})", std::nullopt},
        {R"({"date":"2025-03-04"})", utc("2025-03-04T00:00:00Z")},
        {R"({"date":"04.03.2025"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"dateTime":42})", std::nullopt},
    };
    for (const auto& c : cases) {
        const QJsonValue value = QJsonDocument::fromJson(c.json).object();
        // QDateTime compares points in time, so the result may carry another zone as long as it
        // means the same instant.
        EXPECT_EQ(ComposioCalendarReader::time(value), c.expected) << c.json;
    }
    // A date given as a bare string, outside an object, isn't accepted.
    EXPECT_EQ(ComposioCalendarReader::time(QJsonValue("2025-03-04")), std::nullopt);
    // An item without "end", or with an empty one, gives no event.
    EXPECT_FALSE(ComposioCalendarReader::event(
        QJsonDocument::fromJson(R"({"start":{"date":"2025-03-04"}})").object()).has_value());
    EXPECT_FALSE(ComposioCalendarReader::event(
        QJsonDocument::fromJson(R"({"start":{"date":"2025-03-04"},"end":{}})").object()).has_value());
}

TEST_F(ComposioCalendarReaderTest, FailuresCarryTheirEnglishTexts)
{
    // Tests that the cut counts characters, not bytes. The body has 290 + 1 + 10 = 301 characters
    // but 302 bytes, since "é" takes two in UTF-8. Cutting at 300 characters drops only the final
    // "9"; cutting at 300 bytes would lose the "8" as well.
    const QByteArray longBody = QByteArray(290, 'x') + "é0123456789";
    // An HTTP failure carries its status and quotes the body, or nothing when the body isn't valid
    // UTF-8. The tool failures have status 0, because the request itself went through and the
    // reply's content is at fault. Their text comes from error.message, from error itself if that
    // is a string, or else is "tool error".
    const struct {
        const char* label;
        HttpReply reply;
        ReaderError::Code kind;
        int status;
        QString text;
    } cases[] = {
        {"status", HttpReply::text(longBody, 401), ReaderError::http, 401,
         "Calendar lookup failed (HTTP 401): " + QString::fromUtf8(longBody).left(300)},
        {"not utf-8", HttpReply::text("\xff\xfe", 500), ReaderError::http, 500, "Calendar lookup failed (HTTP 500): "},
        {"array", HttpReply::json("[1]"), ReaderError::tool, 0, "Calendar lookup failed: malformed response"},
        {"not json", HttpReply::text("hello"), ReaderError::tool, 0, "Calendar lookup failed: malformed response"},
        {"tool message", HttpReply::json(R"({"successful":false,"error":{"message":"token expired"}})"),
         ReaderError::tool, 0, "Calendar lookup failed: token expired"},
        {"tool error text", HttpReply::json(R"({"successful":0,"error":"quota"})"), ReaderError::tool, 0,
         "Calendar lookup failed: quota"},
        {"tool without error", HttpReply::json(R"({"successful":false})"), ReaderError::tool, 0,
         "Calendar lookup failed: tool error"},
    };
    // The server keeps running across the rows; each row replaces the reply and makes a new
    // reader.
    for (const auto& c : cases) {
        server.on("POST", kPath, c.reply);
        try {
            awaitTask(reader().events(utc("2025-03-04T00:00:00Z"), utc("2025-03-05T00:00:00Z")));
            ADD_FAILURE() << c.label << ": no error";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.label;
            EXPECT_EQ(e.status(), c.status) << c.label;
            EXPECT_EQ(e.description(), c.text) << c.label;
            EXPECT_EQ(e.message(), c.text) << c.label;
        }
    }
    // A "successful" given as the text "false" is no failure.
    server.on("POST", kPath, HttpReply::json(R"({"successful":"false","data":{"items":[]}})"));
    EXPECT_TRUE(awaitTask(reader().events(utc("2025-03-04T00:00:00Z"), utc("2025-03-05T00:00:00Z"))).isEmpty());
}

TEST_F(ComposioCalendarReaderTest, TransportFailuresComeAsTheirOwnErrors)
{
    ComposioCalendarReader r = reader();
    // Port 1 on the local machine stands for an address where nothing listens, so the connection
    // fails before any HTTP reply. The caller then gets UrlError and not the reader's own error
    // type.
    r.endpoint = QUrl("http://127.0.0.1:1/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST");
    EXPECT_THROW(awaitTask(r.events(utc("2025-03-04T00:00:00Z"), utc("2025-03-05T00:00:00Z"))), UrlError);
}

TEST_F(ComposioCalendarReaderTest, BuildsFromTheSavedConnectionsOnly)
{
    EXPECT_FALSE(ComposioCalendarReader::fromSavedConnections().has_value());  // no file
    // The key and the account must both be present and not empty, and the account's name must
    // match in letter case: "googlecalendar" isn't found. An empty user id is accepted, as the
    // last row shows.
    const struct {
        const char* json;
        bool made;
    } cases[] = {
        {R"({"userId":"u","composioApiKey":"","connectedAccounts":{"GOOGLECALENDAR":"ca"}})", false},
        {R"({"userId":"u","connectedAccounts":{"GOOGLECALENDAR":"ca"}})", false},
        {R"({"userId":"u","composioApiKey":"k","connectedAccounts":{"GMAIL":"ca"}})", false},
        {R"({"userId":"u","composioApiKey":"k","connectedAccounts":{"GOOGLECALENDAR":""}})", false},
        {R"({"userId":"u","composioApiKey":"k","connectedAccounts":{"googlecalendar":"ca"}})", false},
        {R"({"userId":"","composioApiKey":"k","connectedAccounts":{"GOOGLECALENDAR":"ca"}})", true},
    };
    for (const auto& c : cases) {
        saveConnections(c.json);
        EXPECT_EQ(ComposioCalendarReader::fromSavedConnections().has_value(), c.made) << c.json;
    }
    saveConnections(R"({"userId":"user-7","composioApiKey":"ck","connectedAccounts":{"GOOGLECALENDAR":"ca_9"}})");
    const std::optional<ComposioCalendarReader> made = ComposioCalendarReader::fromSavedConnections();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->apiKey, QStringLiteral("ck"));
    EXPECT_EQ(made->userId, QStringLiteral("user-7"));
    EXPECT_EQ(made->connectedAccountId, QStringLiteral("ca_9"));
    // The file holds no address; the endpoint follows the host that SetUp saved.
    EXPECT_EQ(made->endpoint, server.url(kPath));
}

// A reader whose account is to be found asks the connectors screen's
// listing before each listing of events; none linked lists nothing.
TEST_F(ComposioCalendarReaderTest, AnAccountToFindIsTheListedOne)
{
    ComposioCalendarReader r("ak_k", "user-42", "");
    // The empty account id above goes together with this lookup, which supplies the id at request
    // time. The base has no trailing path, as the lookup adds "/connected_accounts" itself. The
    // key is in capitals, yet it matches the lower-case slug in the listing.
    r.accountLookup = ComposioAccountLookup{QUrl(server.baseUrl() + "/api/v3"), "GOOGLECALENDAR"};
    server.on("POST", kPath, HttpReply::json(R"({"data":{"items":[]}})"));
    // The listing replies are queued one per run, because the second run needs a different answer,
    // while the reply for the events serves as long as it is set.
    server.enqueue("GET", "/api/v3/connected_accounts",
                   HttpReply::json(R"({"items":[{"id":"ca_listed","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));
    awaitTask(r.events(utc("2025-03-04T00:00:00Z"), utc("2025-03-05T00:00:00Z")));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].query.queryItemValue("user_ids"), "user-42");
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[1].body).object().value("connected_account_id").toString(),
              "ca_listed");

    // Clears the log so that the count at the end covers the second run alone.
    server.clearRequests();
    server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(R"({"items":[]})"));
    try {
        awaitTask(r.events(utc("2025-03-04T00:00:00Z"), utc("2025-03-05T00:00:00Z")));
        ADD_FAILURE() << "listed without a linked calendar";
    } catch (const ConnectorError& error) {
        EXPECT_TRUE(ConnectorError::isNotLinked(error));
    }
    // The one request is the listing. It shows that the account found in the first run isn't
    // remembered, and that no events are asked for without an account.
    EXPECT_EQ(server.requestCount(), 1);
}

// An attendee without a name is written without the key and reads back as nullopt. The "attendees"
// key itself is required here, unlike in the service's replies, where an event may come without
// it.
TEST(CalendarEventInfoTest, RoundTripsThroughJson)
{
    const CalendarEventInfo e{"e1", "Sync", utc("2025-03-04T10:00:00Z"), utc("2025-03-04T11:00:00Z"),
                              {{"a@example.com", QStringLiteral("A")}, {"b@example.com", std::nullopt}}};
    const QJsonObject json = e.toJson();
    EXPECT_FALSE(json.value("attendees").toArray().at(1).toObject().contains("displayName"));
    EXPECT_EQ(CalendarEventInfo::fromJson(json), e);
    QJsonObject missing = json;
    missing.remove("attendees");
    EXPECT_FALSE(CalendarEventInfo::fromJson(missing).has_value());
}

// The id doubles as the title, so a test can tell events apart by one short name.
CalendarEventInfo ev(const char* id, const char* start, const char* end)
{
    return {QString::fromLatin1(id), QString::fromLatin1(id), utc(start), utc(end), {}};
}

TEST(CalendarOverlapScorerTest, BestMatch)
{
    const QDateTime s = utc("2025-03-04T10:00:00Z");
    const QDateTime e = utc("2025-03-04T11:00:00Z");
    // The window is 10:00 to 11:00, and only the part of an event inside it counts. In the first
    // row "a" covers 20 minutes of it and "b" 50. In the second both cover 30, so the earlier
    // start decides, 09:30 against 10:30, even though that event is listed last. If the starts are
    // equal too, the first listed wins.
    const struct {
        const char* label;
        QList<CalendarEventInfo> events;
        std::optional<QString> expected;
    } cases[] = {
        {"longest overlap", {ev("a", "2025-03-04T09:00:00Z", "2025-03-04T10:20:00Z"), ev("b", "2025-03-04T10:10:00Z", "2025-03-04T12:00:00Z")}, "b"},
        {"equal overlap earlier start", {ev("late", "2025-03-04T10:30:00Z", "2025-03-04T12:00:00Z"), ev("early", "2025-03-04T09:30:00Z", "2025-03-04T10:30:00Z")}, "early"},
        {"equal overlap equal start first", {ev("first", "2025-03-04T10:00:00Z", "2025-03-04T10:30:00Z"), ev("second", "2025-03-04T10:00:00Z", "2025-03-04T10:30:00Z")}, "first"},
        {"touching is no overlap", {ev("a", "2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z")}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CalendarEventInfo> m = CalendarOverlapScorer::bestMatch(c.events, s, e);
        // Only the ids are compared, with "no match" turned into nullopt on both sides.
        EXPECT_EQ(m ? std::optional<QString>(m->id) : std::nullopt, c.expected) << c.label;
    }
}

TEST(CalendarOverlapScorerTest, CurrentOrUpcoming)
{
    const QDateTime at = utc("2025-03-04T10:00:00Z");
    // An event is current from its start up to, but not including, its end, so "meeting", which
    // starts at exactly 10:00, counts. Among current events the shortest wins: 30 minutes against
    // a whole day. Upcoming events are considered only if none is current, and there the earliest
    // start wins whatever the length, which is why "p" beats the shorter "q".
    const struct {
        const char* label;
        QList<CalendarEventInfo> events;
        std::optional<QString> expected;
    } cases[] = {
        {"shorter current wins", {ev("day", "2025-03-04T00:00:00Z", "2025-03-05T00:00:00Z"), ev("meeting", "2025-03-04T10:00:00Z", "2025-03-04T10:30:00Z")}, "meeting"},
        {"current over upcoming", {ev("soon", "2025-03-04T10:10:00Z", "2025-03-04T11:00:00Z"), ev("now", "2025-03-04T09:30:00Z", "2025-03-04T10:30:00Z")}, "now"},
        {"equal durations first listed", {ev("x", "2025-03-04T09:30:00Z", "2025-03-04T10:30:00Z"), ev("y", "2025-03-04T09:45:00Z", "2025-03-04T10:45:00Z")}, "x"},
        {"ended at the moment is not current", {ev("past", "2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z")}, std::nullopt},
        {"upcoming at exactly 900 s", {ev("b", "2025-03-04T10:15:00Z", "2025-03-04T11:00:00Z"), ev("a", "2025-03-04T10:14:00Z", "2025-03-04T11:00:00Z")}, "a"},
        {"901 s is too late", {ev("c", "2025-03-04T10:15:01Z", "2025-03-04T11:00:00Z")}, std::nullopt},
        {"equal starts first listed", {ev("p", "2025-03-04T10:05:00Z", "2025-03-04T11:00:00Z"), ev("q", "2025-03-04T10:05:00Z", "2025-03-04T10:20:00Z")}, "p"},
    };
    for (const auto& c : cases) {
        const std::optional<CalendarEventInfo> m = CalendarOverlapScorer::currentOrUpcoming(c.events, at, 900);
        EXPECT_EQ(m ? std::optional<QString>(m->id) : std::nullopt, c.expected) << c.label;
    }
    // In the table "a", 840 seconds ahead, wins over "b" and so hides whether "b" was allowed.
    // Alone in the list, an event at 10:15 shows that the limit is inclusive, as it starts exactly
    // 900 seconds after 10:00.
    EXPECT_EQ(CalendarOverlapScorer::currentOrUpcoming({ev("d", "2025-03-04T10:15:00Z", "2025-03-04T11:00:00Z")}, at, 900)->id,
              QStringLiteral("d"));
}

} // namespace
