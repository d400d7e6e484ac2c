#pragma once

#include "Calling/CallJitterBuffer.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace ovik {

// One second of a call's quality, scored with a simplified E-model.
struct CallQualitySnapshot {
    Q_GADGET
    Q_PROPERTY(double roundTripMilliseconds MEMBER roundTripMilliseconds)
    Q_PROPERTY(double jitterMilliseconds MEMBER jitterMilliseconds)
    Q_PROPERTY(double lossRate MEMBER lossRate)
    Q_PROPERTY(double jitterBufferMilliseconds MEMBER jitterBufferMilliseconds)
    Q_PROPERTY(double inboundKilobitsPerSecond MEMBER inboundKilobitsPerSecond)
    Q_PROPERTY(double outboundKilobitsPerSecond MEMBER outboundKilobitsPerSecond)
    Q_PROPERTY(double duplicateRate MEMBER duplicateRate)
    Q_PROPERTY(double meanOpinionScore READ meanOpinionScore)
    Q_PROPERTY(QString qualityLabel READ qualityLabel)

public:
    double roundTripMilliseconds = 0;
    double jitterMilliseconds = 0;
    double lossRate = 0;
    double jitterBufferMilliseconds = 0;
    double inboundKilobitsPerSecond = 0;
    double outboundKilobitsPerSecond = 0;
    uint64_t concealedFrames = 0;
    uint64_t underruns = 0;
    double duplicateRate = 0;

    double effectiveDelayMilliseconds() const { return roundTripMilliseconds * 0.5 + jitterBufferMilliseconds + 15; }
    double meanOpinionScore() const;
    QString qualityLabel() const;

    // The JSON form: every field under its own name; decoding needs them all.
    QJsonObject toJson() const;
    static std::optional<CallQualitySnapshot> fromJson(const QJsonObject& object);

    friend bool operator==(const CallQualitySnapshot&, const CallQualitySnapshot&) = default;
};

// Every snapshot of one call, oldest first.
struct CallQualityReport {
    QList<CallQualitySnapshot> samples;

    double averageMOS() const;
    double minimumMOS() const;
    double averageLossRate() const;
    double averageRoundTripMilliseconds() const;
    // The share of samples scoring below 3.0.
    double poorFraction() const;
    QStringList summaryLines() const;

    QJsonObject toJson() const;
    static std::optional<CallQualityReport> fromJson(const QJsonObject& object);
};

// Measures a running call: the round trip from the sequences the peer
// echoes, the bit rates both ways, and the jitter buffer's figures. One lock
// guards everything.
class CallQualityMonitor {
public:
    CallQualityMonitor();

    // A packet left: the sequence the peer will echo for it, its size, when.
    void recordOutbound(uint32_t sequence, qsizetype bytes, uint64_t atMicros);
    // A packet arrived: its size, the sequence it echoes, when.
    void recordInbound(qsizetype bytes, uint32_t echoedSequence, uint64_t atMicros);
    // Takes, keeps and returns the snapshot of the window since the last one.
    CallQualitySnapshot snapshot(const CallJitterBuffer::Statistics& jitter);

    CallQualitySnapshot latestSnapshot() const;
    QList<CallQualitySnapshot> history() const;

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, uint64_t> m_outboundSentAt;
    double m_roundTripEstimateMicros = 0;
    bool m_hasRoundTrip = false;
    int64_t m_inboundBytesWindow = 0;
    int64_t m_outboundBytesWindow = 0;
    uint64_t m_windowStartedAtMicros;
    CallQualitySnapshot m_latestSnapshot;
    QList<CallQualitySnapshot> m_history;
};

} // namespace ovik

Q_DECLARE_METATYPE(ovik::CallQualitySnapshot)
