/*
 * Flattens the per-channel turn lists into one list, sorts it by start time, and then names the
 * speakers who have no name yet. Naming comes after the sort because the numbers follow first
 * appearance in time. The hash form only copies its entries into a list and calls the list form.
 */
#include "Diarize/TranscriptMerger.h"

#include <algorithm>

namespace ovik::TranscriptMerger {

AttributedTranscript merge(const ChannelTurns& channelTurns, const QString& ownerName)
{
    AttributedTranscript result;
    for (const auto& [channel, turns] : channelTurns) {
        if (channel == CaptureChannel::microphone) {
            // Entered for a microphone channel even when it holds no turns.
            result.speakerNames.insert(SpeakerKey::owner(), ownerName);
            for (SpeakerTurn turn : turns) {
                turn.speakerKey = SpeakerKey::owner();
                result.turns.append(turn);
            }
        } else {
            result.turns.append(turns);
        }
    }
    std::stable_sort(result.turns.begin(), result.turns.end(),
                     [](const SpeakerTurn& a, const SpeakerTurn& b) { return a.start < b.start; });

    QStringList keys;
    for (const SpeakerTurn& turn : std::as_const(result.turns)) {
        if (turn.channel != CaptureChannel::microphone && !keys.contains(turn.speakerKey))
            keys.append(turn.speakerKey);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A key that already has a name keeps it, yet still uses up its position in the count.
        if (result.speakerNames.contains(keys[i]))
            continue;
        // One remaining key gives "Other"; two give "Speaker 1" and "Speaker 2".
        result.speakerNames.insert(keys[i], keys.size() == 1 ? QStringLiteral("Other")
                                                             : QStringLiteral("Speaker ") + QString::number(i + 1));
    }
    return result;
}

AttributedTranscript merge(const QHash<CaptureChannel, QList<SpeakerTurn>>& channelTurns, const QString& ownerName)
{
    ChannelTurns ordered;
    for (auto it = channelTurns.constBegin(); it != channelTurns.constEnd(); ++it)
        ordered.append({it.key(), it.value()});
    return merge(ordered, ownerName);
}

} // namespace ovik::TranscriptMerger
