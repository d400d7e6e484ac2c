/*
 * Support for tests of the recording engine: it runs coroutines to their end from plain test code,
 * stands in for audio capture and live transcription, and gives tests a fixture with its own home
 * and store. A start on the fake engine yields a session that the test also reaches through
 * `last`, to script its stop. The fake transcriber reads each channel's buffers on a thread, while
 * the test pushes the segments itself. Part of the state is process-wide, so the fixture resets it
 * around each test.
 */
#pragma once

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/Latch.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RecordingCoordinator.h"
#include "Capture/CaptureError.h"
#include "Capture/CaptureSession.h"
#include "Capture/CapturedBufferStream.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/Summarizer.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Transcribe/Transcriber.h"

#include "ManualClock.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace ovik::test {

// Runs a task to its end while the event loop runs and returns its result.
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 120000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            // An exception has to be caught here so that `done` is still set; otherwise a failing
            // task would look like one that ran into the timeout. It is thrown again below, in the
            // caller's own stack.
            error = std::current_exception();
        }
        done = true;
    };
    // QCoro starts a task at once, so `done` may already be true before the wait begins. The
    // closure has a name because the coroutine reads its captures through it after each
    // suspension.
    auto running = runner();
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// Tasks without a result need their own overload, since there is no std::optional<void> to hold
// one.
inline void awaitTask(QCoro::Task<> task, int timeoutMs = 120000)
{
    bool done = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
}

// Starts a task and lets it run on its own; `done` tells when it finished.
template <typename T>
struct Running {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
    bool done() const { return *finished; }
    // Valid only once done() is true; before that the optional is empty.
    const T& value() const { return **result; }
};

template <typename T>
Running<T> launch(QCoro::Task<T> task)
{
    Running<T> running;
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine frame. The closure itself is gone after this statement, so a capture would dangle
    // at the first suspension. The shared pointers in `r` let the coroutine and the returned
    // Running see the same result.
    [](QCoro::Task<T> t, Running<T> r) -> QCoro::Task<> {
        r.result->emplace(co_await t);
        *r.finished = true;
    }(std::move(task), running);
    return running;
}

// A capture whose stop the test scripts: it succeeds with the files the test
// names, fails, or hangs until released.
class FakeCaptureSession : public CaptureSession {
public:
    enum class StopMode { succeed, fail, hang };

    explicit FakeCaptureSession(CaptureConfig config) : config(std::move(config)) {}

    CaptureConfig config;
    std::shared_ptr<CapturedBufferStream> stream = std::make_shared<CapturedBufferStream>();
    StopMode stopMode = StopMode::succeed;
    CaptureArtifacts artifacts;
    std::shared_ptr<Latch> release = std::make_shared<Latch>();
    int stopCalls = 0;

    std::shared_ptr<CapturedBufferStream> buffers() const override { return stream; }

    QCoro::Task<CaptureArtifacts> stop() override
    {
        ++stopCalls;
        // Everything used after the wait is copied first, so the script is fixed at the moment of
        // the call: changing stopMode or artifacts during a hang does not alter that stop, and
        // nothing after the wait touches the session.
        const StopMode mode = stopMode;
        const CaptureArtifacts result = artifacts;
        auto gate = release;
        auto s = stream;
        // A released hang goes on as a success, because `mode` is still hang and the failure check
        // passes it by.
        if (mode == StopMode::hang)
            co_await gate->wait();
        if (mode == StopMode::fail)
            throw CaptureError(CaptureError::deviceStartFailed);
        // Reached only on success; a failed stop leaves the buffer stream unfinished.
        s->finish();
        co_return result;
    }

    // A channel file of the given length in seconds (silence, as WAV data).
    QString writeChannelFile(CaptureChannel channel, double seconds = 2.0)
    {
        QDir().mkpath(config.outputDirectory);
        const QString path = config.outputDirectory + QLatin1Char('/') + audioFileName(channel);
        QProcess sox;
        // sox makes silence from its null input, cut to the wanted length, as 16 kHz mono. The
        // explicit wav type keeps the format independent of the file name's extension.
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                          QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-t"),
                                          QStringLiteral("wav"), path, QStringLiteral("trim"),
                                          QStringLiteral("0"), QString::number(seconds)});
        sox.waitForFinished(30000);
        artifacts.files.insert(channel, path);
        // Channels run side by side, so the longest file counts, not the sum: files of 2 s and 3.5
        // s give 3.5.
        artifacts.duration = std::max(artifacts.duration, seconds);
        return path;
    }
};

class FakeCaptureEngine : public AudioCaptureEngine {
public:
    QSet<CaptureChannel> supportedChannels() const override
    {
        return {CaptureChannel::microphone, CaptureChannel::systemAudio};
    }

    QCoro::Task<std::shared_ptr<CaptureSession>> start(CaptureConfig config) override
    {
        // Noted before the gate and the failure check, so a test can see the request while the
        // start is still held, and failed starts are listed too.
        configs.append(config);
        auto gate = startGate;
        if (gate)
            co_await gate->wait();
        // Read after the gate, so a test may still decide on failure while the start is waiting.
        if (failStart)
            throw CaptureError(CaptureError::microphonePermissionDenied);
        // A static flag, rewritten by each start that gets this far. With fallBackToMic set, a
        // request for the microphone alone still gives false.
        MeetingCaptureEngine::systemAudioFailed = fallBackToMic && config.channels.contains(CaptureChannel::systemAudio);
        QDir().mkpath(config.outputDirectory);
        last = std::make_shared<FakeCaptureSession>(config);
        // (QCoro moves from an lvalue of another type given to co_return.)
        co_return std::shared_ptr<CaptureSession>(last);
    }

    QList<CaptureConfig> configs;
    std::shared_ptr<Latch> startGate;
    bool failStart = false;
    bool fallBackToMic = false;
    std::shared_ptr<FakeCaptureSession> last;
};

// A live transcriber whose results the test hands in per channel. It ends a
// channel's results once that channel's buffers have ended, unless told to
// hang.
class FakeLiveTranscriber : public LiveTranscriber, public std::enable_shared_from_this<FakeLiveTranscriber> {
public:
    struct Channel {
        std::shared_ptr<CapturedBufferQueue> buffers;
        std::shared_ptr<LiveSegmentStream> results;
        // Atomic because the channel's thread counts while the test thread reads.
        std::atomic<int> buffersRead{0};
    };

    explicit FakeLiveTranscriber(QList<QString> vocabulary = {}) : vocabulary(std::move(vocabulary)) {}
    ~FakeLiveTranscriber() override
    {
        // A thread leaves its loop only when take() yields nothing, so the buffers must have ended
        // before destruction or the join blocks. hangAfterInput does not matter here: it holds
        // back the end of the results, not of the thread.
        for (auto& t : m_threads)
            t.join();
    }

    QList<QString> vocabulary;
    bool hangAfterInput = false;
    // Whether the device has a model for the locale asked for.
    bool hasModel = true;
    QHash<CaptureChannel, std::shared_ptr<Channel>> channels;
    QList<SpeechLocale> locales;

    std::shared_ptr<LiveSegmentStream> transcribe(std::shared_ptr<CapturedBufferQueue> buffers, CaptureChannel channel,
                                                  SpeechLocale locale) override
    {
        auto c = std::make_shared<Channel>();
        c->buffers = buffers;
        c->results = std::make_shared<LiveSegmentStream>();
        // A second call for the same channel replaces the entry, and push() then reaches the new
        // results; the earlier thread keeps its own Channel alive through its copy.
        channels.insert(channel, c);
        locales.append(locale);
        // Copied so that the thread does not read the member; later changes affect only later
        // calls.
        const bool hang = hangAfterInput;
        m_threads.emplace_back([c, hang] {
            while (c->buffers->take())
                ++c->buffersRead;
            if (!hang)
                c->results->finish();
        });
        return c->results;
    }

    bool supports(const SpeechLocale&) const override { return hasModel; }

    int buffersRead(CaptureChannel channel) const
    {
        const auto it = channels.constFind(channel);
        // -1 means the channel was not transcribed at all, 0 that no buffer has been read yet.
        return it == channels.constEnd() ? -1 : it.value()->buffersRead.load();
    }

    void push(CaptureChannel channel, const QString& text, double start, bool isVolatile = false,
              QUuid id = QUuid::createUuid())
    {
        // The channel must have been passed to transcribe() before, as the lookup otherwise gives
        // a null pointer. Each segment lasts one second: start 3 ends at 4.
        channels.value(channel)->results->push(LiveSegment{id, channel, text, start, start + 1, isVolatile});
    }

private:
    std::vector<std::thread> m_threads;
};

// A home with a store file, fake services and a controllable clock for the
// recording engine's tests.
class RecordingTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the paths below are built from its home.
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        UserDefaults::standard().setString(QStringLiteral("transcribeLocale"), QStringLiteral("en-US"));
        QDir().mkpath(home().dataHome() + QStringLiteral("/OvikVoiceBeta"));
        storePath = home().dataHome() + QStringLiteral("/OvikVoiceBeta/test.store");
        container = ModelContainer::open(storePath);
        FinalPassRunner::resetOutlets();
        FinalPassRunner::inFlight().clear();
        PassRetryScheduler::shared().forgetFailures();
        MeetingCaptureEngine::systemAudioFailed = false;
    }
    void TearDown() override
    {
        // Outlets can hold lambdas that capture the fixture, so they are dropped before it goes
        // away.
        FinalPassRunner::resetOutlets();
        FinalPassRunner::inFlight().clear();
        PassRetryScheduler::shared().forgetFailures();
        // The store is closed before the base tears down the home its file lies in.
        container.reset();
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    ModelContext* context() { return container->mainContext(); }

    QStringList traceLines() const
    {
        QFile file(TraceLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const qsizetype blank = line.indexOf(' ');
            // Cuts the line after its first blank, so tests compare text without the leading
            // field. A line without a blank stays whole, as indexOf gives -1 and the cut starts at
            // 0.
            lines << QString::fromUtf8(line.mid(blank + 1));
        }
        return lines;
    }

    QList<RecordingSession*> sessions()
    {
        return context()->fetch(FetchDescriptor<RecordingSession>());
    }

    // Makes every save of a recording into the store file fail until undone.
    void refuseSaves(bool refuse)
    {
        // Triggers are part of the database file, so ones made over this second connection also
        // act on the container's. Calls must alternate: creating them twice, or dropping them when
        // absent, fails the expectation below. Deletes still go through.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
        const char* sql = refuse
            ? "CREATE TRIGGER refuse_insert BEFORE INSERT ON RecordingSession BEGIN SELECT RAISE(ABORT, 'refused'); END;"
              "CREATE TRIGGER refuse_update BEFORE UPDATE ON RecordingSession BEGIN SELECT RAISE(ABORT, 'refused'); END;"
            : "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Writes the voice keys file the default account reads its keys from.
    void setKeys(std::optional<QString> openAI, std::optional<QString> anthropic)
    {
        // Built anew on each call: an account given as nullopt has no entry, whatever an earlier
        // call wrote, and two of them give an empty object.
        QJsonObject keys;
        if (openAI)
            keys.insert(QStringLiteral("openAI"), *openAI);
        if (anthropic)
            keys.insert(QStringLiteral("anthropic"), *anthropic);
        home().writeFile(QStringLiteral(".ovik/voice-keys.json"), QJsonDocument(keys).toJson());
    }

    QString storePath;
    std::unique_ptr<ModelContainer> container;
    ManualClock clock;
};

} // namespace ovik::test
