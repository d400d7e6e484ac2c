// A save that returns is on disk: a child process saves and is killed with
// SIGKILL right after (or in the middle of) its saves; the parent reopens the
// file and checks what survived.
#include "StoreTestSupport.h"

#include "Store/TodoTask.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>

using namespace ovik;
using namespace ovik::test;

namespace {

// Shared by both processes, as the child is this same program. The parent multiplies by it to
// recognise a batch that was only partly stored.
constexpr int segmentsPerBatch = 2000;

// Starts this test program as the child that writes `path` in `mode`.
std::unique_ptr<QProcess> startChild(const QString& path, const QString& mode)
{
    // QProcess kills its child when destroyed, so a test that leaves early through an ASSERT does
    // not leave the endless child behind. Only the error channel is forwarded: standard output
    // stays readable here, because it carries the "saved" lines.
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVIK_STORE_CHILD_PATH"), path);
    env.insert(QStringLiteral("OVIK_STORE_CHILD_MODE"), mode);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=StoreChild.Writes"), QStringLiteral("--gtest_also_run_disabled_tests")});
    return child;
}

// Reads the child's lines until one starts with `prefix`.
bool waitForLine(QProcess& child, const QByteArray& prefix, int timeoutMs = 60000)
{
    // Lines that do not match, such as gtest's own output, are read and dropped; whatever follows
    // the match stays for the caller. A quiet second is no failure by itself: the wait ends early
    // only when the child has exited and nothing more arrives.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (child.canReadLine())
            if (child.readLine().startsWith(prefix))
                return true;
        if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

void announce(const QByteArray& line)
{
    // Standard output is a pipe here and so fully buffered. Without the flush the parent would not
    // see the line, and SIGKILL would discard it.
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// The child's side; does nothing unless started by the tests below.
TEST(StoreChild, Writes)
{
    const QString path = qEnvironmentVariable("OVIK_STORE_CHILD_PATH");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of the durability tests";
    const QString mode = qEnvironmentVariable("OVIK_STORE_CHILD_MODE");
    auto container = ModelContainer::open(path);
    ModelContext* context = container->mainContext();
    if (mode == QLatin1String("once")) {
        auto* session = new RecordingSession(QStringLiteral("kept"), SessionSource::macMeeting, QStringLiteral("d1"),
                                             QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        for (int i = 0; i < 300; ++i)
            session->appendToSegments(new StoredSegment(QStringLiteral("s%1").arg(i), i, i + 1,
                                                        CaptureChannel::microphone, std::nullopt, true));
        session->setNote(new SessionNote(QStringLiteral("rough notes")));
        // Only the session is inserted. Its 300 segments and its note have to reach the disk
        // through it, which the parent checks.
        context->insert(session);
        context->insert(new TodoTask(QStringLiteral("todo"), QString(), TaskActionKind::manual, QString(),
                                     QStringLiteral("user"), QDateTime::currentDateTimeUtc()));
        context->save();
        announce("saved\n");
        // Never returns, so the container is not closed in an orderly way and the data must be on
        // disk through save() alone.
        for (;;)
            QThread::sleep(1);
    }
    // One session with its segments per save, announced only once the save has returned. The
    // announced batches are therefore a lower bound of the stored ones.
    for (int batch = 0;; ++batch) {
        auto* session = new RecordingSession(QStringLiteral("batch %1").arg(batch), SessionSource::voiceMemo,
                                             QStringLiteral("d%1").arg(batch), QDateTime::currentDateTimeUtc());
        for (int i = 0; i < segmentsPerBatch; ++i)
            session->appendToSegments(new StoredSegment(QString(40, QLatin1Char('w')), i, i + 1,
                                                        CaptureChannel::microphone, std::nullopt, false));
        context->insert(session);
        context->save();
        announce("saved " + QByteArray::number(batch) + '\n');
    }
}

using Durability = StoreTest;

TEST_F(Durability, KilledRightAfterSaveKeepsEverything)
{
    // Closes the parent's store before the child opens the same file. The context is used again
    // only after reopen().
    container.reset();
    auto child = startChild(storePath(), QStringLiteral("once"));
    ASSERT_TRUE(waitForLine(*child, "saved"));
    child->kill(); // SIGKILL
    // The child has to be gone before the file is opened here again.
    child->waitForFinished();

    reopen();
    const auto sessions = context->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0]->title(), QStringLiteral("kept"));
    EXPECT_EQ(sessions[0]->source(), SessionSource::macMeeting);
    const auto segments = sessions[0]->segmentsByStart();
    ASSERT_EQ(segments.size(), 300);
    // Segment i starts at i, so the last by start is number 299.
    EXPECT_EQ(segments.back()->text(), QStringLiteral("s299"));
    ASSERT_NE(sessions[0]->note(), nullptr);
    EXPECT_EQ(sessions[0]->note()->roughMarkdown(), QStringLiteral("rough notes"));
    EXPECT_EQ(context->fetchCount(FetchDescriptor<TodoTask>()), 1);
}

TEST_F(Durability, KilledDuringSavesLeavesTheLastSavedState)
{
    container.reset();
    int announcedTotal = 0;
    for (int round = 0; round < 3; ++round) {
        auto child = startChild(storePath(), QStringLiteral("loop"));
        // Batches count from 0, so this line means two are saved; they are the 2 added to the
        // total below.
        ASSERT_TRUE(waitForLine(*child, "saved 1"));
        // Waits 3, 10 and 17 ms, so the rounds hit different moments.
        QThread::msleep(3 + round * 7); // lands inside a later save more often than not
        child->kill();
        child->waitForFinished();
        // Everything announced before the kill is there, and every batch is whole.
        QByteArray rest = child->readAll();
        announcedTotal += 2 + int(rest.count("saved "));

        reopen();
        const int sessions = context->fetchCount(FetchDescriptor<RecordingSession>());
        // Not equality: a batch can be stored and the child killed before announcing it, say five
        // stored and four announced.
        EXPECT_GE(sessions, announcedTotal);
        // A save cut short must leave neither a session without its segments nor segments of an
        // unfinished batch.
        EXPECT_EQ(context->fetchCount(FetchDescriptor<StoredSegment>()), sessions * segmentsPerBatch);
        // Continues from what is stored, because an unannounced batch is still there in the next
        // round.
        announcedTotal = sessions;
        container.reset();
    }
}
