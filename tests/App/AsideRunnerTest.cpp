#include "App/Shared/AsideRunner.h"

#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

using namespace ovik;
using ovik::test::waitUntil;

namespace {

class AsideRunnerTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Only the basic tools, so that no real agent on the machine is found.
        m_environment = std::make_unique<ovik::test::ScopedEnvironment>("PATH", "/usr/bin:/bin");
    }
    void TearDown() override
    {
        m_environment.reset();
        TempHomeTest::TearDown();
    }

    // Installs a fake agent as ~/.local/bin/aside.
    QString installAgent(const QByteArray& script, bool executable = true)
    {
        const QString path = home().writeFile(QStringLiteral(".local/bin/aside"), script);
        QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    struct Run {
        QStringList lines;
        int finishedCount = 0;
    };

    Run runToEnd(const QString& prompt, int timeoutMs = 10000)
    {
        Run run;
        AsideTask task;
        QObject::connect(&task, &AsideTask::line, [&](const QString& l) { run.lines.append(l); });
        QObject::connect(&task, &AsideTask::finished, [&] { ++run.finishedCount; });
        task.start(prompt);
        EXPECT_TRUE(waitUntil([&] { return run.finishedCount > 0; }, timeoutMs));
        waitUntil([] { return false; }, 50);  // nothing arrives after the end
        return run;
    }

    std::unique_ptr<ovik::test::ScopedEnvironment> m_environment;
};

} // namespace

TEST_F(AsideRunnerTest, MissingAgentGivesOneLineAndEnds)
{
    EXPECT_FALSE(asideExecutablePath());
    const Run run = runToEnd(QStringLiteral("book a table"));
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("aside CLI not found")});
    EXPECT_EQ(run.finishedCount, 1);
}

TEST_F(AsideRunnerTest, AFileThatIsNotExecutableIsNotTheAgent)
{
    installAgent("#!/bin/sh\necho hi\n", false);
    EXPECT_FALSE(asideExecutablePath());
}

TEST_F(AsideRunnerTest, PromptIsOneArgumentAndNeverReachesAShell)
{
    const QString agent = installAgent(
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"[$a]\"; done\n"
        "printf 'PATH=%s\\n' \"$PATH\"\n"
        "echo 'to stderr' >&2\n");
    ASSERT_EQ(asideExecutablePath(), agent);
    const QString prompt = QStringLiteral("find \"flights\"; touch %1/pwned $(touch %1/pwned2) 'x'")
                               .arg(home().home());
    const Run run = runToEnd(prompt);
    ASSERT_EQ(run.finishedCount, 1);
    ASSERT_GE(run.lines.size(), 6) << run.lines.join('|').toStdString();
    EXPECT_EQ(run.lines.mid(0, 4), (QStringList{"[exec]", "[--effort]", "[medium]", "[" + prompt + "]"}));
    EXPECT_EQ(run.lines[4], "PATH=" + home().home() + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_TRUE(run.lines.contains("to stderr")) << "standard error is merged into the stream";
    EXPECT_FALSE(QFile::exists(home().home() + "/pwned"));
    EXPECT_FALSE(QFile::exists(home().home() + "/pwned2"));
}

TEST_F(AsideRunnerTest, AnAgentThatCannotBeExecutedReportsTheFailure)
{
    installAgent(QByteArray("\x7f" "ELF garbage that no loader accepts", 34));
    const Run run = runToEnd(QStringLiteral("x"));
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith("aside failed to start: ")) << run.lines[0].toStdString();
    EXPECT_GT(run.lines[0].size(), QStringLiteral("aside failed to start: ").size());
    EXPECT_EQ(run.finishedCount, 1);
}

TEST_F(AsideRunnerTest, CancellingTheReaderEndsTheAgent)
{
    const QString pidFile = home().home() + "/agent.pid";
    installAgent(QStringLiteral("#!/bin/sh\necho $$ > '%1'\necho started\nexec sleep 60\n").arg(pidFile).toUtf8());
    AsideTask task;
    QStringList lines;
    int finished = 0;
    QObject::connect(&task, &AsideTask::line, [&](const QString& l) { lines.append(l); });
    QObject::connect(&task, &AsideTask::finished, [&] { ++finished; });
    task.start(QStringLiteral("wait"));
    ASSERT_TRUE(waitUntil([&] { return lines.contains("started"); }));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    task.cancel();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 3000)) << "the agent is gone";
    task.cancel();
    EXPECT_EQ(finished, 1) << "the stream ends once";
}

// An agent that ignores the request to stop: cancelling returns at once (the
// user's thread never waits for it) and the agent is killed after the grace
// period; dropping the task kills its agent without waiting either.
TEST_F(AsideRunnerTest, StoppingAStubbornAgentNeverWaitsForIt)
{
    const QString pidFile = home().home() + "/agent.pid";
    installAgent(QStringLiteral("#!/bin/sh\ntrap '' TERM\necho $$ > '%1'\necho started\nwhile :; do sleep 1; done\n")
                     .arg(pidFile)
                     .toUtf8());
    for (const bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "cancel" : "destroy");
        QFile::remove(pidFile);
        auto task = std::make_unique<AsideTask>();
        QStringList lines;
        QObject::connect(task.get(), &AsideTask::line, [&](const QString& l) { lines.append(l); });
        task->start(QStringLiteral("wait"));
        ASSERT_TRUE(waitUntil([&] { return lines.contains("started"); }, 10000));
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const pid_t pid = f.readAll().trimmed().toInt();
        ASSERT_GT(pid, 0);
        QElapsedTimer timer;
        timer.start();
        if (cancelFirst) {
            task->cancel();
            EXPECT_TRUE(task->isFinished());
        } else {
            task.reset();
        }
        EXPECT_LT(timer.elapsed(), AsideTask::terminateGraceMs / 2) << "stopping waited for the agent";
        EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 30000)) << "the agent is still running";
    }
}

TEST(AsideOutputLines, SplitsEachReadAtLineFeeds)
{
    struct Row {
        QByteArray chunk;
        QStringList lines;
    };
    const QList<Row> rows = {
        {"one\n\ntwo\n", {"one", "two"}},
        {"half a li", {"half a li"}},
        {"ne\n", {"ne"}},
        {"crlf\r\nend\r\n", {"crlf\r", "end\r"}},
        {"\n\n", {}},
        {"", {}},
        {"\xed\x95\x9c\xea\xb8\x80\n", {QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80")}},
        {"bad \xff bytes\nnext\n", {}},
        {"\xed\x95", {}},  // a character cut at the end of a read
    };
    for (const Row& row : rows)
        EXPECT_EQ(AsideTask::linesOfChunk(row.chunk), row.lines) << row.chunk.toStdString();
}
