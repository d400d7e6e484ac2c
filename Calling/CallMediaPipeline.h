#pragma once

#include "Calling/CallJitterBuffer.h"
#include "Calling/CallQuality.h"
#include "Calling/CallRecorder.h"
#include "Calling/CallWire.h"

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace ovik {

class CallAudioEngine;
class CallCodec;
class CallMediaTransport;

// What the owner of a call session gives it. The program holds no built-in
// value for any field: whoever makes a session fills every one.
struct CallConfiguration {
    QUrl signalingURL;          // the signalling server's WebSocket address
    QString relayHost;          // the UDP media relay
    quint16 relayPort = 0;
    CallCodecKind codec = CallCodecKind::pcm16;
    bool forwardErrorCorrection = false; // every packet repeats the frames of the one before
    bool recordsAudio = false;           // both sides are written to two tracks
    QString audioServer;                 // the sound server's address; empty is the user's own
};

// The audio path of one call: microphone frames are coded, two to a packet
// (plus the previous packet's two with forward error correction), and sent
// through the transport; received packets feed the quality monitor and the
// jitter buffer, whose frames are decoded into the playback ring whenever
// the sound server asks for playback (every 10 ms), so that the ring holds
// 30 ms before it is read. Once a second a quality snapshot is taken and
// reported.
//
// Threads: the microphone handler runs on the record stream's thread under
// the audio engine's converter lock (so nothing here takes that lock while
// holding one of its own), received packets arrive on the transport's
// thread, decoding runs on the playback stream's thread (the ring's one
// writer), and the quality tick on the pipeline's own thread, which wakes
// once a second. The microphone and transport callbacks hold the pipeline
// weakly; the playback one ends before stop() returns.
class CallMediaPipeline : public std::enable_shared_from_this<CallMediaPipeline> {
public:
    using QualityHandler = std::function<void(const CallQualitySnapshot&)>;
    using ReadyHandler = std::function<void(bool)>;

    static constexpr int qualityTickMicros = 1000000;
    static constexpr double playbackFillTargetMilliseconds = 30;
    static constexpr int maxFramesPerTick = 10;

    // Throws what the audio engine or the codecs throw. A recorder that
    // cannot be made leaves the call unrecorded.
    static std::shared_ptr<CallMediaPipeline> create(const CallConfiguration& configuration,
                                                     const std::optional<QString>& recordingDirectory);
    ~CallMediaPipeline(); // stops

    // Creates the transport, starts the audio engine, then the transport,
    // then both ticks. Throws the transport's creation error or the audio
    // engine's start error; what had started stays until stop().
    void start(const QString& roomCode, bool isCaller, const QString& keyBase64, QualityHandler onQuality,
               ReadyHandler onTransportReady);

    void handleMicrophoneFrame(std::span<const float> frame);
    void handleInbound(const CallPacket& packet, qsizetype byteCount, uint64_t receivedAtMicros);

    // Stops the ticks, the audio engine and the transport, then finishes the
    // recording; returns its result, or nothing when the call was not
    // recorded. When it returns, no handler of this pipeline runs any more.
    std::optional<CallRecorder::Result> stop();

    QList<CallQualitySnapshot> qualityHistory() const;
    CallQualitySnapshot latestQuality() const;

    // For tests and the benchmark.
    CallJitterBuffer::Statistics jitterStatistics() const { return m_jitterBuffer.statistics(); }
    CallAudioEngine& audio() { return *m_audio; }
    CallMediaTransport* transport() const { return m_transport.get(); }
    bool hasRecorder() const { return bool(m_recorder); }
    // Replaces the transport (before start, or in tests without one).
    void setTransport(std::unique_ptr<CallMediaTransport> transport);
    // Runs one decode tick (top the playback ring up) or one quality tick
    // now (tests drive them without the sound server and the tick thread).
    void runDecodeTick();
    void runQualityTick();
    // The packets that were handed to a transport which took them.
    uint64_t packetsSent() const { return m_packetsSent.load(); }

private:
    explicit CallMediaPipeline(const CallConfiguration& configuration);
    void decodeLoop();

    const CallConfiguration m_configuration;
    std::unique_ptr<CallAudioEngine> m_audio;
    std::unique_ptr<CallCodec> m_encodeCodec;
    std::unique_ptr<CallCodec> m_decodeCodec;
    CallJitterBuffer m_jitterBuffer;
    CallQualityMonitor m_monitor;
    std::unique_ptr<CallRecorder> m_recorder;
    std::unique_ptr<CallMediaTransport> m_transport;

    std::mutex m_sendLock;
    uint32_t m_outboundSequence = 0;
    QList<CallFrame> m_pendingFrames;
    QList<CallFrame> m_previousFrames;
    uint32_t m_highestInboundSequence = 0;

    QualityHandler m_onQuality;
    ReadyHandler m_onTransportReady;

    std::thread m_decodeThread;
    std::mutex m_tickMutex;
    std::condition_variable m_tickWake;
    bool m_stopTicks = false;
    bool m_stopped = false;
    std::atomic<uint64_t> m_packetsSent{0};
};

} // namespace ovik
