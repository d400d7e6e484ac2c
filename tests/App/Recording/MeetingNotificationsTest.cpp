// The notes-ready and processing-failed notifications, posted to a fake
// notification server on a D-Bus session bus of the test's own.
#include "App/Recording/MeetingNotifications.h"

#include "Core/OvikLanguageResolver.h"
#include "Platform/Notifications/DesktopNotificationCenter.h"

#include "AwaitTask.h"
#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace ovik;
using ovik::test::awaitTask;
using ovik::test::FakeNotificationServer;

namespace {

// The centre is built before there is a server, and each test decides when one appears. Members
// are destroyed in reverse order, so the bus outlives the server and the centre connected to it.
class MeetingNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion that fails in SetUp keeps the test body from running, so a missing bus
        // gives this one message and not a row of later failures.
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        const QDBusConnection connection = bus.connect("app");
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        center = std::make_unique<DesktopNotificationCenter>(connection);
        NotificationCenter::setCurrentForTesting(center.get());
    }
    void TearDown() override { NotificationCenter::setCurrentForTesting(nullptr); }

    // The server gets a connection of its own, so that posts really travel over the bus. A failed
    // assertion in here only leaves this helper; the test goes on.
    void startServer()
    {
        server = std::make_unique<FakeNotificationServer>(bus.connect("server"));
        ASSERT_TRUE(server->isRegistered());
    }

    test::PrivateSessionBus bus;
    std::unique_ptr<DesktopNotificationCenter> center;
    std::unique_ptr<FakeNotificationServer> server;
};

struct BodyCase {
    int actionCount;
    const char* body;
};

// The base fixture has no parameter, so the parameter interface is added beside it and the bus
// setup is shared with the plain tests.
class NotesReadyBodyTest : public MeetingNotificationsTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(NotesReadyBodyTest, CountsTheActions)
{
    startServer();
    awaitTask(notifyNotesReady("Weekly sync", GetParam().actionCount, "F00D-1"));
    ASSERT_EQ(server->received().size(), 1);
    const auto n = server->received().first();
    EXPECT_EQ(n.summary, "✅ Notes ready");
    EXPECT_EQ(n.body, QString::fromUtf8(GetParam().body));
    EXPECT_EQ(n.hints.value("sessionUID").toString(), "F00D-1");
    EXPECT_FALSE(n.hints.contains("suppress-sound"));
    // The centre files a notification under "summary-" and the recording's id. A number other than
    // 0 means it remembers the one the server gave.
    EXPECT_NE(center->notificationId("summary-F00D-1"), 0u);
}

// A count below zero reads like zero, and one action has a singular of its own.
INSTANTIATE_TEST_SUITE_P(
    Counts, NotesReadyBodyTest,
    ::testing::Values(BodyCase{-1, "Weekly sync — summary is in your library"},
                      BodyCase{0, "Weekly sync — summary is in your library"},
                      BodyCase{1, "Weekly sync — summary + 1 action"},
                      BodyCase{2, "Weekly sync — summary + 2 actions"}));

// Whatever the title, the body names it on one line; a server that reads
// markup gets it escaped, so that it shows the title as written.
TEST_F(MeetingNotificationsTest, TheTitleGoesIntoTheBodyAsOneLineOfText)
{
    struct Case {
        QString title;
        QString plain;
        QString markup;
    };
    // 16 times 19 characters make 304, cut to 300, so the title ends in "plann" and not in a
    // space. The Korean title is 120 characters without any space. Both must arrive whole.
    const QString english = QString("Quarterly planning ").repeated(16).left(300);
    const QString korean = QString::fromUtf8("분기계획회의").repeated(20);
    const QList<Case> cases{
        {english, english + " — summary + 1 action", english + " — summary + 1 action"},
        {korean, korean + " — summary + 1 action", korean + " — summary + 1 action"},
        {"First line\n# Second line: not a heading\n---\nfoo: bar",
         "First line # Second line: not a heading --- foo: bar — summary + 1 action",
         "First line # Second line: not a heading --- foo: bar — summary + 1 action"},
        {"R&D <launch> review", "R&D <launch> review — summary + 1 action",
         "R&amp;D &lt;launch&gt; review — summary + 1 action"},
    };
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "body-markup" : "plain body");
        // A centre of its own, which asks the new server what it reads.
        center = std::make_unique<DesktopNotificationCenter>(bus.connect(markup ? "app-markup" : "app-plain"));
        NotificationCenter::setCurrentForTesting(center.get());
        startServer();
        if (markup)
            server->setCapabilities({"body", "body-markup"});
        for (const Case& c : cases)
            awaitTask(notifyNotesReady(c.title, 1, c.title.left(8)));
        ASSERT_EQ(server->received().size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(server->received().at(i).body, markup ? cases[i].markup : cases[i].plain) << i;
            EXPECT_EQ(server->received().at(i).appIcon, "ovik");
        }
        // startServer() builds the new server before the old one in the pointer is destroyed.
        // Resetting here keeps the two from being on the bus at once.
        server.reset();
    }
}

// The body carries the page's sentence; the title is in the same language.
TEST_F(MeetingNotificationsTest, ProcessingFailedNamesTheTitleAndTheError)
{
    startServer();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    awaitTask(notifyProcessingFailed("Standup", "The request timed out.", "AB-2"));
    // With an empty error the dash and the space after it stay in the body.
    awaitTask(notifyProcessingFailed("Retro", "", "CD-3"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    awaitTask(notifyProcessingFailed("Weekly", "전사를 못 했어요 — 녹음 파일은 그대로 있어요.", "EF-4"));
    // Reset before the checks, so that a failed assertion does not leave Korean set for the tests
    // that follow.
    OvikLanguageResolver::resetForTesting();
    ASSERT_EQ(server->received().size(), 3);
    EXPECT_EQ(server->received().at(0).summary, "⚠️ Recording saved, processing failed");
    EXPECT_EQ(server->received().at(0).body, "Standup — The request timed out.");
    EXPECT_EQ(server->received().at(0).hints.value("sessionUID").toString(), "AB-2");
    EXPECT_EQ(server->received().at(1).body, "Retro — ");
    EXPECT_EQ(server->received().at(2).summary, "⚠️ 녹음은 저장했지만 처리하지 못했어요");
    EXPECT_EQ(server->received().at(2).body, "Weekly — 전사를 못 했어요 — 녹음 파일은 그대로 있어요.");
    EXPECT_NE(center->notificationId("summary-fail-AB-2"), 0u);
    EXPECT_NE(center->notificationId("summary-fail-CD-3"), 0u);
}

TEST_F(MeetingNotificationsTest, APassOfTheSameRecordingReplacesItsNotification)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    startServer();
    awaitTask(notifyNotesReady("Weekly", 1, "SAME"));
    awaitTask(notifyNotesReady("Weekly (renamed)", 3, "SAME"));
    awaitTask(notifyProcessingFailed("Weekly", "boom", "SAME"));
    ASSERT_EQ(server->received().size(), 3);
    EXPECT_EQ(server->received().at(1).replacesId, server->received().at(0).id);
    // 0 means the post replaces nothing and gets a bubble of its own.
    EXPECT_EQ(server->received().at(2).replacesId, 0u);  // "summary-fail-" is an identifier of its own
    // The failure takes the notes' notification off: one for the recording.
    ASSERT_EQ(server->shown().size(), 1);
    EXPECT_EQ(server->shown().first().summary, "⚠️ Recording saved, processing failed");
    OvikLanguageResolver::resetForTesting();
}

// A recording shows one notification whatever its passes do: a retry that
// makes the notes takes the failure off, a failure after the program started
// again replaces the one shown before (the server ran on), and a deleted
// recording takes its notification along. Another recording's stays.
TEST_F(MeetingNotificationsTest, ARecordingShowsOneNotificationAcrossRetriesAndRestarts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file in which the centre keeps its numbers. It outlives each centre built by launch(),
    // and this is how a new one can replace or withdraw what an earlier one posted.
    const QString memory = folder.filePath("notifications.json");
    int launches = 0;
    // The program started (again): a new connection, the same kept numbers.
    const auto launch = [&] {
        // Cleared before the assignment below destroys the old centre, so the shared pointer does
        // not refer to a destroyed object.
        NotificationCenter::setCurrentForTesting(nullptr);
        center = std::make_unique<DesktopNotificationCenter>(bus.connect(QStringLiteral("app-%1").arg(++launches)),
                                                             QStringLiteral("org.freedesktop.Notifications"), memory);
        NotificationCenter::setCurrentForTesting(center.get());
    };
    // Returns a list and not one summary, so that two bubbles for the same recording fail the
    // comparison.
    const auto shownFor = [&](const QString& uid) {
        QStringList summaries;
        for (const FakeNotificationServer::Notification& n : server->shown())
            if (n.hints.value("sessionUID").toString() == uid)
                summaries << n.summary;
        return summaries;
    };
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    const QString failed = "⚠️ Recording saved, processing failed";
    const QString ready = "✅ Notes ready";
    startServer();
    launch();
    awaitTask(notifyNotesReady("Other", 0, "OTHER"));

    struct Step {
        const char* what;
        std::function<void()> act;
        QString shows;  // the one notification of "SAME" after it; empty: none
    };
    // Each step starts from what the one before left on the server, so their order is part of the
    // test. The last one shows that withdrawing does not silence a recording for good.
    const QList<Step> steps{
        {"the pass fails", [] { awaitTask(notifyProcessingFailed("Weekly", "boom", "SAME")); }, failed},
        {"a timed try fails", [] { awaitTask(notifyProcessingFailed("Weekly", "again", "SAME")); }, failed},
        {"a retry makes the notes", [] { awaitTask(notifyNotesReady("Weekly", 1, "SAME")); }, ready},
        {"a rebuild fails", [] { awaitTask(notifyProcessingFailed("Weekly", "boom", "SAME")); }, failed},
        {"restart, the launch's try fails", [&] {
             launch();
             awaitTask(notifyProcessingFailed("Weekly", "boom", "SAME"));
         }, failed},
        {"restart, a retry makes the notes", [&] {
             launch();
             awaitTask(notifyNotesReady("Weekly", 2, "SAME"));
         }, ready},
        {"restart, the notes are made again", [&] {
             launch();
             awaitTask(notifyNotesReady("Weekly", 2, "SAME"));
         }, ready},
        {"restart, the recording is deleted", [&] {
             launch();
             awaitTask(withdrawMeetingNotifications("SAME"));
         }, QString()},
        {"a pass of the restored recording fails", [] { awaitTask(notifyProcessingFailed("Weekly", "boom", "SAME")); },
         failed},
    };
    for (const Step& step : steps) {
        step.act();
        // Polls the server's list rather than reading it once, so a removal that arrives shortly
        // after the task has ended still counts.
        ASSERT_TRUE(test::waitUntil([&] { return shownFor("SAME") == (step.shows.isEmpty() ? QStringList() : QStringList{step.shows}); }, 10000))
            << step.what << ": " << shownFor("SAME").join(" | ").toStdString();
        EXPECT_EQ(shownFor("OTHER"), QStringList{ready}) << step.what;
    }
    // A failure after a restart replaced the bubble in place.
    const auto& received = server->received();
    // Entry 0 is the post for "OTHER" and 1 to 4 are the first four steps, so 4 is the failed
    // rebuild and 5 the failure after the first restart. The same number in both means the bubble
    // changed in place.
    EXPECT_EQ(received.at(5).replacesId, received.at(4).id);
    EXPECT_EQ(received.at(5).id, received.at(4).id);
    OvikLanguageResolver::resetForTesting();
}

TEST_F(MeetingNotificationsTest, WithoutAServerNothingIsPostedAndNothingFails)
{
    EXPECT_FALSE(awaitTask(ensureNotificationPermission()));
    EXPECT_NO_THROW(awaitTask(notifyNotesReady("Weekly", 2, "X")));
    EXPECT_NO_THROW(awaitTask(notifyProcessingFailed("Weekly", "boom", "X")));
    EXPECT_EQ(center->notificationId("summary-X"), 0u);

    startServer();
    // The same centre that answered false now answers true, so the earlier answer is not kept. The
    // empty list below shows that the two posts made without a server are not sent later.
    EXPECT_TRUE(awaitTask(ensureNotificationPermission()));
    EXPECT_TRUE(server->received().isEmpty());
}

TEST_F(MeetingNotificationsTest, ARefusedPostIsDropped)
{
    startServer();
    server->setRefusing(true);
    EXPECT_NO_THROW(awaitTask(notifyNotesReady("Weekly", 2, "X")));
    // The fake server lists the refused call too, which proves the post was tried. The number 0
    // below shows that nothing is remembered for it.
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(center->notificationId("summary-X"), 0u);
}

} // namespace
