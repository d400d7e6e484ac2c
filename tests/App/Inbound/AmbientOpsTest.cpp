// The ambient service on fake Composio and Anthropic services and a real
// store file: the harvest from the inbox to proposals and classified
// to-dos, its guards, the seen list, the reply sends, and the briefing.
#include "InboundTestSupport.h"

#include "Intelligence/LlmHttp.h"
#include "Store/RecordingSession.h"

#include <QSignalSpy>

using namespace ovik;
using namespace ovik::test;

namespace {

QByteArray classifyReply()
{
    return toolReply(QStringLiteral("classify_task"),
                     QJsonObject{{"actionKind", "manual"}, {"urgency", "soon"}, {"rationale", "Yours to do."}});
}

class AmbientOpsTest : public InboundTest {
protected:
    void SetUp() override
    {
        InboundTest::SetUp();
        llm::setClockForTesting([this] { return clock->now(); });
        composio.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS", HttpReply::json(inboundData("gmail_inbox.json")));
        anthropic.setFallback([this](const HttpRequest& request) {
            const QString tool = forcedTool(request);
            if (tool == QLatin1String("propose_actions"))
                return HttpReply::json(inboundData("propose_reply.json"));
            if (tool == QLatin1String("triage_inbox"))
                return triageReply;
            return HttpReply::json(classifyReply());
        });
    }
    void TearDown() override
    {
        llm::setClockForTesting({});
        InboundTest::TearDown();
    }

    void harvest(bool force = false) { awaitTask(ops->harvest(&context(), force)); }

    HttpReply triageReply = HttpReply::json(inboundData("triage_reply.json"));
};

TEST_F(AmbientOpsTest, OneHarvestMakesProposalsAndClassifiedToDosAndASecondFindsNothingNew)
{
    harvest();

    // The requests, each against its literal form.
    const QList<HttpRequest> fetches = composioRequests("/api/v3/tools/execute/GMAIL_FETCH_EMAILS");
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(jsonObject(fetches.first().body), jsonObject(inboundData("gmail_fetch_request.json")));
    EXPECT_EQ(fetches.first().header("x-api-key"), "ck_inbound");
    ASSERT_EQ(toolRequests("propose_actions").size(), 1);
    EXPECT_EQ(jsonObject(toolRequests("propose_actions").first().body),
              jsonObject(inboundData("propose_request.json")));
    ASSERT_EQ(toolRequests("triage_inbox").size(), 1);
    EXPECT_EQ(jsonObject(toolRequests("triage_inbox").first().body), jsonObject(inboundData("triage_request.json")));

    // A calendar proposal and a deadline; the verdict out of the batch made nothing.
    const QList<ActionProposal*> proposals = context().fetch(FetchDescriptor<ActionProposal>());
    ASSERT_EQ(proposals.size(), 2);
    QStringList kinds;
    for (ActionProposal* p : proposals) {
        kinds.append(p->kindRaw());
        EXPECT_EQ(p->stateRaw(), "proposed");
        EXPECT_EQ(p->sourceRaw(), "gmail");
    }
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"calendar", "task"}));

    // Two to-dos, manual and only classified; no reply draft for mail.
    const QList<TodoTask*> tasks = context().fetch(FetchDescriptor<TodoTask>());
    ASSERT_EQ(tasks.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return toolRequests("classify_task").size() == 2; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return taskEngine->runningCount() == 0; }, 30000));
    for (TodoTask* task : tasks) {
        EXPECT_EQ(task->sourceRaw(), "gmail");
        EXPECT_EQ(task->state(), TaskState::open);
    }
    EXPECT_EQ(context().fetchCount(FetchDescriptor<ReplyProposal>()), 0);
    EXPECT_EQ(AmbientOps::loadSeen().size(), 3);
    EXPECT_FALSE(ops->isHarvesting());
    EXPECT_EQ(ops->lastError(), std::nullopt);

    // The same inbox again, forced: nothing new, no model request.
    const int modelRequests = anthropic.requestCount();
    harvest(true);
    EXPECT_EQ(composioRequests("/api/v3/tools/execute/GMAIL_FETCH_EMAILS").size(), 2);
    EXPECT_EQ(anthropic.requestCount(), modelRequests);
    EXPECT_EQ(context().fetchCount(FetchDescriptor<ActionProposal>()), 2);
    EXPECT_EQ(context().fetchCount(FetchDescriptor<TodoTask>()), 2);
}

// Whatever the autonomy level, a harvest only reads: the inbox's mail turns
// into proposals and manual to-dos that are classified, never run, and
// nothing is sent or created at the service.
TEST_F(AmbientOpsTest, NoAutonomyLevelMakesTheHarvestSendOrRunAnything)
{
    for (const AutonomyLevel level : {AutonomyLevel::off, AutonomyLevel::readOnly, AutonomyLevel::draftComms,
                                      AutonomyLevel::sendRoutine, AutonomyLevel::fullDelegate}) {
        SCOPED_TRACE(int(level));
        UserDefaults::standard().setInteger(QStringLiteral("autonomyLevel"), qint64(level));
        AmbientOps::storeSeen({});
        const qsizetype before = context().fetchCount(FetchDescriptor<TodoTask>());
        harvest(true);
        ASSERT_EQ(context().fetchCount(FetchDescriptor<TodoTask>()), before + 2);
        ASSERT_TRUE(waitUntil([&] { return taskEngine->runningCount() == 0; }, 30000));
        for (TodoTask* task : context().fetch(FetchDescriptor<TodoTask>()))
            EXPECT_EQ(task->state(), TaskState::open);
        for (const HttpRequest& request : composio.requests())
            EXPECT_TRUE(request.target.endsWith("GMAIL_FETCH_EMAILS") || request.target.contains("connected_accounts"))
                << request.target.constData();
    }
}

TEST_F(AmbientOpsTest, GuardsStopTheHarvestBeforeAnyRequest)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const QList<Case> cases = {
        {"switched off", [] { UserDefaults::standard().setBool("ambientHarvest", false); }},
        {"no Anthropic key", [] { KeychainStore::remove(ApiKeyKind::anthropic); }},
        {"no Composio key",
         [this] {
             KeychainStore::remove(ApiKeyKind::composio);
             home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u-1","connectedAccounts":{"GMAIL":"ca_gmail"}})");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeychainStore::save(QStringLiteral("sk-ant-inbound"), ApiKeyKind::anthropic);
        KeychainStore::save(QStringLiteral("ck_inbound"), ApiKeyKind::composio);
        UserDefaults::standard().remove("ambientHarvest");
        c.arrange();
        harvest(true);
        EXPECT_EQ(composio.requestCount(), 0);
        EXPECT_EQ(ops->lastHarvestAt(), std::nullopt);
    }
}

TEST_F(AmbientOpsTest, AnUnforcedHarvestWaitsSixHundredSecondsFromTheLastStart)
{
    composio.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS", HttpReply::json(R"({"data":{"messages":[]}})"));
    harvest();
    EXPECT_EQ(composio.requestCount(), 1);
    clock->advance(599);
    harvest();
    EXPECT_EQ(composio.requestCount(), 1);
    clock->advance(1);
    harvest();
    EXPECT_EQ(composio.requestCount(), 2);
}

TEST_F(AmbientOpsTest, AHarvestAskedForWhileOneRunsIsDropped)
{
    triageReply.delayMs = 800;
    QCoro::Task<> first = ops->harvest(&context(), false);
    ASSERT_TRUE(waitUntil([&] { return toolRequests("triage_inbox").size() == 1; }, 30000));
    EXPECT_TRUE(ops->isHarvesting());
    harvest(true);
    EXPECT_EQ(composioRequests("/api/v3/tools/execute/GMAIL_FETCH_EMAILS").size(), 1);
    awaitTask(std::move(first));
    EXPECT_FALSE(ops->isHarvesting());
}

TEST_F(AmbientOpsTest, AFailedTriageLeavesTheSeenListAndSetsTheError)
{
    triageReply = HttpReply::json(R"({"type":"error","error":{"type":"rate_limit_error","message":"slow down"}})", 429);
    harvest();
    EXPECT_TRUE(AmbientOps::loadSeen().isEmpty());
    EXPECT_EQ(ops->lastError(), "Couldn't parse the triage response.");
    EXPECT_EQ(context().fetchCount(FetchDescriptor<TodoTask>()), 0);
    // The next harvest offers the same items again.
    harvest(true);
    EXPECT_EQ(toolRequests("propose_actions").size(), 2);
}

TEST_F(AmbientOpsTest, TheSeenListKeepsTheNewestFiveHundredKeysInOrder)
{
    QStringList old;
    for (int i = 0; i < 500; ++i)
        old.append(QStringLiteral("gmail|old|%1|").arg(i));
    AmbientOps::storeSeen(old);
    harvest();
    const QStringList seen = AmbientOps::loadSeen();
    ASSERT_EQ(seen.size(), 500);
    EXPECT_EQ(seen.first(), "gmail|old|3|");
    EXPECT_TRUE(seen.last().startsWith("gmail|Kim Minsu"));
}

TEST(AmbientOpsItems, GmailMessagesBecomeItemsAndSeenKeys)
{
    const QString longBody(5000, QLatin1Char('x'));
    const auto item = AmbientOps::itemFromGmail(
        QJsonObject{{"sender", "A"}, {"subject", 3}, {"preview", QJsonObject{{"subject", "p"}}}, {"messageText", longBody}});
    EXPECT_EQ(item.value("author"), "A");
    EXPECT_EQ(item.value("title"), "");
    EXPECT_EQ(item.value("body").size(), 3000);
    EXPECT_EQ(AmbientOps::seenKey(item), "gmail|A||" + QString(80, QLatin1Char('x')));
    EXPECT_EQ(AmbientOps::triageText({AmbientOps::Item{{"source", "slack"}, {"title", "t"}, {"body", "b\nc"}}}).section("\n\n", 1),
              "<inbound index=\"0\" source=\"slack\" from=\"\">\nt — b\nc\n</inbound>");
}

TEST(AmbientOpsItems, VerdictsReadWhatTheyCanAndRefuseAShapelessReply)
{
    const auto verdicts = AmbientOps::parseVerdicts(QJsonObject{
        {"items", QJsonArray{QJsonObject{{"index", "0"}, {"actionable", true}},
                             QJsonObject{{"index", 1}, {"actionable", "yes"}, {"taskTitle", "T"}}}}});
    ASSERT_EQ(verdicts.size(), 1);
    EXPECT_EQ(verdicts.first().first, 1);
    EXPECT_FALSE(verdicts.first().second.actionable);
    EXPECT_EQ(verdicts.first().second.taskTitle, "T");
    EXPECT_THROW(AmbientOps::parseVerdicts(QJsonObject{{"items", "none"}}), AmbientOps::OpsError);
}

// ---- replies ---------------------------------------------------------------

class ReplySendTest : public InboundTest {
protected:
    ReplyProposal* addReply(const QString& source, const QString& channel, const QString& ts, const QString& draft)
    {
        auto* reply = context().insert(new ReplyProposal(source, channel, ts, QStringLiteral("Minsu"),
                                                         QStringLiteral("Can you send the deck?"), draft));
        context().save();
        return reply;
    }
};

TEST_F(ReplySendTest, ASlackReplyApprovedTwiceAtOnceGoesOutOnce)
{
    composio.on("POST", "/api/v3/tools/execute/SLACK_SEND_MESSAGE",
                HttpReply::json(R"({"successful":true,"data":{"ok":true}})"));
    ReplyProposal* reply = addReply("slack", "C123", "1726.5", "Sure, sending it now.");
    QSignalSpy celebrations(ops.get(), &AmbientOps::celebration);
    QCoro::Task<> first = ops->send(reply, &context());
    QCoro::Task<> second = ops->send(reply, &context());
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    const QList<HttpRequest> sends = composioRequests("/api/v3/tools/execute/SLACK_SEND_MESSAGE");
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(jsonObject(sends.first().body), jsonObject(inboundData("slack_send_request.json")));
    EXPECT_EQ(reply->stateRaw(), "sent");
    EXPECT_TRUE(reply->sentAt().has_value());
    ASSERT_EQ(celebrations.size(), 1);
    EXPECT_EQ(celebrations.first().first().toString(), "Replied to Minsu");
    // Sent is sent: a later approval does nothing.
    awaitTask(ops->send(reply, &context()));
    EXPECT_EQ(composioRequests("/api/v3/tools/execute/SLACK_SEND_MESSAGE").size(), 1);
}

TEST_F(ReplySendTest, ARefusedSlackSendEndsFailedNotSent)
{
    composio.on("POST", "/api/v3/tools/execute/SLACK_SEND_MESSAGE",
                HttpReply::json(R"({"successful":false,"error":"channel_not_found","data":{}})"));
    ReplyProposal* reply = addReply("slack", "C404", QString(), "Hi");
    QSignalSpy celebrations(ops.get(), &AmbientOps::celebration);
    awaitTask(ops->send(reply, &context()));
    EXPECT_EQ(reply->stateRaw(), "failed");
    EXPECT_TRUE(ops->lastErrorText().contains("SLACK_SEND_MESSAGE")) << ops->lastErrorText().toStdString();
    EXPECT_TRUE(ops->lastErrorText().contains("channel_not_found"));
    EXPECT_EQ(celebrations.size(), 0);
    const QJsonObject arguments = jsonObject(composio.lastRequest().body).value("arguments").toObject();
    EXPECT_FALSE(arguments.contains("thread_ts"));
}

TEST_F(ReplySendTest, AMailReplyGoesThroughTheMailSenderOnceWithTheDefaultSubject)
{
    composio.on("POST", "/api/v3/tools/execute/GMAIL_SEND_EMAIL", HttpReply::json(R"({"successful":true,"data":{}})"));
    ReplyProposal* reply = addReply("gmail", "minsu@partner.example", QString(), "A & B <ok>\nThanks");
    awaitTask(ops->send(reply, &context()));
    const QList<HttpRequest> sends = composioRequests("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    ASSERT_EQ(sends.size(), 1);
    const QJsonObject arguments = jsonObject(sends.first().body).value("arguments").toObject();
    EXPECT_EQ(arguments.value("recipient_email"), "minsu@partner.example");
    EXPECT_EQ(arguments.value("subject"), "(제목 없음)");
    EXPECT_EQ(arguments.value("body"), "<p>A &amp; B &lt;ok&gt;<br>Thanks</p>");
    EXPECT_EQ(reply->stateRaw(), "sent");
}

// No Gmail account in the connections file, and none listed by Composio for
// the key and user id of the connectors screen: not connected, nothing sent.
TEST_F(ReplySendTest, AMailReplyWithoutAGmailRouteFails)
{
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u-1","connectedAccounts":{}})");
    composio.on("GET", "/api/v3/connected_accounts",
                HttpReply::json(R"({"items":[{"id":"ca_sl","status":"ACTIVE","toolkit":{"slug":"slack"}}]})"));
    ReplyProposal* reply = addReply("gmail", "x@example.com", QString(), "Hi");
    awaitTask(ops->send(reply, &context()));
    EXPECT_EQ(reply->stateRaw(), "failed");
    EXPECT_EQ(ops->lastError(), "Gmail이 연결돼 있지 않아요 — 커넥터에서 연결해 주세요.");
    EXPECT_TRUE(composioRequests("/api/v3/tools/execute/GMAIL_SEND_EMAIL").isEmpty());
}

TEST_F(ReplySendTest, OnlyActiveAccountsAreTakenFromTheService)
{
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u-1"})");
    composio.on("GET", "/api/v3/connected_accounts",
                HttpReply::json(R"({"items":[{"id":"ca_old","status":"EXPIRED","toolkit":{"slug":"SLACK"}},)"
                                R"({"id":"ca_gm","status":"ACTIVE","toolkit":{"slug":"GMAIL"}}]})"));
    EXPECT_EQ(awaitTask(ops->accountId("slack")), std::nullopt);
    EXPECT_EQ(awaitTask(ops->accountId("gmail")), QString("ca_gm"));
    EXPECT_EQ(awaitTask(ops->accountId("GMAIL")), std::nullopt);
}

// ---- briefing ------------------------------------------------------------------

class BriefingTest : public InboundTest {
protected:
    void SetUp() override
    {
        InboundTest::SetUp();
        composio.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST",
                    HttpReply::json(R"({"successful":true,"data":{"items":[)"
                                    R"({"summary":"Standup","start":{"dateTime":"2025-09-15T10:00:00+09:00"}},)"
                                    R"({"start":{"date":"2025-09-15"}}]}})"));
        anthropic.setFallback([this](const HttpRequest&) { return briefingReply; });
    }
    HttpReply briefingReply = HttpReply::json(
        toolReply("daily_briefing", QJsonObject{{"today", QJsonArray{"Pitch prep"}}, {"done", QJsonArray{"Deck"}}}));
};

TEST_F(BriefingTest, TheFactsComeInOrderAndTheBriefingIsKept)
{
    // 2025-09-15 10:00 in Seoul.
    auto* open = context().insert(new TodoTask("Open one", "", TaskActionKind::research, "Look it up.", "user",
                                               clock->now().addDays(-3)));
    auto* done = context().insert(new TodoTask("Done today", "", TaskActionKind::manual, "", "user",
                                               clock->now().addDays(-3)));
    done->setStateRaw("done");
    done->setUpdatedAt(clock->now().addSecs(-60));
    auto* old = context().insert(new TodoTask("Done before", "", TaskActionKind::manual, "", "user",
                                              clock->now().addDays(-3)));
    old->setStateRaw("done");
    old->setUpdatedAt(clock->now().addDays(-1));
    context().save();
    (void)open;

    awaitTask(ops->brief(&context()));
    const QList<HttpRequest> requests = toolRequests("daily_briefing");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(jsonObject(requests.first().body), jsonObject(inboundData("briefing_request.json")));
    const QJsonObject listArgs = jsonObject(composio.lastRequest().body).value("arguments").toObject();
    EXPECT_EQ(listArgs.value("timeMin"), "2025-09-15T01:00:00Z");
    EXPECT_EQ(listArgs.value("timeMax"), "2025-09-16T01:00:00Z");
    ASSERT_TRUE(ops->briefing());
    EXPECT_EQ(ops->briefing()->today, QStringList{"Pitch prep"});
    EXPECT_TRUE(ops->briefing()->asks.isEmpty());

    // A failed run keeps the earlier briefing and says why.
    const auto before = ops->briefing();
    briefingReply = HttpReply::json(R"({"type":"error","error":{"message":"overloaded"}})", 529);
    awaitTask(ops->brief(&context()));
    EXPECT_EQ(ops->briefing(), before);
    EXPECT_EQ(ops->lastError(), "Couldn't parse the triage response.");
    EXPECT_FALSE(ops->isBriefing());
}

TEST_F(BriefingTest, TheAutomaticRunIsDueOnceADayFromTheHour)
{
    struct Case {
        const char* name;
        std::optional<QVariant> hour;  // stored "morningBriefHour"
        QTime local;                   // Seoul time of the tick
        bool runs;
    };
    const QList<Case> cases = {
        {"07:59 before the default hour", std::nullopt, QTime(7, 59), false},
        {"08:00 at the default hour", std::nullopt, QTime(8, 0), true},
        {"hour 0 at 00:30", QVariant(0), QTime(0, 30), true},
        {"hour 24 never", QVariant(24), QTime(23, 59), false},
        {"a text counts as 8", QVariant(QStringLiteral("soon")), QTime(7, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults = UserDefaults::standard();
        defaults.remove("lastAutoBriefDay");
        defaults.remove("morningBriefHour");
        if (c.hour)
            defaults.setObject("morningBriefHour", *c.hour);
        anthropic.clearRequests();
        const QDateTime now(QDate(2025, 9, 15), c.local, QTimeZone("Asia/Seoul"));
        awaitTask(ops->autoBriefIfDue(&context(), now));
        EXPECT_EQ(toolRequests("daily_briefing").size(), c.runs ? 1 : 0);
        EXPECT_EQ(defaults.string("lastAutoBriefDay").has_value(), c.runs);
        // The same day again: nothing.
        awaitTask(ops->autoBriefIfDue(&context(), now.addSecs(30)));
        EXPECT_EQ(toolRequests("daily_briefing").size(), c.runs ? 1 : 0);
    }
    EXPECT_EQ(UserDefaults::standard().string("lastAutoBriefDay"), std::nullopt);
}

TEST_F(BriefingTest, TheMorningNoticeIsOnlyForABriefingThisRunMade)
{
    QSignalSpy notices(ops.get(), &AmbientOps::notice);
    const QDateTime monday(QDate(2025, 9, 15), QTime(9, 0), QTimeZone("Asia/Seoul"));
    awaitTask(ops->autoBriefIfDue(&context(), monday));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(0).toString(), "☀️ 아침 브리핑 준비됐어요 — 대시보드에서 확인");
    EXPECT_EQ(notices.first().at(1).toDouble(), 8);

    // The next day's run fails: the old briefing is not announced again.
    briefingReply = HttpReply::json("not json", 500);
    awaitTask(ops->autoBriefIfDue(&context(), monday.addDays(1)));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(ops->briefing().has_value());
}

TEST(BriefingFacts, CalendarEventsReadTheirStartAndTitle)
{
    const QJsonObject data{{"items", QJsonArray{QJsonObject{{"summary", "A"}, {"start", QJsonObject{{"date", "2025-09-15"}}}},
                                                QJsonObject{{"summary", 4}}}}};
    EXPECT_EQ(AmbientOps::calendarFacts(data),
              (QStringList{"CALENDAR: A at 2025-09-15", "CALENDAR: (untitled) at "}));
    EXPECT_EQ(AmbientOps::briefingText({}).section("\n\n", 1), "(no facts — say so gracefully)");
}

} // namespace
