#pragma once

#include "Core/RawEnum.h"
#include "Store/TaskTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// What an action touches. Stored and encoded as the case name.
enum class ActionRiskClass { read, writeLocal, external };
// The actions a chat reply can trigger.
enum class ChatAction { calendar, email, browser };

QString toRaw(ActionRiskClass riskClass);
QString toRaw(ChatAction action);
template <>
std::optional<ActionRiskClass> fromRaw<ActionRiskClass>(const QString& raw);
template <>
std::optional<ChatAction> fromRaw<ChatAction>(const QString& raw);
template <>
QList<ActionRiskClass> allCases<ActionRiskClass>();
template <>
QList<ChatAction> allCases<ChatAction>();

// The raw text as a JSON string; a text that names no class decodes to nothing.
QJsonValue toJson(ActionRiskClass riskClass);
template <>
std::optional<ActionRiskClass> fromJson<ActionRiskClass>(const QJsonValue& value);

// The lowest level at which an action of this class may happen unasked.
AutonomyLevel requiredLevel(ActionRiskClass riskClass);
// Every chat action acts outside the machine.
ActionRiskClass riskClass(ChatAction action);
// A calendar event runs at every level; an e-mail or a browser task from
// sendRoutine on.
bool runsWithoutApproval(ChatAction action, AutonomyLevel level);

} // namespace ovik
