// The do-not-disturb switch outside GNOME: the notification server's
// inhibition on a private D-Bus, and one trace line where there is none; on
// GNOME, show-banners through a stand-in `gsettings` that keeps the value.
#include "Platform/DoNotDisturb/DoNotDisturb.h"

#include "Core/TraceLog.h"

#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QFile>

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

// GNOME: a `gsettings` on PATH that keeps show-banners in a file and writes
// down each call.
class GnomeDoNotDisturbTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        const QString script = home().writeFile(
            "bin/gsettings",
            "#!/bin/sh\n"
            "echo \"$*\" >> \"$HOME/calls\"\n"
            "case \"$1\" in\n"
            "  get) cat \"$HOME/banners\" 2>/dev/null ;;\n"
            "  set) echo \"$4\" > \"$HOME/banners\" ;;\n"
            "esac\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.set("PATH", (home().home() + "/bin:" + qEnvironmentVariable("PATH")).toUtf8());
    }
    QByteArray file(const char* name)
    {
        QFile f(home().home() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    void writeBanners(const QByteArray& value) { home().writeFile("banners", value + "\n"); }

    ScopedEnvironment environment{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"};
};

// Turning off puts back what was there when it went on; a user who keeps
// banners off keeps them off.
TEST_F(GnomeDoNotDisturbTest, TurningOffRestoresTheBannersFoundAtTheStart)
{
    const struct {
        const char* before;  // show-banners before; "" when it cannot be read
        QByteArray during, after;
    } cases[] = {
        {"true", "false", "true"},
        {"false", "false", "false"},
        {"", "false", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        QFile::remove(home().home() + "/calls");
        QFile::remove(home().home() + "/banners");
        if (*c.before)
            writeBanners(c.before);
        int finished = 0;
        DoNotDisturb dnd;
        QObject::connect(&dnd, &DoNotDisturb::requestFinished, [&finished] { ++finished; });
        dnd.setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30000));
        EXPECT_EQ(file("banners"), c.during);
        // A second "on" keeps the value read by the first.
        dnd.setEnabled(true);
        dnd.setEnabled(false);
        ASSERT_TRUE(waitUntil([&] { return finished == 3; }, 30000));
        EXPECT_EQ(file("banners"), c.after);
        EXPECT_EQ(file("calls"), "get org.gnome.desktop.notifications show-banners\n"
                                 "set org.gnome.desktop.notifications show-banners false\n"
                                 "set org.gnome.desktop.notifications show-banners false\n"
                                 "set org.gnome.desktop.notifications show-banners " + c.after);
    }
}

} // namespace
