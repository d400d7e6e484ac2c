/*
 * Converts float samples to little-endian 16-bit integers and back, scaling by 32767 both ways.
 * The only state is the kind, fixed at construction, so calls do not depend on each other.
 */
#include "Calling/CallCodec.h"

#include "Calling/CallError.h"

#include <cmath>

namespace ovik {

CallCodec::CallCodec(CallCodecKind kind) : m_kind(kind)
{
    if (kind == CallCodecKind::aacELD)
        throw CallError::codecUnavailable(QStringLiteral("AAC-ELD encoder unavailable"));
}

QByteArray CallCodec::encode(std::span<const float> samples) const
{
    QByteArray out(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    auto* o = reinterpret_cast<uchar*>(out.data());
    for (const float x : samples) {
        int16_t v;
        // NaN is caught here because casting it to an integer is undefined. In range, 0.5 becomes
        // 16383.5 and is stored as 16383; the lowest value written is -32767.
        if (std::isnan(x) || x >= 1.0f)
            v = 32767;
        else if (x <= -1.0f)
            v = -32767;
        else
            v = int16_t(x * 32767.0f); // truncates toward zero
        const auto u = uint16_t(v);
        *o++ = uchar(u & 0xff);
        *o++ = uchar(u >> 8);
    }
    return out;
}

std::optional<std::vector<float>> CallCodec::decode(const QByteArray& payload) const
{
    if (payload.size() < 2)
        return std::nullopt;
    const qsizetype frames = payload.size() / 2;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    const auto* p = reinterpret_cast<const uchar*>(payload.constData());
    for (qsizetype i = 0; i < frames; ++i) {
        // The low byte comes first: FF 7F reads as 32767 and gives 1.0.
        const auto v = int16_t(uint16_t(p[2 * i]) | (uint16_t(p[2 * i + 1]) << 8));
        samples[size_t(i)] = float(double(v) / 32767.0);
    }
    return samples;
}

} // namespace ovik
