/*
 * Cuts a run of interleaved samples into buffers of equal length. Appending fills a pending
 * vector, emits it each time it is full and carries the rest over to the next call; flushing hands
 * out the remainder.
 */
#include "Capture/FrameAssembler.h"

#include <algorithm>
#include <span>

namespace ovik {

FrameAssembler::FrameAssembler(const AudioFormat& format, uint32_t framesPerBuffer, Emit onBuffer)
    : m_format(format), m_framesPerBuffer(std::max<uint32_t>(framesPerBuffer, 1)), m_emit(std::move(onBuffer))
{
    m_pending.reserve(size_t(m_framesPerBuffer) * size_t(std::max(format.channelCount, 1)));
}

void FrameAssembler::append(const float* interleaved, qsizetype frames)
{
    const size_t channels = size_t(std::max(m_format.channelCount, 1));
    const size_t full = size_t(m_framesPerBuffer) * channels;
    size_t left = size_t(std::max<qsizetype>(frames, 0)) * channels;
    while (left > 0) {
        // With 4096 frames per buffer, 3000 pending and 2500 mono frames arriving, 1096 complete a
        // buffer and 1404 stay pending.
        const size_t take = std::min(left, full - m_pending.size());
        m_pending.insert(m_pending.end(), interleaved, interleaved + take);
        interleaved += take;
        left -= take;
        if (m_pending.size() == full) {
            const auto buffer = PcmBuffer::fromFloats(m_format.sampleRate, m_format.channelCount, m_pending);
            // Emptied before the callback runs, so a callback that throws does not leave the same
            // samples to be emitted again.
            m_pending.clear();
            if (m_emit)
                m_emit(buffer);
        }
    }
}

void FrameAssembler::flush()
{
    if (m_pending.empty())
        return;
    const auto buffer = PcmBuffer::fromFloats(m_format.sampleRate, m_format.channelCount, m_pending);
    m_pending.clear();
    if (m_emit)
        m_emit(buffer);
}

qsizetype FrameAssembler::pendingFrames() const
{
    return qsizetype(m_pending.size() / size_t(std::max(m_format.channelCount, 1)));
}

} // namespace ovik
