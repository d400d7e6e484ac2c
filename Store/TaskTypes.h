#pragma once

#include "Core/RawEnum.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

class UserDefaults;

// The state of a to-do. Stored as the case name.
enum class TaskState { open, tossed, running, done, needsUser, failed, trashed };
// How urgent a to-do is; a lower sortIndex is more urgent.
enum class TaskUrgency { now, today, soon, someday };
// What carrying out a to-do takes.
enum class TaskActionKind { research, draft, send, broad, manual };
// How much the companion may do on its own; levels compare by number.
enum class AutonomyLevel { off = 0, readOnly = 1, draftComms = 2, sendRoutine = 3, fullDelegate = 4 };

QString toRaw(TaskState state);
QString toRaw(TaskUrgency urgency);
QString toRaw(TaskActionKind kind);
template <>
std::optional<TaskState> fromRaw<TaskState>(const QString& raw);
template <>
std::optional<TaskUrgency> fromRaw<TaskUrgency>(const QString& raw);
template <>
std::optional<TaskActionKind> fromRaw<TaskActionKind>(const QString& raw);
template <>
QList<TaskState> allCases<TaskState>();
template <>
QList<TaskUrgency> allCases<TaskUrgency>();
template <>
QList<TaskActionKind> allCases<TaskActionKind>();
template <>
QList<AutonomyLevel> allCases<AutonomyLevel>();

// How far a to-do has gone: open 0, tossed 1, running 2, needsUser and
// failed 3, done 4, trashed 5.
int precedence(TaskState state);
// Whether a remote version of a to-do replaces the local one: a higher
// precedence wins; on equal precedence only a strictly later update. Raw
// state texts that name no state count as open.
bool remoteTaskWins(const QString& localStateRaw, const QDateTime& localUpdatedAt, const QString& remoteStateRaw,
                    const QDateTime& remoteUpdatedAt);

int sortIndex(TaskUrgency urgency);
// "NOW", "TODAY", "SOON", "SOMEDAY" in both languages.
QString label(TaskUrgency urgency);

bool isManual(TaskActionKind kind);
// The lowest level at which a to-do of this kind may run on its own.
AutonomyLevel requiredLevel(TaskActionKind kind);

// 0 to 4 give a level; any other number none.
std::optional<AutonomyLevel> autonomyLevelFromRaw(qint64 raw);
int toRaw(AutonomyLevel level);
// English only, shown as they are in both languages.
QString title(AutonomyLevel level);
QString subtitle(AutonomyLevel level);

// JSON forms: the raw text as a JSON string (an integer for the autonomy
// level); a value that names no case decodes to nothing.
QJsonValue toJson(TaskState state);
QJsonValue toJson(TaskUrgency urgency);
QJsonValue toJson(TaskActionKind kind);
QJsonValue toJson(AutonomyLevel level);
template <typename E>
std::optional<E> fromJson(const QJsonValue& value);
template <>
std::optional<TaskState> fromJson<TaskState>(const QJsonValue& value);
template <>
std::optional<TaskUrgency> fromJson<TaskUrgency>(const QJsonValue& value);
template <>
std::optional<TaskActionKind> fromJson<TaskActionKind>(const QJsonValue& value);
template <>
std::optional<AutonomyLevel> fromJson<AutonomyLevel>(const QJsonValue& value);

// The setting that holds the level, in the global settings.
inline constexpr const char* autonomyLevelKey = "autonomyLevel";
// The level in force: `autonomyLevel` of the standard settings, read afresh
// on every call; absent or outside 0 to 4 it is readOnly.
AutonomyLevel currentAutonomyLevel();
AutonomyLevel currentAutonomyLevel(const UserDefaults& defaults);

} // namespace ovik
