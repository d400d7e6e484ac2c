/*
 * Drives the network self-test coroutine to its end against targets the test chooses, then
 * compares the log lines it produced and the requests that arrived. A local fake server supplies
 * the answers, a port without a listener stands for no network, and a server that drops
 * connections stands for a broken one. The fixture's run() collects the lines in the order they
 * are reported, so the tests can check them by index. Requests are indexed the same way: the GET,
 * the two large echo posts, then the small message post.
 */
#include "App/Life/NetworkSelfTest.h"

#include "FakeHttpServer.h"
#include "TempHome.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::FakeHttpServer;
using ovik::test::HttpReply;

namespace {

class NetworkSelfTestTest : public ovik::test::TempHomeTest {
protected:
    // Turns the coroutine into a plain call: each reported line is appended as it comes, and the
    // event loop turns until the coroutine has set done.
    QStringList run(const NetworkSelfTestTargets& targets)
    {
        QStringList lines;
        bool done = false;
        // The coroutine reads its captures through this closure object, so the lambda needs a name
        // that outlives every suspension; calling a temporary lambda would leave the references
        // dangling.
        auto task = [&]() -> QCoro::Task<> {
            co_await runNetworkSelfTest(targets, &network, [&](const QString& l) { lines.append(l); });
            done = true;
        };
        auto running = task();
        EXPECT_TRUE(ovik::test::waitUntil([&] { return done; }, 20000));
        return lines;
    }

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort()
    {
        // Listening without a port number lets the system pick a free one. The probe closes when
        // it goes out of scope, so the number returned belongs to no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    QNetworkAccessManager network;
};

} // namespace

TEST_F(NetworkSelfTestTest, WorkingNetworkWithoutCredentialReportsEveryStatus)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.on("GET", "/", HttpReply::text("<html>hello</html>"));
    server.on("POST", "/echo/post", HttpReply::json(R"({"ok":true})"));
    // An HTTP error status still proves that the network works, so the 401 is expected as "OK 401"
    // below, with the 16 bytes of this body.
    server.on("POST", "/v1/messages", HttpReply::json(R"({"type":"error"})", 401));

    NetworkSelfTestTargets targets;
    targets.testPage = server.url("/");
    // The self-test appends "/post" to this base, which is why the route above is /echo/post.
    targets.echoService = server.url("/echo");
    targets.anthropicMessages = server.url("/v1/messages");
    const QStringList lines = run(targets);

    const QStringList expected = {
        "nettest GET-example: start",
        "nettest GET-example: OK 200, 18 bytes",
        "nettest POST-big-echo: body=150011",
        "nettest POST-big-echo-httpBody: start",
        "nettest POST-big-echo-httpBody: OK 200, 11 bytes",
        "nettest POST-big-echo-upload: start",
        "nettest POST-big-echo-upload: OK 200, 11 bytes",
        "nettest POST-small-anthropic: start",
        "nettest POST-small-anthropic: OK 401, 16 bytes",
    };
    EXPECT_EQ(lines, expected);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    // Both large posts must carry the same 150011 bytes, whether sent as a body or as an upload;
    // index 0 is the GET.
    EXPECT_EQ(requests[1].body, networkSelfTestBigBody());
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    EXPECT_EQ(requests[2].body.size(), 150011);
    const auto& anthropic = requests[3];
    EXPECT_EQ(anthropic.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(anthropic.header("x-api-key"), "") << "no credential: empty or left out";
    // Compared byte for byte, so the order of the keys counts as well as their values.
    EXPECT_EQ(anthropic.body,
              R"({"max_tokens":16,"messages":[{"content":"hi","role":"user"}],"model":"claude-sonnet-5"})");
}

TEST_F(NetworkSelfTestTest, CredentialIsSentAsApiKey)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setFallback([](const auto&) { return HttpReply::json("{}"); });
    NetworkSelfTestTargets targets{server.url("/"), server.url("/"), server.url("/api/ovik/cloud/messages"),
                                   QStringLiteral("invite-123")};
    run(targets);
    ASSERT_EQ(server.requestCount(), 4);
    // A base of "/" gives "/post", without a doubled slash.
    EXPECT_EQ(server.requests()[1].path, "/post");
    EXPECT_EQ(server.lastRequest().path, "/api/ovik/cloud/messages");
    EXPECT_EQ(server.lastRequest().header("x-api-key"), "invite-123");
}

TEST_F(NetworkSelfTestTest, NoNetworkGivesAnErrorLineForEveryProbeAndGoesOn)
{
    const QUrl dead(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    const QStringList lines = run({dead, dead, dead, {}});
    // Four probes with two lines each, plus the one line on the body size, make 9. The assertion
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
    const QStringList prefixes = {
        "nettest GET-example: start",
        "nettest GET-example: ERROR ",
        "nettest POST-big-echo: body=150011",
        "nettest POST-big-echo-httpBody: start",
        "nettest POST-big-echo-httpBody: ERROR ",
        "nettest POST-big-echo-upload: start",
        "nettest POST-big-echo-upload: ERROR ",
        "nettest POST-small-anthropic: start",
        "nettest POST-small-anthropic: ERROR ",
    };
    // Only the start of each line is fixed, because the error text comes from the network layer.
    for (int i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(prefixes[i])) << lines[i].toStdString();
    EXPECT_GT(lines[1].size(), prefixes[1].size()) << "the error is described";
}

TEST_F(NetworkSelfTestTest, ADroppedConnectionIsAnErrorNotAStatus)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpReply drop;
    drop.drop = true;
    server.setFallback([drop](const auto&) { return drop; });
    const QStringList lines = run({server.url("/"), server.url("/"), server.url("/m"), {}});
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[1].startsWith("nettest GET-example: ERROR ")) << lines[1].toStdString();
}

// A kept credential that is no Anthropic key (an OpenAI key here) is not sent
// with the self-test's request; the log says why, without the key.
TEST_F(NetworkSelfTestTest, AKeptKeyOfAnotherServiceIsNotSent)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setFallback([](const auto&) { return HttpReply::json("{}"); });
    NetworkSelfTestTargets targets{server.url("/"), server.url("/"), server.url("/v1/messages"),
                                   QStringLiteral("sk-proj-selftest-1234")};
    const QStringList lines = run(targets);
    // The GET and both echo posts still go out; only the fourth request is held back.
    EXPECT_EQ(server.requestCount(), 3);
    for (const auto& request : server.requests())
        EXPECT_NE(request.path, "/v1/messages");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("nettest POST-small-anthropic: not sent, "))) << lines.last().toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("sk-proj-selftest")));
}
