/*
 * Builds speaker keys and converts voice embeddings to and from JSON, keeping the vector's numbers
 * short in the written form.
 */
#include "Core/TranscriptTypes.h"

#include <QJsonArray>

#include <charconv>
#include <cstdlib>

namespace ovik {

QString SpeakerKey::forSegment(CaptureChannel channel, const std::optional<QString>& speakerLabel)
{
    // The label is ignored here, so all microphone speech shares one key. On another channel a
    // missing or empty label becomes "S1", as in "systemAudio:S1".
    if (channel == CaptureChannel::microphone)
        return owner();
    const QString label = speakerLabel && !speakerLabel->isEmpty() ? *speakerLabel : defaultLabel();
    return toRaw(channel) + QLatin1Char(':') + label;
}

namespace {

// The double nearest the float's shortest decimal text, so that 0.1f is
// written as 0.1 rather than 0.10000000149011612.
double floatAsDouble(float value)
{
    char text[32];
    // to_chars writes no terminator, so one byte of the buffer is held back for it.
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

QJsonObject SpeakerEmbedding::toJson() const
{
    QJsonArray values;
    for (const float v : vector)
        values.append(floatAsDouble(v));
    return QJsonObject{{QStringLiteral("vector"), values}, {QStringLiteral("sourceDuration"), sourceDuration}};
}

std::optional<SpeakerEmbedding> SpeakerEmbedding::fromJson(const QJsonObject& object)
{
    // A missing key gives an undefined value, which fails the type checks below just as a wrong
    // type does.
    const QJsonValue vectorValue = object.value(QStringLiteral("vector"));
    const QJsonValue durationValue = object.value(QStringLiteral("sourceDuration"));
    if (!vectorValue.isArray() || !durationValue.isDouble())
        return std::nullopt;
    SpeakerEmbedding embedding;
    embedding.sourceDuration = durationValue.toDouble();
    for (const QJsonValue& v : vectorValue.toArray()) {
        // One entry that is not a number rejects the whole embedding, since skipping it would
        // shift the later components.
        if (!v.isDouble())
            return std::nullopt;
        embedding.vector.push_back(float(v.toDouble()));
    }
    return embedding;
}

} // namespace ovik
