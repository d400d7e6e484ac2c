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

QString toRaw(SessionState state);
QString toRaw(SessionSource source);
template <>
std::optional<SessionState> fromRaw<SessionState>(const QString& raw);
template <>
std::optional<SessionSource> fromRaw<SessionSource>(const QString& raw);
template <>
QList<SessionState> allCases<SessionState>();
template <>
QList<SessionSource> allCases<SessionSource>();

} // namespace ovik
