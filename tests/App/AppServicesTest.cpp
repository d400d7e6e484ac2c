/*
 * Tests the hub without the rest of the app: which URLs become recorder commands, when its change
 * signals fire, in what order startup steps run, and how it owns engines. Each test makes its own
 * hub and connects to it or registers callbacks before acting, then compares what was recorded, so
 * the tests share no state. Stores are opened in memory. The startup test alone has to turn the
 * event loop, because part of that sequence is deferred to it.
 */
#include "App/AppServices.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace ovik;

TEST(HubUrlCommands, OnlyRecordAndStopReachTheRecorder)
{
    AppServices hub(nullptr);
    QStringList commands;
    QObject::connect(&hub, &AppServices::recordingCommand, [&](const QString& c) { commands.append(c); });
    // Both ways of writing stop pass, just one of the three addresses containing "record" does,
    // and open is dropped without a signal. Commands come out in the order the URLs went in.
    for (const char* url : {"ovik://record", "ovik://Record", "ovik://x/record", "ovik:///stop", "ovik://open",
                            "ovik:stop"})
        hub.handleURL(QString::fromUtf8(url));
    EXPECT_EQ(commands, (QStringList{"record", "stop", "stop"}));
}

TEST(HubSessionToOpen, NotifiesOnlyForAnotherRecording)
{
    AppServices hub(nullptr);
    int changes = 0;
    QObject::connect(&hub, &AppServices::sessionToOpenChanged, [&] { ++changes; });
    auto container = ModelContainer::openInMemory();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto* a = new RecordingSession("A", SessionSource::voiceMemo, "a", now);
    auto* b = new RecordingSession("B", SessionSource::voiceMemo, "b", now);
    container->mainContext()->insert(a);
    container->mainContext()->insert(b);
    // Setting a signals once and repeating it does not; b and then null each count as a change,
    // which makes 3.
    hub.setSessionToOpen(a);
    hub.setSessionToOpen(a);
    EXPECT_EQ(changes, 1);
    hub.setSessionToOpen(b);
    hub.setSessionToOpen(nullptr);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(hub.sessionToOpen(), nullptr);
}

TEST(HubStartupNotice, NotifiesOnlyWhenTheTextChanges)
{
    AppServices hub(nullptr);
    int changes = 0;
    QObject::connect(&hub, &AppServices::startupNoticeChanged, [&] { ++changes; });
    // The same notice set twice signals once. Clearing it is a change too and brings the count to
    // 2.
    hub.setStartupNotice(AppServices::storeFailureNotice());
    hub.setStartupNotice(AppServices::storeFailureNotice());
    EXPECT_EQ(changes, 1);
    hub.setStartupNotice(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(hub.startupNotice());
}

// Features hand the hub their steps in any order; the hub runs them in its own.
TEST(HubFeatureSteps, RunInTheHubsOrderWithSwitchesLast)
{
    AppServices hub(nullptr);
    // One switch has a value, one is set but empty, and OVIK_SELFTEST_IMAGE is absent. The reader
    // returns nullopt only for the absent one, so the hub can tell "empty" from "not set": the
    // empty switch still runs, with an empty value.
    QHash<QByteArray, QByteArray> environment{{"OVIK_RECOVER", "openai"}, {"OVIK_SELFTEST_DASHBOARD", ""}};
    hub.setEnvironmentReader([&](const char* name) -> std::optional<QByteArray> {
        if (environment.contains(name))
            return environment.value(name);
        return std::nullopt;
    });
    hub.setSummarizerKeyCheck([] { return true; });
    QStringList ran;
    using Start = AppServices::StartStep;
    using Boot = AppServices::BootstrapStep;
    // Registered in an order unlike the expected one: dashboard before recover, notice before
    // notch, dayLog before relay. A hub that ran steps as they came would fail the comparison.
    hub.onSwitch("OVIK_SELFTEST_DASHBOARD", [&](const QByteArray& v) { ran << "dashboard:" + QString::fromUtf8(v); });
    hub.onSwitch("OVIK_RECOVER", [&](const QByteArray& v) { ran << "recover:" + QString::fromUtf8(v); });
    hub.onSwitch("OVIK_SELFTEST_IMAGE", [&](const QByteArray&) { ran << "image"; });  // not set: not run
    hub.onBootstrap(Boot::notice, [&] { ran << "notice"; });
    hub.onBootstrap(Boot::notchPanel, [&] { ran << "notch"; });
    hub.onStart(Start::dayLog, [&](ModelContainer*) { ran << "dayLog"; });
    // The text depends on the pointer, so a plain "relay" in the result also shows that the
    // container reached the step. Two steps under the same key run in the order they were added.
    hub.onStart(Start::relayLoop, [&](ModelContainer* c) { ran << (c ? "relay" : "relay without store"); });
    hub.onStart(Start::relayLoop, [&](ModelContainer*) { ran << "relay 2"; });
    hub.onBootstrap(Boot::chatHotkey, [&] { ran << "hotkey"; });

    auto container = ModelContainer::openInMemory();
    bool done = false;
    QObject::connect(&hub, &AppServices::bootstrapDone, [&] { done = true; });
    // Start steps run inside this call, so their results can be checked right after it. The
    // bootstrap steps and switches have not run yet at that point.
    hub.start(container.get());
    EXPECT_EQ(ran, (QStringList{"relay", "relay 2", "dayLog"}));  // the bootstrap waits for the event loop
    // Bounded to 100 rounds, so a bootstrap that never reports its end fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 100 && !done; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(done);
    EXPECT_EQ(ran, (QStringList{"relay", "relay 2", "dayLog", "notch", "hotkey", "notice", "recover:openai",
                                "dashboard:"}));
}

TEST(HubEngines, OwnedPerTypeAndDestroyedNewestFirst)
{
    // Writes its name to the log on destruction, which makes the order visible. The log is
    // declared outside the inner block, so it is still there when the hub's engines go.
    struct Engine {
        QString name;
        QStringList* log;
        ~Engine() { log->append(name); }
    };
    // A subclass, to show that lookup goes by the exact type: with both owned, find<Engine>()
    // still returns the first object and not this one.
    struct Other : Engine {};
    QStringList destroyed;
    {
        AppServices hub(nullptr);
        EXPECT_EQ(hub.find<Engine>(), nullptr);
        // The braced object is a temporary copied into the owned one, so its destructor logs a
        // name as well. That is why the log is cleared before the hub goes out of scope.
        Engine& engine = hub.own(std::make_unique<Engine>(Engine{"first", &destroyed}));
        hub.own(std::make_unique<Other>(Other{{"second", &destroyed}}));
        EXPECT_EQ(hub.find<Engine>(), &engine);
        ASSERT_NE(hub.find<Other>(), nullptr);
        EXPECT_EQ(hub.find<Other>()->name, "second");
        destroyed.clear();  // the temporaries above
    }
    // Newest first means an engine can still use those added before it while it is being
    // destroyed.
    EXPECT_EQ(destroyed, (QStringList{"second", "first"}));
}
