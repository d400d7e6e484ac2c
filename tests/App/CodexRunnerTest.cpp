#include "App/Shared/CodexRunner.h"

#include "TempHome.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::waitUntil;

namespace {

class CodexRunnerTest : public ovik::test::TempHomeTest {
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

    QString installAgent(const QString& relativePath, const QByteArray& script, bool executable = true)
    {
        const QString path = home().writeFile(relativePath, script);
        QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    struct Run {
        QStringList lines;
        int finishedCount = 0;
        std::optional<CodexTask::Outcome> outcome;
    };

    Run runToEnd(const QString& prompt)
    {
        Run run;
        CodexTask task;
        QObject::connect(&task, &CodexTask::line, [&](const QString& l) { run.lines.append(l); });
        QObject::connect(&task, &CodexTask::finished, [&](CodexTask::Outcome o) {
            ++run.finishedCount;
            run.outcome = o;
        });
        task.start(prompt);
        EXPECT_TRUE(waitUntil([&] { return run.finishedCount > 0; }, 20000));
        waitUntil([] { return false; }, 50);  // nothing arrives after the end
        return run;
    }

    std::unique_ptr<ovik::test::ScopedEnvironment> m_environment;
};

} // namespace

TEST_F(CodexRunnerTest, WithoutAnAgentTheStreamHoldsTheNotFoundLine)
{
    installAgent(".superset/bin/codex", "#!/bin/sh\necho hi\n", false);  // not executable
    const Run run = runToEnd("anything");
    EXPECT_EQ(run.lines, QStringList{"Couldn't find the Codex CLI. (~/.superset/bin/codex)"});
    EXPECT_EQ(run.finishedCount, 1);
    EXPECT_EQ(run.outcome, CodexTask::Outcome::notFound);
}

TEST_F(CodexRunnerTest, CandidatesComeBeforePathAndInTheirOrder)
{
    const QString onPath = installAgent("path-bin/codex", "#!/bin/sh\n");
    ovik::test::ScopedEnvironment path("PATH", (home().home() + "/path-bin:/usr/bin:/bin").toUtf8());
    EXPECT_EQ(codexExecutablePath(), onPath);
    const QString npm = installAgent(".npm-global/bin/codex", "#!/bin/sh\n");
    EXPECT_EQ(codexExecutablePath(), npm);
    const QString superset = installAgent(".superset/bin/codex", "#!/bin/sh\n");
    EXPECT_EQ(codexExecutablePath(), superset);
}

// The prompt is one argument after "--", whatever it holds.
TEST_F(CodexRunnerTest, ThePromptIsOneArgumentAfterTheOptions)
{
    const QString argsFile = home().home() + "/args";
    installAgent(".superset/bin/codex",
                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + argsFile.toUtf8() + "'; done\n");
    const QString prompt = "-rf ; rm -rf ~ $(id) `id` \"quoted\"\nnext line";
    const Run run = runToEnd(prompt);
    EXPECT_EQ(run.outcome, CodexTask::Outcome::ran);
    QFile file(argsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> args = file.readAll().split('\0');
    args.removeLast();
    EXPECT_EQ(args, (QList<QByteArray>{"exec", "--dangerously-bypass-approvals-and-sandbox", "-c", "use_case=chrome",
                                       "--", prompt.toUtf8()}));
}

// Lines cut at line feeds before decoding: blank lines and undecodable ones
// are dropped, a carriage return stays, a character split between writes
// arrives whole, the last unterminated line arrives, the exit status does
// not matter.
TEST_F(CodexRunnerTest, OutputBecomesLines)
{
    installAgent(".superset/bin/codex",
                 "#!/bin/sh\n"
                 "printf 'first\\n \\t \\n'\n"
                 "printf '\\355\\225'; sleep 0.2; printf '\\234 split\\n'\n"   // 한, cut in the middle
                 "printf 'bad \\377\\n'\n"
                 "printf 'cr\\r\\n'\n"
                 "echo 'to stderr' >&2\n"
                 "printf '  indented\\nlast'\n"
                 "exit 3\n");
    const Run run = runToEnd("go");
    EXPECT_EQ(run.outcome, CodexTask::Outcome::ran);
    EXPECT_EQ(run.lines, (QStringList{"first", QString::fromUtf8("한 split"), "cr\r", "to stderr", "  indented", "last"}));
}

TEST_F(CodexRunnerTest, AnAgentThatCannotStartSaysSo)
{
    // Executable, but no program the system can run.
    installAgent(".superset/bin/codex", QByteArray("\x7f" "ELF garbage", 12));
    const Run run = runToEnd("go");
    EXPECT_EQ(run.outcome, CodexTask::Outcome::failedToStart);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith("Codex failed to start: ")) << run.lines[0].toStdString();
}

// The reader may go; the agent still runs to its end.
TEST_F(CodexRunnerTest, DroppingTheTaskLeavesTheAgentRunning)
{
    const QString marker = home().home() + "/finished";
    installAgent(".superset/bin/codex", "#!/bin/sh\necho started\nsleep 0.5\necho more\ntouch '" + marker.toUtf8() + "'\n");
    {
        CodexTask task;
        bool started = false;
        QObject::connect(&task, &CodexTask::line, [&](const QString&) { started = true; });
        task.start("go");
        ASSERT_TRUE(waitUntil([&] { return started; }, 20000));
    }
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 20000));
}
