/*
 * Carries a chat conversation between the local store and the relay's JSON. Outbound, the
 * constructor sorts the entries into turns and encode() writes them; inbound, decode() checks the
 * JSON and apply() merges the turns into the entries already held. Turns have no id of their own:
 * role and time identify them, to the millisecond in fingerprint() and to the second in apply().
 */
#include "Store/ChatWire.h"

#include "Core/JsonFields.h"
#include "Store/ChatLogEntry.h"
#include "Store/ModelContext.h"
#include "Store/RelayCodec.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace ovik {

using namespace jsonfields;

namespace {

// Clears `ok` on a bad date and leaves it alone on a good one, so one flag can gather the result
// of several fields. The null date returned on failure must not be used before `ok` is checked.
QDateTime requiredRelayDate(const QJsonObject& object, const QString& key, bool& ok)
{
    const auto date = RelayCodec::readDate(object.value(key));
    if (!date) {
        ok = false;
        return {};
    }
    return *date;
}

// An empty name counts as no name, the same as an absent one.
bool hasName(const std::optional<QString>& name)
{
    return name && !name->isEmpty();
}

} // namespace

// Turn

QString ChatWire::Turn::key(const QString& role, const QDateTime& time)
{
    // Our dates hold whole milliseconds, so the rounded product is exact.
    return role + QLatin1Char('|') + QString::number(time.toMSecsSinceEpoch());
}

QString ChatWire::Turn::key() const
{
    return key(role, createdAt);
}

QJsonObject ChatWire::Turn::toJson() const
{
    return QJsonObject{
        {QStringLiteral("role"), role},
        {QStringLiteral("text"), text},
        {QStringLiteral("createdAt"), RelayCodec::date(createdAt)},
        {QStringLiteral("hadImage"), hadImage},
    };
}

std::optional<ChatWire::Turn> ChatWire::Turn::fromJson(const QJsonObject& object)
{
    bool ok = true;
    Turn turn;
    turn.role = requiredString(object, QStringLiteral("role"), ok);
    turn.text = requiredString(object, QStringLiteral("text"), ok);
    turn.createdAt = requiredRelayDate(object, QStringLiteral("createdAt"), ok);
    turn.hadImage = requiredBool(object, QStringLiteral("hadImage"), ok);
    if (!ok)
        return std::nullopt;
    return turn;
}

// Wire

QString ChatWire::imagePlaceholder()
{
    return QStringLiteral("(이미지는 원래 기기에 있어요)");
}

QDateTime ChatWire::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

ChatWire::ChatWire(const QString& conversationId, const QList<ChatLogEntry*>& entries)
    : conversationId(conversationId)
    , updatedAt(distantPast())
{
    struct Row {
        ChatLogEntry* entry;
        QDateTime createdAt;
    };
    // The dates are copied out first, so sorting compares plain values and does not call the
    // tracked getter for each comparison.
    QList<Row> rows;
    rows.reserve(entries.size());
    for (ChatLogEntry* entry : entries)
        rows.append({entry, entry->createdAt()});
    // Stable, because equal times are possible and fingerprint() depends on the order of the
    // turns.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.createdAt < b.createdAt; });

    for (const Row& row : rows) {
        const std::optional<QString> name = row.entry->projectName();
        // The rows are in time order by now, so the oldest entry with a name decides and later
        // names are passed over.
        if (!projectName && hasName(name))
            projectName = name;
        turns.append(Turn{row.entry->roleRaw(), row.entry->text(), row.createdAt, row.entry->imageData().has_value()});
    }
    if (!rows.isEmpty())
        updatedAt = rows.last().createdAt;
}

QString ChatWire::fingerprint() const
{
    // Turns user at 1000 ms and assistant at 2000 ms in project Work give
    // "user|1000,assistant|2000|Work". Without a project the text ends in "|".
    QStringList keys;
    keys.reserve(turns.size());
    for (const Turn& turn : turns)
        keys.append(turn.key());
    return keys.join(QLatin1Char(',')) + QLatin1Char('|') + projectName.value_or(QString());
}

// An entry stored at 5700 ms and its turn returning at 5000 ms both give "user|5000".
QString ChatWire::mergeKey(const QString& role, const QDateTime& time)
{
    return Turn::key(role, RelayCodec::wholeSeconds(time));
}

int ChatWire::apply(const QList<ChatLogEntry*>& local, ModelContext& context) const
{
    QSet<QString> held;
    for (const ChatLogEntry* entry : local)
        held.insert(mergeKey(entry->roleRaw(), entry->createdAt()));

    int inserted = 0;
    for (const Turn& turn : turns) {
        const QString key = mergeKey(turn.role, turn.createdAt);
        if (held.contains(key))
            continue;
        // Recorded at once, so a repeat later in the same wire is skipped.
        held.insert(key);
        // A turn that has text keeps it unchanged even if its image stayed behind.
        const QString text = turn.hadImage && turn.text.isEmpty() ? imagePlaceholder() : turn.text;
        context.insert(new ChatLogEntry(turn.role, text, conversationId, projectName, std::nullopt, turn.createdAt));
        ++inserted;
    }

    if (hasName(projectName)) {
        // Just the entries held before need this; the ones inserted above got the name when they
        // were built.
        for (ChatLogEntry* entry : local) {
            if (!hasName(entry->projectName()))
                entry->setProjectName(projectName);
        }
    }
    return inserted;
}

QJsonObject ChatWire::toJson() const
{
    QJsonArray turnArray;
    for (const Turn& turn : turns)
        turnArray.append(turn.toJson());
    QJsonObject object{
        {QStringLiteral("conversationId"), conversationId},
        {QStringLiteral("updatedAt"), RelayCodec::date(updatedAt)},
        {QStringLiteral("turns"), turnArray},
    };
    putOptional(object, QStringLiteral("projectName"), projectName);
    return object;
}

std::optional<ChatWire> ChatWire::fromJson(const QJsonObject& object)
{
    bool ok = true;
    ChatWire wire;
    wire.conversationId = requiredString(object, QStringLiteral("conversationId"), ok);
    wire.projectName = optionalString(object, QStringLiteral("projectName"), ok);
    wire.updatedAt = requiredRelayDate(object, QStringLiteral("updatedAt"), ok);
    for (const QJsonValue& value : requiredArray(object, QStringLiteral("turns"), ok)) {
        // One bad turn rejects the whole wire, so a conversation is not taken over with gaps.
        const auto turn = value.isObject() ? Turn::fromJson(value.toObject()) : std::nullopt;
        if (!turn)
            return std::nullopt;
        wire.turns.append(*turn);
    }
    if (!ok)
        return std::nullopt;
    return wire;
}

QByteArray ChatWire::encode() const
{
    return RelayCodec::encode(toJson());
}

std::optional<ChatWire> ChatWire::decode(const QByteArray& json)
{
    const auto object = RelayCodec::decodeObject(json);
    return object ? fromJson(*object) : std::nullopt;
}

} // namespace ovik
