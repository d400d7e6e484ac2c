#include "Vitals/VitalsCoach.h"

#include "Vitals/DailyVitals.h"

#include "Intelligence/LlmHttp.h"

#include "Core/AIUsageLog.h"
#include "Core/PlatformErrors.h"
#include "Core/TextCharacters.h"
#include "Core/UserFacingError.h"

#include "FakeHttpServer.h"
#include "VitalsTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ovik;
using namespace ovik::test;

namespace {

using Case = GeneratorError::Case;

const QJsonObject advice{{"headline", "수면이 짧은 날 몰입이 얕았어요"},
                         {"sleepAdvice", QJsonArray{"a", "b"}},
                         {"focusAdvice", QJsonArray{"c", "d", "e"}},
                         {"oneThing", "24:30까지 눕기"}};

// A reply whose first block is text and whose second is the tool call.
QByteArray toolReply(const QJsonValue& input)
{
    return QJsonDocument(QJsonObject{
                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Here you go."}},
                                                    QJsonObject{{"type", "tool_use"}, {"name", "write_vitals_advice"},
                                                                {"input", input}}}},
                             {"usage", QJsonObject{{"input_tokens", 900}, {"output_tokens", 300}}},
                         })
        .toJson(QJsonDocument::Compact);
}

QJsonDocument parsed(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
    return doc;
}

QString sentPrompt(const HttpRequest& request)
{
    return parsed(request.body)["messages"][0]["content"][0]["text"].toString();
}

QList<QJsonObject> usageLines()
{
    QList<QJsonObject> out;
    QFile f(AIUsageLog::fileURL());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

class VitalsCoachTest : public VitalsTest {
protected:
    void SetUp() override
    {
        VitalsTest::SetUp();
        ASSERT_TRUE(server.listen());
        llm::setClockForTesting([] { return utc(2025, 3, 9, 21, 0, 5); });
    }
    void TearDown() override
    {
        llm::setClockForTesting({});
        VitalsTest::TearDown();
    }
    VitalsCoach coach() const { return VitalsCoach("sk-ant-test", "claude-sonnet-5", server.url("/v1/messages")); }
    void reply(const QByteArray& body, int status = 200)
    {
        server.enqueue("POST", "/v1/messages", HttpReply::json(body, status));
    }
    // Runs the coach on `block` and returns the error it fails with.
    template <typename Error>
    Error failure(const QString& block)
    {
        try {
            awaitTask(coach().advise(block));
        } catch (const Error& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "another error: " << e.what();
            throw;
        }
        ADD_FAILURE() << "no error";
        throw std::runtime_error("no error");
    }

    FakeHttpServer server;
};

} // namespace

TEST_F(VitalsCoachTest, RequestAndAdvice)
{
    reply(toolReply(advice));
    DailyVitals day = emptyDay();
    day.scores.readiness = 72;
    const VitalsCoachResult result = awaitTask(coach().advise({day}, {}, QTimeZone::utc()));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(parsed(request.body), parsed(vitalsData("coach-request.json")));
    EXPECT_TRUE(sentPrompt(request).startsWith(VitalsCoach::instruction()));
    EXPECT_EQ(VitalsCoach::instruction().toUtf8().size(), 1093);
    EXPECT_TRUE(VitalsCoach::instruction().endsWith(QString::fromUtf8("대해라.\n\n")));
    QList<QByteArray> names;
    for (const auto& header : request.headers)
        if (header.first == "x-api-key" || header.first == "anthropic-version" || header.first == "content-type")
            names.append(header.first);
    EXPECT_EQ(names, (QList<QByteArray>{"x-api-key", "anthropic-version", "content-type"}));
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("content-type"), "application/json");

    EXPECT_EQ(result, (VitalsCoachResult{QString::fromUtf8("수면이 짧은 날 몰입이 얕았어요"), {"a", "b"}, {"c", "d", "e"},
                                         QString::fromUtf8("24:30까지 눕기"), utc(2025, 3, 9, 21, 0, 5)}));
    const QList<QJsonObject> usage = usageLines();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage[0]["provider"], "anthropic");
    EXPECT_EQ(usage[0]["model"], "claude-sonnet-5");
    EXPECT_EQ(usage[0]["source"], "vitals-coach");
    EXPECT_EQ(usage[0]["inputTokens"].toInteger(), 900);
    EXPECT_EQ(usage[0]["outputTokens"].toInteger(), 300);
}

TEST_F(VitalsCoachTest, AdviceIsTakenAsItComes)
{
    QJsonObject five = advice;
    five["sleepAdvice"] = QJsonArray{"1", "2", "3", "4", "5"};
    five["focusAdvice"] = QJsonArray{};
    five["extra"] = "ignored";
    reply(toolReply(five));
    const VitalsCoachResult result = awaitTask(coach().advise(QStringLiteral("block")));
    EXPECT_EQ(result.sleepAdvice.size(), 5);
    EXPECT_TRUE(result.focusAdvice.isEmpty());
}

TEST_F(VitalsCoachTest, LongHistoryIsCutByCharacters)
{
    // The 12,000th character is a hand with a skin tone (two code points);
    // it is kept whole and everything after it is dropped.
    const QString hand = QString::fromUtf8("👍🏽");
    const QString ascii = QString(11999, QLatin1Char('a')) + hand + QString(3000, QLatin1Char('b'));
    // Hangul written as conjoining letters: each syllable is three code points
    // and one character. The body is over 32 KiB, so it goes out through curl.
    const QString syllable = QString::fromUtf8("\u1112\u1161\u11ab");
    QString hangul;
    for (int i = 0; i < 15000; ++i)
        hangul += syllable;

    for (const QString& block : {ascii, hangul}) {
        server.clearRequests();
        reply(toolReply(advice));
        awaitTask(coach().advise(block));
        ASSERT_EQ(server.requestCount(), 1);
        const QString sent = sentPrompt(server.lastRequest()).mid(VitalsCoach::instruction().size());
        EXPECT_EQ(TextCharacters::count(sent), 12000);
        EXPECT_EQ(sent, TextCharacters::prefix(block, 12000));
    }
    EXPECT_EQ(sentPrompt(server.lastRequest()).size(), VitalsCoach::instruction().size() + 36000);
    EXPECT_GT(server.lastRequest().body.size(), 32768);
    EXPECT_EQ(VitalsCoach::prompt(ascii).right(hand.size() + 1), QLatin1Char('a') + hand);
}

TEST_F(VitalsCoachTest, EmptyBlockSendsNothing)
{
    const auto error = failure<VitalsCoach::CoachError>(QString());
    EXPECT_EQ(error.kind(), Case::notEnoughData);
    EXPECT_EQ(error.message(), QString::fromUtf8("조언을 만들 만큼 기록이 쌓이지 않았어요."));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(usageLines().isEmpty());
}

TEST_F(VitalsCoachTest, ApiErrorKeepsTheFirst300Characters)
{
    QJsonObject body{{"type", "error"},
                     {"error", QJsonObject{{"type", "authentication_error"}, {"message", QString(1950, 'x')}}}};
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    ASSERT_GT(bytes.size(), 2000);
    reply(bytes, 401);
    const auto error = failure<VitalsCoach::CoachError>("block");
    EXPECT_EQ(error.kind(), Case::api);
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.bodyText(), QString::fromUtf8(bytes.left(300)));
    EXPECT_EQ(error.message(), "Vitals coach failed (HTTP 401): " + QString::fromUtf8(bytes.left(300)));
    EXPECT_TRUE(usageLines().isEmpty());  // a failed call uses nothing

    reply("<html>Service unavailable</html>", 503);
    EXPECT_EQ(failure<VitalsCoach::CoachError>("block").message(),
              "Vitals coach failed (HTTP 503): <html>Service unavailable</html>");
}

TEST_F(VitalsCoachTest, UnusableReplies)
{
    struct Shape { const char* what; QByteArray body; };
    const Shape noTool[] = {
        {"text only", R"({"content":[{"type":"text","text":"no tool"}],"usage":{"input_tokens":5,"output_tokens":1}})"},
        {"no content", R"({"id":"msg","usage":{"input_tokens":5,"output_tokens":1}})"},
        {"content not a list", R"({"content":{"type":"tool_use"},"usage":{"input_tokens":5,"output_tokens":1}})"},
        {"content holding a non-object", R"({"content":["x",{"type":"tool_use","input":{}}],"usage":{"input_tokens":5,"output_tokens":1}})"},
        {"tool use without input", R"({"content":[{"type":"tool_use","name":"write_vitals_advice"}],"usage":{"input_tokens":5,"output_tokens":1}})"},
        {"top level not an object", R"([{"type":"tool_use","input":{}}])"},
    };
    for (const Shape& s : noTool) {
        reply(s.body);
        const auto error = failure<VitalsCoach::CoachError>("block");
        EXPECT_EQ(error.kind(), Case::noToolUse) << s.what;
        EXPECT_EQ(error.message(), "Couldn't parse the vitals advice response");
    }
    EXPECT_EQ(usageLines().size(), 5);  // every successful reply that carried usage
}

TEST_F(VitalsCoachTest, DecodingErrorsComeAfterTheUsageLine)
{
    QJsonObject withoutOneThing = advice;
    withoutOneThing.remove("oneThing");
    QJsonObject wrongType = advice;
    wrongType["sleepAdvice"] = "sleep more";
    const QList<QByteArray> bodies{toolReply(withoutOneThing), toolReply(wrongType), toolReply(QJsonArray{1})};
    for (const QByteArray& body : bodies) {
        reply(body);
        failure<llm::JsonDecodingError>("block");
    }
    const QList<QJsonObject> usage = usageLines();
    ASSERT_EQ(usage.size(), 3);
    EXPECT_EQ(usage[0]["source"], "vitals-coach");

    reply("not json at all");
    failure<llm::JsonDecodingError>("block");
    EXPECT_EQ(usageLines().size(), 3);
}

TEST_F(VitalsCoachTest, TransportFailurePassesThrough)
{
    HttpReply dropped;
    dropped.drop = true;
    server.on("POST", "/v1/messages", dropped);  // the network layer may retry once
    const UrlError error = failure<UrlError>("block");
    EXPECT_FALSE(UserFacingError::message(error).isEmpty());
    EXPECT_TRUE(usageLines().isEmpty());
}

TEST_F(VitalsCoachTest, ResultRecord)
{
    const VitalsCoachResult result{"h", {"s1", "s2"}, {"f1"}, "one", utc(2025, 3, 9, 21, 0, 5)};
    const QJsonObject json = result.toJson();
    EXPECT_EQ(json, (QJsonObject{{"headline", "h"}, {"sleepAdvice", QJsonArray{"s1", "s2"}},
                                 {"focusAdvice", QJsonArray{"f1"}}, {"oneThing", "one"},
                                 {"generatedAt", "2025-03-09T21:00:05Z"}}));
    EXPECT_EQ(VitalsCoachResult::fromJson(json), result);
    for (const char* key : {"headline", "sleepAdvice", "focusAdvice", "oneThing", "generatedAt"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(VitalsCoachResult::fromJson(missing)) << key;
    }
    VitalsCoachResult later = result;
    later.generatedAt = later.generatedAt.addSecs(1);
    EXPECT_NE(later, result);
}

TEST_F(VitalsCoachTest, DefaultEndpointIsTheAccounts)
{
    const VitalsCoach coach("key", "claude-sonnet-5");
    EXPECT_EQ(coach.endpoint, llm::anthropicMessagesEndpoint());
    EXPECT_EQ(coach.timeoutSeconds, 90);
}
