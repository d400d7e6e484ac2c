// The to-dos in the running program: the start-up classifies again the open
// to-dos whose classification failed at an earlier launch; the program's
// tick retires stale suggestions.
#include "Harness.h"

#include "Core/OvikCloud.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QByteArray kUid = "6f1c2a9e4b3d4c8e9a7b1c2d3e4f5a6b";

QByteArray classification()
{
    const QJsonObject input{{"actionKind", "research"}, {"urgency", "today"}, {"rationale", "A read-only lookup."},
                            {"executionPlan", "Search fares."}};
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                        {"name", "classify_task"}, {"input", input}}}},
                                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}})
        .toJson(QJsonDocument::Compact);
}

using Todos = OvikE2eTest;

} // namespace

// A to-do left with the no-key rationale, then a key in the key ring: the
// next launch has it classified by the (fake) service, and only that one.
TEST_F(Todos, StartUpRetryClassifiesATodoThatHadNoKey)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, sourceRaw) "
                        "VALUES (X'" + kUid + "', 'Compare flights', '', 'open', 'manual', "
                        "'No Anthropic key (add one in Settings)', 'user'), "
                        "(X'00000000000000000000000000000001', 'Call the bank', '', 'open', 'manual', "
                        "'Needs you in person.', 'user')"));

    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-todos"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(classification()); });

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^todos: retrying 1 classifications$"));
    ASSERT_TRUE(waitForTrace("^todos: classified 6f1c2a9e-4b3d-4c8e-9a7b-1c2d3e4f5a6b as research$"));
    ASSERT_TRUE(stop());

    ASSERT_EQ(anthropic.requestCount(), 1);
    const test::HttpRequest request = anthropic.requests().first();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-e2e-todos");
    EXPECT_TRUE(request.body.contains("Compare flights"));

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows = store.rows(
        "SELECT title, actionKindRaw, urgencyRaw, autonomyRationale, detail, stateRaw FROM TodoTask ORDER BY title");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"Call the bank", "manual", "soon", "Needs you in person.", "", "open"}));
    EXPECT_EQ(rows[1], (QVariantList{"Compare flights", "research", "today", "A read-only lookup.", "Search fares.", "open"}));
}

// A suggestion nobody touched for four days and the user's own to-do of the
// same age: the program's tick (it runs without a relay too) retires only
// the suggestion.
TEST_F(Todos, TheTickRetiresAStaleSuggestion)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const QByteArray fourDaysAgo =
        QByteArray::number(QDateTime::currentMSecsSinceEpoch() - qint64(4) * 24 * 3600 * 1000);
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, createdAt, updatedAt, stateRaw, actionKindRaw, "
                        "autonomyRationale, sourceRaw) VALUES "
                        "(X'" + kUid + "', 'Book the venue', '', " + fourDaysAgo + ", " + fourDaysAgo
                            + ", 'open', 'manual', '', 'meeting'), "
                        "(X'00000000000000000000000000000001', 'Call the bank', '', " + fourDaysAgo + ", "
                            + fourDaysAgo + ", 'open', 'manual', '', 'user')"));
    // The first launch swept the empty store; the next sweep is due seven
    // hours later.
    settings().setDouble(QStringLiteral("todoTriageLastSweep"),
                         double(QDateTime::currentSecsSinceEpoch() - 7 * 3600));

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^todo triage: retired 1 stale/duplicate suggestions$"));
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows = store.rows("SELECT title, stateRaw FROM TodoTask ORDER BY title");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"Book the venue", "trashed"}));
    EXPECT_EQ(rows[1], (QVariantList{"Call the bank", "open"}));
}
