#include "Platform/Notifications/DesktopNotificationCenter.h"

#include "AwaitTask.h"
#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ovik;
using ovik::test::awaitTask;
using ovik::test::FakeNotificationServer;

namespace {

class DesktopNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        const QDBusConnection connection = bus.connect("client");
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        center = std::make_unique<DesktopNotificationCenter>(connection);
    }

    std::unique_ptr<FakeNotificationServer> startServer()
    {
        auto server = std::make_unique<FakeNotificationServer>(bus.connect("server"));
        EXPECT_TRUE(server->isRegistered());
        return server;
    }

    NotificationRequest request(const QString& identifier, const QString& title, const QString& body,
                                QVariantMap userInfo = {})
    {
        return {identifier, {title, body, true, std::move(userInfo)}};
    }

    test::PrivateSessionBus bus;
    std::unique_ptr<DesktopNotificationCenter> center;
};

TEST_F(DesktopNotificationCenterTest, AuthorizedExactlyWhileAServerAnswers)
{
    EXPECT_FALSE(awaitTask(center->isAuthorized()));
    {
        auto server = startServer();
        EXPECT_TRUE(awaitTask(center->isAuthorized()));
    }
    EXPECT_FALSE(awaitTask(center->isAuthorized()));

    DesktopNotificationCenter nowhere(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                    QStringLiteral("ovik-test-nowhere")));
    EXPECT_FALSE(awaitTask(nowhere.isAuthorized()));
    EXPECT_THROW(awaitTask(nowhere.add(request("a", "t", "b"))), NotificationError);
    QDBusConnection::disconnectFromBus(QStringLiteral("ovik-test-nowhere"));
}

TEST_F(DesktopNotificationCenterTest, PostsTitleBodyAndUserInfoAsHints)
{
    auto server = startServer();
    awaitTask(center->add(request("summary-ABC", "✅ Notes ready", "Weekly — summary + 2 actions",
                                  {{"sessionUID", "ABC"}})));
    ASSERT_EQ(server->received().size(), 1);
    const auto n = server->received().first();
    EXPECT_EQ(n.appName, "OVIK");
    EXPECT_EQ(n.summary, "✅ Notes ready");
    EXPECT_EQ(n.body, "Weekly — summary + 2 actions");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.expireTimeout, -1);
    EXPECT_EQ(n.hints.value("sessionUID").toString(), "ABC");
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "ovik");
    EXPECT_EQ(n.appIcon, "ovik");
    EXPECT_FALSE(n.hints.contains("suppress-sound"));

    NotificationRequest quiet = request("quiet", "t", "b");
    quiet.content.playsSound = false;
    awaitTask(center->add(quiet));
    ASSERT_EQ(server->received().size(), 2);
    EXPECT_TRUE(server->received().last().hints.value("suppress-sound").toBool());
}

TEST_F(DesktopNotificationCenterTest, SameIdentifierReplacesTheShownNotification)
{
    auto server = startServer();
    awaitTask(center->add(request("summary-A", "first", "1")));
    awaitTask(center->add(request("summary-B", "other", "2")));
    awaitTask(center->add(request("summary-A", "second", "3")));

    ASSERT_EQ(server->received().size(), 3);
    const uint firstId = server->received().at(0).id;
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(server->received().at(1).replacesId, 0u);
    EXPECT_EQ(server->received().at(2).replacesId, firstId);
    ASSERT_EQ(server->shown().size(), 2);
    EXPECT_EQ(server->shown().value(firstId).summary, "second");
    EXPECT_EQ(center->notificationId("summary-A"), firstId);
}

TEST_F(DesktopNotificationCenterTest, AClosedNotificationIsPostedAfreshNextTime)
{
    auto server = startServer();
    awaitTask(center->add(request("summary-A", "first", "1")));
    const uint firstId = server->received().first().id;
    server->dismiss(firstId);
    ASSERT_TRUE(test::waitUntil([&] { return center->notificationId("summary-A") == 0; }, 10000));

    awaitTask(center->add(request("summary-A", "again", "2")));
    ASSERT_EQ(server->received().size(), 2);
    EXPECT_EQ(server->received().last().replacesId, 0u);
    EXPECT_EQ(server->shown().size(), 1);
}

TEST_F(DesktopNotificationCenterTest, ErrorsTellAMissingServerFromARefusal)
{
    try {
        awaitTask(center->add(request("a", "t", "b")));
        FAIL() << "no server, yet the post succeeded";
    } catch (const NotificationError& e) {
        EXPECT_EQ(e.code(), NotificationError::notAvailable);
    }

    auto server = startServer();
    server->setRefusing(true);
    try {
        awaitTask(center->add(request("a", "t", "b")));
        FAIL() << "the server refused, yet the post succeeded";
    } catch (const NotificationError& e) {
        EXPECT_EQ(e.code(), NotificationError::refused);
    }
    EXPECT_EQ(center->notificationId("a"), 0u);
}

// A server that reads markup gets the body escaped and shows it as written;
// any other gets it as it is. The title is plain text for both.
TEST_F(DesktopNotificationCenterTest, TheBodyIsEscapedExactlyForAServerThatReadsMarkup)
{
    struct Case {
        QString body;
        QString asMarkup;
    };
    const QList<Case> cases{
        {"R&D <launch> review — summary + 1 action", "R&amp;D &lt;launch&gt; review — summary + 1 action"},
        {"Tom's \"Q3\" plan", "Tom's &quot;Q3&quot; plan"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"<b>not bold</b>", "&lt;b&gt;not bold&lt;/b&gt;"},
        {"회의 — 요약", "회의 — 요약"},
    };
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "body-markup" : "plain body");
        auto server = startServer();
        if (markup)
            server->setCapabilities({"body", "body-markup", "sound"});
        for (const Case& c : cases)
            awaitTask(center->add(request("summary-" + c.body, "R&D <title>", c.body)));
        ASSERT_EQ(server->received().size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(server->received().at(i).body, markup ? cases[i].asMarkup : cases[i].body);
            EXPECT_EQ(server->received().at(i).summary, "R&D <title>");
        }
        // Asked once for all the posts to the same server.
        EXPECT_EQ(server->capabilityQueries(), 1);
        server.reset();
        // Gone: the next server is asked afresh.
        EXPECT_THROW(awaitTask(center->add(request("gone", "t", "b"))), NotificationError);
    }
}

} // namespace
