#pragma once

#include "Core/AudioBuffer.h"
#include "Core/RawEnum.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace ovik {

// Which audio source a stream comes from. Stored and sent as its raw text,
// which is also the base name of the channel's audio file ("microphone.m4a").
enum class CaptureChannel { microphone, systemAudio, mixed };

QString toRaw(CaptureChannel channel);
template <>
std::optional<CaptureChannel> fromRaw<CaptureChannel>(const QString& raw);
template <>
QList<CaptureChannel> allCases<CaptureChannel>();
// The raw text followed by ".m4a".
QString audioFileName(CaptureChannel channel);
// JSON form: the raw text as one JSON string; anything else decodes to nothing.
QJsonValue toJson(CaptureChannel channel);
std::optional<CaptureChannel> captureChannelFromJson(const QJsonValue& value);

inline size_t qHash(CaptureChannel channel, size_t seed = 0)
{
    return ::qHash(toRaw(channel), seed);
}

// What a capture engine is asked to record.
struct CaptureConfig {
    QSet<CaptureChannel> channels;
    double sampleRate;          // hertz, as asked by the caller
    QString outputDirectory;    // folder for one audio file per channel; created by the engine
};

// The result of stopping a capture.
struct CaptureArtifacts {
    QHash<CaptureChannel, QString> files;  // audio file of each channel that produced one
    double duration = 0;                   // seconds: the longest channel file
};

// One buffer a channel's file writer has just written, on its way to that
// channel's live transcriber. `buffer` is in the processing format of the
// channel's file and is never written to after it is handed on.
struct CapturedBuffer {
    CaptureChannel channel;
    PcmBufferPtr buffer;
    double elapsed;  // seconds of this channel written before this buffer
};

// A run of raw float32 samples of one channel.
struct AudioChunk {
    CaptureChannel channel;
    std::vector<float> samples;
    double sampleRate;  // hertz
    double timestamp;   // seconds
};

} // namespace ovik
