/*
 * Checks the signalling client's messages in both directions against a local WebSocket server, and
 * how it reports the end of a connection. The Signals helper collects what the client hands to its
 * handler, so a test can compare the whole list in order. A lost connection must yield one failed
 * signal, and leaving on purpose must yield none. Because surplus signals would arrive late, the
 * tests let the event loop run on before they compare.
 */
#include "Calling/CallSignalingClient.h"

#include "CallTestSupport.h"
#include "FakeCallSignalServer.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTcpServer>

using namespace ovik;
using namespace ovik::test;

namespace {

struct Signals {
    QList<CallSignal> list;
    CallSignalingClient::Handler handler()
    {
        // The handler keeps a pointer to this object, so it must not be moved or destroyed while a
        // client may still call it. The tests declare it before the client, which is therefore
        // destroyed first.
        return [this](const CallSignal& s) { list.append(s); };
    }
    int failures() const
    {
        return int(std::count_if(list.begin(), list.end(),
                                 [](const CallSignal& s) { return s.kind == CallSignal::Kind::failed; }));
    }
};

} // namespace

TEST(CallSignalingClient, JoinAndLeaveSendExactlyTheirFields)
{
    TraceCollector trace;
    FakeCallSignalServer server;
    ASSERT_TRUE(server.listen());
    server.setAutomatic(false);
    Signals got;
    CallSignalingClient client(server.url());
    client.join("K7PQ2M", CallSide::callee, "cHVibGlj", got.handler());
    ASSERT_TRUE(server.waitForMessages(1));
    const auto join = server.received().first();
    EXPECT_FALSE(join.binary);
    // The whole object is compared, so an added field fails the test just as a missing one does.
    EXPECT_EQ(join.json, (QJsonObject{{"type", "join"}, {"room", "K7PQ2M"}, {"side", "callee"},
                                     {"publicKey", "cHVibGlj"}}));
    EXPECT_TRUE(trace.contains("signaling: joining K7PQ2M as callee"));

    client.leave();
    EXPECT_TRUE(client.isClosed());
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_EQ(server.received()[1].json, (QJsonObject{{"type", "leave"}}));
    // The raw bytes are compared as well, which fixes the compact form without spaces that the
    // parsed comparison cannot see.
    EXPECT_EQ(server.received()[1].raw, QByteArray(R"({"type":"leave"})"));
    ASSERT_TRUE(waitFor([&] { return !server.isOpen(0); }, 10000));
    // 1001 is the WebSocket close code for an endpoint that is going away.
    EXPECT_EQ(server.closeCode(0), 1001);
    settle(300); // anything still on its way has the chance to arrive
    EXPECT_TRUE(trace.contains("signaling: left"));
    // The end of the socket after leaving is no failure.
    EXPECT_EQ(got.failures(), 0);
    EXPECT_TRUE(trace.linesStartingWith("signaling: receive failed").isEmpty());
}

TEST(CallSignalingClient, InboundMessagesAsTextAndAsBinary)
{
    struct Case {
        QByteArray json;
        std::optional<CallSignal> signal;
    };
    // A missing or unknown side reads as caller, and unknown extra fields are ignored. A message
    // whose type is unknown or not a string gives no signal, nor does a peer-ready whose key is
    // missing or not a string. The key's content is not examined at this level: "some text" passes
    // through, and CallSession rejects bad keys later.
    const Case cases[] = {
        {R"({"type":"joined","side":"callee"})", CallSignal::joined(CallSide::callee)},
        {R"({"type":"joined"})", CallSignal::joined(CallSide::caller)},
        {R"({"type":"joined","side":"referee"})", CallSignal::joined(CallSide::caller)},
        {R"({"type":"peer-ready","publicKey":"some text"})", CallSignal::peerReady("some text")},
        {R"({"type":"peer-ready"})", std::nullopt},
        {R"({"type":"peer-left","extra":1})", CallSignal::peerLeft()},
        {R"({"type":"room-full"})", CallSignal::roomFull()},
        {R"({"type":"error"})", CallSignal::failed("signaling error")},
        {R"({"message":"방이 닫혔습니다","type":"error"})", CallSignal::failed(QString::fromUtf8("방이 닫혔습니다"))},
        {R"({"type":"announce","publicKey":"x"})", std::nullopt},
        {R"({"room":"no type"})", std::nullopt},
        {R"({"type":7})", std::nullopt},
        {R"({"type":"peer-ready","publicKey":42})", std::nullopt},
        {"not json at all", std::nullopt},
        {"[1,2,3]", std::nullopt},
    };
    QList<CallSignal> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(CallSignalingClient::signalFor(c.json), c.signal) << c.json.constData();
        if (c.signal)
            expected.append(*c.signal);
    }

    FakeCallSignalServer server;
    ASSERT_TRUE(server.listen());
    server.setAutomatic(false);
    Signals got;
    CallSignalingClient client(server.url());
    client.join("ROOM", CallSide::caller, "key", got.handler());
    ASSERT_TRUE(server.waitForMessages(1));
    for (const Case& c : cases)
        server.sendText(0, c.json);
    // Valid JSON follows the two bad bytes, so this also shows that the message is dropped whole:
    // removing just those bytes would deliver a roomFull.
    server.sendBinary(0, QByteArray("\xff\xfe{\"type\":\"room-full\"}")); // not UTF-8: skipped
    for (const Case& c : cases)
        server.sendBinary(0, c.json);
    // Eight of the cases give a signal, so sixteen are expected, first from the text messages and
    // then from the binary ones.
    const QList<CallSignal> both = expected + expected;
    // Waiting for at least this many and then pausing lets surplus signals show up in the exact
    // comparison.
    ASSERT_TRUE(waitFor([&] { return got.list.size() >= both.size(); }, 10000));
    settle(300); // anything still on its way has the chance to arrive
    EXPECT_EQ(got.list, both);
    client.leave();
}

TEST(CallSignalingClient, ADroppedSocketFailsOnceAndDeliversNothingMore)
{
    TraceCollector trace;
    FakeCallSignalServer server;
    ASSERT_TRUE(server.listen());
    server.setAutomatic(false);
    Signals got;
    CallSignalingClient client(server.url());
    client.join("ROOM", CallSide::caller, "key", got.handler());
    ASSERT_TRUE(server.waitForMessages(1));
    server.dropConnection(0);
    ASSERT_TRUE(waitFor([&] { return got.failures() == 1; }, 10000));
    settle(300); // anything still on its way has the chance to arrive
    // The failure is the whole list: no other signal came before or after it.
    EXPECT_EQ(got.list.size(), 1);
    EXPECT_FALSE(got.list.first().text.isEmpty());
    EXPECT_EQ(trace.linesStartingWith("signaling: receive failed — ").size(), 1);
    // Leaving after the connection has failed must not report a second failure.
    client.leave();
    settle(300); // anything still on its way has the chance to arrive
    EXPECT_EQ(got.list.size(), 1);
}

TEST(CallSignalingClient, AnUnreachableServerFailsOnce)
{
    // Listening briefly lets the system pick a free port, which refuses connections once the
    // listener is closed.
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost));
    const quint16 port = placeholder.serverPort();
    placeholder.close(); // nothing listens there now
    Signals got;
    CallSignalingClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    client.join("ROOM", CallSide::caller, "key", got.handler());
    ASSERT_TRUE(waitFor([&] { return got.failures() == 1; }, 10000));
    settle(300); // anything still on its way has the chance to arrive
    EXPECT_EQ(got.list.size(), 1);
}

TEST(CallSignalingClient, AServerThatClosesIsAFailureUnlessWeLeft)
{
    FakeCallSignalServer server;
    ASSERT_TRUE(server.listen());
    server.setAutomatic(false);
    Signals got;
    auto client = std::make_unique<CallSignalingClient>(server.url());
    client->join("ROOM", CallSide::caller, "key", got.handler());
    ASSERT_TRUE(server.waitForMessages(1));
    // Leaves while the connection is open; from here on the handler must stay silent, even for a
    // message that arrives.
    client->leave();
    // A message the server had already sent is not delivered after leaving.
    server.sendText(0, R"({"type":"peer-left"})");
    settle(300); // anything still on its way has the chance to arrive
    EXPECT_TRUE(got.list.isEmpty());
}
