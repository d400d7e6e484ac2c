/*
 * Describes an audio file's attributes to the object store and reports reads and writes of them. A
 * getter calls access() before it returns the member; a setter stores first and then calls
 * didWrite() with the same attribute index, the kind of index emitPropertyChanged() maps to a
 * signal. channel() and setChannel() are a typed view of channelRaw and hold no state of their
 * own.
 */
#include "Store/AudioAsset.h"

#include "Store/detail/Columns.h"

namespace ovik {

const ModelInfo& AudioAsset::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "AudioAsset";
        // Same order as Attr, whose values are positions in this list: duration is 2 in both.
        m.properties = {
            detail::property<&AudioAsset::m_channelRaw>("channelRaw"),
            detail::property<&AudioAsset::m_relativePath>("relativePath"),
            detail::property<&AudioAsset::m_duration>("duration"),
        };
        m.ownerModel = 0;
        m.ownerRelationship = 0;
        m.materialize = []() -> StoredObject* { return new AudioAsset(Materialize{}); };
        return m;
    }();
    return info;
}

AudioAsset::AudioAsset(Materialize) : StoredObject(staticModelInfo()) {}

AudioAsset::AudioAsset(CaptureChannel channel, const QString& relativePath, double duration)
    : StoredObject(staticModelInfo())
{
    // Set directly, so building an object reports no write.
    m_channelRaw = toRaw(channel);
    m_relativePath = relativePath;
    m_duration = duration;
}

QString AudioAsset::channelRaw() const
{
    access(Attr::channelRaw);
    return m_channelRaw;
}

void AudioAsset::setChannelRaw(const QString& value)
{
    m_channelRaw = value;
    didWrite(Attr::channelRaw);
}

QString AudioAsset::relativePath() const
{
    access(Attr::relativePath);
    return m_relativePath;
}

void AudioAsset::setRelativePath(const QString& value)
{
    m_relativePath = value;
    didWrite(Attr::relativePath);
}

double AudioAsset::duration() const
{
    access(Attr::duration);
    return m_duration;
}

void AudioAsset::setDuration(double value)
{
    m_duration = value;
    didWrite(Attr::duration);
}

void AudioAsset::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::channelRaw:
        emit channelRawChanged();
        break;
    case Attr::relativePath:
        emit relativePathChanged();
        break;
    case Attr::duration:
        emit durationChanged();
        break;
    default:
        break;
    }
}

CaptureChannel AudioAsset::channel() const
{
    // Read through the getter so that the access is reported under channelRaw.
    const QString raw = channelRaw();
    if (raw == QLatin1String("microphone"))
        return CaptureChannel::microphone;
    if (raw == QLatin1String("systemAudio"))
        return CaptureChannel::systemAudio;
    // The stored text stays as it is; just the reading falls back.
    return CaptureChannel::mixed;
}

void AudioAsset::setChannel(CaptureChannel value)
{
    setChannelRaw(toRaw(value));
}

} // namespace ovik
