/*
 * Converts the session enums to the names they are stored under and back. One table per enum
 * serves every direction: writing a name, reading one and listing the cases. Since a case's number
 * is its place in the table, enum and table must change together.
 */
#include "Store/SessionEnums.h"

#include "Store/detail/RawNames.h"

namespace ovik {

namespace {
// Must follow the enum's declaration order: ready has the number 2 and so picks "ready". These
// texts are stored, so renaming one changes how existing data reads.
constexpr const char* stateNames[] = {"recording", "processing", "ready", "failed"};
constexpr const char* sourceNames[] = {"macMeeting", "voiceMemo", "watchMemo", "screenshot",
                                       "shared",     "imported",  "dayLog"};
constexpr const char* reasonNames[] = {"noAudio", "tooShort", "noSpeech", "waiting", "waitingForNotes"};
} // namespace

QString toRaw(SessionState state)
{
    return QLatin1String(stateNames[int(state)]);
}

QString toRaw(SessionSource source)
{
    return QLatin1String(sourceNames[int(source)]);
}

QString toRaw(NoTranscriptReason reason)
{
    return QLatin1String(reasonNames[int(reason)]);
}

// The argument is a plain string for every enum, so callers name the wanted type, as in
// fromRaw<SessionState>(raw).
template <>
std::optional<SessionState> fromRaw<SessionState>(const QString& raw)
{
    return detail::caseNamed<SessionState>(stateNames, raw);
}

template <>
std::optional<SessionSource> fromRaw<SessionSource>(const QString& raw)
{
    return detail::caseNamed<SessionSource>(sourceNames, raw);
}

template <>
std::optional<NoTranscriptReason> fromRaw<NoTranscriptReason>(const QString& raw)
{
    return detail::caseNamed<NoTranscriptReason>(reasonNames, raw);
}

template <>
QList<SessionState> allCases<SessionState>()
{
    return detail::everyCase<SessionState>(stateNames);
}

template <>
QList<SessionSource> allCases<SessionSource>()
{
    return detail::everyCase<SessionSource>(sourceNames);
}

template <>
QList<NoTranscriptReason> allCases<NoTranscriptReason>()
{
    return detail::everyCase<NoTranscriptReason>(reasonNames);
}

} // namespace ovik
