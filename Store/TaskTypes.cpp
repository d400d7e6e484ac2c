/*
 * Converts the to-do enums to and from their raw texts, numbers and JSON forms, and holds the
 * rules that depend on them. The name tables are the shared base: toRaw() indexes them by enum
 * value, while fromRaw() and allCases() hand them to the helpers in detail. JSON decoding goes
 * through the raw conversions, so both accept the same values. The autonomy level differs in that
 * its raw form is a number, checked by autonomyLevelFromRaw() for JSON and settings alike.
 */
#include "Store/TaskTypes.h"

#include "Core/UserDefaults.h"
#include "Store/detail/RawNames.h"

namespace ovik {

namespace {
// Each table must follow the declaration order of its enum, since the enum value is the index.
// These texts are also the stored form, so renaming one changes how saved data reads.
constexpr const char* stateNames[] = {"open", "tossed", "running", "done", "needsUser", "failed", "trashed"};
constexpr const char* urgencyNames[] = {"now", "today", "soon", "someday"};
constexpr const char* kindNames[] = {"research", "draft", "send", "broad", "manual"};
// Used for listing the cases; the raw form of a level is its number, not its name.
constexpr const char* levelNames[] = {"off", "readOnly", "draftComms", "sendRoutine", "fullDelegate"};
} // namespace

// The index is not checked, so the value must be one of the declared cases.
QString toRaw(TaskState state) { return QLatin1String(stateNames[int(state)]); }
QString toRaw(TaskUrgency urgency) { return QLatin1String(urgencyNames[int(urgency)]); }
QString toRaw(TaskActionKind kind) { return QLatin1String(kindNames[int(kind)]); }

template <>
std::optional<TaskState> fromRaw<TaskState>(const QString& raw)
{
    return detail::caseNamed<TaskState>(stateNames, raw);
}
template <>
std::optional<TaskUrgency> fromRaw<TaskUrgency>(const QString& raw)
{
    return detail::caseNamed<TaskUrgency>(urgencyNames, raw);
}
template <>
std::optional<TaskActionKind> fromRaw<TaskActionKind>(const QString& raw)
{
    return detail::caseNamed<TaskActionKind>(kindNames, raw);
}
template <>
QList<TaskState> allCases<TaskState>()
{
    return detail::everyCase<TaskState>(stateNames);
}
template <>
QList<TaskUrgency> allCases<TaskUrgency>()
{
    return detail::everyCase<TaskUrgency>(urgencyNames);
}
template <>
QList<TaskActionKind> allCases<TaskActionKind>()
{
    return detail::everyCase<TaskActionKind>(kindNames);
}
template <>
QList<AutonomyLevel> allCases<AutonomyLevel>()
{
    return detail::everyCase<AutonomyLevel>(levelNames);
}

int precedence(TaskState state)
{
    // The ranks differ from the enum order: done is declared before needsUser but ranks above it,
    // 4 against 3. There is no default case, so a compiler can warn about a state left out.
    switch (state) {
    case TaskState::open: return 0;
    case TaskState::tossed: return 1;
    case TaskState::running: return 2;
    case TaskState::needsUser:
    case TaskState::failed: return 3;
    case TaskState::done: return 4;
    case TaskState::trashed: return 5;
    }
    return 0;
}

bool remoteTaskWins(const QString& localStateRaw, const QDateTime& localUpdatedAt, const QString& remoteStateRaw,
                    const QDateTime& remoteUpdatedAt)
{
    // Unknown text gets the lowest rank, so it cannot displace a state that has gone further.
    const int local = precedence(fromRaw<TaskState>(localStateRaw).value_or(TaskState::open));
    const int remote = precedence(fromRaw<TaskState>(remoteStateRaw).value_or(TaskState::open));
    // Progress outweighs time: a remote failed (3) replaces a local running (2) even if it is
    // older, while a remote open (0) never replaces a local done (4).
    if (remote != local)
        return remote > local;
    // needsUser and failed share rank 3, so between them the time decides. Equal times keep the
    // local version.
    return remoteUpdatedAt > localUpdatedAt;
}

int sortIndex(TaskUrgency urgency)
{
    // The declaration order is the sort order, from now at 0 to someday at 3.
    return int(urgency);
}

QString label(TaskUrgency urgency)
{
    return toRaw(urgency).toUpper();
}

bool isManual(TaskActionKind kind)
{
    return kind == TaskActionKind::manual;
}

AutonomyLevel requiredLevel(TaskActionKind kind)
{
    switch (kind) {
    case TaskActionKind::research: return AutonomyLevel::readOnly;
    case TaskActionKind::draft: return AutonomyLevel::draftComms;
    case TaskActionKind::send: return AutonomyLevel::sendRoutine;
    case TaskActionKind::broad: return AutonomyLevel::fullDelegate;
    // As off is the lowest level, comparing levels does not hold a manual to-do back; isManual()
    // tells it apart.
    case TaskActionKind::manual: return AutonomyLevel::off;
    }
    return AutonomyLevel::off;
}

std::optional<AutonomyLevel> autonomyLevelFromRaw(qint64 raw)
{
    // The bounds are checked before the cast so that no undeclared level can arise. They must grow
    // with the enum.
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return AutonomyLevel(raw);
}

int toRaw(AutonomyLevel level)
{
    return int(level);
}

QString title(AutonomyLevel level)
{
    switch (level) {
    case AutonomyLevel::off: return QStringLiteral("Off (suggestions only)");
    case AutonomyLevel::readOnly: return QStringLiteral("Read & organize only");
    case AutonomyLevel::draftComms: return QStringLiteral("Draft only");
    case AutonomyLevel::sendRoutine: return QStringLiteral("Handle routine tasks & send");
    case AutonomyLevel::fullDelegate: return QStringLiteral("Full delegation (ovik it)");
    }
    return {};
}

QString subtitle(AutonomyLevel level)
{
    switch (level) {
    case AutonomyLevel::off: return QStringLiteral("OVIK won't act on its own \u2014 it only makes suggestions.");
    case AutonomyLevel::readOnly:
        return QStringLiteral("Gathers info, summarizes, and researches only. No outbound actions.");
    case AutonomyLevel::draftComms: return QStringLiteral("Prepares email/message drafts, but you send them yourself.");
    case AutonomyLevel::sendRoutine: return QStringLiteral("Handles routine replies, scheduling, and filing on its own.");
    case AutonomyLevel::fullDelegate: return QStringLiteral("Handles most tasks end-to-end on its own.");
    }
    return {};
}

QJsonValue toJson(TaskState state) { return toRaw(state); }
QJsonValue toJson(TaskUrgency urgency) { return toRaw(urgency); }
QJsonValue toJson(TaskActionKind kind) { return toRaw(kind); }
QJsonValue toJson(AutonomyLevel level) { return toRaw(level); }

template <>
std::optional<TaskState> fromJson<TaskState>(const QJsonValue& value)
{
    return value.isString() ? fromRaw<TaskState>(value.toString()) : std::nullopt;
}
template <>
std::optional<TaskUrgency> fromJson<TaskUrgency>(const QJsonValue& value)
{
    return value.isString() ? fromRaw<TaskUrgency>(value.toString()) : std::nullopt;
}
template <>
std::optional<TaskActionKind> fromJson<TaskActionKind>(const QJsonValue& value)
{
    return value.isString() ? fromRaw<TaskActionKind>(value.toString()) : std::nullopt;
}
template <>
std::optional<AutonomyLevel> fromJson<AutonomyLevel>(const QJsonValue& value)
{
    // A number in quotes, such as "2", is rejected; the level has to be a JSON number.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects fractions instead of rounding them: 2.5 becomes 2, which differs from 2.5, whereas
    // 3.0 passes as 3.
    if (number != double(qint64(number)))
        return std::nullopt;
    return autonomyLevelFromRaw(qint64(number));
}

AutonomyLevel currentAutonomyLevel(const UserDefaults& defaults)
{
    const std::optional<qint64> stored = defaults.integer(QString::fromLatin1(autonomyLevelKey));
    // A missing setting is kept apart from a stored 0, which is a valid choice and means off.
    if (!stored)
        return AutonomyLevel::readOnly;
    // A stored 7 names no level and falls back to readOnly as well.
    return autonomyLevelFromRaw(*stored).value_or(AutonomyLevel::readOnly);
}

AutonomyLevel currentAutonomyLevel()
{
    return currentAutonomyLevel(UserDefaults::standard());
}

} // namespace ovik
