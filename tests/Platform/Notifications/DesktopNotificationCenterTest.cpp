#include "Platform/Notifications/DesktopNotificationCenter.h"

#include "AwaitTask.h"
#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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

// A server replaced while the program runs (another process owns the name
// now) is asked what it reads before the next post: the one that reads
// markup gets the body escaped, the one that reads plain text gets it as it
// is, whichever came first. Each is asked once, and the numbers the one
// before gave are not sent to its successor, which numbers its own
// notifications (here another program's shows under the same number).
TEST_F(DesktopNotificationCenterTest, AServerReplacedWhileRunningIsAskedAfresh)
{
    const QString body = "R&D <launch> review — summary + 1 action";
    const QString escaped = "R&amp;D &lt;launch&gt; review — summary + 1 action";
    struct Turn {
        bool markup;
        QString expected;
    };
    const QList<Turn> turns{{true, escaped}, {false, body}, {true, escaped}, {false, body}};
    int serial = 0;
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.markup ? "body-markup" : "plain body");
        auto server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("server-%1").arg(++serial)));
        ASSERT_TRUE(server->isRegistered());
        if (turn.markup)
            server->setCapabilities({"body", "body-markup"});
        // Another program's notification is the new server's number 1.
        DesktopNotificationCenter other(bus.connect(QStringLiteral("other-%1").arg(serial)));
        awaitTask(other.add(request("theirs", "Build finished", "ok")));
        ASSERT_EQ(server->received().size(), 1);
        const uint theirs = server->received().first().id;

        awaitTask(center->add(request("summary-A", "R&D", body)));
        awaitTask(center->add(request("summary-A", "R&D", body)));
        ASSERT_EQ(server->received().size(), 3);
        EXPECT_EQ(server->received().at(1).body, turn.expected);
        EXPECT_EQ(server->received().at(2).body, turn.expected);
        EXPECT_EQ(server->received().at(1).replacesId, 0u) << "a number the server before gave";
        EXPECT_EQ(server->received().at(2).replacesId, server->received().at(1).id);
        EXPECT_EQ(server->shown().value(theirs).summary, "Build finished");
        EXPECT_EQ(server->shown().size(), 2);
        // Once by the other program's centre, once by ours.
        EXPECT_EQ(server->capabilityQueries(), 2);
    }
}

// The numbers outlive the program while the server runs on: a centre made
// again with the same file replaces and withdraws what the one before
// showed. A server that is another process by then gets none of them, and
// nothing of its own is closed.
TEST_F(DesktopNotificationCenterTest, TheNumbersOutliveARestartOfTheProgramOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString memory = folder.filePath("OvikVoice/notifications.json");
    int launches = 0;
    const auto launch = [&] {
        center = std::make_unique<DesktopNotificationCenter>(bus.connect(QStringLiteral("app-%1").arg(++launches)),
                                                             QStringLiteral("org.freedesktop.Notifications"), memory);
    };
    auto server = std::make_unique<FakeNotificationServer>(bus.connect("server-1"));
    ASSERT_TRUE(server->isRegistered());
    launch();
    awaitTask(center->add(request("summary-fail-A", "failed", "1")));
    awaitTask(center->add(request("summary-fail-B", "failed", "2")));
    const uint a = server->received().at(0).id;
    const uint b = server->received().at(1).id;
    EXPECT_TRUE(QFile::exists(memory));
    EXPECT_EQ(QFileInfo(memory).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Started again: A is replaced in place, B taken off.
    launch();
    awaitTask(center->add(request("summary-fail-A", "failed again", "3")));
    EXPECT_EQ(server->received().at(2).replacesId, a);
    awaitTask(center->removeDelivered({"summary-fail-B", "summary-unknown"}));
    ASSERT_TRUE(test::waitUntil([&] { return !server->shown().contains(b); }, 10000));
    EXPECT_EQ(server->shown().keys(), QList<uint>{a});
    EXPECT_EQ(center->notificationId("summary-fail-B"), 0u);
    // The user closes A: the next post of it is a new notification.
    server->dismiss(a);
    ASSERT_TRUE(test::waitUntil([&] { return center->notificationId("summary-fail-A") == 0; }, 10000));
    launch();
    awaitTask(center->add(request("summary-fail-A", "failed", "4")));
    EXPECT_EQ(server->received().at(3).replacesId, 0u);
    const uint shownBefore = server->received().at(3).id;

    // The server is restarted while the program is not running; another
    // program shows a notification under the same number meanwhile.
    server.reset();
    server = std::make_unique<FakeNotificationServer>(bus.connect("server-2"));
    ASSERT_TRUE(server->isRegistered());
    DesktopNotificationCenter other(bus.connect("other"));
    for (uint n = 1; n <= shownBefore; ++n)
        awaitTask(other.add(request(QStringLiteral("theirs-%1").arg(n), "theirs", "x")));
    ASSERT_TRUE(server->shown().contains(shownBefore));
    launch();
    awaitTask(center->removeDelivered({"summary-fail-A"}));
    awaitTask(center->add(request("summary-fail-B", "failed", "5")));
    EXPECT_EQ(server->shown().size(), qsizetype(shownBefore) + 1) << "another program's notification was closed";
    EXPECT_EQ(server->received().last().replacesId, 0u);
}

// The file keeps the identifiers posted last, at most rememberedAtMost.
TEST_F(DesktopNotificationCenterTest, TheKeptNumbersAreBounded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString memory = folder.filePath("notifications.json");
    auto server = startServer();
    center = std::make_unique<DesktopNotificationCenter>(bus.connect("app-bounded"),
                                                         QStringLiteral("org.freedesktop.Notifications"), memory);
    const int posted = DesktopNotificationCenter::rememberedAtMost + 20;
    for (int i = 0; i < posted; ++i)
        awaitTask(center->add(request(QStringLiteral("summary-%1").arg(i), "t", "b")));
    QFile file(memory);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).object().value("notifications").toArray();
    ASSERT_EQ(kept.size(), DesktopNotificationCenter::rememberedAtMost);
    EXPECT_EQ(kept.first().toObject().value("identifier").toString(), "summary-20");
    EXPECT_EQ(kept.last().toObject().value("identifier").toString(), QStringLiteral("summary-%1").arg(posted - 1));
    EXPECT_EQ(center->notificationId("summary-0"), 0u);
    EXPECT_NE(center->notificationId("summary-20"), 0u);
}

} // namespace
