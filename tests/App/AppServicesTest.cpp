#include "App/AppServices.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace ovik;

TEST(HubUrlCommands, OnlyRecordAndStopReachTheRecorder)
{
    AppServices hub(nullptr);
    QStringList commands;
    QObject::connect(&hub, &AppServices::recordingCommand, [&](const QString& c) { commands.append(c); });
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
    hub.setStartupNotice(AppServices::storeFailureNotice());
    hub.setStartupNotice(AppServices::storeFailureNotice());
    EXPECT_EQ(changes, 1);
    hub.setStartupNotice(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(hub.startupNotice());
}
