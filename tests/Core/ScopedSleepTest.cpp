// A pause that belongs to an owner: it ends when its time has passed, or
// early (and false) when the owner goes or the application quits, so that
// no task is left waiting for good.
#include "Core/ScopedSleep.h"

#include "Core/HttpUpload.h"
#include "Core/PlatformErrors.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace ovik;
using namespace ovik::test;
using namespace std::chrono_literals;

namespace {

// A task left to run on its own, the way the program starts them: it
// records how its pause ended and that it ran to its end.
struct Outcome {
    std::optional<bool> elapsed;
    bool ended = false;
};

QCoro::Task<> pauseOnce(QObject* owner, std::chrono::milliseconds duration, std::shared_ptr<Outcome> outcome)
{
    QCoro::Task<bool> pause = sleepWithin(owner, duration);
    outcome->elapsed = co_await std::move(pause);
    outcome->ended = true;
}

struct RequestOutcome {
    bool ended = false;
    bool failed = false;
};

QCoro::Task<> sendOnce(QNetworkAccessManager& network, UploadRequest upload, std::shared_ptr<RequestOutcome> outcome)
{
    try {
        QCoro::Task<UploadResult> sending = HttpUpload::uploadWithCurlFallback(network, std::move(upload), "{}");
        co_await std::move(sending);
    } catch (const UrlError&) {
        outcome->failed = true;
    }
    outcome->ended = true;
}

} // namespace

TEST(ScopedSleep, EndsWhenTheTimeHasPassed)
{
    QObject owner;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(awaitTask(sleepWithin(&owner, 50ms)));
    EXPECT_GE(clock.elapsed(), 45);
    // The timer that timed out is deleted later, from the event loop, not
    // inside its own signal: the task can end before that has happened.
    EXPECT_TRUE(waitUntil([&] { return owner.children().isEmpty(); })) << "the timer is gone once the pause is over";
}

TEST(ScopedSleep, EndsAtOnceAndFalseWhenTheOwnerGoesFirst)
{
    auto outcome = std::make_shared<Outcome>();
    {
        QObject owner;
        pauseOnce(&owner, 1h, outcome);
        EXPECT_FALSE(outcome->ended);
    }
    EXPECT_TRUE(outcome->ended) << "the owner's destructor resumes the task";
    EXPECT_EQ(outcome->elapsed, false);
}

TEST(ScopedSleep, WithoutAnOwnerThereIsNoPause)
{
    EXPECT_FALSE(awaitTask(sleepWithin(nullptr, 1h)));
}

TEST(ScopedSleep, OnePauseOfManyEndingLeavesTheOthersWaiting)
{
    QObject owner;
    auto shortOne = std::make_shared<Outcome>();
    auto longOne = std::make_shared<Outcome>();
    pauseOnce(&owner, 10ms, shortOne);
    pauseOnce(&owner, 1h, longOne);
    ASSERT_TRUE(waitUntil([&] { return shortOne->ended; }));
    EXPECT_EQ(shortOne->elapsed, true);
    EXPECT_FALSE(longOne->ended);
}

// Last: the quit stays seen for the rest of the program. What is under way
// as the application's event loop ends for good ends with it: a pause (early,
// and false) and a request to a server that has not answered (with a
// transport error), instead of leaving their tasks suspended until exit; a
// request asked for after that is refused at once.
TEST(ScopedSleep, EndsFalseWhenTheApplicationQuits)
{
    EXPECT_FALSE(quitHasBegun());
    QObject owner;
    auto outcome = std::make_shared<Outcome>();
    pauseOnce(&owner, 1h, outcome);

    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpReply slow = HttpReply::json("{}");
    slow.delayMs = 3600 * 1000;
    server.on("POST", "/slow", slow);
    QNetworkAccessManager network;
    auto request = std::make_shared<RequestOutcome>();
    UploadRequest upload;
    upload.url = server.url(QStringLiteral("/slow"));
    sendOnce(network, upload, request);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    // The application's event loop ends (as at a quit) while both run.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->elapsed, false);
    EXPECT_EQ(owner.findChild<QTimer*>(), nullptr) << "the timer went with the quit";
    EXPECT_TRUE(quitHasBegun());
    EXPECT_TRUE(request->ended) << "the request was aborted at the quit";
    EXPECT_TRUE(request->failed);

    // A request asked for after the quit fails at once, unsent.
    auto late = std::make_shared<RequestOutcome>();
    sendOnce(network, upload, late);
    EXPECT_TRUE(late->ended);
    EXPECT_TRUE(late->failed);
    EXPECT_EQ(server.requests().size(), 1);
}
