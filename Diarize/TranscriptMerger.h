#pragma once

#include "Core/TranscriptTypes.h"

#include <QList>
#include <QString>

#include <utility>

namespace ovik {

// Joins the speaker turns of every channel of a recording into one meeting
// transcript: microphone turns belong to the owner, the other channels'
// speakers get neutral names, and all turns stand in order of their start.
namespace TranscriptMerger {

// Channels in the order they are to be walked; turns with equal start keep
// that order. The map form walks the hash's own order.
using ChannelTurns = QList<std::pair<CaptureChannel, QList<SpeakerTurn>>>;

AttributedTranscript merge(const ChannelTurns& channelTurns, const QString& ownerName);
AttributedTranscript merge(const QHash<CaptureChannel, QList<SpeakerTurn>>& channelTurns, const QString& ownerName);

} // namespace TranscriptMerger

} // namespace ovik
