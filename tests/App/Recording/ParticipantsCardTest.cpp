// The participants card's decisions: the requests its chips open, the save
// rules as a table, the calendar lookup against the fake connector service,
// and the name colours.
#include "App/Recording/ParticipantsCard.h"

#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "ContextTestSupport.h"
#include "FakeHttpServer.h"

#include <QSignalSpy>

using namespace ovik;
using namespace ovik::test;
using Kind = SpeakerEditRequest::Kind;

namespace {

SpeakerEditRequest request(Kind kind, const char* name, const char* email, std::optional<QString> selected)
{
    SpeakerEditRequest r;
    r.id = QUuid::createUuid();
    r.mode.kind = kind;
    r.mode.oldName = QStringLiteral("Speaker 2");
    r.mode.attendee = {QStringLiteral("guest@example.com"), QStringLiteral("Guest")};
    r.name = QString::fromUtf8(name);
    r.email = QString::fromUtf8(email);
    r.selectedSpeakerName = std::move(selected);
    return r;
}

struct SaveCase {
    const char* label;
    SpeakerEditRequest request;
    // "speaker old|new|email-or-<none>", "only name|email", or "" for nothing.
    const char* reported;
    bool closes;
};

class SaveRulesTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRulesTest, ReportsAtMostOneDecision)
{
    const SaveCase& c = GetParam();
    ParticipantsCardController card;
    card.setEditRequest(c.request);
    QStringList reported;
    QObject::connect(&card, &ParticipantsCardController::saveSpeaker,
                     [&](const QString& old, const QString& name, const QVariant& email) {
                         reported.append("speaker " + old + "|" + name + "|"
                                         + (email.isNull() ? QStringLiteral("<none>") : email.toString()));
                     });
    QObject::connect(&card, &ParticipantsCardController::addParticipantOnly,
                     [&](const QString& name, const QString& email) { reported.append("only " + name + "|" + email); });
    card.saveFromView(c.request.toMap());  // through the popover's form of the request
    EXPECT_EQ(reported.join(";"), QString::fromUtf8(c.reported));
    EXPECT_EQ(!card.hasEditRequest(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveRulesTest,
    ::testing::Values(
        SaveCase{"existing_renames", request(Kind::existing, " Kim Minsu ", " kim@example.com ", {}),
                 "speaker Speaker 2|Kim Minsu|kim@example.com", true},
        SaveCase{"existing_cleared_email_is_none", request(Kind::existing, "Kim", "   ", {}), "speaker Speaker 2|Kim|<none>",
                 true},
        SaveCase{"existing_blank_name_stays_open", request(Kind::existing, " \n ", "kim@example.com", {}), "", false},
        SaveCase{"suggestion_linked_to_speaker", request(Kind::suggestion, "Guest", "guest@example.com", QStringLiteral("Speaker 1")),
                 "speaker Speaker 1|Guest|guest@example.com", true},
        SaveCase{"suggestion_participant_only", request(Kind::suggestion, "Guest ", " guest@example.com", {}),
                 "only Guest|guest@example.com", true},
        SaveCase{"suggestion_empty_speaker_is_participant_only",
                 request(Kind::suggestion, "Guest", "guest@example.com", QString()), "only Guest|guest@example.com", true},
        SaveCase{"suggestion_without_email_reports_nothing", request(Kind::suggestion, "Guest", "", {}), "", true},
        SaveCase{"suggestion_blank_name_stays_open", request(Kind::suggestion, "", "guest@example.com", {}), "", false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.label); });

TEST(ParticipantsCardTest, ChipsOpenRequests)
{
    ParticipantsCardController card;
    card.setParticipants({{"Kim", QStringLiteral("Kim@Example.com"), true}, {"Lee", std::nullopt, false}});
    card.setSpeakerNames({"Speaker 1", "Speaker 2"});
    EXPECT_EQ(card.participants()[0].id(), QStringLiteral("kim@example.com"));
    EXPECT_EQ(card.participants()[1].id(), QStringLiteral("lee"));

    card.openParticipant(1);
    ASSERT_TRUE(card.editRequest().has_value());
    const SpeakerEditRequest lee = *card.editRequest();
    EXPECT_EQ(lee.mode.kind, Kind::existing);
    EXPECT_EQ(lee.mode.oldName, QStringLiteral("Lee"));
    EXPECT_EQ(lee.name, QStringLiteral("Lee"));
    EXPECT_EQ(lee.email, QString());
    EXPECT_EQ(lee.selectedSpeakerName, QStringLiteral("Lee"));

    card.openParticipant(0);  // another chip replaces the request
    EXPECT_NE(card.editRequest()->id, lee.id);
    EXPECT_EQ(card.editRequest()->email, QStringLiteral("Kim@Example.com"));

    const SpeakerEditRequest s = SpeakerEditRequest::forAttendee({"a@example.com", std::nullopt}, {"Speaker 1"});
    EXPECT_EQ(s.name, QStringLiteral("a@example.com"));
    EXPECT_EQ(s.selectedSpeakerName, QStringLiteral("Speaker 1"));
    EXPECT_EQ(SpeakerEditRequest::forAttendee({"a@example.com", QStringLiteral("Ann")}, {}).selectedSpeakerName,
              std::nullopt);
    EXPECT_EQ(SpeakerEditRequest::fromMap(s.toMap()), s);

    card.cancelEdit();
    EXPECT_FALSE(card.hasEditRequest());
}

TEST(ParticipantsCardTest, NameColoursFollowTheSumOfScalarValues)
{
    const struct {
        const char* name;
        int index;
    } cases[] = {
        {"", 0}, {"A", 65 % 8}, {"Kim", (75 + 105 + 109) % 8}, {"김", 0xAE40 % 8}, {"😀", 0x1F600 % 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paletteIndex(QString::fromUtf8(c.name)), c.index) << c.name;
    EXPECT_EQ(paletteIndex("ab"), paletteIndex("ba"));  // the same sum, the same colour
}

const char* kPath = "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST";

class CardLookupTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl()));
        card.setSessionStart(QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC));
        card.setSessionEnd(QDateTime(QDate(2025, 3, 4), QTime(10, 1), Qt::UTC));  // a short recording's minute
    }
    void connect()
    {
        home().writeFile(".ovik/connections.json",
                         R"({"userId":"u1","composioApiKey":"ck","connectedAccounts":{"GOOGLECALENDAR":"ca1"}})");
    }
    void reply(const QByteArray& items)
    {
        server.on("POST", kPath, HttpReply::json(R"({"data":{"items":)" + items + "}}"));
    }
    FakeHttpServer server;
    ParticipantsCardController card;
};

TEST_F(CardLookupTest, SuggestsTheBestOverlappingEvent)
{
    connect();
    reply(R"([
        {"id":"b","summary":"Second","start":{"dateTime":"2025-03-04T10:00:30Z"},"end":{"dateTime":"2025-03-04T11:00:00Z"},
         "attendees":[{"email":"x@example.com"}]},
        {"id":"a","summary":"First","start":{"dateTime":"2025-03-04T09:00:00Z"},"end":{"dateTime":"2025-03-04T10:00:30Z"},
         "attendees":[{"email":"ann@example.com","displayName":"Ann"},{"email":"bo@example.com"}]}
    ])");
    awaitTask(card.pullAttendees());
    ASSERT_TRUE(card.hasSuggestedEvent());
    EXPECT_EQ(card.suggestedEventTitle(), QStringLiteral("First"));  // equal overlap: the earlier start
    EXPECT_FALSE(card.hasCalendarError());
    EXPECT_FALSE(card.isFetching());
    const QVariantList attendees = card.suggestedAttendees();
    ASSERT_EQ(attendees.size(), 2);
    EXPECT_EQ(attendees[0].toMap().value("label"), QStringLiteral("Ann"));
    EXPECT_EQ(attendees[1].toMap().value("label"), QStringLiteral("bo@example.com"));
    const QJsonObject args = QJsonDocument::fromJson(server.lastRequest().body).object().value("arguments").toObject();
    EXPECT_EQ(args.value("timeMax").toString(), QStringLiteral("2025-03-04T10:01:00.000Z"));

    card.openAttendee(1);
    EXPECT_EQ(card.editRequest()->mode.kind, Kind::suggestion);
    EXPECT_EQ(card.editRequest()->name, QStringLiteral("bo@example.com"));
}

TEST_F(CardLookupTest, LookupProblems)
{
    // No Composio key at all: the line says what the lookup needs, and
    // nothing is asked.
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QStringLiteral("Pulling attendees from your calendar needs a Composio key — add one "
                                                   "in Settings › Connectors and connect Google Calendar there."));
    EXPECT_FALSE(card.isFetching());
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QString::fromUtf8("캘린더에서 참석자를 가져오려면 Composio 키가 필요해요 — 설정 › "
                                                      "커넥터에서 키를 넣고 Google Calendar를 연결해 주세요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // A key without a Google Calendar account linked.
    home().writeFile(".ovik/connections.json", R"({"userId":"u1","composioApiKey":"ck","connectedAccounts":{"GMAIL":"ca2"}})");
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QStringLiteral("Google Calendar isn't connected — connect it in Settings › Connectors."));
    EXPECT_EQ(server.requestCount(), 0);

    connect();
    server.on("POST", kPath, HttpReply::json(R"({"successful":false,"error":{"message":"expired"}})"));
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QStringLiteral("Calendar lookup failed: expired"));

    reply("[]");
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QStringLiteral("Couldn't find a calendar event overlapping this recording."));
    EXPECT_FALSE(card.hasSuggestedEvent());

    reply(R"([{"summary":"Solo","start":{"dateTime":"2025-03-04T09:00:00Z"},"end":{"dateTime":"2025-03-04T11:00:00Z"},
               "attendees":[{"displayName":"No Mail"}]}])");
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.suggestedEventTitle(), QStringLiteral("Solo"));
    EXPECT_TRUE(card.suggestedAttendees().isEmpty());
    EXPECT_EQ(card.calendarError(), QStringLiteral("That event has no attendee emails."));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(ParticipantsCardController::notConnectedMessage(),
              QString::fromUtf8("Google Calendar가 연결되어 있지 않아요 — 설정 › 커넥터에서 Google Calendar를 연결해 주세요."));
    EXPECT_EQ(ParticipantsCardController::noOverlapMessage(), QStringLiteral("겹치는 캘린더 일정을 찾지 못했습니다."));
    EXPECT_EQ(ParticipantsCardController::noAttendeesMessage(), QStringLiteral("선택된 일정에 참석자 이메일이 없습니다."));
}

// A press while a lookup is under way asks the calendar nothing more; once
// the answer is in, the next press asks again.
TEST_F(CardLookupTest, APressWhileALookupRunsAsksNothingMore)
{
    connect();
    HttpReply held = HttpReply::json(R"({"data":{"items":[]}})");
    held.held = true;
    server.on("POST", kPath, held);
    QCoro::Task<> lookup = card.pullAttendees();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    for (int press = 0; press < 3; ++press)
        card.startPullAttendees();
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.isFetching());
    EXPECT_EQ(server.releaseHeld(), 1);
    awaitTask(std::move(lookup));
    EXPECT_EQ(server.requests().size(), 1) << "a press during the lookup asked again";
    EXPECT_FALSE(card.isFetching());

    reply("[]");
    awaitTask(card.pullAttendees());
    EXPECT_EQ(server.requests().size(), 2);
}

// The card shows another recording: it starts afresh, and the answer of a
// lookup asked for the one before lands nowhere — neither its event nor its
// error shows, and the lookup the new recording asks for is its own.
TEST_F(CardLookupTest, AnotherRecordingStartsAfreshAndALateAnswerLandsNowhere)
{
    connect();
    HttpReply held = HttpReply::json(
        R"({"data":{"items":[{"id":"a","summary":"Earlier meeting","start":{"dateTime":"2025-03-04T09:00:00Z"},)"
        R"("end":{"dateTime":"2025-03-04T11:00:00Z"},"attendees":[{"email":"ann@example.com"}]}]}})");
    held.held = true;
    server.on("POST", kPath, held);
    card.setParticipants({{QStringLiteral("Kim"), std::nullopt, true}});
    card.openParticipant(0);
    QCoro::Task<> lookup = card.pullAttendees();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    EXPECT_TRUE(card.isFetching());

    card.reset();
    EXPECT_FALSE(card.isFetching());
    EXPECT_FALSE(card.hasEditRequest());
    EXPECT_FALSE(card.hasCalendarError());
    EXPECT_FALSE(card.hasSuggestedEvent());

    // The next recording's window; its own lookup finds nothing.
    card.setSessionStart(QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC));
    card.setSessionEnd(QDateTime(QDate(2025, 3, 5), QTime(10, 1), Qt::UTC));
    EXPECT_EQ(server.releaseHeld(), 1);
    awaitTask(std::move(lookup));
    EXPECT_FALSE(card.hasSuggestedEvent()) << "the earlier recording's event shows";
    EXPECT_FALSE(card.hasCalendarError());
    EXPECT_FALSE(card.isFetching());

    reply("[]");
    awaitTask(card.pullAttendees());
    EXPECT_EQ(card.calendarError(), QStringLiteral("Couldn't find a calendar event overlapping this recording."));
}

} // namespace
