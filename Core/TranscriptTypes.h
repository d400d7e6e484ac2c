#pragma once

#include "Core/CaptureTypes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace ovik {

// One result of a live transcriber for one channel. A transcriber keeps the
// same id while it revises a partial (volatile) result and starts a new id
// after a final one; consumers replace an earlier segment with the same id.
struct LiveSegment {
    QUuid id;
    CaptureChannel channel;
    QString text;
    double start;  // seconds from the start of the channel's audio
    double end;
    bool isVolatile;
};

// The file transcription of one channel.
struct Transcript {
    struct Segment {
        QString text;
        double start;  // seconds from the start of the file
        double end;
        std::optional<double> confidence;
        std::optional<QString> speakerLabel;  // set by diarizing transcribers
    };

    CaptureChannel channel;
    QList<Segment> segments;
    std::optional<QString> languageCode;
};

// What a file transcriber is told in advance.
struct TranscriptHints {
    QList<QString> vocabulary;     // words to favour, e.g. participants' names
    QList<QString> languageCodes;  // e.g. "ko", "en"; empty means automatic
    // Whether the work is still wanted (the recording still exists); asked
    // before audio or a transcript is sent anywhere. When it answers no,
    // nothing more is sent: a transcriber gives an empty transcript and the
    // pipeline asks for no notes. Always wanted when unset.
    std::function<bool()> stillWanted;

    bool wanted() const { return !stillWanted || stillWanted(); }
};

// Speaker keys. Every turn of the microphone channel belongs to "owner"; any
// other speaker is the channel's raw text, a colon and the transcriber's
// speaker label ("S1" when a segment has none), e.g. "systemAudio:A".
// Keys are compared as exact strings.
namespace SpeakerKey {
inline QString owner() { return QStringLiteral("owner"); }
inline QString defaultLabel() { return QStringLiteral("S1"); }
// The key of a segment of `channel` with the given diarization label. An
// empty label counts as no label.
QString forSegment(CaptureChannel channel, const std::optional<QString>& speakerLabel);
} // namespace SpeakerKey

// One speaker's stretch of speech in the merged transcript.
struct SpeakerTurn {
    QString speakerKey;
    QString text;  // trimmed at both ends
    double start;
    double end;
    CaptureChannel channel;
};

// The merged transcript of a meeting: turns of all channels ordered by start,
// and the display name of every speaker key.
struct AttributedTranscript {
    QList<SpeakerTurn> turns;
    QHash<QString, QString> speakerNames;
};

// A voice embedding. JSON: exactly {"vector": [numbers], "sourceDuration": number}.
struct SpeakerEmbedding {
    std::vector<float> vector;
    double sourceDuration;  // seconds of audio it was computed from

    QJsonObject toJson() const;
    // Both keys required with the right types; no value otherwise.
    static std::optional<SpeakerEmbedding> fromJson(const QJsonObject& object);
};

// A named person with voice embeddings.
struct KnownSpeaker {
    QUuid id;
    QString name;
    QList<SpeakerEmbedding> embeddings;
};

// The result of matching a voice against a known speaker.
struct SpeakerMatch {
    QUuid speakerID;
    double similarity;
};

} // namespace ovik
