/*
 * Checks the scripted HTTP server from the client's side, mostly through QNetworkAccessManager and
 * once through a bare socket where the exact bytes matter. Each server test starts its own server,
 * scripts replies by method and path, sends requests and compares what arrives with what was
 * scripted or recorded. Two coroutines do the client work for the simpler cases; the others poll
 * with waitUntil(), which keeps the event loop running for both ends. A last test covers the
 * temporary home fixture.
 */
#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "Core/DeleteLater.h"
#include "TempHome.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroIODevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <gtest/gtest.h>

using ovik::test::FakeHttpServer;
using ovik::test::HttpReply;

namespace {

// `status` stays 0 when no HTTP status line was understood, so a broken connection shows up in
// `error` instead.
struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// `url` and `body` are taken by value because a coroutine may still need them after the caller's
// temporaries are gone. `nam` is only a reference and must outlive the task.
QCoro::Task<Result> post(QNetworkAccessManager& nam, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("x-api-key", "secret");
    ovik::LaterPtr<QNetworkReply> reply(co_await nam.post(request, body));
    Result r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.error = reply->error();
    co_return r;
}

// Reads an event stream line by line as it arrives; returns the data lines and
// the elapsed milliseconds at which each one was read.
QCoro::Task<QList<QPair<QByteArray, qint64>>> readEvents(QNetworkAccessManager& nam, QUrl url)
{
    QElapsedTimer timer;
    timer.start();
    ovik::LaterPtr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
    QList<QPair<QByteArray, qint64>> out;
    QByteArray pending;
    while (true) {
        const QByteArray chunk = co_await qCoro(reply.get()).read(4096);
        // An empty read alone is not the end of the stream; the reply must also be finished or
        // closed.
        if (chunk.isEmpty() && (reply->isFinished() || !reply->isOpen()))
            break;
        // A chunk may stop in the middle of a line. After `data: o` nothing is emitted; once `ne`
        // and a newline arrive, the joined line yields `one`.
        pending += chunk;
        int nl;
        while ((nl = int(pending.indexOf('\n'))) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            // Drops the six characters of the prefix. Event names and the blank lines between
            // events are passed over. The time counts from before the request was sent.
            if (line.startsWith("data: "))
                out.append({line.mid(6), timer.elapsed()});
        }
    }
    co_return out;
}

} // namespace

TEST(FakeHttpServer, ServesScriptedReplyAndRecordsRequest)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Registered without a query, yet it must match the request for `/v1/messages?beta=1`; the
    // query is recorded apart from the path.
    server.on("POST", "/v1/messages", HttpReply::json(R"({"ok":true})", 201));

    QNetworkAccessManager nam;
    const Result r = ovik::test::awaitTask(post(nam, server.url("/v1/messages?beta=1"), R"({"hello":"world"})"));

    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"ok":true})");
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.lastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/v1/messages");
    EXPECT_EQ(req.query.queryItemValue("beta"), "1");
    // Sent as `x-api-key` and looked up in capitals, since header names ignore case.
    EXPECT_EQ(req.header("X-API-KEY"), "secret");
    EXPECT_EQ(req.body, R"({"hello":"world"})");
}

TEST(FakeHttpServer, QueuedRepliesComeFirstThenStandingThenNotFound)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The queued reply is used up by the first request, so the second gets the standing 200. `/b`
    // was never scripted and gets 404.
    server.enqueue("POST", "/a", HttpReply::json("{}", 429));
    server.on("POST", "/a", HttpReply::json("{}", 200));

    QNetworkAccessManager nam;
    EXPECT_EQ(ovik::test::awaitTask(post(nam, server.url("/a"), "{}")).status, 429);
    EXPECT_EQ(ovik::test::awaitTask(post(nam, server.url("/a"), "{}")).status, 200);
    EXPECT_EQ(ovik::test::awaitTask(post(nam, server.url("/b"), "{}")).status, 404);
}

TEST(FakeHttpServer, StreamsServerSentEventsPieceByPiece)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The 150 is the spacing in milliseconds. Two gaps lie between the first and third event,
    // about 300 ms, so the check for 200 leaves room for jitter but fails if everything comes at
    // once.
    server.on("GET", "/stream",
              HttpReply::sse({{"message_start", "one"}, {"", "two"}, {"message_stop", "three"}}, 150));

    QNetworkAccessManager nam;
    const auto events = ovik::test::awaitTask(readEvents(nam, server.url("/stream")));
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].first, "one");
    EXPECT_EQ(events[2].first, "three");
    // The events arrive as they are written, not all at the end.
    EXPECT_GE(events[2].second - events[0].second, 200);
}

TEST(FakeHttpServer, ChunkedDroppedAndRawReplies)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpReply chunked;
    chunked.chunked = true;
    // Two pieces sent as separate chunks; the client must join them to `hello`.
    chunked.pieces = {{"hel", 0}, {"lo", 20}};
    server.on("POST", "/chunked", chunked);
    HttpReply dropped;
    dropped.drop = true;
    server.on("POST", "/drop", dropped);
    HttpReply raw;
    raw.raw = QByteArray("garbage without a status line");
    server.on("POST", "/raw", raw);

    QNetworkAccessManager nam;
    const Result c = ovik::test::awaitTask(post(nam, server.url("/chunked"), "{}"));
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, "hello");
    // Only the presence of an error is checked, not which one, for both the dropped and the
    // malformed reply.
    EXPECT_NE(ovik::test::awaitTask(post(nam, server.url("/drop"), "{}")).error, QNetworkReply::NoError);
    EXPECT_NE(ovik::test::awaitTask(post(nam, server.url("/raw"), "{}")).error, QNetworkReply::NoError);
}

TEST(FakeHttpServer, AnswersAtConnectAndCutsChunkedBodies)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    QNetworkAccessManager nam;
    // Written before the request came, which is still read and recorded.
    server.answerAtConnect(HttpReply::json(R"({"early":true})"));
    const Result early = ovik::test::awaitTask(post(nam, server.url("/any"), R"({"q":1})"));
    EXPECT_EQ(early.status, 200);
    EXPECT_EQ(early.body, R"({"early":true})");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().body, R"({"q":1})");
    // Switches the early answer off again, so that the next connection gets the reply scripted for
    // its path.
    server.answerAtConnect(std::nullopt);

    // The whole chunk announced, half of it written, then the connection
    // breaks (read off the wire: the client's own reading is under test
    // elsewhere).
    HttpReply cut = HttpReply::json("0123456789");
    cut.chunked = true;
    cut.dropMidBody = true;
    server.on("POST", "/cut", cut);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    // The socket buffers this until it is connected, which happens while waitUntil() runs the
    // event loop. The announced length of 2 matches the body `{}`.
    client.write("POST /cut HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
    QByteArray wire;
    ASSERT_TRUE(ovik::test::waitUntil(
        [&] {
            // Reads on every pass, before looking at the state, to gather the bytes as they come.
            wire += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        },
        30000));
    wire += client.readAll();
    EXPECT_TRUE(wire.contains("Transfer-Encoding: chunked\r\n")) << wire.constData();
    // The chunk size is hexadecimal, so `a` announces 10 bytes. Only `01234` follows, 5 of the 10,
    // with no closing line break and no final empty chunk.
    EXPECT_TRUE(wire.endsWith("\r\n\r\na\r\n01234")) << wire.constData();
    // Counts the early-answered request as well as this one.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(FakeHttpServer, SlowReplyTripsClientTimeout)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpReply slow = HttpReply::json("{}");
    slow.delayMs = 2000;
    server.on("GET", "/slow", slow);

    QNetworkAccessManager nam;
    QNetworkRequest request(server.url("/slow"));
    // Far below the server's delay of 2000 ms, so the client gives up first. Qt reports a transfer
    // timeout as OperationCanceledError.
    request.setTransferTimeout(200);
    ovik::LaterPtr<QNetworkReply> reply(nam.get(request));
    ASSERT_TRUE(ovik::test::waitUntil([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST(FakeHttpServer, AHeldReplyWaitsForItsRelease)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpReply held = HttpReply::json(R"({"ok":true})");
    held.held = true;
    server.on("GET", "/held", held);

    QNetworkAccessManager nam;
    ovik::LaterPtr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/held"))));
    // Waiting for the held count first proves that the request has reached the server. Without it,
    // the unfinished reply below could merely mean that the request was still on its way.
    ASSERT_TRUE(ovik::test::waitUntil([&] { return server.heldCount() == 1; }, 5000));
    EXPECT_FALSE(reply->isFinished());
    // The return value is the number of replies let go, here the single one held.
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(ovik::test::waitUntil([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), R"({"ok":true})");
    EXPECT_EQ(server.heldCount(), 0);
}

class TempHomeFixture : public ovik::test::TempHomeTest {};

TEST_F(TempHomeFixture, RedirectsHomeAndXdgFolders)
{
    EXPECT_EQ(qEnvironmentVariable("HOME"), home().home());
    EXPECT_EQ(qEnvironmentVariable("XDG_DATA_HOME"), home().dataHome());
    // Qt takes the temporary path from TMPDIR on Unix, so this checks that variable too.
    EXPECT_EQ(QDir::tempPath(), home().tempDir());
    EXPECT_TRUE(QFileInfo(home().runtimeDir()).isDir());
}
