/*
 * Stores arriving frames in a map ordered by sequence and hands them out one playback slot at a
 * time. The target depth ties the two sides together: insert() adapts it to the measured jitter,
 * while pop() waits for it before playback begins, trims down to it and raises it after running
 * dry. The playout cursor exists only while playing. The private helpers take no lock and rely on
 * the caller holding m_lock.
 */
#include "Calling/CallJitterBuffer.h"

#include <algorithm>
#include <cmath>

namespace ovik {

CallJitterBuffer::CallJitterBuffer() : CallJitterBuffer(Configuration{}) {}

CallJitterBuffer::CallJitterBuffer(Configuration config) : m_config(config), m_targetFrames(config.minimumFrames) {}

void CallJitterBuffer::insert(uint32_t sequence, const QByteArray& payload, uint64_t sentAtMicros,
                              uint64_t arrivedAtMicros)
{
    std::lock_guard lock(m_lock);
    m_highestSequenceSeen = std::max(m_highestSequenceSeen, sequence);
    // Without a cursor, while prebuffering, no frame counts as late; playback then begins at the
    // lowest sequence held.
    if (m_playoutCursor && sequence < *m_playoutCursor) {
        ++m_lateCount;
        return;
    }
    if (m_entries.count(sequence)) {
        ++m_duplicateCount;
        return;
    }
    m_entries.emplace(sequence, Entry{payload, arrivedAtMicros});
    ++m_receivedCount;
    // Full: the oldest frame goes (the one playback would reach first, and
    // the one a skip ahead would drop anyway).
    while (int(m_entries.size()) > std::max(1, m_config.capacityFrames)) {
        m_entries.erase(m_entries.begin());
        ++m_trimmedCount;
    }

    // Interarrival jitter: the two ends' clock offset cancels out in the
    // difference of two transit times.
    const int64_t transit = int64_t(arrivedAtMicros) - int64_t(sentAtMicros);
    // This has to run for each accepted frame, stall or not, because it also records the arrival
    // time that the next silence is measured from.
    if (isStallBacklog(transit, sentAtMicros, arrivedAtMicros))
        return;
    if (m_lastTransitMicros) {
        const double change = std::fabs(double(transit - *m_lastTransitMicros));
        // A gain of 1/16, as in RTP's jitter estimate: from 0, a transit change of 16000 µs gives
        // 1000 µs.
        m_jitterMicros += (change - m_jitterMicros) * 0.0625;
    }
    m_lastTransitMicros = transit;

    // With a minimum of 2 frames and a factor of 3, a jitter of 10000 µs asks for 30 ms more, so 5
    // frames.
    const double desired = std::max<double>(
        m_config.minimumFrames,
        std::min<double>(m_config.maximumFrames,
                         m_config.minimumFrames + m_jitterMicros * m_config.jitterSafetyFactor / 1000000.0 / 0.01));
    // The target grows at once but shrinks slowly: at 0.5 frames per second, going from 6 down to
    // 5 takes two seconds.
    if (desired > m_targetFrames) {
        m_targetFrames = desired;
        m_lastShrinkAtMicros = arrivedAtMicros;
    } else {
        const double elapsed = double(arrivedAtMicros - m_lastShrinkAtMicros) / 1000000.0;
        if (elapsed > 0) {
            m_targetFrames = std::max(desired, m_targetFrames - elapsed * m_config.shrinkRatePerSecond);
            m_lastShrinkAtMicros = arrivedAtMicros;
        }
    }
}

JitterBufferOutput CallJitterBuffer::pop()
{
    std::lock_guard lock(m_lock);
    if (m_isPrebuffering) {
        // The target may be fractional: 2.5 waits for three frames.
        if (double(m_entries.size()) < m_targetFrames || m_entries.empty())
            return JitterBufferOutput::prebuffering();
        m_playoutCursor = m_entries.begin()->first;
        m_isPrebuffering = false;
    }
    if (!m_playoutCursor)
        return JitterBufferOutput::prebuffering();
    // Must come before the due sequence is read, since it can move the cursor.
    trimStandingDelay();
    const uint32_t due = *m_playoutCursor;
    const auto it = m_entries.find(due);
    if (it != m_entries.end()) {
        QByteArray payload = std::move(it->second.payload);
        m_entries.erase(it);
        m_playoutCursor = due + 1;
        return JitterBufferOutput::frame(due, std::move(payload));
    }
    // Later frames are held, so the due one is taken as lost; if it still arrives, insert() counts
    // it as late.
    if (!m_entries.empty()) {
        ++m_concealedCount;
        m_playoutCursor = due + 1;
        return JitterBufferOutput::conceal(due);
    }
    ++m_underrunCount;
    m_playoutCursor.reset();
    m_isPrebuffering = true;
    m_targetFrames = std::min<double>(m_targetFrames + 2, m_config.maximumFrames);
    return JitterBufferOutput::prebuffering();
}

bool CallJitterBuffer::isStallBacklog(int64_t transit, uint64_t sentAtMicros, uint64_t arrivedAtMicros)
{
    // 10000 µs per frame: a maximum of 20 frames makes 200 ms. Silence alone is not enough; the
    // transit time must also have jumped by more than this, which a sender that merely paused does
    // not cause.
    const int64_t stallMicros = int64_t(std::max(1, m_config.maximumFrames)) * 10000;
    const bool afterSilence = m_lastArrivalMicros && int64_t(arrivedAtMicros - *m_lastArrivalMicros) > stallMicros;
    m_lastArrivalMicros = arrivedAtMicros;
    if (afterSilence && m_lastTransitMicros && transit - *m_lastTransitMicros > stallMicros) {
        m_catchingUp = true;
        m_catchUpSentAtMicros = sentAtMicros;
        m_catchUpTransitMicros = transit;
        return true;
    }
    if (!m_catchingUp)
        return false;
    // A frame of the same packet as the last backlog one belongs to it.
    if (sentAtMicros == m_catchUpSentAtMicros)
        return true;
    // The backlog's transit times fall packet by packet (its packets were
    // sent apart and arrived together); it ends where they stop falling,
    // back where they were before the stall or wherever the network now is.
    constexpr int64_t fallingMicros = 1000;
    if (transit > m_catchUpTransitMicros - fallingMicros) {
        m_catchingUp = false;
        // The frame that ends the backlog becomes the new baseline, so the change of delay across
        // the stall never enters the jitter estimate.
        m_lastTransitMicros = transit;
        return true;
    }
    m_catchUpSentAtMicros = sentAtMicros;
    m_catchUpTransitMicros = transit;
    return true;
}

void CallJitterBuffer::trimStandingDelay()
{
    if (m_entries.empty())
        return;
    const uint32_t cursor = *m_playoutCursor;
    const uint32_t newest = m_entries.rbegin()->first;
    if (newest < cursor)
        return;
    const uint64_t span = uint64_t(newest - cursor) + 1;
    const uint64_t depth = uint64_t(std::max(1.0, std::ceil(m_targetFrames)));
    if (span <= depth + uint64_t(std::max(0, m_config.trimSlackFrames)))
        return;
    // Example: cursor 100, newest 119, target 3, slack 4. The span of 20 exceeds 7, so playback
    // resumes at 117 with 117 to 119 left, and 17 sequences count as trimmed, including those that
    // never arrived.
    const uint32_t resumeAt = uint32_t(uint64_t(newest) + 1 - depth);
    m_entries.erase(m_entries.begin(), m_entries.lower_bound(resumeAt));
    m_trimmedCount += resumeAt - cursor;
    m_playoutCursor = resumeAt;
}

CallJitterBuffer::Statistics CallJitterBuffer::statistics() const
{
    std::lock_guard lock(m_lock);
    Statistics s;
    s.bufferedFrames = int(m_entries.size());
    s.targetFrames = m_targetFrames;
    s.jitterMilliseconds = m_jitterMicros / 1000.0;
    s.received = m_receivedCount;
    s.duplicates = m_duplicateCount;
    s.late = m_lateCount;
    s.concealed = m_concealedCount;
    s.underruns = m_underrunCount;
    s.highestSequence = m_highestSequenceSeen;
    s.trimmed = m_trimmedCount;
    return s;
}

} // namespace ovik
