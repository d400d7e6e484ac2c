#pragma once

#include "Calling/CallWire.h"

#include <QByteArray>

#include <optional>
#include <span>
#include <vector>

namespace ovik {

// Turns one 10 ms frame of call audio (48 kHz mono float) into the bytes of
// a media packet's frame and back.
//
// PCM16 frames are the samples as signed 16-bit integers, low byte first.
// AAC-ELD needs an encoder that Debian's FFmpeg does not ship (its own AAC
// encoder makes only the low-complexity profiles), so making an AAC-ELD
// codec fails with codecUnavailable("AAC-ELD encoder unavailable") and calls
// run PCM16.
class CallCodec {
public:
    // Throws CallError codecUnavailable for AAC-ELD.
    explicit CallCodec(CallCodecKind kind);

    CallCodecKind kind() const { return m_kind; }

    // The frame's payload; never throws for PCM16.
    QByteArray encode(std::span<const float> samples) const;
    // The samples of one payload, or nothing: empty bytes, and for PCM16 a
    // payload shorter than one sample. A trailing odd byte is ignored.
    std::optional<std::vector<float>> decode(const QByteArray& payload) const;

private:
    CallCodecKind m_kind;
};

} // namespace ovik
