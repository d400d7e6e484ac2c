#include "Core/BufferConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace ovik {

namespace {

AVSampleFormat sampleFormat(SampleType type)
{
    return type == SampleType::Float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Sample rates the resampler takes as whole hertz.
bool wholeRate(double rate, int& out)
{
    if (!(rate >= 1) || rate > double(std::numeric_limits<int>::max()))
        return false;
    out = int(std::lround(rate));
    return true;
}

} // namespace

BufferConverter::BufferConverter() = default;

BufferConverter::~BufferConverter()
{
    release();
}

void BufferConverter::release()
{
    if (m_swr)
        swr_free(&m_swr);
    m_swr = nullptr;
}

std::optional<uint32_t> BufferConverter::outputCapacity(uint32_t frames, double sourceRate, double outputRate)
{
    if (!(sourceRate > 0) || !(outputRate > 0))
        return std::nullopt;
    const double ratio = outputRate / sourceRate;
    const double capacity = std::ceil(double(frames) * ratio) + 64.0;
    if (!std::isfinite(capacity) || capacity > double(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return uint32_t(capacity);
}

PcmBufferPtr BufferConverter::convert(const PcmBufferPtr& source, const AudioFormat& format)
{
    if (source && source->format() == format)
        return source;
    if (!source)
        throw ConversionError(ConversionError::conversionFailed, QStringLiteral("no source buffer"));

    const AudioFormat& in = source->format();
    if (!(m_swr && m_in == in && m_out == format)) {
        release();
        int inRate = 0;
        int outRate = 0;
        if (!in.isValid() || !format.isValid() || !wholeRate(in.sampleRate, inRate)
            || !wholeRate(format.sampleRate, outRate))
            throw ConversionError(ConversionError::converterCreationFailed);
        AVChannelLayout inLayout;
        AVChannelLayout outLayout;
        av_channel_layout_default(&inLayout, in.channelCount);
        av_channel_layout_default(&outLayout, format.channelCount);
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &outLayout, sampleFormat(format.sampleType), outRate,
                                     &inLayout, sampleFormat(in.sampleType), inRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc >= 0 && swr)
            rc = swr_init(swr);
        if (rc < 0 || !swr) {
            swr_free(&swr);
            throw ConversionError(ConversionError::converterCreationFailed);
        }
        m_swr = swr;
        m_in = in;
        m_out = format;
        ++m_built;
    }

    const auto capacity = outputCapacity(source->frameLength(), in.sampleRate, format.sampleRate);
    if (!capacity)
        throw ConversionError(ConversionError::bufferAllocationFailed);
    PcmBufferPtr output;
    try {
        output = std::make_shared<PcmBuffer>(format, *capacity);
    } catch (const std::bad_alloc&) {
        throw ConversionError(ConversionError::bufferAllocationFailed);
    } catch (const std::length_error&) {
        throw ConversionError(ConversionError::bufferAllocationFailed);
    }

    // The source is handed over once; the resampler keeps what it cannot emit
    // yet (and its filter history) for the next call. It is never flushed: a
    // null input array would flush it, so an empty buffer still passes one.
    uint8_t* outPlanes[1] = {output->rawData()};
    const uint8_t* inPlanes[1] = {source->rawData()};
    const int produced = swr_convert(m_swr, outPlanes, int(std::min<uint32_t>(*capacity, INT32_MAX)),
                                     inPlanes, int(source->frameLength()));
    if (produced < 0)
        throw ConversionError(ConversionError::conversionFailed, errorText(produced));
    output->setFrameLength(uint32_t(produced));
    return output;
}

} // namespace ovik
