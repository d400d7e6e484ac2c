// Participant preparation: typed names as a table, and the calendar and
// screen pulls end to end against the fake connector and model services
// (the screen pull reads a real meeting window on the test X server).
#include "App/Recording/ParticipantPrep.h"
#include "App/Recording/ScreenGrab.h"

#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "ContextTestSupport.h"
#include "FakeHttpServer.h"
#include "X11TestWindows.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace ovik;
using namespace ovik::test;
using Origin = MeetingParticipant::Origin;

namespace {

MeetingParticipant person(const char* name, std::optional<QString> email, Origin origin)
{
    return MeetingParticipant{QString::fromUtf8(name), std::move(email), origin};
}

struct DraftCase {
    const char* label;
    QList<MeetingParticipant> before;
    const char* draft;
    QList<MeetingParticipant> after;
    const char* draftAfter;
};

class CommitDraftTest : public ::testing::TestWithParam<DraftCase> {};

TEST_P(CommitDraftTest, SplitsTrimsAndMerges)
{
    const DraftCase& c = GetParam();
    ParticipantPrep prep;
    prep.setParticipants(c.before);
    prep.setDraft(QString::fromUtf8(c.draft));
    prep.commitDraft();
    EXPECT_EQ(prep.participants(), c.after);
    EXPECT_EQ(prep.draft(), QString::fromUtf8(c.draftAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommitDraftTest,
    ::testing::Values(
        DraftCase{"five_separators", {}, "Kim, Lee;Park\nChoi\t Jung ",
                  {person("Kim", {}, Origin::typed), person("Lee", {}, Origin::typed), person("Park", {}, Origin::typed),
                   person("Choi", {}, Origin::typed), person("Jung", {}, Origin::typed)},
                  ""},
        DraftCase{"only_separators", {person("Kim", {}, Origin::typed)}, "  , ;  ,", {person("Kim", {}, Origin::typed)},
                  "  , ;  ,"},
        DraftCase{"space_does_not_split", {}, "Kim Minsu", {person("Kim Minsu", {}, Origin::typed)}, ""},
        DraftCase{"typed_wins_over_calendar", {person("Kim", QStringLiteral("kim@example.com"), Origin::calendar)}, "kim",
                  {person("kim", QStringLiteral("kim@example.com"), Origin::typed)}, ""},
        DraftCase{"duplicates_merge", {}, "Lee, LEE", {person("Lee", {}, Origin::typed)}, ""},
        DraftCase{"owner_is_not_filtered", {}, "Me", {person("Me", {}, Origin::typed)}, ""}),
    [](const ::testing::TestParamInfo<DraftCase>& info) { return std::string(info.param.label); });

TEST(ParticipantPrepTest, RemovesByIdentityAndResets)
{
    ParticipantPrep prep;
    prep.setParticipants({person("Kim", QStringLiteral("Kim@Example.com"), Origin::calendar),
                          person("Lee", std::nullopt, Origin::typed), person("lee", std::nullopt, Origin::screen),
                          person("Park", std::nullopt, Origin::typed)});
    prep.remove(QStringLiteral("lee"));
    EXPECT_EQ(prep.participants().size(), 2);
    prep.remove(QStringLiteral("kim@example.com"));
    EXPECT_EQ(prep.participants(), (QList<MeetingParticipant>{person("Park", std::nullopt, Origin::typed)}));
    prep.remove(QStringLiteral("nobody"));
    EXPECT_EQ(prep.participants().size(), 1);

    QSignalSpy changed(&prep, &ParticipantPrep::participantsChanged);
    prep.setParticipants(prep.participants());
    EXPECT_EQ(changed.count(), 0);  // no change, no notice

    prep.setDraft("x");
    prep.setStatus(QStringLiteral("s"));
    prep.setCalendarEventTitle(QStringLiteral("t"));
    prep.setIsPulling(true);
    prep.reset();
    EXPECT_TRUE(prep.participants().isEmpty());
    EXPECT_EQ(prep.draft(), QString());
    EXPECT_FALSE(prep.status() || prep.calendarEventTitle() || prep.isPulling());
}

TEST(ParticipantPrepTest, NamesAttendeesByDisplayNameElseAddress)
{
    EXPECT_EQ(ParticipantPrep::attendeeName("kim@example.com", QStringLiteral("  Kim Minsu ")), "Kim Minsu");
    EXPECT_EQ(ParticipantPrep::attendeeName("kim@example.com", QStringLiteral("   ")), "kim");
    EXPECT_EQ(ParticipantPrep::attendeeName("@@lee@example.com", std::nullopt), "lee");
    EXPECT_EQ(ParticipantPrep::attendeeName("@@", std::nullopt), "@@");
}

TEST(ParticipantPrepTest, MessagesInBothLanguages)
{
    const struct {
        QString (*message)();
        const char* korean;
        const char* english;
    } cases[] = {
        {&ParticipantPrep::notConnectedMessage, "캘린더가 연결되어 있지 않아요 (설정 → 커넥터).",
         "No calendar connected yet (Settings → Connectors)."},
        {&ParticipantPrep::noEventMessage, "지금 시간대에 잡힌 회의를 못 찾았어요.", "No meeting found around now."},
        {&ParticipantPrep::noPermissionMessage, "화면에서 읽으려면 화면 기록 권한이 필요해요 (설정 → 권한).",
         "Reading the screen needs Screen Recording permission (Settings → Permissions)."},
        {&ParticipantPrep::screenFailedMessage, "화면에서 참석자를 못 읽었어요. 회의 창이 보이게 두고 다시 눌러주세요.",
         "Couldn't read participants from the screen. Bring the meeting window into view and try again."},
        {&ParticipantPrep::noNamesMessage, "회의 화면에서 이름을 못 찾았어요.", "No names found on the meeting screen."},
    };
    TempHome home;
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(c.message(), QString::fromUtf8(c.korean));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(c.message(), QString::fromUtf8(c.english));
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(ParticipantPrep::readFailedMessage("boom"), QStringLiteral("캘린더를 못 읽었어요: boom"));
    EXPECT_EQ(ParticipantPrep::noAttendeesMessage("Sync"), QStringLiteral("\"Sync\"에 참석자가 없어요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(ParticipantPrep::readFailedMessage("boom"), QStringLiteral("Couldn't read the calendar: boom"));
    EXPECT_EQ(ParticipantPrep::noAttendeesMessage("Sync"), QStringLiteral("\"Sync\" has no attendees listed."));
}

const char* kCalendarPath = "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST";
const QDateTime kNow = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);

class ParticipantPullTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(composio.listen());
        ASSERT_TRUE(anthropic.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl()));
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl()));
        ParticipantPrep::Sources sources = ParticipantPrep::systemSources();
        sources.now = [] { return kNow; };
        prep.setSources(sources);
        // The user has allowed the program's own screen pictures; the case
        // without that yes takes it back.
        ScreenGrab::setUserAllowsCapture(true);
    }
    void connectCalendar()
    {
        home().writeFile(".ovik/connections.json",
                         R"({"userId":"u1","composioApiKey":"ck","connectedAccounts":{"GOOGLECALENDAR":"ca1"}})");
    }
    void calendarReply(const QByteArray& items, int delayMs = 0)
    {
        HttpReply reply = HttpReply::json(R"({"successful":true,"data":{"items":)" + items + "}}");
        reply.delayMs = delayMs;
        composio.on("POST", kCalendarPath, reply);
    }
    void anthropicKey() { home().writeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-test"})"); }
    void rosterReply(const QByteArray& input, int status = 200)
    {
        anthropic.on("POST", "/v1/messages",
                     HttpReply::json(status == 200 ? R"({"content":[{"type":"tool_use","name":"report_roster","input":)" + input
                                                         + R"(}],"usage":{"input_tokens":1,"output_tokens":1}})"
                                                   : QByteArray(R"({"error":{"message":"down"}})"),
                                     status));
    }

    FakeHttpServer composio;
    FakeHttpServer anthropic;
    ParticipantPrep prep;
};

TEST_F(ParticipantPullTest, CalendarAddsTheCurrentEventsAttendeesWithoutTheOwner)
{
    connectCalendar();
    calendarReply(R"([
        {"id":"soon","summary":"Later","start":{"dateTime":"2025-03-04T10:10:00Z"},"end":{"dateTime":"2025-03-04T11:00:00Z"},
         "attendees":[{"email":"x@example.com"}]},
        {"id":"now","summary":"Design review","start":{"dateTime":"2025-03-04T09:30:00Z"},"end":{"dateTime":"2025-03-04T10:30:00Z"},
         "attendees":[{"email":"kim@example.com","displayName":"Kim"},{"email":"lee.j@example.com"},
                      {"email":"me@example.com","displayName":"ME"}]}
    ])");
    prep.setDraft("Lee.J");
    prep.commitDraft();  // typed first, without an address
    prep.setStatus(QStringLiteral("old problem"));

    awaitTask(prep.pullFromCalendar("Me"));
    EXPECT_EQ(prep.calendarEventTitle(), QStringLiteral("Design review"));
    EXPECT_EQ(prep.participants(),
              (QList<MeetingParticipant>{person("Lee.J", QStringLiteral("lee.j@example.com"), Origin::typed),
                                         person("Kim", QStringLiteral("kim@example.com"), Origin::calendar)}));
    EXPECT_EQ(prep.status(), std::nullopt);
    EXPECT_FALSE(prep.isPulling());

    const QJsonObject args = QJsonDocument::fromJson(composio.lastRequest().body).object().value("arguments").toObject();
    EXPECT_EQ(args.value("timeMin").toString(), QStringLiteral("2025-03-04T06:00:00.000Z"));
    EXPECT_EQ(args.value("timeMax").toString(), QStringLiteral("2025-03-04T14:00:00.000Z"));
}

TEST_F(ParticipantPullTest, CalendarProblemsLeaveTheListAlone)
{
    prep.setParticipants({person("Kim", std::nullopt, Origin::typed)});
    prep.setDraft("typing");

    // Not connected: the pull never starts.
    QSignalSpy pulling(&prep, &ParticipantPrep::isPullingChanged);
    awaitTask(prep.pullFromCalendar("Me"));
    EXPECT_EQ(prep.status(), QStringLiteral("No calendar connected yet (Settings → Connectors)."));
    EXPECT_EQ(pulling.count(), 0);

    connectCalendar();
    composio.on("POST", kCalendarPath, HttpReply::text("oops", 500));
    awaitTask(prep.pullFromCalendar("Me"));
    EXPECT_EQ(prep.status(), QStringLiteral("Couldn't read the calendar: Calendar lookup failed (HTTP 500): oops"));
    EXPECT_FALSE(prep.isPulling());

    // The next meeting starts in 16 minutes: too far.
    calendarReply(R"([{"summary":"Far","start":{"dateTime":"2025-03-04T10:16:00Z"},"end":{"dateTime":"2025-03-04T11:00:00Z"},
                       "attendees":[{"email":"a@example.com"}]}])");
    awaitTask(prep.pullFromCalendar("Me"));
    EXPECT_EQ(prep.status(), QStringLiteral("No meeting found around now."));

    // Only the owner attends: the title is still taken.
    calendarReply(R"([{"summary":"1:1","start":{"dateTime":"2025-03-04T10:05:00Z"},"end":{"dateTime":"2025-03-04T10:30:00Z"},
                       "attendees":[{"email":"me@example.com","displayName":"me"}]}])");
    awaitTask(prep.pullFromCalendar("Me"));
    EXPECT_EQ(prep.calendarEventTitle(), QStringLiteral("1:1"));
    EXPECT_EQ(prep.status(), QStringLiteral("\"1:1\" has no attendees listed."));

    EXPECT_EQ(prep.participants(), (QList<MeetingParticipant>{person("Kim", std::nullopt, Origin::typed)}));
    EXPECT_EQ(prep.draft(), QStringLiteral("typing"));
    EXPECT_FALSE(prep.isPulling());
}

TEST_F(ParticipantPullTest, APullStillRunningWhenThePrepIsResetDropsItsResult)
{
    connectCalendar();
    calendarReply(R"([{"summary":"Last meeting","start":{"dateTime":"2025-03-04T09:30:00Z"},"end":{"dateTime":"2025-03-04T10:30:00Z"},
                       "attendees":[{"email":"old@example.com","displayName":"Old Guest"}]}])",
                  /*delayMs=*/400);
    bool done = false;
    auto pull = [&]() -> QCoro::Task<> {
        co_await prep.pullFromCalendar("Me");
        done = true;
    };
    pull();
    EXPECT_TRUE(prep.isPulling());
    prep.reset();  // the hub opens the window for the next meeting
    prep.setDraft("New Guest");
    prep.commitDraft();
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    EXPECT_EQ(prep.participants(), (QList<MeetingParticipant>{person("New Guest", std::nullopt, Origin::typed)}));
    EXPECT_EQ(prep.calendarEventTitle(), std::nullopt);
    EXPECT_EQ(prep.status(), std::nullopt);
    EXPECT_FALSE(prep.isPulling());
}

TEST_F(ParticipantPullTest, ScreenReadsTheMeetingWindowsNames)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    x.create({QRect(50, 50, 900, 600), 0x203040, QByteArray("Zoom Meeting"), {}, {}, true});
    anthropicKey();
    rosterReply(R"({"isVideoCall":true,"participants":[" Kim ","ME","Park"],"activeSpeaker":"Kim"})");
    prep.setParticipants({person("park", std::nullopt, Origin::typed)});

    awaitTask(prep.pullFromScreen("Me"));
    EXPECT_EQ(prep.participants(), (QList<MeetingParticipant>{person("park", std::nullopt, Origin::typed),
                                                              person("Kim", std::nullopt, Origin::screen)}));
    EXPECT_EQ(prep.status(), std::nullopt);
    EXPECT_FALSE(prep.isPulling());
    // The meeting window went to the model as a JPEG.
    const QJsonObject body = QJsonDocument::fromJson(anthropic.lastRequest().body).object();
    EXPECT_TRUE(QJsonDocument(body).toJson().contains("image/jpeg"));
}

TEST_F(ParticipantPullTest, ScreenProblems)
{
    anthropicKey();
    // The model answers, but names nobody but the owner.
    rosterReply(R"({"isVideoCall":true,"participants":["  ","ME"]})");
    awaitTask(prep.pullFromScreen("Me"));
    EXPECT_EQ(prep.status(), QStringLiteral("No names found on the meeting screen."));

    rosterReply("", 500);
    awaitTask(prep.pullFromScreen("Me"));
    EXPECT_EQ(prep.status(), QStringLiteral(
        "Couldn't read participants from the screen. Bring the meeting window into view and try again."));
    EXPECT_FALSE(prep.isPulling());

    // Without the user's yes the display is not read, no pull starts and
    // the model gets no picture.
    const int requestsBefore = anthropic.requestCount();
    ScreenGrab::setUserAllowsCapture(false);
    {
        QSignalSpy pulling(&prep, &ParticipantPrep::isPullingChanged);
        awaitTask(prep.pullFromScreen("Me"));
        EXPECT_EQ(prep.status(),
                  QStringLiteral("Reading the screen needs Screen Recording permission (Settings → Permissions)."));
        EXPECT_EQ(pulling.count(), 0);
        EXPECT_EQ(anthropic.requestCount(), requestsBefore);
    }
    ScreenGrab::setUserAllowsCapture(true);

    // Without a display there is nothing to read, and no pull starts.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4711");
    QSignalSpy pulling(&prep, &ParticipantPrep::isPullingChanged);
    awaitTask(prep.pullFromScreen("Me"));
    qputenv("DISPLAY", display);
    EXPECT_EQ(prep.status(),
              QStringLiteral("Reading the screen needs Screen Recording permission (Settings → Permissions)."));
    EXPECT_EQ(pulling.count(), 0);
    EXPECT_TRUE(prep.participants().isEmpty());
}

} // namespace
