// Blocking work handed to a pool: its value or its error comes back to the
// awaiting task, and background work yields the processor to the rest of
// the program.
#include "Core/OffThread.h"

#include "AwaitTask.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

using namespace ovik;
using namespace ovik::test;

namespace {

struct Seen {
    int niceness = 0;
    bool otherThread = false;
};

int myNiceness()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

} // namespace

TEST(OffThread, BackgroundWorkRunsBelowTheCallersPriorityAndOtherWorkAtIt)
{
    const int mine = myNiceness();
    QThread* caller = QThread::currentThread();
    const auto look = [caller] { return Seen{myNiceness(), QThread::currentThread() != caller}; };

    // Several at once, so that more than one of the pool's threads serves.
    std::vector<QCoro::Task<Seen>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(runInBackground<Seen>(look));
    for (auto& task : running) {
        const Seen background = awaitTask(std::move(task));
        EXPECT_TRUE(background.otherThread);
        EXPECT_EQ(background.niceness, std::min(mine + backgroundNiceness, 19));
    }

    const Seen plain = awaitTask(runOffThread<Seen>(look));
    EXPECT_TRUE(plain.otherThread);
    EXPECT_EQ(plain.niceness, mine) << "the work pool keeps the program's priority";
    EXPECT_EQ(myNiceness(), mine) << "the caller's own priority is untouched";
}

TEST(OffThread, TheWorksValueAndErrorComeBackUnchanged)
{
    EXPECT_EQ(awaitTask(runInBackground<QString>([] { return QStringLiteral("done"); })), QStringLiteral("done"));
    try {
        awaitTask(runInBackground<int>([]() -> int { throw std::invalid_argument("bad input"); }));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "bad input");
    }
}

// Qt's own work on its global pool (the software renderer's image scaling,
// which a frame waits for) still runs while every thread of the program's
// work is busy.
TEST(OffThread, WorkThatBlocksLeavesQtsGlobalPoolFree)
{
    QThreadPool* global = QThreadPool::globalInstance();
    const int held = std::max(global->maxThreadCount(), 2);
    QSemaphore started;
    QSemaphore release;
    std::vector<QCoro::Task<bool>> blocking;
    for (int i = 0; i < held; ++i)
        blocking.push_back(runOffThread<bool>([&started, &release, global] {
            started.release();
            const bool onGlobal = global->contains(QThread::currentThread());
            release.acquire();
            return onGlobal;
        }));
    // As many as the program's pool runs at once (the rest wait their turn).
    EXPECT_TRUE(started.tryAcquire(std::min(held, workPool().maxThreadCount()), 30000));

    QFuture<bool> drawing = QtConcurrent::run(global, [] { return true; });
    const bool ranMeanwhile = waitUntil([&] { return drawing.isFinished(); }, 10000);
    release.release(held);
    for (auto& task : blocking)
        EXPECT_FALSE(awaitTask(std::move(task))) << "the work ran on Qt's global pool";
    drawing.waitForFinished();
    EXPECT_TRUE(ranMeanwhile) << "Qt's global pool waited for the program's blocking work";
}

// What ends the program's state under its pools (the end of the program, a
// change of the environment) first waits for the work on both, also for work
// that one hands to the other as it ends, and gives up at its limit.
TEST(OffThread, FinishingPoolWorkWaitsForBothPoolsUpToItsLimit)
{
    QSemaphore release;
    std::atomic<int> ended{0};
    QFuture<void> handed;
    QFuture<void> work = QtConcurrent::run(&workPool(), [&] {
        release.acquire();
        ++ended;
    });
    QFuture<void> background = QtConcurrent::run(&backgroundPool(), [&] {
        release.acquire();
        ++ended;
        // Handed to the work pool once the wait for that pool is likely over.
        work.waitForFinished();
        QThread::msleep(100);
        handed = QtConcurrent::run(&workPool(), [&] {
            QThread::msleep(100);
            ++ended;
        });
    });
    EXPECT_FALSE(finishPoolWork(50)) << "both are held";
    EXPECT_EQ(ended, 0);

    release.release(2);
    EXPECT_TRUE(finishPoolWork(60000));
    EXPECT_EQ(ended, 3);
    EXPECT_TRUE(work.isFinished());
    EXPECT_TRUE(background.isFinished());
    EXPECT_TRUE(handed.isFinished());

    // Nothing left: true at once, and both pools take work again.
    EXPECT_TRUE(finishPoolWork(0));
    EXPECT_EQ(awaitTask(runOffThread<int>([] { return 7; })), 7);
    EXPECT_EQ(awaitTask(runInBackground<int>([] { return 8; })), 8);
}
