#include "Core/CaptureTypes.h"

namespace ovik {

QString toRaw(CaptureChannel channel)
{
    switch (channel) {
    case CaptureChannel::microphone: return QStringLiteral("microphone");
    case CaptureChannel::systemAudio: return QStringLiteral("systemAudio");
    case CaptureChannel::mixed: return QStringLiteral("mixed");
    }
    return QString();
}

template <>
std::optional<CaptureChannel> fromRaw<CaptureChannel>(const QString& raw)
{
    for (const CaptureChannel channel : allCases<CaptureChannel>()) {
        if (toRaw(channel) == raw)
            return channel;
    }
    return std::nullopt;
}

template <>
QList<CaptureChannel> allCases<CaptureChannel>()
{
    return {CaptureChannel::microphone, CaptureChannel::systemAudio, CaptureChannel::mixed};
}

QString audioFileName(CaptureChannel channel)
{
    return toRaw(channel) + QStringLiteral(".m4a");
}

QJsonValue toJson(CaptureChannel channel)
{
    return toRaw(channel);
}

std::optional<CaptureChannel> captureChannelFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRaw<CaptureChannel>(value.toString());
}

} // namespace ovik
