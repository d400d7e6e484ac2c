#include "App/Life/SingleInstance.h"
#include "App/Shared/UrlCommand.h"
#include "Store/ModelContainer.h"

#include "TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::waitUntil;

TEST(UrlCommand, HostFirstThenLastPathComponent)
{
    struct Row {
        const char* url;
        const char* command;
    };
    const Row rows[] = {
        {"ovik://record", "record"},
        {"ovik://stop", "stop"},
        {"ovik:stop", "stop"},
        {"ovik:///stop", "stop"},
        {"ovik://x/y/stop", "x"},  // the host wins
        {"ovik://Record", "Record"},  // letter case survives, so it matches nothing
        {"ovik:Record", "Record"},
        {"ovik://record?x=1", "record"},
        {"ovik://me@stop:80/x", "stop"},
        {"ovik:", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(urlCommand(QString::fromUtf8(row.url)), QString::fromUtf8(row.command)) << row.url;
    EXPECT_TRUE(isOvikUrl("ovik://record"));
    EXPECT_FALSE(isOvikUrl("https://record"));
    EXPECT_FALSE(isOvikUrl("--verbose"));
}

class SingleInstanceTest : public ovik::test::TempHomeTest {};

TEST_F(SingleInstanceTest, SocketLivesInThePrivateRuntimeFolder)
{
    EXPECT_EQ(SingleInstance::defaultSocketPath(), home().runtimeDir() + "/ovik.sock");
}

TEST_F(SingleInstanceTest, ASecondCallerHandsItsMessagesToTheRunningInstance)
{
    EXPECT_FALSE(SingleInstance::sendToRunning({"ovik://record"}, SingleInstance::defaultSocketPath(), 200))
        << "nobody runs yet";
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString& m) { received.append(m); });

    // The hand-over blocks, so it runs in a child process: the real program.
    QProcess second;
    second.setProgram(QStringLiteral(OVIK_EXECUTABLE));
    second.setArguments({"ovik://record", "ovik:stop"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start();
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, (QStringList{"ovik://record", "ovik:stop"}));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver)
{
    const QString path = SingleInstance::defaultSocketPath();
    QFile stale(path);  // not a socket at all
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    SingleInstance running(path);
    EXPECT_TRUE(running.listen());
}

TEST_F(SingleInstanceTest, ALiveInstanceKeepsItsSocket)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    SingleInstance second;
    EXPECT_FALSE(second.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QString& m) { received.append(m); });
    QLocalSocket client;
    client.connectToServer(SingleInstance::defaultSocketPath());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write("activate\n\n");
    client.flush();
    EXPECT_TRUE(waitUntil([&] { return received == QStringList{"activate"}; }));
}

namespace {

// The real program started as a second instance, with `arguments`.
std::unique_ptr<QProcess> startSecond(const QStringList& arguments)
{
    auto second = std::make_unique<QProcess>();
    second->setProgram(QStringLiteral(OVIK_EXECUTABLE));
    second->setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OVIK_NO_NOTCH", "1");
    second->setProcessEnvironment(env);
    second->start();
    return second;
}

} // namespace

// Two starts at once: the one holding the lock may take longer to serve its
// socket than any fixed hand-over limit (its store and windows open first).
// The other waits for it and hands over, instead of running beside it.
TEST_F(SingleInstanceTest, AStartWaitsForAnOwnerThatIsStillStarting)
{
    SingleInstance owner;
    ASSERT_TRUE(owner.claim());
    QStringList received;
    QObject::connect(&owner, &SingleInstance::messageReceived, [&](const QString& m) { received.append(m); });

    const std::unique_ptr<QProcess> second = startSecond({"ovik://record"});
    ASSERT_TRUE(second->waitForStarted());
    waitUntil([] { return false; }, 4000);  // longer than a fixed three-second hand-over
    ASSERT_EQ(second->state(), QProcess::Running) << second->readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ModelContainer::storeFilePath(QStringLiteral("default"))))
        << "the second start opened the store while another process owns it";

    ASSERT_TRUE(owner.listen());
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return received == QStringList{"ovik://record"}; })) << received.join(',').toStdString();
}

// An owner that ends before serving its socket leaves the lock free: the
// waiting start takes it and runs.
TEST_F(SingleInstanceTest, AWaitingStartTakesOverWhenTheOwnerEnds)
{
    auto owner = std::make_unique<SingleInstance>();
    ASSERT_TRUE(owner->claim());
    const std::unique_ptr<QProcess> second = startSecond({});
    ASSERT_TRUE(second->waitForStarted());
    EXPECT_FALSE(SingleInstance::sendToRunning({"activate"}, SingleInstance::defaultSocketPath(), 200));
    owner.reset();
    EXPECT_TRUE(waitUntil([] { return SingleInstance::sendToRunning({"activate"}, SingleInstance::defaultSocketPath(), 200); },
                          90000))
        << second->readAllStandardError().toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
    SingleInstance third;
    EXPECT_FALSE(third.claim()) << "the lock is the running instance's";
    second->terminate();
    EXPECT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 15000));
}

TEST(DesktopEntry, DeclaresTheUrlSchemeAndPassesTheUrl)
{
    QFile file(QStringLiteral(OVIK_SOURCE_ROOT "/packaging/ovik.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_TRUE(lines.contains("MimeType=x-scheme-handler/ovik;"));
    EXPECT_TRUE(lines.contains("Exec=ovik %u")) << "the URL reaches the program as an argument";
}
