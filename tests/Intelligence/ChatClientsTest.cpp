#include "Intelligence/ClaudeChat.h"
#include "Intelligence/LlmHttp.h"

#include "Core/ChatMessage.h"
#include "Core/OvikCloud.h"
#include "Core/PlatformErrors.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"

#include "IntelligenceTestSupport.h"
#include "MemorySecretBackend.h"

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

ChatMessage::Part part(ChatMessage::Part::Kind kind, std::optional<QString> text,
                       std::optional<QByteArray> data = std::nullopt, std::optional<QString> mediaType = std::nullopt)
{
    ChatMessage::Part p;
    p.kind = kind;
    p.text = std::move(text);
    p.imageData = std::move(data);
    p.mediaType = std::move(mediaType);
    return p;
}

// A conversation with every kind of part, including the odd ones: an image
// without media type, a message of only thoughts and tool steps, a text part
// without text and an image without bytes.
QList<ChatMessage> conversation()
{
    using K = ChatMessage::Part::Kind;
    return {
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                    {part(K::text, QString("What's in this?")), part(K::image, std::nullopt, QByteArray("abc"))}, false),
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::assistant,
                    {part(K::text, QString("A cat.")), part(K::thought, QString("easy"))}, false),
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                    {part(K::thought, QString("hm")), ChatMessage::Part::tool("search", "Searching", ChatMessage::Part::ToolStatus::done)},
                    false),
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                    {part(K::text, std::nullopt), part(K::image, std::nullopt, std::nullopt, QString("image/png"))}, false),
    };
}

class ChatClientsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        llm::setClockForTesting([] { return QDateTime(QDate(2026, 7, 27), QTime(12, 30)); });
    }
    void TearDown() override
    {
        llm::setClockForTesting({});
        TempHomeTest::TearDown();
    }

    ClaudeChat claude(const QString& extra = QString())
    {
        return ClaudeChat("sk-ant", "claude-sonnet-5", extra, server.url("/v1/messages"));
    }
    OpenAIChat openAI() { return OpenAIChat("sk-oai", "gpt-4o-mini", server.url("/v1/responses")); }

    FakeHttpServer server;
};

} // namespace

TEST_F(ChatClientsTest, ClaudeChatSendsPromptDateLineAndConversation)
{
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    server.on("POST", "/v1/messages",
              HttpReply::json(R"({"content":[{"type":"text","text":"오늘도 "},{"type":"tool_use","input":{}},{"type":"text","text":"힘내요!"}],
                                  "usage":{"input_tokens":900,"cache_read_input_tokens":100,"output_tokens":12}})"));

    const QString reply = awaitTask(claude("\nFor this one request, output Korean only, one warm sentence under 40 Korean characters.")
                                    .send(conversation(), 120));

    EXPECT_EQ(reply, QString::fromUtf8("오늘도 힘내요!"));
    const HttpRequest& request = server.lastRequest();
    expectJsonBody(request.body, "claude-chat-request.json");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(request, {"x-api-key", "anthropic-version", "content-type"})));
    EXPECT_FALSE(request.hasHeader("anthropic-beta"));
    ASSERT_EQ(usageLines().size(), 1);
    EXPECT_TRUE(isUsage(usageLines()[0], "anthropic", "claude-sonnet-5", "chat", 1000, 12));
}

TEST_F(ChatClientsTest, ClaudeChatReplies)
{
    const struct {
        int status;
        QByteArray body;
        std::optional<QString> reply;  // else the error text
        QString error;
    } cases[] = {
        {200, R"({"content":[]})", QString(""), ""},
        {200, R"({"content":"text"})", std::nullopt, "Couldn't parse the response"},
        {200, R"({"content":[{"type":"text","text":"a"},"b"]})", std::nullopt, "Couldn't parse the response"},
        {200, R"([])", std::nullopt, "Couldn't parse the response"},
        {429, R"({"type":"error","error":{"type":"rate_limit_error"}})", std::nullopt,
         R"(Chat failed (HTTP 429): {"type":"error","error":{"type":"rate_limit_error"}})"},
        {529, QByteArray(400, 'x'), std::nullopt, "Chat failed (HTTP 529): " + QString(300, 'x')},
        {500, QByteArray("\xc3\x28", 2), std::nullopt, "Chat failed (HTTP 500): "},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/v1/messages", HttpReply::json(c.body, c.status));
        try {
            const QString reply = awaitTask(claude().send(conversation(), 100));
            EXPECT_EQ(std::optional<QString>(reply), c.reply) << c.body.toStdString();
        } catch (const ClaudeChatError& e) {
            EXPECT_FALSE(c.reply) << c.body.toStdString();
            EXPECT_EQ(e.message(), c.error);
        }
    }
    // None of the successful replies carried a usage object: nothing written.
    EXPECT_TRUE(usageLines().isEmpty());

    server.enqueue("POST", "/v1/messages", HttpReply::json("not json"));
    EXPECT_THROW(awaitTask(claude().send(conversation(), 100)), llm::JsonDecodingError);
}

TEST_F(ChatClientsTest, ClaudeChatTimeOut)
{
    HttpReply slow = HttpReply::json(R"({"content":[]})");
    slow.delayMs = 3000;
    server.on("POST", "/v1/messages", slow);
    ClaudeChat chat = claude();
    chat.timeoutSeconds = 0.2;
    try {
        awaitTask(chat.send(conversation(), 100));
        FAIL() << "no error";
    } catch (const UrlError& e) {
        EXPECT_EQ(e.urlCode(), UrlError::timedOut);
    }
}

TEST_F(ChatClientsTest, SystemTextJoinsPromptDateLineAndExtra)
{
    ScopedEnvironment zone("TZ", "America/New_York");
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 5));
    EXPECT_EQ(ClaudeChat::dateLine(now), "\nRight now it is 2026-03-05 (Thursday) 09:05 in the user's time zone (America/New_York).");
    EXPECT_EQ(ClaudeChat::systemText("X", now), ClaudeChat::systemPrompt() + ClaudeChat::dateLine(now) + "X");
    EXPECT_TRUE(ClaudeChat::systemText("", now).endsWith("(America/New_York)."));
}

TEST_F(ChatClientsTest, OpenAIChatSendsBarePromptAndJoinsOutputs)
{
    server.on("POST", "/v1/responses",
              HttpReply::json(R"({"output":[{"type":"reasoning","summary":[]},
                                            {"type":"message","content":[{"type":"output_text","text":"Hello"},{"type":"output_text","text":", "}]},
                                            {"type":"message","content":[{"type":"output_text","text":"world"}]}],
                                  "usage":{"input_tokens":40,"output_tokens":3,"total_tokens":43}})"));
    EXPECT_EQ(awaitTask(openAI().send(conversation(), 1500)), "Hello, world");
    const HttpRequest& request = server.lastRequest();
    expectJsonBody(request.body, "openai-chat-request.json");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-oai");
    EXPECT_FALSE(request.hasHeader("x-api-key"));
    ASSERT_EQ(usageLines().size(), 1);
    EXPECT_TRUE(isUsage(usageLines()[0], "openai", "gpt-4o-mini", "chat", 40, 3));
}

TEST_F(ChatClientsTest, OpenAIChatReplies)
{
    const struct {
        int status;
        QByteArray body;
        std::optional<QString> reply;
        QString error;
    } cases[] = {
        {200, R"({"output_text":"","output":[{"content":[{"type":"output_text","text":"ignored"}]}]})", QString(""), ""},
        {200, R"({"output_text":"direct"})", QString("direct"), ""},
        {200, R"({"output":[{"type":"reasoning"}]})", std::nullopt, "Couldn't parse the OpenAI response"},
        {200, R"({"output":"x"})", std::nullopt, "Couldn't parse the OpenAI response"},
        {200, R"([1])", std::nullopt, "Couldn't parse the OpenAI response"},
        {401, R"({"error":{"message":"Incorrect API key provided"}})", std::nullopt,
         R"(OpenAI chat failed (HTTP 401): {"error":{"message":"Incorrect API key provided"}})"},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/v1/responses", HttpReply::json(c.body, c.status));
        try {
            const QString reply = awaitTask(openAI().send(conversation(), 100));
            EXPECT_EQ(std::optional<QString>(reply), c.reply) << c.body.toStdString();
        } catch (const OpenAIChatError& e) {
            EXPECT_FALSE(c.reply) << c.body.toStdString();
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

using MemorySecrets = ovik::test::MemorySecretBackend;

TEST_F(ChatClientsTest, InviteCodeAccountSendsTheSameRequestToTheHostedProxy)
{
    installSecretBackend(std::make_shared<MemorySecrets>());
    struct Uninstall {
        ~Uninstall() { installSecretBackend(nullptr); }
    } uninstall;
    const QString code = "kim@example.com.1234567890.abcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::cloudHostKey, server.baseUrl()));
    ASSERT_TRUE(OvikCloud::redeemInviteToken(code));
    ASSERT_EQ(OvikCloud::anthropicKey(), code);

    server.on("POST", "/api/ovik/cloud/messages", HttpReply::json(R"({"content":[{"type":"text","text":"hi"}]})"));
    server.on("POST", "/v1/messages", HttpReply::json(R"({"content":[{"type":"text","text":"hi"}]})"));
    EXPECT_EQ(awaitTask(ClaudeChat(*OvikCloud::anthropicKey(), "claude-sonnet-5", "").send(conversation(), 50)), "hi");
    EXPECT_EQ(awaitTask(claude().send(conversation(), 50)), "hi");

    ASSERT_EQ(server.requestCount(), 2);
    const HttpRequest proxied = server.requests()[0];
    const HttpRequest direct = server.requests()[1];
    EXPECT_EQ(proxied.path, "/api/ovik/cloud/messages");
    EXPECT_EQ(proxied.header("x-api-key"), code.toUtf8());
    EXPECT_EQ(proxied.body, direct.body);
    EXPECT_EQ(headerPositions(proxied, {"x-api-key", "anthropic-version", "content-type"}),
              headerPositions(direct, {"x-api-key", "anthropic-version", "content-type"}));
}
