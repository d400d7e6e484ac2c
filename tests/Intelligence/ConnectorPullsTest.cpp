// The context pulls: each toolkit's request, the readers, the fact texts,
// the summaries and failures; against a fake Composio server on 127.0.0.1
// and a store in memory.
#include "Intelligence/ConnectorHub.h"

#include "ComposioTestSupport.h"
#include "ManualClock.h"

#include "Intelligence/SlackIdentity.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QJsonArray>

using namespace ovik;
using namespace ovik::test;

namespace {

// Common path prefix; a tool's name appended to it gives the full path, both when a reply is
// registered and when requestsTo filters what arrived.
const QString kTools = QStringLiteral("/api/v3/tools/execute/");

// Fixture for the pull tests: the fake server and the key come from the base class, and the store
// is added here. GoogleTest builds a new fixture per test, so facts stored by one test are not
// seen by the next.
class ConnectorPullsTest : public ComposioTest {
protected:
    void SetUp() override
    {
        // Goes first because ownKey and the server belong to the base fixture.
        ComposioTest::SetUp();
        ownKey(QStringLiteral("ck_canary_key"), QStringLiteral("user-1"));
        container = ModelContainer::openInMemory();
    }

    // Valid only after SetUp has filled the container; the reference must not outlive it.
    ModelContext& context() { return *container->mainContext(); }

    // Sorted, so a test does not depend on the order in which the store returns facts. Expected
    // lists must therefore be written in code-unit order: "(No subject)" comes before "Budget",
    // which comes before "Empty".
    QStringList factTexts()
    {
        QStringList out;
        for (const MemoryFact* fact : context().fetch(FetchDescriptor<MemoryFact>()))
            out.append(fact->text());
        out.sort();
        return out;
    }

    // Wraps a payload in the success envelope and adds the closing brace of the outer object, so
    // the argument must be one complete JSON value: {"items":[]} becomes
    // {"successful":true,"data":{"items":[]}}.
    static HttpReply data(const char* json) { return HttpReply::json(QByteArray(R"({"successful":true,"data":)") + json + "}"); }

    // Matches the whole path, so a tool whose name merely begins the same way is not counted. The
    // list holds copies in the order the server reports them.
    QList<HttpRequest> requestsTo(const QString& tool) const
    {
        QList<HttpRequest> out;
        for (const HttpRequest& r : server.requests())
            if (r.path == kTools + tool)
                out.append(r);
        return out;
    }

    std::unique_ptr<ModelContainer> container;
};

// Three shapes of message: one complete, with its text under preview.body; one with its text in
// messageText, no subject and a number as sender, which must read as unknown; and one with a
// subject alone, whose fact still ends in the separator and an empty body.
const char* kGmail = R"({"messages":[
  {"sender":"Ana <ana@example.com>","subject":"Budget","preview":{"body":"Please review the numbers"},"messageTimestamp":"2025-03-03T09:00:00Z"},
  {"messageText":"Body without subject","sender":7},
  {"subject":"Empty"}
]})";

TEST_F(ConnectorPullsTest, GmailPullSendsItsArgumentsAndStoresEachTextOnce)
{
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS", data(kGmail));
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "ca_gmail"}});

    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));

    // Has to be an ASSERT, since first() on an empty list is undefined behaviour.
    ASSERT_EQ(requestsTo("GMAIL_FETCH_EMAILS").size(), 1);
    // Taken by value because requestsTo returns a temporary list.
    const HttpRequest request = requestsTo("GMAIL_FETCH_EMAILS").first();
    EXPECT_EQ(request.header("x-api-key"), "ck_canary_key");
    // Both sides are parsed, so neither key order nor white space matters.
    EXPECT_EQ(parsedJson(request.body), parsedJson(R"({"connected_account_id":"ca_gmail","user_id":"user-1",
        "arguments":{"max_results":8,"query":"newer_than:2d"}})"));
    EXPECT_EQ(factTexts(), (QStringList{
                               "[Gmail] (No subject) — (Unknown sender) — Body without subject",
                               "[Gmail] Budget — Ana <ana@example.com> — Please review the numbers",
                               "[Gmail] Empty — (Unknown sender) — ",
                           }));
    EXPECT_EQ(hub.lastPullSummary(), "Pulled 3 Gmail items");
    for (const MemoryFact* fact : context().fetch(FetchDescriptor<MemoryFact>())) {
        EXPECT_EQ(fact->kindRaw(), "fact");
        EXPECT_EQ(fact->sourceRaw(), "gmail");
    }

    // The server gives the same three messages again. Each text is already in the store, so the
    // count stays at 3 and the summary changes to the "nothing new" wording.
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(factTexts().size(), 3);
    EXPECT_EQ(hub.lastPullSummary(), "Nothing new from Gmail.");
}

TEST_F(ConnectorPullsTest, OnlyTheFirst120CharactersOfABodyAreKeptAndStillRecognised)
{
    // 500 characters, well past the limit of 120. The second pull receives the full body again and
    // must find the shortened fact, so duplicates have to be looked for by the text as stored, not
    // as received.
    const QString body = QString(500, QLatin1Char('x'));
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS",
              data(QByteArray(R"({"messages":[{"subject":"Long","sender":"Bo","messageText":")") + body.toUtf8() + "\"}]}"));
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "ca_gmail"}});
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(factTexts(), QStringList{"[Gmail] Long — Bo — " + QString(120, QLatin1Char('x'))});
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(factTexts().size(), 1);
}

// Looking for duplicates only before the request goes out would not be enough: both pulls would
// find an empty store and leave 6 facts instead of 3.
TEST_F(ConnectorPullsTest, TwoOverlappingPullsStoreNoTextTwice)
{
    HttpReply slow = data(kGmail);
    slow.delayMs = 300;  // both pulls have asked before either stores
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS", slow);
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "ca_gmail"}});
    // A QCoro task starts running when it is called, not when it is awaited, so both pulls are
    // under way before the first awaitTask. The second goes through pullAll, so the two entry
    // points are also tested against each other.
    QCoro::Task<> first = hub.pull(QStringLiteral("GMAIL"), &context());
    QCoro::Task<> second = hub.pullAll(&context());
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(factTexts().size(), 3);
}

TEST_F(ConnectorPullsTest, CalendarPullAsksForTheComingWeekAndReadsEachStart)
{
    // Zone and time are pinned because the request is derived from them: 14:05 UTC on 3 March
    // gives timeMin, and timeMax is the same time seven days later, on 10 March.
    ScopedEnvironment zone("TZ", "UTC");
    ManualClock clock(QDateTime(QDate(2025, 3, 3), QTime(14, 5), Qt::UTC));
    // A timed event, an all-day event and one whose start is a string instead of an object. The
    // first two keep their start text exactly as sent, offset included; the last falls back to
    // "TBD" and, lacking a summary, to the untitled name.
    server.on("POST", kTools + "GOOGLECALENDAR_EVENTS_LIST", data(R"({"items":[
      {"summary":"Weekly sync","start":{"dateTime":"2025-03-04T10:00:00+09:00"}},
      {"summary":"Offsite","start":{"date":"2025-03-04"}},
      {"start":"tomorrow"}
    ]})"));
    ConnectorHub hub;
    hub.setAccounts({{"GOOGLECALENDAR", "ca_cal"}});

    awaitTask(hub.pull(QStringLiteral("GOOGLECALENDAR"), &context()));

    ASSERT_EQ(requestsTo("GOOGLECALENDAR_EVENTS_LIST").size(), 1);
    EXPECT_EQ(parsedJson(requestsTo("GOOGLECALENDAR_EVENTS_LIST").first().body),
              parsedJson(R"({"connected_account_id":"ca_cal","user_id":"user-1","arguments":{
                "calendarId":"primary","timeMin":"2025-03-03T14:05:00Z","timeMax":"2025-03-10T14:05:00Z",
                "maxResults":8,"singleEvents":true,"orderBy":"startTime"}})"));
    EXPECT_EQ(factTexts(), (QStringList{
                               "[Google Calendar] (untitled event) — Starts TBD",
                               "[Google Calendar] Offsite — Starts 2025-03-04",
                               "[Google Calendar] Weekly sync — Starts 2025-03-04T10:00:00+09:00",
                           }));
    // The summary uses the short name "Calendar", while the facts carry the full "Google
    // Calendar".
    EXPECT_EQ(hub.lastPullSummary(), "Pulled 3 Calendar items");

    // An event with only a date is placed at midnight, which is 00:00 UTC under the pinned zone.
    const ContextItem allDay = ConnectorHub::calendarItem(QJsonObject{{"start", QJsonObject{{"date", "2025-03-04"}}}});
    EXPECT_EQ(allDay.date, QDateTime(QDate(2025, 3, 4), QTime(0, 0), Qt::UTC));
    // The offset is applied for the item's date, although the fact text keeps it: 10:00 at +09:00
    // is 01:00 UTC.
    const ContextItem timed = ConnectorHub::calendarItem(
        QJsonObject{{"start", QJsonObject{{"dateTime", "2025-03-04T10:00:00+09:00"}}}});
    EXPECT_EQ(timed.date, QDateTime(QDate(2025, 3, 4), QTime(1, 0), Qt::UTC));
}

TEST_F(ConnectorPullsTest, ReadersTakeFallbacksForMissingAndMistypedFields)
{
    // Each field is present but of the wrong kind: a number as subject, a string where preview
    // should be an object, and a time that does not parse. The date then stays unset instead of
    // holding an invalid value.
    const ContextItem mail = ConnectorHub::gmailItem(QJsonObject{{"subject", 3}, {"preview", "text"},
                                                                 {"messageTimestamp", "yesterday"}});
    EXPECT_EQ(mail.title, "(No subject) — (Unknown sender)");
    EXPECT_EQ(mail.body, "");
    EXPECT_FALSE(mail.date);
    const ContextItem file = ConnectorHub::driveItem(QJsonObject{{"mimeType", "application/pdf"},
                                                                 {"modifiedTime", "2025-03-01T08:00:00Z"}});
    EXPECT_EQ(file.title, "(untitled file)");
    // For a Drive file the MIME type takes the place of the body. The connector lookup is
    // dereferenced unchecked, so the slug must be a known one.
    EXPECT_EQ(ConnectorHub::factText(*ConnectorHub::connector("GOOGLEDRIVE"), file),
              "[Google Drive] (untitled file) — application/pdf");
    EXPECT_EQ(file.date, QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
}

TEST_F(ConnectorPullsTest, AFailingDriveInsideAFullSyncLeavesTheOthersPulled)
{
    // Gmail brings 3 items and Calendar 2, which makes the 5 facts expected below. Drive answers
    // 500, and the linked Notion account adds neither an item to the summary nor an error.
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS", data(kGmail));
    server.on("POST", kTools + "GOOGLEDRIVE_LIST_FILES", HttpReply::json(R"({"error":"drive down"})", 500));
    server.on("POST", kTools + "GOOGLECALENDAR_EVENTS_LIST", data(R"({"items":[{"summary":"A"},{"summary":"B"}]})"));
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "g"}, {"GOOGLEDRIVE", "d"}, {"GOOGLECALENDAR", "c"}, {"NOTION", "n"}});

    awaitTask(hub.pullAll(&context()));

    // The error must still be there when the whole sync ends, next to a summary of what did
    // succeed. ASSERT guards the dereferences that follow.
    ASSERT_TRUE(hub.lastError());
    EXPECT_TRUE(hub.lastError()->startsWith("Pull failed for Google Drive: ")) << hub.lastError()->toStdString();
    // The key set in SetUp must not leak into text shown to the user.
    EXPECT_FALSE(hub.lastError()->contains("ck_canary_key"));
    EXPECT_EQ(hub.lastPullSummary(), "Pulled 3 Gmail · 2 Calendar items");
    EXPECT_EQ(factTexts().size(), 5);

    // On the second sync the Gmail and Calendar texts are already stored while Drive fails again,
    // so "nothing new" and the failure appear together, both in Korean.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    awaitTask(hub.pullAll(&context()));
    EXPECT_EQ(hub.lastPullSummary(), "새로 가져올 항목이 없어요.");
    EXPECT_TRUE(hub.lastError()->startsWith("Google Drive 가져오기에 실패했어요: "));
}

TEST_F(ConnectorPullsTest, SummariesInBothLanguages)
{
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS", data(R"({"messages":[{"subject":"One"}]})"));
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "g"}});
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(hub.lastPullSummary(), "Gmail 항목 1개를 가져왔어요");
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(hub.lastPullSummary(), "Gmail에서 새로 가져올 항목이 없어요.");

    ConnectorHub english;
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    english.setAccounts({{"GMAIL", "g"}});
    // The store still holds "One" from the first hub, so the subject has to differ for this pull
    // to count 1 new item. A count of one also checks the singular "item".
    server.on("POST", kTools + "GMAIL_FETCH_EMAILS", data(R"({"messages":[{"subject":"Two"}]})"));
    awaitTask(english.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(english.lastPullSummary(), "Pulled 1 Gmail item");

    // With no account linked the wording differs from that of a sync that had accounts but found
    // nothing.
    ConnectorHub none;
    awaitTask(none.pullAll(&context()));
    EXPECT_EQ(none.lastPullSummary(), "No connected sources to pull from yet.");
}

TEST_F(ConnectorPullsTest, OnlyNotionLinkedOrAnUnknownSlugSendsNothing)
{
    ConnectorHub hub;
    hub.setAccounts({{"NOTION", "n"}});
    awaitTask(hub.pullAll(&context()));
    EXPECT_EQ(hub.lastPullSummary(), "Nothing new to pull.");
    awaitTask(hub.pull(QStringLiteral("gmail"), &context()));
    EXPECT_EQ(hub.lastPullSummary(), "Nothing new to pull.");
    // Neither case counts as a failure: no error is set and the server is never contacted.
    EXPECT_EQ(hub.lastError(), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ConnectorPullsTest, WithoutCredentialsThePullFailsWithTheNotSetUpText)
{
    // Takes away the key that SetUp put in place. The pull must then stop before sending anything,
    // hence the request count of 0.
    KeychainStore::remove(ApiKeyKind::composio);
    ConnectorHub hub;
    hub.setAccounts({{"GMAIL", "g"}});
    awaitTask(hub.pull(QStringLiteral("GMAIL"), &context()));
    EXPECT_EQ(hub.lastError(), "Pull failed for Gmail: Composio isn't set up on this device yet.");
    EXPECT_EQ(server.requestCount(), 0);
}

// Slack: one search per query until 8 items are held; own messages,
// repeats and messages that neither mention the user nor ask something are
// left out.
TEST_F(ConnectorPullsTest, SlackSearchesKeepRequestsAndStopAtEight)
{
    // The first query's "after:" date is the day before this pinned time: 4 March gives
    // 2025-03-03.
    ScopedEnvironment zone("TZ", "UTC");
    ManualClock clock(QDateTime(QDate(2025, 3, 4), QTime(1, 0), Qt::UTC));
    // This name appears in quotes in the first query and also marks matches by "Minji" as the
    // user's own.
    UserDefaults::standard().setString(QLatin1String(SlackIdentity::ownerNameKey), QStringLiteral("Minji"));
    int searches = 0;
    // A handler is used instead of a fixed reply because the answer depends on how many searches
    // have come in. It captures the counter by reference, so the counter must outlive the
    // requests.
    server.setFallback([&](const HttpRequest& request) {
        if (request.path != kTools + "SLACK_SEARCH_MESSAGES")
            return HttpReply::json("{}", 404);
        ++searches;
        if (searches == 1)
            return HttpReply::json(R"({"error":"rate limited"})", 429);  // skipped silently
        // Each reply holds seven matches although the request asks for 6. The shared text is the
        // seventh and is expected among the facts, so the hub must not cut the reply at its own
        // count.
        QJsonArray matches;
        matches.append(QJsonObject{{"text", "thanks!"}, {"username", "alpha"}});  // nothing asked
        matches.append(QJsonObject{{"text", "can you check?"}, {"username", "Minji"}});  // own message
        matches.append(QJsonObject{{"text", "   "}, {"username", "alpha"}});
        // The search number makes these three texts new in every reply. They have no username, so
        // the author comes from "user".
        for (int i = 0; i < 3; ++i)
            matches.append(QJsonObject{{"text", QStringLiteral("please send %1-%2").arg(searches).arg(i)},
                                       {"user", "U1"},
                                       {"channel", QJsonObject{{"name", "general"}}}});
        // Identical in every reply, so it is kept once. Without a channel object its fact reads
        // "#channel".
        matches.append(QJsonObject{{"text", "please send the same"}, {"username", "alpha"}});
        return HttpReply::json(QJsonDocument(QJsonObject{{"successful", true},
                                                         {"data", QJsonObject{{"messages", QJsonObject{{"matches", matches}}}}}})
                                   .toJson(QJsonDocument::Compact));
    });
    ConnectorHub hub;
    hub.setAccounts({{"SLACK", "ca_slack"}});
    awaitTask(hub.pull(QStringLiteral("SLACK"), &context()));

    // Search 2 keeps 4 (3 + "the same"), search 3 keeps 3 new, search 4 the
    // eighth; no fifth search is sent.
    EXPECT_EQ(searches, 4);
    // The refused first search is recorded too, so first() is the query with the owner's name.
    const QList<HttpRequest> requests = requestsTo("SLACK_SEARCH_MESSAGES");
    EXPECT_EQ(parsedJson(requests.first().body),
              parsedJson(R"({"connected_account_id":"ca_slack","user_id":"user-1","arguments":{
                 "query":"\"Minji\" after:2025-03-03","count":6,"sort":"timestamp","sort_dir":"desc"}})"));
    const QStringList texts = factTexts();
    // Search 4 offers three new texts, but only one fits: 4 + 3 + 1 = 8.
    EXPECT_EQ(texts.size(), 8);
    EXPECT_TRUE(texts.contains("[Slack] #general — U1 — please send 2-0"));
    EXPECT_TRUE(texts.contains("[Slack] #channel — alpha — please send the same"));
    EXPECT_EQ(hub.lastPullSummary(), "Pulled 8 Slack items");
}

// The text asks for something, so only the rule about own messages can drop it. This relies on no
// owner name being stored, unlike the test above.
TEST_F(ConnectorPullsTest, SlackWithoutOwnerNameDropsAnAuthorlessMatchAsTheUsersOwn)
{
    server.on("POST", kTools + "SLACK_SEARCH_MESSAGES",
              data(R"({"messages":{"matches":[{"text":"can you review?"}]}})"));
    ConnectorHub hub;
    hub.setAccounts({{"SLACK", "s"}});
    awaitTask(hub.pull(QStringLiteral("SLACK"), &context()));
    // Nothing is ever kept, so the limit of eight is not reached and every query is sent. The 11
    // is the number of queries built without an owner name and changes with that set.
    EXPECT_EQ(requestsTo("SLACK_SEARCH_MESSAGES").size(), 11);
    EXPECT_TRUE(factTexts().isEmpty());
}

} // namespace
