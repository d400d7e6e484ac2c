#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace ovik {

// What the jitter buffer hands the decoder for one 10 ms slot.
struct JitterBufferOutput {
    enum class Kind { frame, conceal, prebuffering };
    Kind kind = Kind::prebuffering;
    uint32_t sequence = 0;
    QByteArray payload;

    static JitterBufferOutput frame(uint32_t sequence, QByteArray payload)
    {
        return {Kind::frame, sequence, std::move(payload)};
    }
    static JitterBufferOutput conceal(uint32_t sequence) { return {Kind::conceal, sequence, {}}; }
    static JitterBufferOutput prebuffering() { return {}; }

    friend bool operator==(const JitterBufferOutput& a, const JitterBufferOutput& b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::prebuffering)
            return true;
        return a.sequence == b.sequence && (a.kind != Kind::frame || a.payload == b.payload);
    }
};

// Orders received frames by sequence, holds playback back until enough have
// arrived, reports missing frames for concealment, restarts after running
// dry, and adapts the depth it waits for to the measured network jitter.
//
// Delay does not stay: when what is held reaches further past the playback
// cursor than the target depth plus `trimSlackFrames` (the burst that
// follows a stall of the network or of the machine), playback skips ahead
// so that the target depth is left. And it holds at most `capacityFrames`:
// beyond that the oldest frames go, so a peer cannot make it grow without
// bound, whatever sequence numbers it sends.
//
// A stall is not jitter: when nothing arrived for longer than the deepest
// the buffer goes (`maximumFrames`), the backlog that then arrives at once
// (frames whose transit times fall packet by packet back towards the time
// before the stall) leaves the jitter estimate and the target alone;
// otherwise one stall would keep the delay up for many seconds after it.
// Every operation takes the buffer's one lock.
class CallJitterBuffer {
public:
    struct Configuration {
        int minimumFrames = 2;
        int maximumFrames = 20;
        double jitterSafetyFactor = 3.0;
        double shrinkRatePerSecond = 0.5;
        int trimSlackFrames = 4;
        int capacityFrames = 200;
    };

    struct Entry {
        QByteArray payload;
        uint64_t arrivedAtMicros = 0;
    };

    struct Statistics {
        int bufferedFrames = 0;
        double targetFrames = 0;
        double jitterMilliseconds = 0;
        uint64_t received = 0;
        uint64_t duplicates = 0;
        uint64_t late = 0;
        uint64_t concealed = 0;
        uint64_t underruns = 0;
        uint32_t highestSequence = 0;
        // Frames skipped to cut a standing delay, or dropped for room.
        uint64_t trimmed = 0;

        double lossRate() const
        {
            const double total = double(received) + double(concealed);
            return total > 0 ? double(concealed) / total : 0.0;
        }
        double bufferedMilliseconds() const { return bufferedFrames * 0.01 * 1000; }
    };

    CallJitterBuffer();
    explicit CallJitterBuffer(Configuration config);

    void insert(uint32_t sequence, const QByteArray& payload, uint64_t sentAtMicros, uint64_t arrivedAtMicros);
    JitterBufferOutput pop();
    Statistics statistics() const;

private:
    // Playing: skips ahead when the held frames reach too far past the cursor.
    void trimStandingDelay();
    // Whether a frame is part of the backlog that a stall left (then it
    // moves neither the jitter estimate nor the target).
    bool isStallBacklog(int64_t transit, uint64_t sentAtMicros, uint64_t arrivedAtMicros);

    const Configuration m_config;
    mutable std::mutex m_lock;
    std::map<uint32_t, Entry> m_entries;
    std::optional<uint32_t> m_playoutCursor;
    bool m_isPrebuffering = true;
    double m_targetFrames;
    std::optional<int64_t> m_lastTransitMicros;
    std::optional<uint64_t> m_lastArrivalMicros;
    // Catching up after a stall: the last backlog packet's send time and
    // transit.
    bool m_catchingUp = false;
    uint64_t m_catchUpSentAtMicros = 0;
    int64_t m_catchUpTransitMicros = 0;
    double m_jitterMicros = 0;
    uint64_t m_lastShrinkAtMicros = 0;
    uint64_t m_receivedCount = 0;
    uint64_t m_duplicateCount = 0;
    uint64_t m_lateCount = 0;
    uint64_t m_concealedCount = 0;
    uint64_t m_underrunCount = 0;
    uint32_t m_highestSequenceSeen = 0;
    uint64_t m_trimmedCount = 0;
};

} // namespace ovik
