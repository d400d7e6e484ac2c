/*
 * Turns raw call counters into quality figures and scores them. The monitor collects byte counts
 * and round-trip samples under one lock; snapshot() joins them with the jitter buffer's
 * statistics, starts a new window and appends the result to the history. A snapshot computes its
 * MOS from delay and loss on request, and a report aggregates a list of snapshots. Decoding from
 * JSON is strict: one bad required field rejects the whole object.
 */
#include "Calling/CallQuality.h"

#include "Calling/CallWire.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace ovik {

// Delay and loss are taken off a base of 93.2 to give r, which a cubic maps to a MOS. With a 100
// ms round trip and 60 ms buffered, d is 50 + 60 + 15 = 125, the delay costs 3.0, r is 90.2 and
// the MOS about 4.34. A loss rate of 0.02 takes off another 10.3 and leaves about 4.02.
double CallQualitySnapshot::meanOpinionScore() const
{
    const double d = effectiveDelayMilliseconds();
    // Past 150 ms each millisecond costs 0.11 more: d = 250 gives 6 + 11 = 17.
    const double delayImpairment = d < 150 ? 0.024 * d : 0.024 * d + 0.11 * (d - 150);
    // Dividing by ln 10 makes the logarithm decimal, so the loss term is -90 * log10(1 + 15 *
    // lossRate).
    double r = 93.2 - delayImpairment + std::log(1 + lossRate * 100 * 15 / 100) * (-30) / 2.302585092994046 * 3;
    if (std::isnan(r))
        r = 100;
    r = std::clamp(r, 0.0, 100.0);
    const double mos = 1 + 0.035 * r + 0.000007 * r * (r - 60) * (100 - r);
    // The cubic dips below 1 for small r, to about 0.992 at r = 5, so the floor is needed.
    return std::max(1.0, std::min(4.5, mos));
}

// Bounds are inclusive and tested from the top on the unrounded score, so 3.599 gets the third
// label although it prints as 3.60. The two lowest labels cover the same scores that
// poorFraction() counts.
QString CallQualitySnapshot::qualityLabel() const
{
    const double score = meanOpinionScore();
    if (score >= 4.0)
        return QStringLiteral("아주 좋음 (일반 통화보다 나음)");
    if (score >= 3.6)
        return QStringLiteral("좋음");
    if (score >= 3.0)
        return QStringLiteral("보통 (약간 거슬림)");
    if (score >= 2.5)
        return QStringLiteral("나쁨 (끊김 체감)");
    return QStringLiteral("매우 나쁨");
}

QJsonObject CallQualitySnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("roundTripMilliseconds"), roundTripMilliseconds},
        {QStringLiteral("jitterMilliseconds"), jitterMilliseconds},
        {QStringLiteral("lossRate"), lossRate},
        {QStringLiteral("jitterBufferMilliseconds"), jitterBufferMilliseconds},
        {QStringLiteral("inboundKilobitsPerSecond"), inboundKilobitsPerSecond},
        {QStringLiteral("outboundKilobitsPerSecond"), outboundKilobitsPerSecond},
        {QStringLiteral("concealedFrames"), double(concealedFrames)},
        {QStringLiteral("underruns"), double(underruns)},
        {QStringLiteral("duplicateRate"), duplicateRate},
    };
}

std::optional<CallQualitySnapshot> CallQualitySnapshot::fromJson(const QJsonObject& o)
{
    static const char* const keys[] = {"roundTripMilliseconds", "jitterMilliseconds", "lossRate",
                                       "jitterBufferMilliseconds", "inboundKilobitsPerSecond",
                                       "outboundKilobitsPerSecond", "concealedFrames", "underruns",
                                       "duplicateRate"};
    for (const char* k : keys) {
        if (!o.value(QLatin1String(k)).isDouble())
            return std::nullopt;
    }
    // Counts travel as JSON doubles; a negative or fractional one, such as 2.5, rejects the
    // snapshot.
    const auto count = [&](const char* k) -> std::optional<uint64_t> {
        const double v = o.value(QLatin1String(k)).toDouble();
        if (v < 0 || v != std::floor(v))
            return std::nullopt;
        return uint64_t(v);
    };
    const auto concealed = count("concealedFrames");
    const auto underruns = count("underruns");
    if (!concealed || !underruns)
        return std::nullopt;
    CallQualitySnapshot s;
    s.roundTripMilliseconds = o.value(QLatin1String("roundTripMilliseconds")).toDouble();
    s.jitterMilliseconds = o.value(QLatin1String("jitterMilliseconds")).toDouble();
    s.lossRate = o.value(QLatin1String("lossRate")).toDouble();
    s.jitterBufferMilliseconds = o.value(QLatin1String("jitterBufferMilliseconds")).toDouble();
    s.inboundKilobitsPerSecond = o.value(QLatin1String("inboundKilobitsPerSecond")).toDouble();
    s.outboundKilobitsPerSecond = o.value(QLatin1String("outboundKilobitsPerSecond")).toDouble();
    s.concealedFrames = *concealed;
    s.underruns = *underruns;
    s.duplicateRate = o.value(QLatin1String("duplicateRate")).toDouble();
    return s;
}

// ---------------------------------------------------------------------------

namespace {

template <typename F>
double mean(const QList<CallQualitySnapshot>& samples, F figure)
{
    // Avoids 0 / 0. An average MOS of 0 thus means there are no samples, as a real score is at
    // least 1.
    if (samples.isEmpty())
        return 0;
    double sum = 0;
    for (const auto& s : samples)
        sum += figure(s);
    return sum / double(samples.size());
}

} // namespace

double CallQualityReport::averageMOS() const
{
    return mean(samples, [](const CallQualitySnapshot& s) { return s.meanOpinionScore(); });
}

double CallQualityReport::minimumMOS() const
{
    if (samples.isEmpty())
        return 0;
    double low = samples.first().meanOpinionScore();
    for (const auto& s : samples)
        low = std::min(low, s.meanOpinionScore());
    return low;
}

double CallQualityReport::averageLossRate() const
{
    return mean(samples, [](const CallQualitySnapshot& s) { return s.lossRate; });
}

double CallQualityReport::averageRoundTripMilliseconds() const
{
    return mean(samples, [](const CallQualitySnapshot& s) { return s.roundTripMilliseconds; });
}

double CallQualityReport::poorFraction() const
{
    // The mean of ones and zeros is the share: 3 poor samples out of 12 give 0.25.
    return mean(samples, [](const CallQualitySnapshot& s) { return s.meanOpinionScore() < 3.0 ? 1.0 : 0.0; });
}

QStringList CallQualityReport::summaryLines() const
{
    return {
        QString::asprintf("평균 MOS %.2f / 최저 %.2f", averageMOS(), minimumMOS()),
        QString::asprintf("평균 손실률 %.2f%%", averageLossRate() * 100),
        QString::asprintf("평균 왕복 지연 %.0fms", averageRoundTripMilliseconds()),
        QString::asprintf("품질 불량 구간 %.0f%%", poorFraction() * 100),
    };
}

QJsonObject CallQualityReport::toJson() const
{
    QJsonArray list;
    for (const auto& s : samples)
        list.append(s.toJson());
    return QJsonObject{{QStringLiteral("samples"), list}};
}

std::optional<CallQualityReport> CallQualityReport::fromJson(const QJsonObject& object)
{
    const QJsonValue v = object.value(QLatin1String("samples"));
    if (!v.isArray())
        return std::nullopt;
    // An empty array is valid and yields an empty report, while a single bad sample rejects them
    // all.
    CallQualityReport report;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        const auto s = CallQualitySnapshot::fromJson(item.toObject());
        if (!s)
            return std::nullopt;
        report.samples.append(*s);
    }
    return report;
}

// ---------------------------------------------------------------------------

CallQualityMonitor::CallQualityMonitor() : m_windowStartedAtMicros(CallClock::nowMicros()) {}

void CallQualityMonitor::recordOutbound(uint32_t sequence, qsizetype bytes, uint64_t atMicros)
{
    std::lock_guard lock(m_lock);
    m_outboundBytesWindow += bytes;
    m_outboundSentAt[sequence] = atMicros;
    // Echoes that never come would let the map grow, so past 600 entries those sent 10 s ago or
    // earlier are erased. The test on atMicros keeps the unsigned subtraction from wrapping. The
    // whole map is walked because it is ordered by sequence, not by time.
    if (m_outboundSentAt.size() > 600 && atMicros > 10000000u) {
        const uint64_t cutoff = atMicros - 10000000u;
        for (auto it = m_outboundSentAt.begin(); it != m_outboundSentAt.end();) {
            if (it->second > cutoff)
                ++it;
            else
                it = m_outboundSentAt.erase(it);
        }
    }
}

void CallQualityMonitor::recordInbound(qsizetype bytes, uint32_t echoedSequence, uint64_t atMicros)
{
    std::lock_guard lock(m_lock);
    m_inboundBytesWindow += bytes;
    const auto it = m_outboundSentAt.find(echoedSequence);
    if (it == m_outboundSentAt.end())
        return;
    const uint64_t sample = atMicros - it->second;
    // Each recorded send yields at most one sample; a later packet echoing the same sequence would
    // add its own waiting time to the figure.
    m_outboundSentAt.erase(it);
    // If atMicros precedes the send time, the unsigned difference wraps to a huge value and is
    // dropped here too.
    if (sample < 1 || sample > 4999999)
        return;
    if (!m_hasRoundTrip) {
        m_roundTripEstimateMicros = double(sample);
        m_hasRoundTrip = true;
    } else {
        // Moves an eighth of the way to the sample: from 80000, a sample of 120000 gives 85000.
        // The first sample is taken whole so that the estimate need not climb from 0.
        m_roundTripEstimateMicros += (double(sample) - m_roundTripEstimateMicros) * 0.125;
    }
}

CallQualitySnapshot CallQualityMonitor::snapshot(const CallJitterBuffer::Statistics& jitter)
{
    std::lock_guard lock(m_lock);
    const uint64_t now = CallClock::nowMicros();
    // The floor of 1 ms keeps two snapshots in quick succession from dividing by zero.
    const double elapsed = std::max(0.001, double(now - m_windowStartedAtMicros) / 1000000.0);
    CallQualitySnapshot s;
    s.roundTripMilliseconds = m_roundTripEstimateMicros / 1000.0;
    s.jitterMilliseconds = jitter.jitterMilliseconds;
    // 95 received and 5 concealed give a rate of 0.05; with neither, it is 0.
    const double lossBase = double(jitter.received) + double(jitter.concealed);
    s.lossRate = lossBase > 0 ? double(jitter.concealed) / lossBase : 0;
    s.jitterBufferMilliseconds = jitter.bufferedFrames * 0.01 * 1000;
    s.inboundKilobitsPerSecond = double(m_inboundBytesWindow) * 8 / 1000 / elapsed;
    s.outboundKilobitsPerSecond = double(m_outboundBytesWindow) * 8 / 1000 / elapsed;
    s.concealedFrames = jitter.concealed;
    s.underruns = jitter.underruns;
    const double dupBase = double(jitter.received) + double(jitter.duplicates);
    s.duplicateRate = dupBase > 0 ? double(jitter.duplicates) / dupBase : 0;
    // Taking a snapshot consumes the byte counts, so a second regular caller would shorten the
    // windows of the first. The round-trip estimate carries over.
    m_inboundBytesWindow = 0;
    m_outboundBytesWindow = 0;
    m_windowStartedAtMicros = now;
    m_latestSnapshot = s;
    m_history.append(s);
    return s;
}

CallQualitySnapshot CallQualityMonitor::latestSnapshot() const
{
    std::lock_guard lock(m_lock);
    return m_latestSnapshot;
}

QList<CallQualitySnapshot> CallQualityMonitor::history() const
{
    std::lock_guard lock(m_lock);
    return m_history;
}

} // namespace ovik
