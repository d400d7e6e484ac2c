/*
 * Connects a call to the sound server through two streams, each with its own callback. Microphone
 * samples go from the record stream through the slicer to the frame handler, under the converter
 * lock; the peer's audio goes through the ring, which the playback callback tops up through the
 * refill handler and then drains. Starting begins with a full stop, so a second start replaces the
 * first. The echo check comes last because it inspects the running record stream.
 */
#include "Calling/CallAudioEngine.h"

#include "Calling/CallError.h"
#include "Calling/CallTrace.h"
#include "Calling/CallWire.h"
#include "Capture/MicCapture.h"
#include "Platform/PulseAudio.h"

namespace ovik {

namespace {

PulseStreamOptions callStreamOptions(const char* name)
{
    PulseStreamOptions options;
    options.lowLatency = true;
    options.name = name;
    options.properties = {
        {QByteArray("media.role"), QByteArray("phone")},
        {QByteArray("filter.want"), QByteArray("echo-cancel")},
    };
    return options;
}

} // namespace

CallAudioEngine::CallAudioEngine(const QString& server)
    : m_server(server), m_playbackBuffer(playbackCapacity)
{
}

CallAudioEngine::~CallAudioEngine()
{
    stop();
}

bool CallAudioEngine::requestMicrophonePermission(const QString& server)
{
    return MicCapture::recordPermission(server);
}

void CallAudioEngine::start(FrameHandler onMicFrame, RefillHandler beforePlayback)
{
    // Ends the old streams first, so no callback of an earlier start is running while the handler
    // and the leftover samples are replaced below.
    stop();
    {
        std::lock_guard lock(m_converterLock);
        m_onMicFrame = std::move(onMicFrame);
        // Drops the part frame of an earlier call, which would otherwise open the first frame of
        // this one.
        m_pendingMicSamples.clear();
    }

    PulseSourceInfo mic;
    {
        // This connection serves only the lookup and closes with the block, before either stream
        // is opened.
        PulseConnection server(m_server);
        const auto source = server.source(server.defaultSourceName());
        if (!source || source->sampleRate <= 0)
            throw CallError::audioFormatUnavailable();
        mic = *source;
    }
    CallTrace::log([&] {
        return QStringLiteral("audio: mic %1Hz x%2").arg(QString::number(double(mic.sampleRate), 'f', 1)).arg(mic.channels);
    });

    const int rate = int(CallWire::sampleRate);
    // Both streams stay in locals until each has started: when the microphone's start throws,
    // unwinding destroys the playback stream too and the members stay empty.
    auto playback = std::make_unique<PulsePlaybackStream>(m_server);
    // The callback keeps this bare pointer, which holds because the ring is a member and stop()
    // destroys the stream before the ring goes away.
    CallRingBuffer* ring = &m_playbackBuffer;
    playback->start(QString(), rate, CallWire::channelCount, playbackTargetFrames, playbackRequestFrames,
                    [ring, refill = std::move(beforePlayback)](float* out, qsizetype frames) {
                        if (refill)
                            refill();
                        ring->read(out, std::size_t(frames));
                    },
                    [](const PulseError& e) {
                        CallTrace::log([&] { return QStringLiteral("audio: playback failed — ") + e.message(); });
                    },
                    callStreamOptions("OVIK call playback"));

    auto record = std::make_unique<PulseRecordStream>(m_server);
    // Records from the source whose rate was checked above, by name, instead of asking for the
    // default again, which may have changed since.
    record->start(mic.name, rate, CallWire::channelCount, micFragmentFrames,
                  [this](const float* samples, qsizetype frames) { handleMicrophoneSamples(samples, frames); },
                  [](const PulseError& e) {
                      CallTrace::log([&] { return QStringLiteral("audio: microphone failed — ") + e.message(); });
                  },
                  callStreamOptions("OVIK call microphone"));
    m_playback = std::move(playback);
    m_record = std::move(record);

    // Must follow the move into m_record, whose index the check reads.
    m_voiceProcessing = checkEchoCancellation();
    if (m_voiceProcessing)
        CallTrace::log([] { return QStringLiteral("audio: voice processing enabled"); });
    else
        CallTrace::log([] {
            return QStringLiteral("audio: voice processing unavailable — the sound server applied no echo-cancel filter");
        });
    CallTrace::log([] { return QStringLiteral("audio: engine started"); });
}

bool CallAudioEngine::checkEchoCancellation()
{
    const auto index = m_record ? m_record->sourceOutputIndex() : std::nullopt;
    if (!index)
        return false;
    try {
        PulseConnection server(m_server);
        std::optional<uint32_t> sourceIndex;
        // Looks up where the server has our stream now, which can differ from the source it was
        // opened on once a filter has moved it.
        for (const auto& o : server.sourceOutputs()) {
            if (o.index == *index)
                sourceIndex = o.sourceIndex;
        }
        if (!sourceIndex)
            return false;
        for (const auto& s : server.sources()) {
            if (s.index == *sourceIndex)
                return s.driver.contains(QLatin1String("echo-cancel"));
        }
    } catch (const PulseError&) {
    }
    // A server that cannot be asked counts as one without echo cancellation, so the call goes on
    // and only the trace tells.
    return false;
}

void CallAudioEngine::stop()
{
    const bool wasRunning = m_record || m_playback;
    // The streams go before the ring is reset, because the playback callback reads the ring for as
    // long as its stream lives.
    m_record.reset();
    m_playback.reset();
    m_playbackBuffer.reset();
    if (wasRunning)
        CallTrace::log([] { return QStringLiteral("audio: engine stopped"); });
}

void CallAudioEngine::handleMicrophoneSamples(const float* samples, qsizetype count)
{
    std::lock_guard lock(m_converterLock);
    // A delivery of 960 samples makes two frames; 1000 make two and leave 40 for the next. The
    // handler runs with the lock held, so it must not call start(), which takes the same
    // non-recursive mutex.
    m_pendingMicSamples.push(samples, count, [this](std::span<const float> frame) {
        if (m_onMicFrame)
            m_onMicFrame(frame);
    });
}

bool CallAudioEngine::enqueuePlayback(std::span<const float> samples)
{
    return m_playbackBuffer.write(samples.data(), samples.size());
}

bool CallAudioEngine::enqueueSilence(int frames)
{
    // The sign is tested before the cast, which would turn -1 into an enormous count.
    return frames >= 0 && m_playbackBuffer.writeSilence(std::size_t(frames));
}

double CallAudioEngine::bufferedMilliseconds() const
{
    // At 48 kHz, 960 waiting samples are 20 ms.
    return double(m_playbackBuffer.availableToRead()) / CallWire::sampleRate * 1000.0;
}

std::optional<int64_t> CallAudioEngine::captureLatencyMicros() const
{
    return m_record ? m_record->latencyMicros() : std::nullopt;
}

std::optional<int64_t> CallAudioEngine::playbackLatencyMicros() const
{
    return m_playback ? m_playback->latencyMicros() : std::nullopt;
}

} // namespace ovik
