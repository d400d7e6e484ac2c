#include "Store/TaskWire.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"
#include "Core/Sha256.h"
#include "Store/RelayCodec.h"
#include "Store/TodoTask.h"

#include <QJsonArray>

#include <cmath>

namespace ovik {

using namespace jsonfields;

namespace {

std::optional<QDateTime> readRelayDate(const QJsonObject& object, const QString& key, bool& ok)
{
    const auto date = RelayCodec::readDate(object.value(key));
    if (!date)
        ok = false;
    return date;
}

// Shared by writing and reading so that the two cannot drift apart.
const QString kMillisecondsKey = QStringLiteral("updatedAtMilliseconds");

} // namespace

TaskWire::TaskWire(const TodoTask& task)
    : uid(task.uid())
    , title(task.title())
    , detail(task.detail())
    , createdAt(task.createdAt())
    , updatedAt(task.updatedAt())
    , stateRaw(task.stateRaw())
    , actionKindRaw(task.actionKindRaw())
    , urgencyRaw(task.urgencyRaw())
    , autonomyRationale(task.autonomyRationale())
    , resultMarkdown(task.resultMarkdown())
    , sourceRaw(task.sourceRaw())
{
}

void TaskWire::apply(TodoTask& task) const
{
    // The uid is not written, so the caller must pass the task that this wire belongs to.
    task.setTitle(title);
    task.setDetail(detail);
    task.setCreatedAt(createdAt);
    task.setUpdatedAt(updatedAt);
    task.setStateRaw(stateRaw);
    task.setActionKindRaw(actionKindRaw);
    // A wire without an urgency leaves the task's own in place, whereas an absent result is passed
    // on and replaces the old one.
    if (urgencyRaw)
        task.setUrgencyRaw(*urgencyRaw);
    task.setAutonomyRationale(autonomyRationale);
    task.setResultMarkdown(resultMarkdown);
    task.setSourceRaw(sourceRaw);
}

QJsonObject TaskWire::toJson() const
{
    QJsonObject object{
        {QStringLiteral("uid"), CanonicalJson::uuidText(uid)},
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("createdAt"), RelayCodec::date(createdAt)},
        {QStringLiteral("updatedAt"), RelayCodec::date(updatedAt)},
        {QStringLiteral("stateRaw"), stateRaw},
        {QStringLiteral("actionKindRaw"), actionKindRaw},
        {QStringLiteral("autonomyRationale"), autonomyRationale},
        {QStringLiteral("sourceRaw"), sourceRaw},
    };
    putOptional(object, QStringLiteral("urgencyRaw"), urgencyRaw);
    putOptional(object, QStringLiteral("resultMarkdown"), resultMarkdown);
    // updatedAt has this second field beside its date form, governed by the flag; createdAt has
    // the date form alone.
    RelayCodec::putMilliseconds(object, kMillisecondsKey, updatedAt, updatedAtToTheMillisecond);
    return object;
}

bool TaskWire::winsTieOver(const QByteArray& bytes, const TaskWire& other, const QByteArray& otherBytes) const
{
    // There is a tie only between valid times in the same second with different bytes. Anything
    // else returns false in both directions, so false does not mean that the other side wins.
    if (!updatedAt.isValid() || !other.updatedAt.isValid()
        || updatedAt.toSecsSinceEpoch() != other.updatedAt.toSecsSinceEpoch() || bytes == otherBytes)
        return false;
    // When one side alone has millisecond precision, the side without it wins, whatever the
    // fraction says.
    if (updatedAtToTheMillisecond != other.updatedAtToTheMillisecond)
        return !updatedAtToTheMillisecond;
    // With both precise, 10.700 s beats 10.200 s.
    if (updatedAtToTheMillisecond && updatedAt != other.updatedAt)
        return updatedAt > other.updatedAt;
    // The hash gives an arbitrary but fixed order, so both sides pick the same winner whichever
    // one asks.
    return sha256Hex(bytes) > sha256Hex(otherBytes);
}

std::optional<TaskWire> TaskWire::fromJson(const QJsonObject& object)
{
    bool ok = true;
    TaskWire wire;
    wire.uid = requiredUuid(object, QStringLiteral("uid"), ok);
    wire.title = requiredString(object, QStringLiteral("title"), ok);
    wire.detail = requiredString(object, QStringLiteral("detail"), ok);
    // The invalid date is a filler that never gets out, because the cleared flag makes the
    // function return nothing.
    wire.createdAt = readRelayDate(object, QStringLiteral("createdAt"), ok).value_or(QDateTime());
    wire.updatedAt = readRelayDate(object, QStringLiteral("updatedAt"), ok).value_or(QDateTime());
    // Must come after updatedAt has been read, since that value is passed in.
    wire.updatedAtToTheMillisecond = RelayCodec::readMilliseconds(object, kMillisecondsKey, wire.updatedAt, ok);
    wire.stateRaw = requiredString(object, QStringLiteral("stateRaw"), ok);
    wire.actionKindRaw = requiredString(object, QStringLiteral("actionKindRaw"), ok);
    wire.urgencyRaw = optionalString(object, QStringLiteral("urgencyRaw"), ok);
    wire.autonomyRationale = requiredString(object, QStringLiteral("autonomyRationale"), ok);
    wire.resultMarkdown = optionalString(object, QStringLiteral("resultMarkdown"), ok);
    wire.sourceRaw = requiredString(object, QStringLiteral("sourceRaw"), ok);
    if (!ok)
        return std::nullopt;
    return wire;
}

QByteArray TaskWire::encode() const
{
    return RelayCodec::encode(toJson());
}

std::optional<TaskWire> TaskWire::decode(const QByteArray& json)
{
    const auto object = RelayCodec::decodeObject(json);
    return object ? fromJson(*object) : std::nullopt;
}

QByteArray TaskWire::encodeList(const QList<TaskWire>& wires)
{
    QJsonArray array;
    for (const TaskWire& wire : wires)
        array.append(wire.toJson());
    return RelayCodec::encode(array);
}

std::optional<QList<TaskWire>> TaskWire::decodeList(const QByteArray& json)
{
    const auto array = RelayCodec::decodeArray(json);
    if (!array)
        return std::nullopt;
    QList<TaskWire> wires;
    wires.reserve(array->size());
    for (const QJsonValue& value : *array) {
        // One entry that is not an object or does not decode rejects the whole list: with a bad
        // second entry out of three, the result is nothing, not two wires. An empty array gives an
        // empty list.
        const auto wire = value.isObject() ? fromJson(value.toObject()) : std::nullopt;
        if (!wire)
            return std::nullopt;
        wires.append(*wire);
    }
    return wires;
}

} // namespace ovik
