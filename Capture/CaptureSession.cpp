/*
 * Starts recordings and hands back sessions that can be stopped once the caller is done. A meeting
 * records the microphone and, when asked for and possible, the system audio; the other engine
 * records the microphone alone. Captured buffers flow from the microphone or the tap into the
 * session's stream, while the session's stop action owns the capture objects, shuts them down and
 * returns files and duration. stop() runs that action on a worker thread and then ends the stream.
 */
#include "Capture/CaptureSession.h"

#include "Capture/CaptureError.h"
#include "Capture/CaptureTrace.h"
#include "Capture/CapturedBufferStream.h"
#include "Capture/ChannelWriter.h"
#include "Capture/MicCapture.h"
#include "Capture/SystemAudioTap.h"
#include "Core/OffThread.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <variant>

namespace ovik {

CaptureSession::~CaptureSession() = default;
AudioCaptureEngine::~AudioCaptureEngine() = default;

// ---------------------------------------------------------------------------

ActiveCaptureSession::ActiveCaptureSession(StopAction onStop)
    : m_buffers(std::make_shared<CapturedBufferStream>()), m_onStop(std::move(onStop))
{
}

ActiveCaptureSession::~ActiveCaptureSession() = default;

QCoro::Task<CaptureArtifacts> ActiveCaptureSession::stop()
{
    if (!m_onStop)
        throw CaptureError(CaptureError::formatUnavailable);
    // Stopping waits for the sound server and completes the files: a worker
    // thread does it, so that the caller's thread (the GUI's) goes on and a
    // caller can give up on a stop that hangs. Nothing of `this` is touched
    // after the wait, so the session may be released meanwhile.
    std::shared_ptr<CapturedBufferStream> buffers = m_buffers;
    using Outcome = std::variant<CaptureArtifacts, std::exception_ptr>;
    // Holds its own copy of the action and thus of the capture objects behind it. An exception
    // comes back as a value and is thrown again in the awaiting coroutine.
    auto job = [action = m_onStop]() -> Outcome {
        try {
            return action();
        } catch (...) {
            return std::current_exception();
        }
    };
    // Kept out of the co_await expression: GCC 12 mishandles temporaries there.
    // On the program's own pool: a stop that hangs must not hold Qt's
    // global pool, which the window's drawing waits for.
    QFuture<Outcome> future = QtConcurrent::run(&workPool(), std::move(job));
    const Outcome outcome = co_await future;
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    // Ended only after the action, because buffers may arrive until capture has been stopped.
    buffers->finish();
    co_return std::get<CaptureArtifacts>(outcome);
}

// ---------------------------------------------------------------------------

namespace {

// What a meeting session owns. Released in an order that stops every
// producer before the writers it feeds are completed.
struct MeetingParts {
    // Declared first and so destroyed last: the tap's callback writes through a plain pointer to
    // it.
    std::unique_ptr<ChannelWriter> systemWriter;
    std::unique_ptr<MicCapture> mic;
    std::unique_ptr<SystemAudioTap> tap;

    // Covers sessions dropped without a stop and starts that threw. After a normal stop it repeats
    // the same calls, so teardown(), stop() and finish() must accept that.
    ~MeetingParts()
    {
        if (tap)
            tap->teardown();
        if (mic)
            mic->stop();
        if (systemWriter)
            systemWriter->finish();
    }
};

// mkpath() makes missing parents and also accepts an existing folder; an empty path is refused
// before it.
void makeOutputDirectory(const QString& dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw CaptureError::fileCreation(QStringLiteral("cannot create the folder ") + dir);
}

// The handler shares the stream, so it stays valid even if the session is released first.
MicCapture::BufferHandler pushInto(std::shared_ptr<CapturedBufferStream> stream)
{
    return [stream = std::move(stream)](CaptureChannel channel, const PcmBufferPtr& buffer, double elapsed) {
        stream->push(CapturedBuffer{channel, buffer, elapsed});
    };
}

// System audio is optional here: a CaptureError from the tap or its writer is logged and the
// recording goes on with the microphone alone. A microphone failure ends the start with an
// exception.
std::shared_ptr<CaptureSession> startMeeting(const CaptureConfig& config)
{
    if (!MicCapture::recordPermission()) {
        CaptureTrace::log(QStringLiteral("meeting start: mic permission denied"));
        throw CaptureError(CaptureError::microphonePermissionDenied);
    }
    makeOutputDirectory(config.outputDirectory);

    auto parts = std::make_shared<MeetingParts>();
    parts->mic = std::make_unique<MicCapture>();
    MeetingCaptureEngine::systemAudioFailed = false;

    if (config.channels.contains(CaptureChannel::systemAudio)) {
        auto tap = std::make_unique<SystemAudioTap>();
        try {
            tap->create();
            const auto& format = tap->streamDescription();
            if (!format || !format->isValid())
                throw CaptureError(CaptureError::formatUnavailable);
            parts->systemWriter = std::make_unique<ChannelWriter>(CaptureChannel::systemAudio,
                                                                  config.outputDirectory, *format);
            // Moved last, so that the catch block still holds the tap when an earlier step threw.
            parts->tap = std::move(tap);
            CaptureTrace::log(QStringLiteral("meeting start: system-audio tap active"));
        } catch (const CaptureError& e) {
            CaptureTrace::log(QStringLiteral("meeting start: system-audio tap failed (") + e.describe()
                              + QStringLiteral(") — mic-only"));
            tap->teardown();
            tap.reset();
            MeetingCaptureEngine::systemAudioFailed = true;
        }
    }

    // The session's action owns the parts, and the parts know only the stream, not the session;
    // otherwise the two would keep each other alive.
    auto session = std::make_shared<ActiveCaptureSession>();
    session->setStopAction([parts]() {
        // The tap goes first, so it no longer feeds the writer when that is finished.
        if (parts->tap)
            parts->tap->teardown();
        CaptureArtifacts artifacts;
        if (const auto mic = parts->mic->stop()) {
            artifacts.files.insert(CaptureChannel::microphone, mic->first);
            artifacts.duration = mic->second;
        }
        if (parts->systemWriter) {
            parts->systemWriter->finish();
            artifacts.files.insert(CaptureChannel::systemAudio, parts->systemWriter->fileURL());
            // The longer channel counts: 61.2 s of microphone and 60.8 s of system audio give
            // 61.2.
            artifacts.duration = std::max(artifacts.duration, parts->systemWriter->secondsWritten());
        }
        if (artifacts.files.isEmpty())
            throw CaptureError(CaptureError::formatUnavailable);
        return artifacts;
    });

    if (parts->tap && parts->systemWriter) {
        ChannelWriter* writer = parts->systemWriter.get();
        auto stream = session->continuation();
        try {
            // Captures the writer as a plain pointer: holding the parts here would make them own
            // themselves through the tap.
            parts->tap->start([writer, stream](const PcmBufferPtr& buffer) {
                if (auto written = writer->write(buffer))
                    stream->push(std::move(*written));
            });
        } catch (const CaptureError& e) {
            CaptureTrace::log(QStringLiteral("meeting start: tap IO failed (") + e.describe()
                              + QStringLiteral(") — mic-only"));
            parts->tap->teardown();
            MeetingCaptureEngine::systemAudioFailed = true;
        }
    }

    // A failure here releases the session and with it the tap and writers.
    parts->mic->start(config.outputDirectory, pushInto(session->continuation()));
    CaptureTrace::log(QStringLiteral("meeting start: mic running"));
    return session;
}

std::shared_ptr<CaptureSession> startMicOnly(const CaptureConfig& config)
{
    if (!MicCapture::recordPermission())
        throw CaptureError(CaptureError::microphonePermissionDenied);
    makeOutputDirectory(config.outputDirectory);
    auto mic = std::make_shared<MicCapture>();
    // The action keeps the microphone alive for the session; without a file there is nothing to
    // return, so the stop throws.
    auto session = std::make_shared<ActiveCaptureSession>([mic]() {
        const auto file = mic->stop();
        if (!file)
            throw CaptureError(CaptureError::formatUnavailable);
        CaptureArtifacts artifacts;
        artifacts.files.insert(CaptureChannel::microphone, file->first);
        artifacts.duration = file->second;
        return artifacts;
    });
    mic->start(config.outputDirectory, pushInto(session->continuation()));
    return session;
}

} // namespace

QSet<CaptureChannel> MeetingCaptureEngine::supportedChannels() const
{
    return {CaptureChannel::microphone, CaptureChannel::systemAudio};
}

QCoro::Task<std::shared_ptr<CaptureSession>> MeetingCaptureEngine::start(CaptureConfig config)
{
    // There is no co_await in it, so the start does its work without suspending, on the caller's
    // thread; an exception reaches whoever awaits the task.
    co_return startMeeting(config);
}

QSet<CaptureChannel> MicOnlyCaptureEngine::supportedChannels() const
{
    return {CaptureChannel::microphone};
}

QCoro::Task<std::shared_ptr<CaptureSession>> MicOnlyCaptureEngine::start(CaptureConfig config)
{
    co_return startMicOnly(config);
}

} // namespace ovik
