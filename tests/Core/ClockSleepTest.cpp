// The clock's sleep ends when its time passes, or at once when its context is
// destroyed first, so that a task sleeping on an object that goes is not left
// suspended (holding its frame) for the rest of the process.
#include "Core/Clock.h"

#include "AwaitTask.h"
#include "ManualClock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace ovik;
using namespace ovik::test;

namespace {

struct Outcome {
    bool ended = false;
    std::optional<bool> contextThere;  // seen by the task as it goes on
};

// The pattern of the program's own loops: sleep, then look whether the
// context is still there before going on.
QCoro::Task<> sleepThenLook(QObject* context, double seconds, std::shared_ptr<Outcome> outcome)
{
    QPointer<QObject> guard(context);
    QCoro::Task<> sleeping = Clock::shared().sleep(seconds, context);
    co_await sleeping;
    outcome->contextThere = !guard.isNull();
    outcome->ended = true;
}

} // namespace

TEST(ClockSleep, ADestroyedContextEndsTheSleepAtOnceWithEitherClock)
{
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clock" : "system clock");
        std::optional<ManualClock> clock;
        if (manual)
            clock.emplace();
        auto outcome = std::make_shared<Outcome>();
        {
            QObject context;
            sleepThenLook(&context, 3600, outcome);
            EXPECT_FALSE(outcome->ended);
        }
        EXPECT_TRUE(outcome->ended) << "the context's destructor resumes the task";
        EXPECT_EQ(outcome->contextThere, false);
        if (clock) {
            EXPECT_EQ(clock->pendingCount(), 0);
        }
    }
}

TEST(ClockSleep, TheTimePassingResumesOnceAndTheContextsEndLaterDoesNothing)
{
    ManualClock clock;
    auto outcome = std::make_shared<Outcome>();
    auto context = std::make_unique<QObject>();
    sleepThenLook(context.get(), 10, outcome);
    clock.advance(9);
    EXPECT_FALSE(outcome->ended);
    clock.advance(1);
    ASSERT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->contextThere, true);
    *outcome = Outcome{};
    context.reset();
    EXPECT_FALSE(outcome->ended) << "nothing is resumed a second time";
}

TEST(ClockSleep, TheSystemClocksTimerEndsTheSleep)
{
    QObject context;
    awaitTask(Clock::shared().sleep(0.02, &context));
    EXPECT_FALSE(context.findChild<QTimer*>() && context.findChild<QTimer*>()->isActive());
}
