#pragma once

#include "Core/AudioBuffer.h"
#include "Core/OvikError.h"

#include <QString>

#include <cstdint>
#include <optional>

struct SwrContext;

namespace ovik {

// Converts PCM buffers to a requested format (rate, channel count, sample
// type), keeping one resampler for as long as the source and output formats
// stay the same, so that a stream of buffers is resampled continuously: each
// call hands the source buffer to the resampler once and never flushes it, so
// frames the resampler holds back come out with the next call.
//
// One instance per stream (a channel file writer, a live transcriber); not
// shared between threads.
class BufferConverter {
public:
    class ConversionError : public OvikError {
    public:
        enum Code { conversionFailed = 0, converterCreationFailed = 1, bufferAllocationFailed = 2 };
        static QString domainName() { return QStringLiteral("BufferConverter.ConversionError"); }
        ConversionError(Code code, const QString& description = QString())
            : OvikError(domainName(), code, description) {}
        Code kind() const { return Code(code()); }
        // The resampler's own description, for conversionFailed.
        const QString& description() const { return message(); }
    };

    BufferConverter();
    ~BufferConverter();
    BufferConverter(const BufferConverter&) = delete;
    BufferConverter& operator=(const BufferConverter&) = delete;

    // A buffer already in `format` is returned as it is (the same object);
    // otherwise a new buffer in `format` with capacity
    // ceil(frames × outRate / inRate) + 64 holding whatever the resampler
    // produced (possibly fewer frames, possibly none). Throws ConversionError.
    PcmBufferPtr convert(const PcmBufferPtr& source, const AudioFormat& format);

    // Output capacity for `frames` source frames (0 when it would not fit
    // an unsigned 32-bit frame count).
    static std::optional<uint32_t> outputCapacity(uint32_t frames, double sourceRate, double outputRate);

    // Whether a resampler is kept, and how many have been built so far.
    bool hasConverter() const { return m_swr != nullptr; }
    int convertersBuilt() const { return m_built; }

private:
    void release();

    SwrContext* m_swr = nullptr;
    AudioFormat m_in;
    AudioFormat m_out;
    int m_built = 0;
};

} // namespace ovik
