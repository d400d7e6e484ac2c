// The membase client: token discovery for its own server, the MCP session
// over a fake server on 127.0.0.1 (plain JSON and event-stream replies), the
// paging, the reply readers and the de-duplication.
#include "Intelligence/MembaseBridge.h"

#include "IntelligenceTestSupport.h"

#include "Intelligence/LlmHttp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace ovik;
using namespace ovik::test;

namespace {

class MembaseBridgeTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        server.setFallback([this](const HttpRequest& request) { return answer(request); });
    }

    MembaseBridge bridge() const { return MembaseBridge(server.url(QStringLiteral("/mcp"))); }

    // A token file for this server (or `name`) in ~/.mcp-auth/<folder>.
    void token(const QString& folder, const QByteArray& access, const QString& name = QString())
    {
        const QString file = name.isEmpty() ? bridge().tokenFileName() : name;
        home().writeFile(".mcp-auth/" + folder + "/" + file, R"({"access_token":")" + access + R"(","refresh_token":"r"})");
    }

    static QJsonObject rpc(const HttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> out;
        for (const HttpRequest& r : server.requests())
            out.append(rpc(r));
        return out;
    }

    HttpReply wrap(const QJsonObject& message) const
    {
        const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
        if (eventStream)
            return HttpReply::text("event: message\ndata: " + json + "\n\ndata: [DONE]\n\n", 200, "text/event-stream");
        return HttpReply::json(json);
    }

    HttpReply answer(const HttpRequest& request)
    {
        const QByteArray auth = request.header("Authorization");
        if (statusFor.contains(auth))
            return HttpReply::json("{\"error\":\"no\"}", statusFor.value(auth));
        const QJsonObject message = rpc(request);
        const QString method = message.value("method").toString();
        const QJsonValue id = message.value("id");
        if (method == "initialize")
            return wrap(QJsonObject{{"jsonrpc", "2.0"}, {"id", id},
                                    {"result", QJsonObject{{"protocolVersion", "2025-06-18"}}}})
                .withHeader("Mcp-Session-Id", "sess-1");
        if (method == "notifications/initialized")
            return HttpReply::text("", 202);
        if (method == "tools/list")
            return wrap(QJsonObject{{"jsonrpc", "2.0"}, {"id", id},
                                    {"result", QJsonObject{{"tools", QJsonArray{QJsonObject{{"name", "other"}},
                                                                                QJsonObject{{"name", toolName}}}}}}});
        const QJsonObject args = message.value("params").toObject().value("arguments").toObject();
        const int offset = args.value("offset").toInt();
        const int limit = args.value("limit").toInt();
        QString text = "Memories:\n";
        const int count = std::max(0, std::min(limit, total - offset));
        for (int i = 0; i < count; ++i)
            text += QString::number(i + 1) + ". memory " + QString::number(offset + i) + "\n";
        QJsonObject result{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}},
                                                  QJsonObject{{"type", "image"}, {"text", "1. not a memory"}}}}};
        if (failCall)
            result = QJsonObject{{"isError", true}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "bad query"}}}}};
        return wrap(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    }

    FakeHttpServer server;
    bool eventStream = false;
    bool failCall = false;
    int total = 50;
    QString toolName = QStringLiteral("search_memory");
    QHash<QByteArray, int> statusFor;  // Authorization header → status
};

TEST_F(MembaseBridgeTest, OneSessionPagesThroughTheSearch)
{
    token("mcp-remote-0.1.18", "tok_canary");
    const QStringList texts = awaitTask(bridge().fetchMemories(50));

    ASSERT_EQ(texts.size(), 50);
    EXPECT_EQ(texts.first(), "memory 0");
    EXPECT_EQ(texts.last(), "memory 49");
    const QList<QJsonObject> sent = calls();
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0], parsedJson(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{
        "protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"ovik","version":"1.0"}}})").object());
    EXPECT_EQ(sent[1], parsedJson(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").object());
    EXPECT_EQ(sent[2], parsedJson(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})").object());
    EXPECT_EQ(sent[3], parsedJson(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{
        "name":"search_memory","arguments":{"query":"","limit":30,"offset":0}}})").object());
    EXPECT_EQ(sent[4], parsedJson(R"({"jsonrpc":"2.0","id":33,"method":"tools/call","params":{
        "name":"search_memory","arguments":{"query":"","limit":20,"offset":30}}})").object());
    const QList<HttpRequest> requests = server.requests();
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok_canary");
    EXPECT_EQ(requests[0].header("Accept"), "application/json, text/event-stream");
    EXPECT_FALSE(requests[0].hasHeader("mcp-session-id"));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(requests[i].header("mcp-session-id"), "sess-1");
}

TEST_F(MembaseBridgeTest, EventStreamRepliesAndAShortPageEndTheFetch)
{
    eventStream = true;
    total = 12;
    token("mcp-remote-0.1.18", "tok");
    EXPECT_EQ(awaitTask(bridge().fetchMemories(50)).size(), 12);
    EXPECT_EQ(server.requestCount(), 4);  // one search call only
}

TEST_F(MembaseBridgeTest, LimitZeroListsTheToolsButSearchesNothing)
{
    token("mcp-remote-1.0", "tok");
    EXPECT_TRUE(awaitTask(bridge().fetchMemories(0)).isEmpty());
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(MembaseBridgeTest, NewestToolVersionFirstAndOnlyThisServersTokens)
{
    token("mcp-remote-0.2", "tok_old");
    token("mcp-remote-0.10", "tok_new");
    token("mcp-remote-0.10", "tok_other_server", "0123456789abcdef0123456789abcdef_tokens.json");
    home().writeFile(".mcp-auth/mcp-remote-9", "a plain file");
    EXPECT_EQ(bridge().tokenFiles().size(), 2);
    EXPECT_TRUE(bridge().tokenFiles().first().contains("mcp-remote-0.10/"));
    statusFor.insert("Bearer tok_new", 401);
    EXPECT_EQ(awaitTask(bridge().fetchMemories(5)).size(), 5);
    for (const HttpRequest& r : server.requests())
        EXPECT_NE(r.header("Authorization"), "Bearer tok_other_server");
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer tok_new");
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok_old");
}

TEST_F(MembaseBridgeTest, VersionOrder)
{
    EXPECT_EQ(MembaseBridge::remoteVersion("mcp-remote-2.0-beta.1"), (QList<int>{2, 0, 1}));
    EXPECT_TRUE(MembaseBridge::isNewerRemoteFolder("mcp-remote-0.10", "mcp-remote-0.2"));
    EXPECT_TRUE(MembaseBridge::isNewerRemoteFolder("mcp-remote-1.0.0", "mcp-remote-1.0"));
    EXPECT_FALSE(MembaseBridge::isNewerRemoteFolder("mcp-remote-1.0", "mcp-remote-1.0.0"));
}

template <typename F>
MembaseBridgeError failure(F&& run)
{
    try {
        run();
    } catch (const MembaseBridgeError& error) {
        return error;
    }
    ADD_FAILURE() << "no MembaseBridgeError";
    return MembaseBridgeError::makeReauthenticationRequired();
}

TEST_F(MembaseBridgeTest, TokenFailuresDecideTheError)
{
    // No folder at all: re-authentication, and no request.
    EXPECT_EQ(failure([&] { awaitTask(bridge().fetchMemories(5)); }).kind(), MembaseBridgeError::reauthenticationRequired);
    EXPECT_EQ(server.requestCount(), 0);

    token("mcp-remote-0.3", "");  // empty token: skipped
    token("mcp-remote-0.2", "tok_500");
    statusFor.insert("Bearer tok_500", 500);
    MembaseBridgeError only = failure([&] { awaitTask(bridge().fetchMemories(5)); });
    EXPECT_EQ(only.kind(), MembaseBridgeError::http);
    EXPECT_EQ(only.status(), 500);
    EXPECT_EQ(only.message(), R"(membase 요청 실패 (500): {"error":"no"})");

    token("mcp-remote-0.1", "tok_401");
    statusFor.insert("Bearer tok_401", 401);
    const MembaseBridgeError both = failure([&] { awaitTask(bridge().fetchMemories(5)); });
    EXPECT_EQ(both.kind(), MembaseBridgeError::reauthenticationRequired);
    EXPECT_EQ(both.message(), "재인증 필요 — Claude에서 membase 사용 시 자동 갱신됨");
}

TEST_F(MembaseBridgeTest, AToolResultMarkedAsErrorFailsTheAttempt)
{
    failCall = true;
    token("mcp-remote-0.1", "tok");
    const MembaseBridgeError error = failure([&] { awaitTask(bridge().fetchMemories(5)); });
    EXPECT_EQ(error.kind(), MembaseBridgeError::http);
    EXPECT_EQ(error.status(), 0);
    EXPECT_EQ(error.message(), "membase 요청 실패 (0): bad query");
}

TEST_F(MembaseBridgeTest, AMissingSearchToolIsReported)
{
    toolName = "search";
    token("mcp-remote-0.1", "tok");
    EXPECT_EQ(failure([&] { awaitTask(bridge().fetchMemories(5)); }).message(),
              "membase 도구를 찾을 수 없습니다: search_memory");
}

TEST(MembaseReaders, MemoryItemsFromANumberedList)
{
    EXPECT_EQ(MembaseBridge::memoryItems("Heading\n1. Alpha\n2. Beta,\ncontinued\n\n3.Gamma"),
              (QStringList{"Alpha", "Beta,\ncontinued\n\n3.Gamma"}));
    EXPECT_EQ(MembaseBridge::memoryItems("1. a\r\n 2. b"), (QStringList{"a\n\n 2. b"}));
    EXPECT_TRUE(MembaseBridge::memoryItems("no list here").isEmpty());
    EXPECT_TRUE(MembaseBridge::memoryItems("1.   \n2. ").isEmpty());
}

TEST(MembaseReaders, PayloadOfPlainAndStreamedBodies)
{
    EXPECT_EQ(MembaseBridge::jsonPayload("{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(MembaseBridge::jsonPayload("event: message\ndata: {\"a\":1}\ndata: [DONE]\n"), "{\"a\":1}");
    EXPECT_EQ(MembaseBridge::jsonPayload("data: {\"a\":1}\n\ndata:\t {\"a\":2} \n"), "{\"a\":2}");
    EXPECT_EQ(MembaseBridge::jsonPayload("data:\n"), "data:\n");
    EXPECT_THROW(MembaseBridge::jsonPayload("\xff\xfe"), MembaseBridgeError);
}

TEST(MembaseReaders, DecodingAResult)
{
    EXPECT_EQ(MembaseBridge::decodeResult(R"({"id":99,"result":{"x":1}})").value("x").toInt(), 1);
    EXPECT_EQ(failure([] { MembaseBridge::decodeResult(R"({"result":{},"error":{"code":-1,"message":"nope"}})"); })
                  .message(),
              "membase 요청 실패 (0): nope");
    EXPECT_EQ(failure([] { MembaseBridge::decodeResult(R"({"result":null})"); }).message(),
              "membase 응답을 읽을 수 없습니다: missing JSON-RPC result");
    EXPECT_THROW(MembaseBridge::decodeResult(""), llm::JsonDecodingError);
    EXPECT_EQ(failure([] { MembaseBridge::checkHTTPStatus(404, "\xff"); }).message(), "membase 요청 실패 (404): ");
    MembaseBridge::checkHTTPStatus(202, "");
}

TEST(MembaseReaders, Deduplication)
{
    const auto result = MembaseImportDeduplication::compute({" x ", "x", "", "y", "  "}, {"y"});
    EXPECT_EQ(result.newTexts, QStringList{"x"});
    EXPECT_EQ(result.skippedCount, 2);
    EXPECT_EQ(MembaseImportDeduplication::compute({"note"}, {" note "}).newTexts, QStringList{"note"});
}

TEST(MembaseReaders, EndpointMustBeHttpsOrLoopback)
{
    EXPECT_TRUE(MembaseBridge::endpointProblem(std::nullopt));
    EXPECT_TRUE(MembaseBridge::endpointProblem(QStringLiteral("http://membase.example/mcp")));
    EXPECT_TRUE(MembaseBridge::endpointProblem(QStringLiteral("file:///tmp/x")));
    EXPECT_FALSE(MembaseBridge::endpointProblem(QStringLiteral("https://membase.example/mcp")));
    EXPECT_FALSE(MembaseBridge::endpointProblem(QStringLiteral("http://127.0.0.1:9/mcp")));
    EXPECT_FALSE(MembaseBridge::endpointProblem(QStringLiteral("http://localhost:9/mcp")));
}

} // namespace
