#include "Core/PlatformErrors.h"
#include "Intelligence/ChatError.h"
#include "Intelligence/ClaudeAgent.h"
#include "Intelligence/ClaudeChat.h"

#include "Core/ChatMessage.h"

#include "IntelligenceTestSupport.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

QString describe(const ClaudeAgentEvent& e)
{
    using K = ClaudeAgentEvent::Kind;
    switch (e.kind) {
    case K::thinking: return "thinking:" + e.piece;
    case K::text: return "text:" + e.piece;
    case K::toolStarted: return "toolStarted:" + e.id + ":" + e.name + ":" + e.inputJSON;
    case K::toolFinished:
        return "toolFinished:" + e.id + ":" + e.name + ":" + e.summary + ":" + (e.ok ? "ok" : "failed");
    case K::webSearch: return "webSearch:" + e.query;
    case K::finished: return "finished:" + e.stopReason.value_or("<none>");
    }
    return {};
}

QJsonArray userTurn(const QString& text)
{
    return QJsonArray{QJsonObject{
        {"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}};
}

QList<ClaudeToolSpec> chatTools()
{
    return {
        {"search_memory", "Search the user's memory.",
         R"({"type":"object","properties":{"q":{"type":"string"}},"required":["q"]})"},
        {"broken", "Has no usable schema.", "not json"},
        {"create_todo", "Create a to-do.", R"({"type":"object","properties":{},"required":[]})"},
        {"listy", "Schema is an array.", "[1,2]"},
    };
}

QByteArray sseEvent(const QByteArray& data)
{
    return "data: " + data + "\n\n";
}

class ClaudeAgentTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
    }

    ClaudeAgent agent() { return ClaudeAgent("sk-ant-test", "claude-test", server.url("/v1/messages")); }

    // Runs the agent, logging every event and handler call into `log`.
    QString run(const ClaudeAgent& a, QJsonArray conversation, QList<ClaudeToolSpec> tools,
                bool webSearch, int maxRounds,
                std::function<ClaudeAgent::ToolResult(QString, QString)> tool = {})
    {
        auto handler = [this, tool](QString name, QString input) -> QCoro::Task<ClaudeAgent::ToolResult> {
            log.append("handler:" + name + ":" + input);
            co_return tool ? tool(name, input) : ClaudeAgent::ToolResult{"done", "ok", true};
        };
        return awaitTask(a.runApiMessages("SYS", conversation, tools, webSearch, 1600, maxRounds,
                                               handler,
                                               [this](const ClaudeAgentEvent& e) { log.append(describe(e)); }));
    }

    FakeHttpServer server;
    QStringList log;
};

} // namespace

TEST_F(ClaudeAgentTest, MultiRoundStreamWithThinkingTextToolsAndWebSearch)
{
    server.enqueue("POST", "/v1/messages", streamedReply(intelligenceData("agent-round1-stream.txt")));
    server.enqueue("POST", "/v1/messages", streamedReply(intelligenceData("agent-round2-stream.txt")));

    const QString text = run(agent(), userTurn("What's the weather, and what do I drink?"), chatTools(),
                             true, 6, [](QString name, QString) {
                                 if (name == "search_memory")
                                     return ClaudeAgent::ToolResult{"Found 1", "You drink flat whites.", true};
                                 return ClaudeAgent::ToolResult{"No title", "A to-do needs a title.", false};
                             });

    EXPECT_EQ(text, "Looking it up. Sunny; a flat white.");
    EXPECT_EQ(log, (QStringList{
                       "thinking:Let me ",
                       "thinking:check.",
                       "text:Looking ",
                       "text:it up.",
                       QString::fromUtf8("webSearch:서울 날씨"),
                       "toolStarted:toolu_1:search_memory:",
                       "toolStarted:toolu_2:create_todo:",
                       R"(handler:search_memory:{"q":"coffee"})",
                       "toolFinished:toolu_1:search_memory:Found 1:ok",
                       "handler:create_todo:{}",
                       "toolFinished:toolu_2:create_todo:No title:failed",
                       "thinking:Answer now.",
                       "text: Sunny; a flat white.",
                       "finished:end_turn",
                   }));

    ASSERT_EQ(server.requestCount(), 2);
    // requests() hands out a copy: the request is kept by value.
    const QList<HttpRequest> requests = server.requests();
    expectJsonBody(requests[0].body, "agent-round1-request.json");
    expectJsonBody(requests[1].body, "agent-round2-request.json");
    const HttpRequest& first = requests[0];
    EXPECT_EQ(first.header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(first.header("anthropic-beta"), "interleaved-thinking-2025-05-14");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(
        first, {"x-api-key", "anthropic-version", "anthropic-beta", "content-type"})));
    EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
}

TEST_F(ClaudeAgentTest, ErrorStatusKeepsTheFirst300CharactersOfTheBodyLines)
{
    QByteArray body;
    for (char c = 'a'; c <= 'j'; ++c)
        body += QByteArray(100, c) + "\n";
    server.on("POST", "/v1/messages", HttpReply::text(body, 429));
    try {
        run(agent(), userTurn("hi"), {}, false, 6);
        FAIL() << "no error";
    } catch (const ClaudeChatError& e) {
        EXPECT_EQ(e.kind(), ClaudeChatError::Case::api);
        EXPECT_EQ(e.status(), 429);
        EXPECT_EQ(e.excerpt(), QByteArray(100, 'a') + QByteArray(100, 'b') + QByteArray(100, 'c'));
        EXPECT_EQ(e.message(), "Chat failed (HTTP 429): " + e.excerpt());
    }
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ClaudeAgentTest, ErrorEventEndsTheRunWithStatusZero)
{
    const struct {
        QByteArray event;
        QString message;
    } cases[] = {
        {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         "Chat failed (HTTP 0): Overloaded"},
        {R"({"type":"error","error":{"type":"overloaded_error"}})", "Chat failed (HTTP 0): stream error"},
    };
    for (const auto& c : cases) {
        log.clear();
        server.enqueue("POST", "/v1/messages",
                       streamedReply(sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
                                     + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})")
                                     + "event: error\n" + sseEvent(c.event)
                                     + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})")));
        try {
            run(agent(), userTurn("hi"), {}, false, 6);
            FAIL() << "no error";
        } catch (const ClaudeChatError& e) {
            EXPECT_EQ(e.status(), 0);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(log, QStringList{"text:Hi"});  // no finished event
    }
}

TEST_F(ClaudeAgentTest, RoundLimits)
{
    // No rounds at all: no request.
    EXPECT_EQ(run(agent(), userTurn("hi"), {}, false, 0), "");
    EXPECT_EQ(log, QStringList{"finished:max_rounds"});
    EXPECT_EQ(server.requestCount(), 0);

    // The last permitted round asks for a tool: it runs, and no further request is sent.
    log.clear();
    server.on("POST", "/v1/messages",
              streamedReply(sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"search_memory","input":{}}})")
                            + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})")));
    EXPECT_EQ(run(agent(), userTurn("hi"), chatTools(), false, 1), "");
    EXPECT_EQ(log, (QStringList{"toolStarted:t1:search_memory:", "handler:search_memory:{}",
                                "toolFinished:t1:search_memory:done:ok", "finished:max_rounds"}));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ClaudeAgentTest, StopReasonsWithoutCallerTools)
{
    // Tool use with only a server tool: the run ends with "tool_use".
    server.enqueue("POST", "/v1/messages",
                   streamedReply(sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"server_tool_use","id":"s1","name":"web_search","input":{}}})")
                                 + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{broken"}})")
                                 + sseEvent(R"({"type":"content_block_stop","index":0})")
                                 + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})")));
    run(agent(), userTurn("hi"), {}, true, 6);
    EXPECT_EQ(log, (QStringList{"webSearch:", "finished:tool_use"}));

    // No message_delta at all: the stream broke off before the message
    // ended (a chunked body cut short can look whole to the session), so the
    // run fails as a lost connection and does not finish with the half.
    log.clear();
    server.enqueue("POST", "/v1/messages",
                   streamedReply(sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
                                 + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ok"}})")));
    try {
        run(agent(), userTurn("hi"), {}, false, 6);
        ADD_FAILURE() << "a stream without its stop reason was taken as a whole reply";
    } catch (const UrlError& e) {
        EXPECT_EQ(e.urlCode(), UrlError::networkConnectionLost);
    }
    EXPECT_EQ(log, (QStringList{"text:ok"}));
    EXPECT_EQ(server.requestCount(), 2);
}

// A reply that came whole but is no event stream of a message (a plain
// message object with its length, a page sent in chunks) is a reply that
// cannot be read, not a connection cut short; an event stream that ends
// before its message told why it stopped stays a cut (above).
TEST_F(ClaudeAgentTest, AWholeReplyThatIsNoEventStreamCannotBeRead)
{
    HttpReply page = streamedReply("<html><body>Service gateway</body></html>\n");
    page.headers.clear();
    page.withHeader("Content-Type", "text/html");
    const HttpReply replies[] = {
        HttpReply::json(R"({"id":"msg_1","type":"message","content":[{"type":"text","text":"Hi"}]})"),
        page,
    };
    for (const HttpReply& reply : replies) {
        server.enqueue("POST", "/v1/messages", reply);
        try {
            run(agent(), userTurn("hi"), {}, false, 6);
            ADD_FAILURE() << "an unreadable reply was taken as a reply";
        } catch (const ClaudeChatError& e) {
            EXPECT_EQ(e.kind(), ClaudeChatError::Case::badResponse);
        } catch (const UrlError& e) {
            ADD_FAILURE() << "told as a lost connection: " << e.message().toStdString();
        }
    }
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ClaudeAgentTest, ToolOutputIsCutTo12000Characters)
{
    server.enqueue("POST", "/v1/messages",
                   streamedReply(sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"search_memory","input":{}}})")
                                 + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})")));
    server.enqueue("POST", "/v1/messages",
                   streamedReply(sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})")));
    const QString output = QString(11999, u'x') + QString::fromUtf8("한국어");
    run(agent(), userTurn("hi"), chatTools(), false, 6,
        [&](QString, QString) { return ClaudeAgent::ToolResult{"s", output, true}; });
    ASSERT_EQ(server.requestCount(), 2);
    const QJsonArray messages = parsedJson(server.requests()[1].body)["messages"].toArray();
    const QJsonObject result = messages[2]["content"][0].toObject();
    EXPECT_EQ(result["content"].toString(), QString(11999, u'x') + QString::fromUtf8("한"));
    EXPECT_EQ(result["is_error"], false);
}

TEST_F(ClaudeAgentTest, RequestBodyLimitsAndUnusableTools)
{
    const QJsonObject body = ClaudeAgent::roundBody(
        "m", "S", userTurn("x"), {{"bad", "d", "{"}, {"arr", "d", "[]"}}, false, 1000);
    EXPECT_EQ(body["max_tokens"], 4000);
    EXPECT_FALSE(body.contains("tools"));
    EXPECT_EQ(body["thinking"].toObject(), (QJsonObject{{"type", "enabled"}, {"budget_tokens", 1000}}));
    EXPECT_EQ(ClaudeAgent::roundBody("m", "S", {}, {}, false, 1500)["max_tokens"], 4000);
    EXPECT_EQ(ClaudeAgent::roundBody("m", "S", {}, {}, false, 1501)["max_tokens"], 4001);
}

TEST_F(ClaudeAgentTest, SilentServerTimesOutAsATransportError)
{
    HttpReply slow = HttpReply::json("{}");
    slow.delayMs = 3000;
    server.on("POST", "/v1/messages", slow);
    ClaudeAgent a = agent();
    a.timeoutMs = 200;
    try {
        run(a, userTurn("hi"), {}, false, 6);
        FAIL() << "no error";
    } catch (const UrlError& e) {
        EXPECT_EQ(e.urlCode(), UrlError::timedOut);
    }
    EXPECT_TRUE(log.isEmpty());
}

// A stream with a length whose connection breaks before it is whole fails
// as a lost connection, also when the answer came before the request had
// all been written (where the session takes the break for the end): the
// round does not end with the half it got.
TEST_F(ClaudeAgentTest, AStreamCutShortOfItsLengthIsALostConnection)
{
    HttpReply cut = HttpReply::text(
        sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
            + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})")
            + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" there, more to come"}})")
            + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"),
        200, "text/event-stream");
    cut.dropMidBody = true;
    // Chunked, as the service streams: the session cannot count its chunks,
    // so the missing end of the message is what tells it.
    HttpReply cutChunked = cut;
    cutChunked.chunked = true;
    for (const HttpReply& reply : {cut, cutChunked}) {
        server.answerAtConnect(reply);
        for (int i = 0; i < 5; ++i) {
            log.clear();
            try {
                run(agent(), userTurn("hi"), {}, false, 6);
                ADD_FAILURE() << "the cut stream was taken as a whole reply (chunked " << reply.chunked
                              << "): " << log.join(' ').toStdString();
            } catch (const UrlError& e) {
                EXPECT_EQ(e.urlCode(), UrlError::networkConnectionLost) << i << " chunked " << reply.chunked;
            }
            EXPECT_FALSE(log.join(' ').contains("finished:")) << log.join(' ').toStdString();
        }
    }
    server.answerAtConnect(std::nullopt);
}

TEST_F(ClaudeAgentTest, EventsArriveWhileTheReplyIsStillOpen)
{
    // A server that sends the first text piece and then holds the stream open
    // until the test has seen that piece reported.
    QTcpServer gate;
    ASSERT_TRUE(gate.listen(QHostAddress::LocalHost));
    QTcpSocket* socket = nullptr;
    QObject::connect(&gate, &QTcpServer::newConnection, [&] {
        socket = gate.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&] {
            socket->readAll();
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"
                          + sseEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
                          + sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"first"}})"));
            socket->flush();
        });
    });

    ClaudeAgent a("k", "m", QUrl(QString("http://127.0.0.1:%1/v1/messages").arg(gate.serverPort())));
    QStringList events;
    QCoro::Task<QString> task = a.runApiMessages("S", userTurn("hi"), {}, false, 0, 1, {},
                                                 [&](const ClaudeAgentEvent& e) { events.append(describe(e)); });
    ASSERT_TRUE(waitUntil([&] { return events.contains("text:first"); }, 10000));
    EXPECT_FALSE(task.isReady());

    socket->write(sseEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" second"}})")
                  + sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"));
    socket->disconnectFromHost();
    EXPECT_EQ(awaitTask(std::move(task)), "first second");
    EXPECT_EQ(events, (QStringList{"text:first", "text: second", "finished:end_turn"}));
}

TEST_F(ClaudeAgentTest, ChatMessagesAreSentAsApiMessages)
{
    server.on("POST", "/v1/messages",
              streamedReply(sseEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})")));
    const QList<ChatMessage> messages{
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                    {ChatMessage::Part::makeText("Hi"), ChatMessage::Part::image("png", "image/png")}, false),
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::assistant, {ChatMessage::Part::thought("...")}, false),
    };
    const QString text = awaitTask(agent().run("SYS", messages, {}, false, 1600, 6, {},
                                           [this](const ClaudeAgentEvent& e) { log.append(describe(e)); }));
    EXPECT_EQ(text, "");
    EXPECT_EQ(parsedJson(server.lastRequest().body)["messages"].toArray(),
              (QJsonArray{ClaudeChat::apiMessage(messages[0]), ClaudeChat::apiMessage(messages[1])}));
    EXPECT_EQ(ClaudeChat::apiMessage(messages[1])["content"].toArray(),
              (QJsonArray{QJsonObject{{"type", "text"}, {"text", " "}}}));
    EXPECT_EQ(log, QStringList{"finished:end_turn"});
}
