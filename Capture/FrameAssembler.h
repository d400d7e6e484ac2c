#pragma once

#include "Core/AudioBuffer.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace ovik {

// Gathers interleaved float samples, which the sound server delivers in
// pieces of whatever size suits it, into buffers of a fixed number of
// frames, so that writers and transcribers see a steady stream of buffers.
// Used by one thread at a time.
class FrameAssembler {
public:
    using Emit = std::function<void(const PcmBufferPtr& buffer)>;

    FrameAssembler(const AudioFormat& format, uint32_t framesPerBuffer, Emit onBuffer);

    // Appends `frames` frames; emits every buffer that became full.
    void append(const float* interleaved, qsizetype frames);
    // Emits what is gathered as a last, shorter buffer (nothing when empty).
    void flush();

    qsizetype pendingFrames() const;

private:
    AudioFormat m_format;
    uint32_t m_framesPerBuffer;
    Emit m_emit;
    std::vector<float> m_pending;
};

} // namespace ovik
