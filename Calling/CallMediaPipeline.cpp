/*
 * Carries the sound of one call in both directions between the audio engine and the transport.
 * Microphone frames are encoded, numbered and gathered into packets; received frames wait in the
 * jitter buffer until the playback callback pulls and decodes them. A separate thread only reports
 * quality. Several members are read by callbacks without a lock, so the code depends on start()
 * setting them before the streams open and on stop() ending the streams before it releases them.
 */
#include "Calling/CallMediaPipeline.h"

#include "Calling/CallAudioEngine.h"
#include "Calling/CallCodec.h"
#include "Calling/CallError.h"
#include "Calling/CallMediaTransport.h"
#include "Calling/CallTrace.h"

#include <pthread.h>

#include <chrono>

namespace ovik {

namespace {

CallJitterBuffer::Configuration pipelineJitterConfiguration()
{
    // The two fields not given here, trimSlackFrames and capacityFrames, keep their defaults of 4
    // and 200.
    return CallJitterBuffer::Configuration{2, 20, 3.0, 0.5};
}

} // namespace

CallMediaPipeline::CallMediaPipeline(const CallConfiguration& configuration)
    : m_configuration(configuration), m_jitterBuffer(pipelineJitterConfiguration())
{
}

std::shared_ptr<CallMediaPipeline> CallMediaPipeline::create(const CallConfiguration& configuration,
                                                             const std::optional<QString>& recordingDirectory)
{
    // The constructor is private, which rules out std::make_shared. The object must be owned by a
    // shared_ptr, because start() calls weak_from_this().
    std::shared_ptr<CallMediaPipeline> p(new CallMediaPipeline(configuration));
    p->m_audio = std::make_unique<CallAudioEngine>(configuration.audioServer);
    // Encoding and decoding run on different threads, so each gets a codec of its own.
    p->m_encodeCodec = std::make_unique<CallCodec>(configuration.codec);
    p->m_decodeCodec = std::make_unique<CallCodec>(configuration.codec);
    if (configuration.recordsAudio && recordingDirectory) {
        try {
            p->m_recorder = std::make_unique<CallRecorder>(*recordingDirectory, CallWire::sampleRate);
        } catch (const std::exception&) {
            // The call goes on without a recording.
        }
    }
    return p;
}

CallMediaPipeline::~CallMediaPipeline()
{
    stop();
}

void CallMediaPipeline::setTransport(std::unique_ptr<CallMediaTransport> transport)
{
    m_transport = std::move(transport);
}

void CallMediaPipeline::start(const QString& roomCode, bool isCaller, const QString& keyBase64,
                              QualityHandler onQuality, ReadyHandler onTransportReady)
{
    // The handlers and the transport are set before the audio starts, because a microphone frame
    // may arrive at once and reads m_transport without a lock.
    m_onQuality = std::move(onQuality);
    m_onTransportReady = std::move(onTransportReady);

    m_transport = std::make_unique<CallMediaTransport>(m_configuration.relayHost, int(m_configuration.relayPort),
                                                       roomCode, isCaller, keyBase64);
    const std::weak_ptr<CallMediaPipeline> weak = weak_from_this();

    // The sound streams open before the transport starts: opening them
    // takes the sound server some time, and frames that arrived meanwhile
    // would only be skipped by the jitter buffer.
    //
    // Decoding has no timer of its own: each time the server asks for
    // playback, the ring is topped up from the jitter buffer first. The
    // playback thread ends in m_audio->stop(), which stop() (and so the
    // destructor) calls before any member goes, so it may hold `this`.
    m_audio->start(
        [weak](std::span<const float> frame) {
            if (const auto self = weak.lock())
                self->handleMicrophoneFrame(frame);
        },
        [this] { runDecodeTick(); });

    m_transport->start(
        [weak](const CallPacket& packet, qsizetype bytes, uint64_t at) {
            if (const auto self = weak.lock())
                self->handleInbound(packet, bytes, at);
        },
        [weak](bool ready) {
            if (const auto self = weak.lock()) {
                if (self->m_onTransportReady)
                    self->m_onTransportReady(ready);
            }
        });

    {
        std::lock_guard lock(m_tickMutex);
        m_stopTicks = false;
    }
    m_decodeThread = std::thread([this] { decodeLoop(); });
}

void CallMediaPipeline::handleMicrophoneFrame(std::span<const float> frame)
{
    if (m_recorder)
        m_recorder->append(frame, CallRecorder::Track::me);

    QByteArray payload;
    try {
        payload = m_encodeCodec->encode(frame);
    } catch (const std::exception& e) {
        CallTrace::log([&] { return QStringLiteral("pipeline: encode failed — ") + describeCallError(e); });
        return;
    }
    // A frame that failed to encode or came out empty takes no sequence number, so the receiver
    // sees no gap and conceals nothing for it.
    if (payload.isEmpty())
        return;

    QList<CallFrame> frames;
    uint32_t echo = 0;
    uint32_t lastFresh = 0;
    {
        // Guards the packet being gathered and the highest inbound sequence, which the transport's
        // thread updates. It is released before sending.
        std::lock_guard lock(m_sendLock);
        const uint32_t sequence = m_outboundSequence++;
        m_pendingFrames.append(CallFrame{sequence, std::move(payload)});
        if (m_pendingFrames.size() < CallWire::framesPerPacket)
            return;
        frames = m_pendingFrames;
        // With two frames to a packet, the second packet carries 2, 3, 0, 1. The repeats must be
        // added before m_previousFrames is overwritten below.
        if (m_configuration.forwardErrorCorrection)
            frames.append(m_previousFrames);
        m_previousFrames = std::move(m_pendingFrames);
        m_pendingFrames.clear();
        echo = m_highestInboundSequence;
        // The highest sequence among the new frames only; the repeated ones do not count.
        lastFresh = m_previousFrames.last().sequence;
        for (const CallFrame& f : m_previousFrames)
            lastFresh = std::max(lastFresh, f.sequence);
    }

    const uint64_t sentAt = CallClock::nowMicros();
    const uint64_t recordedAt = CallClock::nowMicros();
    if (!m_transport)
        return;
    const qsizetype bytes = m_transport->send(m_configuration.codec, sentAt, echo, frames);
    // A packet the transport did not take is left out of both the counter and the quality monitor.
    if (bytes > 0) {
        m_packetsSent.fetch_add(1);
        m_monitor.recordOutbound(lastFresh, bytes, recordedAt);
    }
}

void CallMediaPipeline::handleInbound(const CallPacket& packet, qsizetype byteCount, uint64_t receivedAtMicros)
{
    m_monitor.recordInbound(byteCount, packet.echoedSequence, receivedAtMicros);
    for (const CallFrame& f : packet.frames) {
        m_jitterBuffer.insert(f.sequence, f.payload, packet.sentAtMicros, receivedAtMicros);
        // insert() has released the jitter buffer's lock by now, so the two locks are never held
        // together. The highest sequence goes back to the peer as the echo in the next outgoing
        // packet.
        std::lock_guard lock(m_sendLock);
        if (f.sequence > m_highestInboundSequence)
            m_highestInboundSequence = f.sequence;
    }
}

void CallMediaPipeline::runDecodeTick()
{
    // An empty ring takes three 10 ms frames to reach 30 ms. A frame that cannot be decoded does
    // not raise the level, so the frame limit bounds the work of one call.
    for (int taken = 0; taken < maxFramesPerTick && m_audio->bufferedMilliseconds() < playbackFillTargetMilliseconds;
         ++taken) {
        const JitterBufferOutput out = m_jitterBuffer.pop();
        switch (out.kind) {
        case JitterBufferOutput::Kind::prebuffering:
            // Ends the tick without filling the slot, in the ring or in the recording.
            return;
        case JitterBufferOutput::Kind::conceal:
            // One frame of silence stands in for the lost one, so that what follows keeps its
            // place in time in both the ring and the recording.
            m_audio->enqueueSilence(CallWire::samplesPerFrame);
            if (m_recorder)
                m_recorder->appendSilence(CallWire::samplesPerFrame, CallRecorder::Track::them);
            break;
        case JitterBufferOutput::Kind::frame: {
            const auto samples = m_decodeCodec->decode(out.payload);
            if (samples) {
                m_audio->enqueuePlayback(*samples);
                if (m_recorder)
                    m_recorder->append(*samples, CallRecorder::Track::them);
            } else if (m_recorder) {
                // Only the recording gets silence here; the ring gets nothing, and the loop goes
                // on to the next frame.
                m_recorder->appendSilence(CallWire::samplesPerFrame, CallRecorder::Track::them);
            }
            break;
        }
        }
    }
}

void CallMediaPipeline::runQualityTick()
{
    const CallJitterBuffer::Statistics stats = m_jitterBuffer.statistics();
    CallQualitySnapshot reported = m_monitor.snapshot(stats);
    // Adds the sound waiting in the playback ring, so the handler sees the whole buffered delay.
    // This is a copy: the values that qualityHistory() and latestQuality() return lack this share.
    reported.jitterBufferMilliseconds += m_audio->bufferedMilliseconds();
    if (m_onQuality)
        m_onQuality(reported);
}

void CallMediaPipeline::decodeLoop()
{
    pthread_setname_np(pthread_self(), "ovik.call.qual");
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
    auto nextQuality = Clock::now() + std::chrono::microseconds(qualityTickMicros);
    std::unique_lock lock(m_tickMutex);
    while (true) {
        // True only when a stop was asked for; a spurious wake-up goes back to waiting, and a
        // timeout gives false.
        if (m_tickWake.wait_until(lock, nextQuality, [this] { return m_stopTicks; }))
            return;
        // Unlocked so that stop() can set its flag during a tick. The quality handler runs on this
        // thread and must not call stop(), which joins it.
        lock.unlock();
        const auto now = Clock::now();
        if (now >= nextQuality) {
            runQualityTick();
            // Counting from the planned time keeps the ticks from drifting. If the tick planned
            // for 5.0 s wakes at 6.3 s, 6.0 s has already passed, so the next one is set to 7.3 s.
            nextQuality += std::chrono::microseconds(qualityTickMicros);
            // A tick that came late does not make the next ones come early.
            if (nextQuality <= now)
                nextQuality = now + std::chrono::microseconds(qualityTickMicros);
        }
        lock.lock();
    }
}

std::optional<CallRecorder::Result> CallMediaPipeline::stop()
{
    // m_stopped is a plain flag without a lock, so calls to stop() must not overlap.
    if (m_stopped)
        return m_recorder ? std::optional<CallRecorder::Result>(m_recorder->finish()) : std::nullopt;
    m_stopped = true;
    {
        std::lock_guard lock(m_tickMutex);
        m_stopTicks = true;
    }
    m_tickWake.notify_all();
    // Not joinable when start() never ran or threw before it made the thread.
    if (m_decodeThread.joinable())
        m_decodeThread.join();
    // The audio ends before the transport goes, because the microphone handler uses m_transport.
    // The recording is finished last, since both audio callbacks append to it.
    if (m_audio)
        m_audio->stop();
    if (m_transport) {
        m_transport->stop();
        m_transport.reset();
    }
    if (m_recorder)
        return m_recorder->finish();
    return std::nullopt;
}

QList<CallQualitySnapshot> CallMediaPipeline::qualityHistory() const
{
    // The monitor lives as long as the pipeline, so this can still be read after stop().
    return m_monitor.history();
}

CallQualitySnapshot CallMediaPipeline::latestQuality() const
{
    return m_monitor.latestSnapshot();
}

} // namespace ovik
