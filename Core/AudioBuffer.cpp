#include "Core/AudioBuffer.h"

#include <algorithm>
#include <cstring>

namespace ovik {

PcmBuffer::PcmBuffer(const AudioFormat& format, uint32_t frameCapacity)
    : m_format(format), m_frameCapacity(frameCapacity)
{
    const size_t channels = size_t(std::max(format.channelCount, 0));
    m_data.resize(size_t(frameCapacity) * channels * size_t(format.bytesPerSample()));
}

std::shared_ptr<PcmBuffer> PcmBuffer::fromFloats(double sampleRate, int channelCount,
                                                 std::span<const float> interleaved)
{
    const uint32_t frames = channelCount > 0 ? uint32_t(interleaved.size() / size_t(channelCount)) : 0;
    auto buffer = std::make_shared<PcmBuffer>(AudioFormat::float32(sampleRate, channelCount), frames);
    buffer->setFrameLength(frames);
    if (frames > 0)
        std::memcpy(buffer->rawData(), interleaved.data(), size_t(frames) * size_t(channelCount) * sizeof(float));
    return buffer;
}

void PcmBuffer::setFrameLength(uint32_t frames)
{
    m_frameLength = std::min(frames, m_frameCapacity);
}

std::span<float> PcmBuffer::floatSamples()
{
    if (m_format.sampleType != SampleType::Float32)
        return {};
    return {reinterpret_cast<float*>(m_data.data()), size_t(m_frameLength) * size_t(m_format.channelCount)};
}

std::span<const float> PcmBuffer::floatSamples() const
{
    return const_cast<PcmBuffer*>(this)->floatSamples();
}

std::span<int16_t> PcmBuffer::int16Samples()
{
    if (m_format.sampleType != SampleType::Int16)
        return {};
    return {reinterpret_cast<int16_t*>(m_data.data()), size_t(m_frameLength) * size_t(m_format.channelCount)};
}

std::span<const int16_t> PcmBuffer::int16Samples() const
{
    return const_cast<PcmBuffer*>(this)->int16Samples();
}

} // namespace ovik
