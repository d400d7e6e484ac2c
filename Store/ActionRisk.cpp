/*
 * Converts the two enums to and from their stored names and decides which chat actions may run
 * without asking. Both directions use the name tables below, and the JSON form goes through the
 * same text. runsWithoutApproval() applies its own rule and does not ask requiredLevel().
 */
#include "Store/ActionRisk.h"

#include "Store/detail/RawNames.h"

namespace ovik {

namespace {
// Indexed by the enum's value, so the order must follow the declaration: external is 2 and picks
// the third name.
constexpr const char* riskNames[] = {"read", "writeLocal", "external"};
constexpr const char* actionNames[] = {"calendar", "email", "browser"};
} // namespace

QString toRaw(ActionRiskClass riskClass) { return QLatin1String(riskNames[int(riskClass)]); }
QString toRaw(ChatAction action) { return QLatin1String(actionNames[int(action)]); }

template <>
std::optional<ActionRiskClass> fromRaw<ActionRiskClass>(const QString& raw)
{
    return detail::caseNamed<ActionRiskClass>(riskNames, raw);
}
template <>
std::optional<ChatAction> fromRaw<ChatAction>(const QString& raw)
{
    return detail::caseNamed<ChatAction>(actionNames, raw);
}
template <>
QList<ActionRiskClass> allCases<ActionRiskClass>()
{
    return detail::everyCase<ActionRiskClass>(riskNames);
}
template <>
QList<ChatAction> allCases<ChatAction>()
{
    return detail::everyCase<ChatAction>(actionNames);
}

QJsonValue toJson(ActionRiskClass riskClass)
{
    return toRaw(riskClass);
}

template <>
std::optional<ActionRiskClass> fromJson<ActionRiskClass>(const QJsonValue& value)
{
    return value.isString() ? fromRaw<ActionRiskClass>(value.toString()) : std::nullopt;
}

AutonomyLevel requiredLevel(ActionRiskClass riskClass)
{
    return riskClass == ActionRiskClass::external ? AutonomyLevel::sendRoutine : AutonomyLevel::readOnly;
}

ActionRiskClass riskClass(ChatAction)
{
    return ActionRiskClass::external;
}

bool runsWithoutApproval(ChatAction action, AutonomyLevel level)
{
    // riskClass() calls a calendar event external too, which requiredLevel() would answer with
    // sendRoutine, so the exception has to stand here.
    if (action == ChatAction::calendar)
        return true;
    return level >= AutonomyLevel::sendRoutine;
}

} // namespace ovik
