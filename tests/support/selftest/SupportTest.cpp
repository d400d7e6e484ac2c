// The shared waiting and environment helpers.
#include "AwaitTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "Core/OffThread.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <stdexcept>

using namespace ovik::test;

namespace {

QCoro::Task<int> valueAfter(int ms, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    co_return value;
}

QCoro::Task<int> failingAt(bool beforeSuspending)
{
    if (beforeSuspending)
        throw std::runtime_error("early");
    co_await valueAfter(1, 0);
    throw std::runtime_error("late");
}

QCoro::Task<void> settingAfter(int ms, bool* flag)
{
    co_await valueAfter(ms, 0);
    *flag = true;
}

} // namespace

TEST(AwaitTask, ReturnsTheValueOrRethrowsTheErrorWhereverItIsThrown)
{
    EXPECT_EQ(awaitTask(valueAfter(5, 42)), 42);
    for (bool early : {true, false}) {
        try {
            awaitTask(failingAt(early));
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), early ? "early" : "late");
        }
    }
    bool set = false;
    awaitTask(settingAfter(5, &set));
    EXPECT_TRUE(set);
}

// Covers the stack where a waiter's locals were with a pattern, runs the
// event loop from inside that frame, and says whether the pattern survived.
[[gnu::noinline]] bool frameSurvivesEventLoop(int ms)
{
    volatile unsigned char frame[8192];
    for (auto& c : frame)
        c = 0x5a;
    waitUntil([] { return false; }, ms);
    for (auto& c : frame)
        if (c != 0x5a)
            return false;
    return true;
}

// Gives up waiting for a task from a frame well below the caller's, where
// frameSurvivesEventLoop() will lay its pattern next.
[[gnu::noinline]] void giveUpWaitingDeepInTheStack()
{
    volatile unsigned char padding[1024];
    padding[0] = 0;
    EXPECT_THROW(awaitTask(valueAfter(200, 1), 10), TaskTimeout);
    (void)padding[0];
}

// A task that outlives the wait finishes into state of its own, never into
// the frame of the waiter that gave up.
TEST(AwaitTask, ATaskThatOutlivesItsWaitWritesNothingIntoTheWaitersFrame)
{
    giveUpWaitingDeepInTheStack();
    EXPECT_TRUE(frameSurvivesEventLoop(600));
}

TEST(ScopedEnvironment, PutsBackEveryVariableAsItWas)
{
    qputenv("OVIK_TEST_SET", "before");
    qunsetenv("OVIK_TEST_UNSET");
    {
        ScopedEnvironment environment("OVIK_TEST_SET", "during");
        environment.set("OVIK_TEST_UNSET", "now set");
        environment.set("OVIK_TEST_SET", "again");
        environment.unset("OVIK_TEST_SET");
        EXPECT_FALSE(qEnvironmentVariableIsSet("OVIK_TEST_SET"));
        EXPECT_EQ(qgetenv("OVIK_TEST_UNSET"), "now set");
    }
    EXPECT_EQ(qgetenv("OVIK_TEST_SET"), "before");
    EXPECT_FALSE(qEnvironmentVariableIsSet("OVIK_TEST_UNSET"));
    qunsetenv("OVIK_TEST_SET");
}

TEST(ScopedEnvironment, ATimeZoneTakesEffectAtOnceAndEnds)
{
    const time_t moment = 1700000000;  // 2023-11-14 22:13:20 UTC
    auto localHour = [&] {
        std::tm parts{};
        localtime_r(&moment, &parts);
        return parts.tm_hour;
    };
    ScopedEnvironment utc("TZ", "UTC");
    EXPECT_EQ(localHour(), 22);
    {
        ScopedEnvironment seoul("TZ", "Asia/Seoul");
        EXPECT_EQ(localHour(), 7);
    }
    EXPECT_EQ(localHour(), 22);
}

// A case's fixture changes the environment only once the work a case before
// it left on the program's pools has ended: that work may read the
// environment (the sound server's client does, while it tries to connect),
// and the C library's reads take no lock.
TEST(ScopedEnvironment, WaitsForWorkLeftOnTheProgramsPoolsBeforeAChange)
{
    const QByteArray before = qgetenv("HOME");
    QSemaphore started;
    std::atomic<bool> changedUnderIt{false};
    QFuture<void> leftOver = QtConcurrent::run(&ovik::workPool(), [&] {
        started.release();
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < 1500) {
            if (qgetenv("HOME") != before) {
                changedUnderIt = true;
                return;
            }
            QThread::msleep(1);
        }
    });
    ASSERT_TRUE(started.tryAcquire(1, 30000));
    {
        TempHome home;
        EXPECT_TRUE(leftOver.isFinished()) << "the environment changed while the work ran";
        EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(home.home()));
    }
    leftOver.waitForFinished();
    EXPECT_FALSE(changedUnderIt);
    EXPECT_EQ(qgetenv("HOME"), before);
}
