#include "Platform/Desktop/PermissionSettings.h"

#include "TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::TempHome;
using ovik::test::waitUntil;
using Pane = PermissionSettings::Pane;

namespace {

// Fake settings programs in a folder of their own; the finder looks only
// there. Each fake writes its arguments, each ended by a NUL byte, to
// <folder>/<program>.args.
class PermissionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bin = home.root() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
    }

    void addFake(const QString& program)
    {
        const QByteArray out = (bin + QLatin1Char('/') + program + QStringLiteral(".args")).toUtf8();
        QFile script(bin + QLatin1Char('/') + program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + out + ".tmp\" && mv \"" + out
                     + ".tmp\" \"" + out + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    PermissionSettings::ProgramFinder finder() const
    {
        const QString folder = bin;
        return [folder](const QString& program) { return QStandardPaths::findExecutable(program, {folder}); };
    }

    // The command with the fake folder's path replaced by the bare name.
    QStringList commandOf(Pane pane, const QString& desktop)
    {
        QStringList command = PermissionSettings::command(pane, desktop, finder());
        if (!command.isEmpty())
            command.first() = command.first().mid(bin.size() + 1);
        return command;
    }

    TempHome home;
    QString bin;
};

} // namespace

TEST_F(PermissionSettingsTest, CommandFollowsTheDesktopAndWhatIsInstalled)
{
    struct Row {
        QStringList installed;
        QString desktop;
        Pane pane;
        QStringList expected;
    };
    const QList<Row> rows = {
        // GNOME, also as one name of a list and in other letter case.
        {{"gnome-control-center", "pavucontrol"}, "GNOME", Pane::sound, {"gnome-control-center", "sound"}},
        {{"gnome-control-center"}, "ubuntu:gnome", Pane::accessibility, {"gnome-control-center", "universal-access"}},
        // KDE: systemsettings first, systemsettings5 when it is the only one.
        {{"systemsettings", "systemsettings5"}, "KDE", Pane::sound, {"systemsettings", "kcm_pulseaudio"}},
        {{"systemsettings5"}, "KDE", Pane::accessibility, {"systemsettings5", "kcm_access"}},
        // Another desktop, or a desktop whose own program is missing: sound
        // falls back to pavucontrol, accessibility has nothing.
        {{"pavucontrol", "gnome-control-center"}, "XFCE", Pane::sound, {"pavucontrol"}},
        {{"pavucontrol"}, "GNOME", Pane::sound, {"pavucontrol"}},
        {{"pavucontrol"}, "", Pane::accessibility, {}},
        {{"gnome-control-center"}, "KDE", Pane::accessibility, {}},
        {{}, "GNOME", Pane::sound, {}},
        // "GNOME-Flashback" is not GNOME's own name.
        {{"gnome-control-center"}, "GNOME-Flashback", Pane::accessibility, {}},
    };
    for (const Row& row : rows) {
        QDir(bin).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const QString& program : row.installed)
            addFake(program);
        EXPECT_EQ(commandOf(row.pane, row.desktop), row.expected)
            << row.desktop.toStdString() << " " << row.installed.join(',').toStdString();
    }
}

TEST_F(PermissionSettingsTest, OpenHandsTheArgumentsAsAList)
{
    addFake(QStringLiteral("gnome-control-center"));
    const QStringList command = PermissionSettings::command(Pane::accessibility, QStringLiteral("GNOME"), finder());
    ASSERT_EQ(command.size(), 2);
    ASSERT_TRUE(PermissionSettings::open(command + QStringList{QStringLiteral("a b;touch pwned")}));
    const QString path = bin + QStringLiteral("/gnome-control-center.args");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }, 30000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> args = file.readAll().split('\0');
    args.removeLast();
    EXPECT_EQ(args, (QList<QByteArray>{"universal-access", "a b;touch pwned"}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    EXPECT_FALSE(PermissionSettings::open({}));
    EXPECT_FALSE(PermissionSettings::open({bin + QStringLiteral("/missing-program")}));
}

// The case's own session bus has no AT-SPI bus until someone takes its name.
TEST_F(PermissionSettingsTest, AccessibilityIsTheAtSpiBusOnTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus";
    EXPECT_FALSE(PermissionSettings::accessibilityBusAnswers());
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.a11y.Bus")));
    EXPECT_TRUE(PermissionSettings::accessibilityBusAnswers());
    ASSERT_TRUE(bus.unregisterService(QStringLiteral("org.a11y.Bus")));
    EXPECT_FALSE(PermissionSettings::accessibilityBusAnswers());
}
