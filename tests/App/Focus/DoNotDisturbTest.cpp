// The do-not-disturb switch outside GNOME: the notification server's
// inhibition on a private D-Bus, and one trace line where there is none.
#include "Platform/DoNotDisturb/DoNotDisturb.h"

#include "Core/TraceLog.h"

#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class DoNotDisturbTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(bus.isRunning());
        server = std::make_unique<FakeNotificationServer>(bus.connect("server"));
        ASSERT_TRUE(server->isRegistered());
    }
    void TearDown() override
    {
        server.reset();
        TempHomeTest::TearDown();
    }

    int finished = 0;
    ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", "KDE"};
    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
};

TEST_F(DoNotDisturbTest, InhibitsUntilTurnedOffInCallOrder)
{
    server->setOffersInhibit(true);
    DoNotDisturb dnd(bus.connect("client"));
    QObject::connect(&dnd, &DoNotDisturb::requestFinished, [this] { ++finished; });
    dnd.setEnabled(true);
    EXPECT_TRUE(dnd.isBusy()) << "the caller does not wait";
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30000));
    EXPECT_EQ(server->inhibitions().size(), 1);
    EXPECT_EQ(dnd.inhibitionCookie(), server->inhibitions().firstKey());

    // A quick off, on, off ends with nothing inhibited.
    dnd.setEnabled(false);
    dnd.setEnabled(true);
    dnd.setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return finished == 4; }, 30000));
    EXPECT_TRUE(server->inhibitions().isEmpty());
    EXPECT_EQ(server->inhibitCalls(), (QStringList{"inhibit 1", "uninhibit 1", "inhibit 2", "uninhibit 2"}));
    EXPECT_FALSE(dnd.inhibitionCookie());
}

TEST_F(DoNotDisturbTest, WithoutInhibitItIsUnavailableAndSaysSoOnce)
{
    TraceLog::resetForTesting();
    DoNotDisturb dnd(bus.connect("client"));
    QObject::connect(&dnd, &DoNotDisturb::requestFinished, [this] { ++finished; });
    dnd.setEnabled(true);
    dnd.setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }, 30000));
    EXPECT_FALSE(dnd.inhibitionCookie());
    EXPECT_TRUE(server->inhibitCalls().isEmpty());
    QFile log(TraceLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("do-not-disturb unavailable"), 1);
    TraceLog::resetForTesting();
}

} // namespace
