#include "Core/PromptData.h"
#include "Intelligence/AutonomyClassifier.h"
#include "Intelligence/LlmHttp.h"

#include "Core/PlatformErrors.h"

#include "IntelligenceTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

QByteArray toolReply(const QJsonValue& input)
{
    return QJsonDocument(QJsonObject{
                             {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "classify_task"}, {"input", input}}}},
                             {"usage", QJsonObject{{"input_tokens", 50}, {"output_tokens", 20}}},
                         })
        .toJson(QJsonDocument::Compact);
}

class AutonomyClassifierTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        llm::setClockForTesting([] { return QDateTime(QDate(2026, 3, 5), QTime(18, 0)); });
    }
    void TearDown() override
    {
        llm::setClockForTesting({});
        TempHomeTest::TearDown();
    }
    AutonomyClassifier classifier() { return AutonomyClassifier("sk-ant", "claude-sonnet-5", server.url("/v1/messages")); }

    FakeHttpServer server;
};

} // namespace

TEST_F(AutonomyClassifierTest, SendsTheForcedToolAndReadsTheJudgment)
{
    ScopedEnvironment zone("TZ", "America/Los_Angeles");
    server.on("POST", "/v1/messages",
              HttpReply::json(toolReply(QJsonObject{{"actionKind", "draft"},
                                                    {"urgency", "today"},
                                                    {"rationale", "Needs a short report."},
                                                    {"executionPlan", "Draft the report."},
                                                    {"dueDate", "2026-03-06"}})));
    const auto j = awaitTask(classifier().classify(QString::fromUtf8("보고서 제출"), QString::fromUtf8("내일까지 팀장님께")));
    expectJsonBody(server.lastRequest().body, "classifier-request.json");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(server.lastRequest(), {"x-api-key", "anthropic-version", "content-type"})));
    EXPECT_EQ(j.actionKind, TaskActionKind::draft);
    EXPECT_EQ(j.urgency, TaskUrgency::today);
    EXPECT_EQ(j.rationale, "Needs a short report.");
    EXPECT_EQ(j.executionPlan, "Draft the report.");
    EXPECT_EQ(j.dueAt, QDateTime(QDate(2026, 3, 6), QTime(0, 0)));  // local midnight
    EXPECT_EQ(j.dueAt->toUTC(), QDateTime(QDate(2026, 3, 6), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(usageLines().isEmpty());  // classifications are not counted
}

TEST_F(AutonomyClassifierTest, PromptWithoutDetail)
{
    EXPECT_TRUE(AutonomyClassifier::prompt(" Title ", "", QDateTime(QDate(2026, 3, 5), QTime(9, 0)))
                    .endsWith("manual.\nToday is 2026-03-05 (Thursday).\n\n" + PromptData::dataNotice()
                              + "\n\nTitle: <title>\n Title \n</title>\n"));
}

TEST_F(AutonomyClassifierTest, LenientJudgmentFields)
{
    const struct {
        const char* json;
        TaskActionKind kind;
        TaskUrgency urgency;
        std::optional<QDateTime> due;
    } cases[] = {
        {R"({"actionKind":"Research","urgency":"asap"})", TaskActionKind::manual, TaskUrgency::soon, std::nullopt},
        {R"({"actionKind":5,"urgency":null,"rationale":3,"dueDate":"next Friday"})", TaskActionKind::manual,
         TaskUrgency::soon, std::nullopt},
        {R"({"actionKind":"send","urgency":"now","dueDate":""})", TaskActionKind::send, TaskUrgency::now, std::nullopt},
        {R"({"actionKind":"broad","urgency":"someday","dueDate":"2026-12-31"})", TaskActionKind::broad,
         TaskUrgency::someday, QDateTime(QDate(2026, 12, 31), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        const auto j = AutonomyClassifier::judgment(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(j.actionKind, c.kind) << c.json;
        EXPECT_EQ(j.urgency, c.urgency) << c.json;
        EXPECT_EQ(j.dueAt, c.due) << c.json;
        if (QString(c.json).contains("rationale")) {
            EXPECT_EQ(j.rationale, "") << c.json;
        }
    }
}

TEST_F(AutonomyClassifierTest, Failures)
{
    using Case = AutonomyClassifier::ClassifierError::Case;
    // The first tool_use block has a non-object input: no second look.
    server.enqueue("POST", "/v1/messages",
                   HttpReply::json(R"({"content":[{"type":"tool_use","input":"x"},{"type":"tool_use","input":{"actionKind":"draft"}}]})"));
    server.enqueue("POST", "/v1/messages", HttpReply::json(R"({"content":[{"type":"text","text":"hi"}]})"));
    QByteArray html = "<html>" + QByteArray(300, 'x') + "</html>";
    server.enqueue("POST", "/v1/messages", HttpReply::text(html, 401, "text/html"));
    for (const auto& expected : {Case::badResponse, Case::badResponse, Case::api}) {
        try {
            awaitTask(classifier().classify("t", ""));
            ADD_FAILURE() << "no error";
        } catch (const AutonomyClassifier::ClassifierError& e) {
            EXPECT_EQ(e.kind(), expected);
            if (expected == Case::badResponse)
                EXPECT_EQ(e.message(), "Couldn't parse the classification response");
            else {
                EXPECT_EQ(e.status(), 401);
                EXPECT_EQ(e.bodyText(), html.left(200));
                EXPECT_EQ(e.message(), "Classification failed (HTTP 401): " + html.left(140));
            }
        }
    }
    // A reply that is not JSON at all throws the parser's error.
    server.enqueue("POST", "/v1/messages", HttpReply::json("{oops"));
    EXPECT_THROW(awaitTask(classifier().classify("t", "")), llm::JsonDecodingError);
    // A silent server: the time-out reaches the caller as a transport error.
    HttpReply slow = HttpReply::json(toolReply(QJsonObject{}));
    slow.delayMs = 3000;
    server.enqueue("POST", "/v1/messages", slow);
    AutonomyClassifier c = classifier();
    c.timeoutSeconds = 0.2;
    EXPECT_THROW(awaitTask(c.classify("t", "")), UrlError);
    EXPECT_TRUE(usageLines().isEmpty());
}
