#pragma once

#include "Core/CaptureTypes.h"

#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace ovik {

class CapturedBufferStream;

// A running capture: the buffers it writes, and its stop.
class CaptureSession {
public:
    virtual ~CaptureSession();
    // Every written buffer, in order per channel; ends when the session stops.
    virtual std::shared_ptr<CapturedBufferStream> buffers() const = 0;
    // Stops capturing and completes every channel file before it returns
    // them. Throws CaptureError formatUnavailable when no file was written.
    virtual QCoro::Task<CaptureArtifacts> stop() = 0;
};

// Records into one audio file per channel.
class AudioCaptureEngine {
public:
    virtual ~AudioCaptureEngine();
    virtual QSet<CaptureChannel> supportedChannels() const = 0;
    // Throws CaptureError (or the sound server's error) when the capture
    // cannot start; a failed start leaves nothing running.
    virtual QCoro::Task<std::shared_ptr<CaptureSession>> start(CaptureConfig config) = 0;
};

// The session of both engines. The stop action, supplied by the engine,
// owns the capture objects, so that they live as long as the session.
class ActiveCaptureSession final : public CaptureSession {
public:
    using StopAction = std::function<CaptureArtifacts()>;

    explicit ActiveCaptureSession(StopAction onStop = {});
    ~ActiveCaptureSession() override;

    std::shared_ptr<CapturedBufferStream> buffers() const override { return m_buffers; }
    // The producing end, for the capture threads.
    const std::shared_ptr<CapturedBufferStream>& continuation() const { return m_buffers; }

    void setStopAction(StopAction onStop) { m_onStop = std::move(onStop); }

    // Runs the stop action; when it succeeds finishes the stream and returns
    // the artifacts. When it fails the error passes on and the stream stays
    // open.
    QCoro::Task<CaptureArtifacts> stop() override;

private:
    std::shared_ptr<CapturedBufferStream> m_buffers;
    StopAction m_onStop;
};

// Microphone plus the audio other applications play (the default sink's
// monitor). System audio that cannot be captured falls back to the
// microphone alone.
class MeetingCaptureEngine final : public AudioCaptureEngine {
public:
    // Whether the last meeting start asked for system audio but fell back to
    // the microphone only. Touched only by start, on the caller's thread.
    static inline bool systemAudioFailed = false;

    QSet<CaptureChannel> supportedChannels() const override;
    QCoro::Task<std::shared_ptr<CaptureSession>> start(CaptureConfig config) override;
};

// The microphone alone.
class MicOnlyCaptureEngine final : public AudioCaptureEngine {
public:
    QSet<CaptureChannel> supportedChannels() const override;
    QCoro::Task<std::shared_ptr<CaptureSession>> start(CaptureConfig config) override;
};

} // namespace ovik
