// The hub's meeting context: the participants window opened through the
// hub on the real QML, its start and cancel, and the meeting detector the
// bootstrap connects and starts.
#include "App/AppServices.h"
#include "App/Shared/OvikLanguage.h"
#include "App/Recording/MeetingContext.h"
#include "App/Recording/MeetingDetector.h"
#include "App/Recording/ParticipantPrep.h"

#include "Core/OvikLanguageResolver.h"

#include "ContextTestSupport.h"

#include <QDir>
#include <QMutex>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OvikPlugin)
Q_IMPORT_QML_PLUGIN(Ovik_RecordingPlugin)

using namespace ovik;
using ovik::test::waitUntil;

namespace {

// Searches depth first through the visual children, which can differ from the QObject children
// that findChild() follows. The first match wins; a null item or no match gives null, which text()
// and click() turn into a plain failure.
QObject* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QObject* found = findItem(child, name))
            return found;
    return nullptr;
}

struct Started {
    QList<MeetingParticipant> participants;
    std::optional<QString> meetingApp;
};

class MeetingContextTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        language = std::make_unique<OvikLanguage>(nullptr);
        hub = std::make_unique<AppServices>(nullptr);
        // Answers every variable with nothing, so that settings of the machine running the tests
        // do not reach the hub through this reader.
        hub->setEnvironmentReader([](const char*) { return std::nullopt; });
        hub->setSummarizerKeyCheck([] { return true; });
        OvikLanguage::setSharedForTesting(language.get());
        AppServices::setSharedForTesting(hub.get());
        // Both callbacks work on members of the fixture. The flag is read at each call, so a test
        // can switch recording on and off midway, and each start is appended to the list for the
        // test to look at.
        installMeetingContext(*hub, {[this] { return recording; },
                                     [this](const QList<MeetingParticipant>& p, const std::optional<QString>& app) {
                                         started.append({p, app});
                                     }});
    }
    // Takes things down in the reverse order of use: the engine with its QML objects first, then
    // the hub, then the language. Each shared pointer is cleared before its object is destroyed,
    // so it does not dangle in between.
    void TearDown() override
    {
        engine.reset();
        AppServices::setSharedForTesting(nullptr);
        hub.reset();
        OvikLanguage::setSharedForTesting(nullptr);
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
    // Loads the real main QML and takes the window out of its loader; null when the load fails or
    // the loader has no window. The engine is kept in the fixture because the window lives only as
    // long as it does, and a second call would replace both.
    QQuickWindow* participantsWindow()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Ovik/Main.qml")));
        if (engine->rootObjects().isEmpty())
            return nullptr;
        QObject* loader = engine->rootObjects().first()->findChild<QObject*>(QStringLiteral("participantsWindowLoader"));
        return loader ? qobject_cast<QQuickWindow*>(loader->property("item").value<QObject*>()) : nullptr;
    }
    // The marker text keeps an item that was not found apart from one whose text is empty.
    QString text(QQuickWindow* window, const char* name)
    {
        QObject* item = findItem(window->contentItem(), QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
    // Emits the button's clicked signal by name, without mouse events or a position on screen. The
    // handlers run before this returns, so their direct effects can be checked on the next line.
    bool click(QQuickWindow* window, const char* name)
    {
        QObject* button = findItem(window->contentItem(), QString::fromLatin1(name));
        return button && QMetaObject::invokeMethod(button, "clicked");
    }

    bool recording = false;
    QList<Started> started;
    std::unique_ptr<OvikLanguage> language;
    std::unique_ptr<AppServices> hub;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

TEST_F(MeetingContextTest, TheHubOpensAFreshParticipantsWindowForTheMeeting)
{
    QQuickWindow* window = participantsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    ParticipantPrep* prep = hub->find<ParticipantPrep>();
    ASSERT_NE(prep, nullptr);
    // Leftovers of an earlier meeting, put in so that the checks after opening prove they are
    // cleared.
    prep->setParticipants({MeetingParticipant::make("Last", std::nullopt, MeetingParticipant::Origin::typed)});
    prep->setStatus(QStringLiteral("old"));

    hub->openParticipantPrep("Zoom", "Zoom");
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(prep->participants().isEmpty());
    EXPECT_FALSE(prep->status().has_value());
    EXPECT_EQ(window->title(), QStringLiteral("Participants"));
    EXPECT_EQ(text(window, "prepTitle"), QStringLiteral("Zoom meeting — who's here?"));
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->flags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_GE(window->width(), 420);
    const QRect screen = window->screen()->geometry();
    // The tolerance takes up integer rounding. On a screen 1920 wide, a centred window of 420 sits
    // at 750 and gives 750 + 210 = 960, while QRect::center() gives 959.
    EXPECT_NEAR(window->x() + window->width() / 2, screen.center().x(), 2);
    EXPECT_NEAR(window->y() + window->height() / 2, screen.center().y(), 2);

    // The window grows with its content.
    const int before = window->height();
    prep->setDraft("Kim, Lee");
    prep->commitDraft();
    EXPECT_TRUE(waitUntil([&] { return window->height() > before; }, 5000));

    // Saves a picture only when the variable names a folder. The condition of the wait is never
    // true, so it merely gives the window up to 300 ms to show the status before the grab.
    const QString shots = qEnvironmentVariable("OVIK_SHOT_DIR");
    if (!shots.isEmpty()) {
        prep->setStatus(ParticipantPrep::noEventMessage());
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(window->grabWindow().save(QDir(shots).filePath("participants-window.png")));
    }
}

TEST_F(MeetingContextTest, StartClosesTheWindowThenRecordsWithTheParticipants)
{
    QQuickWindow* window = participantsWindow();
    ASSERT_NE(window, nullptr);
    hub->openParticipantPrep("Chrome meeting (Meet)", QVariant());
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
    // The draft is left uncommitted on purpose: the start button has to take the names still in
    // the field. The semicolon parts them, giving Kim and Park.
    hub->find<ParticipantPrep>()->setDraft("Kim; Park");
    ASSERT_TRUE(click(window, "startButton"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(started.isEmpty());  // only once the event loop runs again
    ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }, 5000));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(MeetingParticipant::otherNames(started[0].participants, "Me"), (QList<QString>{"Kim", "Park"}));
    EXPECT_EQ(started[0].meetingApp, std::nullopt);

    // Opened again for the next meeting: empty, with its own meeting app.
    hub->openParticipantPrep("Zoom", "Zoom");
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(hub->find<ParticipantPrep>()->participants().isEmpty());
    // Skipping also starts a recording, just without participants. The list keeps the first start,
    // so this one is the second entry.
    ASSERT_TRUE(click(window, "skipButton"));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 2; }, 5000));
    EXPECT_TRUE(started[1].participants.isEmpty());
    EXPECT_EQ(started[1].meetingApp, QStringLiteral("Zoom"));
}

TEST_F(MeetingContextTest, CancelOnlyClosesTheWindow)
{
    // Set before the QML is loaded. The empty label passed below makes the heading ask its
    // question without naming a meeting.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    QQuickWindow* window = participantsWindow();
    ASSERT_NE(window, nullptr);
    hub->openParticipantPrep("", QVariant());
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_EQ(window->title(), QStringLiteral("참석자"));
    EXPECT_EQ(text(window, "prepTitle"), QStringLiteral("누가 있나요?"));
    ASSERT_TRUE(click(window, "cancelButton"));
    EXPECT_FALSE(window->isVisible());
    // A start arrives only after the click has returned, as the start test shows. Checking at once
    // would pass even if cancelling had queued one, so some time goes by first.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(MeetingContextTest, TheBootstrapStartsTheDetectorAndConnectsThePrompt)
{
    MeetingDetector* detector = hub->find<MeetingDetector>();
    ASSERT_NE(detector, nullptr);
    QMutex lock;
    QList<MicActivity::MicUser> users;
    // Set before the bootstrap, so that the first poll already reads this scripted list and not
    // the microphone users of the machine. The poll runs on another thread, hence the lock around
    // each use of the list.
    detector->setSources({[&] {
                              QMutexLocker locked(&lock);
                              return users;
                          },
                          [] { return QList<QString>{}; }, [] { return QDateTime::currentDateTimeUtc(); }});
    EXPECT_FALSE(detector->isStarted());
    hub->bootstrap();
    EXPECT_TRUE(detector->isStarted());
    ASSERT_TRUE(detector->onDetect);
    // Users added before polling has begun would count as already there and would not be
    // announced.
    ASSERT_TRUE(waitUntil([&] { return detector->isPolling(); }, 10000));

    // No prompt surface in the program: nothing shows, the meeting is let go.
    const MeetingDetector::DetectedMeeting zoom{"Zoom", std::nullopt};
    EXPECT_FALSE(detector->onDetect(zoom));

    QStringList prompted;
    // The hook is added after the bootstrap, and the same handler that returned false above now
    // returns true: it looks for the hook when a meeting comes, not when it is connected.
    hub->own(std::make_unique<MeetingPromptHook>(MeetingPromptHook{[&](const QString& label) {
        prompted.append(label);
        return true;
    }}));
    EXPECT_TRUE(detector->onDetect(zoom));
    EXPECT_EQ(prompted, QStringList{"Zoom"});

    // The detector keeps quiet while the recorder records.
    recording = true;
    {
        QMutexLocker locked(&lock);
        users.append({70, QStringLiteral("us.zoom.xos")});
    }
    // Waiting for the process to become known proves that a scan has seen it. Only then does the
    // unchanged count show that recording kept the prompt away, and not that the poll was late.
    ASSERT_TRUE(waitUntil([&] { return detector->knownPIDs().contains(70); }, 15000));
    EXPECT_EQ(prompted.size(), 1);
    recording = false;
    {
        QMutexLocker locked(&lock);
        users.append({71, QStringLiteral("com.hnc.Discord")});
    }
    // Process 70 is still in the list but already known, so the one new prompt can only come from
    // 71.
    ASSERT_TRUE(waitUntil([&] { return prompted.size() == 2; }, 15000));
    EXPECT_EQ(prompted.last(), QStringLiteral("Discord"));
    EXPECT_EQ(detector->pendingLabel(), QStringLiteral("Discord"));
}

} // namespace
