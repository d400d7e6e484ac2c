#pragma once

#include "Core/RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// The life of a recording session. Stored as the case name.
enum class SessionState { recording, processing, ready, failed };

// Where a recording session comes from. Stored as the case name.
enum class SessionSource { macMeeting, voiceMemo, watchMemo, screenshot, shared, imported, dayLog };

// Why a recording has no final transcript, where something has said so.
// noAudio, tooShort, noSpeech: a final pass ran over its audio (here or on
// the device that made it) and found that. waiting: the device that made it
// still waits for its pass. waitingForNotes: that device holds the pass's
// transcript and waits only for its notes. Stored as the case name.
enum class NoTranscriptReason { noAudio, tooShort, noSpeech, waiting, waitingForNotes };

QString toRaw(SessionState state);
QString toRaw(SessionSource source);
QString toRaw(NoTranscriptReason reason);
template <>
std::optional<SessionState> fromRaw<SessionState>(const QString& raw);
template <>
std::optional<SessionSource> fromRaw<SessionSource>(const QString& raw);
template <>
std::optional<NoTranscriptReason> fromRaw<NoTranscriptReason>(const QString& raw);
template <>
QList<SessionState> allCases<SessionState>();
template <>
QList<SessionSource> allCases<SessionSource>();
template <>
QList<NoTranscriptReason> allCases<NoTranscriptReason>();

} // namespace ovik
