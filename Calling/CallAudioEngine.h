#pragma once

#include "Calling/CallRingBuffer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace ovik {

class PulsePlaybackStream;
class PulseRecordStream;

// Cuts a stream of samples into frames of exactly 480 samples, carrying what
// is left over to the next input. Holds one allocation, made at creation,
// for ordinary input sizes.
class CallFrameSlicer {
public:
    CallFrameSlicer() { m_pending.reserve(1920); }

    template <typename OnFrame>
    void push(const float* samples, qsizetype count, OnFrame&& onFrame)
    {
        if (count > 0)
            m_pending.insert(m_pending.end(), samples, samples + count);
        constexpr std::size_t frame = 480;
        std::size_t at = 0;
        while (m_pending.size() - at >= frame) {
            onFrame(std::span<const float>(m_pending.data() + at, frame));
            at += frame;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(at));
    }
    void clear() { m_pending.clear(); }
    std::size_t pending() const { return m_pending.size(); }

private:
    std::vector<float> m_pending;
};

// A call's connection to the sound server: the microphone recorded at the
// call rate (48 kHz mono float) and handed out in frames of exactly 480
// samples, and the peer's audio played from a lock-free ring that the media
// pipeline fills.
//
// Both streams ask the server for echo cancellation (filter.want=echo-cancel,
// which a desktop's PulseAudio applies through its filter modules); the trace
// says it is on only when the server has actually moved the microphone
// stream onto an echo-cancelling source.
class CallAudioEngine {
public:
    using FrameHandler = std::function<void(std::span<const float> frame)>;
    using RefillHandler = std::function<void()>;

    static constexpr std::size_t playbackCapacity = 24000; // 0.5 s
    // The server delivers every 20 ms: two frames, which the pipeline sends
    // as one packet anyway, so waking for each 10 ms frame only costs.
    static constexpr int micFragmentFrames = 960;
    static constexpr int playbackTargetFrames = 960;       // 20 ms queued at the server
    static constexpr int playbackRequestFrames = 480;      // asked for every 10 ms

    // `server` is the sound server's address; empty means the user's own.
    explicit CallAudioEngine(const QString& server = QString());
    ~CallAudioEngine(); // stops
    CallAudioEngine(const CallAudioEngine&) = delete;
    CallAudioEngine& operator=(const CallAudioEngine&) = delete;

    // Starts playback and the microphone. Throws CallError
    // audioFormatUnavailable when there is no microphone with a sample rate,
    // or the server's PulseError; a failed start leaves nothing running.
    // `beforePlayback`, when given, runs on the playback thread each time the
    // server asks for audio, just before the ring is read: the place to top
    // the ring up, with no timer of its own (the ring's one writer is then
    // that thread). It runs until stop() returns.
    void start(FrameHandler onMicFrame, RefillHandler beforePlayback = {});
    void stop();

    // Writes all samples into the playback ring, or none when they do not fit.
    bool enqueuePlayback(std::span<const float> samples);
    bool enqueueSilence(int frames);
    // The audio held in the playback ring.
    double bufferedMilliseconds() const;

    // Whether there is a microphone on `server`: the capture's rule (an input
    // that is not a monitor). It asks the server and waits for its answer, so
    // it belongs off the main thread.
    static bool requestMicrophonePermission(const QString& server);

    // Whether the server applied echo cancellation at the last start.
    bool isVoiceProcessingEnabled() const { return m_voiceProcessing; }
    // The sound server's own share of the delay, once it has timed the
    // streams: how old a microphone sample is when it arrives, and how long
    // a played sample waits before the speaker.
    std::optional<int64_t> captureLatencyMicros() const;
    std::optional<int64_t> playbackLatencyMicros() const;

    // The microphone path: cuts what the server delivers into 480-sample
    // frames, carrying the rest over, and hands each frame on while holding
    // the converter lock. Called on the record stream's thread.
    void handleMicrophoneSamples(const float* samples, qsizetype count);

    CallRingBuffer& playbackBuffer() { return m_playbackBuffer; }

private:
    bool checkEchoCancellation();

    const QString m_server;
    CallRingBuffer m_playbackBuffer;
    std::unique_ptr<PulseRecordStream> m_record;
    std::unique_ptr<PulsePlaybackStream> m_playback;
    std::mutex m_converterLock;
    CallFrameSlicer m_pendingMicSamples;
    FrameHandler m_onMicFrame;
    std::atomic<bool> m_voiceProcessing{false};
};

} // namespace ovik
