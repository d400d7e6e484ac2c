#pragma once

#include "Store/StoredObject.h"
#include "Core/CaptureTypes.h"

#include <QString>

#include <optional>

namespace ovik {

// One audio file of a recording session: its channel, its path relative to
// the sessions folder ("<directoryName>/<channel>.m4a") and its length.
class AudioAsset : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString channelRaw READ channelRaw WRITE setChannelRaw NOTIFY channelRawChanged)
    Q_PROPERTY(QString relativePath READ relativePath WRITE setRelativePath NOTIFY relativePathChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
public:
    static constexpr int modelIndex = 1;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { channelRaw, relativePath, duration };
    };

    AudioAsset(CaptureChannel channel, const QString& relativePath, double duration);

    static const ModelInfo& staticModelInfo();

    QString channelRaw() const;
    void setChannelRaw(const QString& value);
    QString relativePath() const;
    void setRelativePath(const QString& value);
    double duration() const;
    void setDuration(double value);

    // microphone and systemAudio by exact text; anything else reads as mixed.
    CaptureChannel channel() const;
    void setChannel(CaptureChannel value);

signals:
    void channelRawChanged();
    void relativePathChanged();
    void durationChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit AudioAsset(Materialize);

    QString m_channelRaw;
    QString m_relativePath;
    double m_duration = 0;
};

} // namespace ovik
