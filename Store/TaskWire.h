#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovik {

class TodoTask;

// One to-do as it travels between the user's devices; the relay keeps all of
// them as one JSON array in tasks.json. The due date stays on the device.
struct TaskWire {
    QUuid uid;
    QString title;
    QString detail;
    QDateTime createdAt;
    // The change time. Its text on the relay keeps the whole second, as every
    // reader of the relay expects; its milliseconds travel beside it under
    // `updatedAtMilliseconds` (0 to 999), which other readers ignore.
    QDateTime updatedAt;
    // Whether updatedAt is known to the millisecond: always for a record
    // built here; for one read from the relay, when it carried them.
    bool updatedAtToTheMillisecond = true;
    QString stateRaw;
    QString actionKindRaw;
    std::optional<QString> urgencyRaw;
    QString autonomyRationale;
    std::optional<QString> resultMarkdown;
    QString sourceRaw;

    TaskWire() = default;
    // The record of `task`, read through its observed getters; changes nothing.
    explicit TaskWire(const TodoTask& task);

    // Writes the record into `task` through its observed setters, overwriting
    // unconditionally (the caller decides whether the record wins): the texts,
    // both dates as they are (no touch), the raw texts unchecked, the urgency
    // only when the record has one, the result also when it has none. Never
    // writes `uid` or `dueAt`; saves nothing.
    void apply(TodoTask& task) const;

    // Two versions of one to-do changed in the same second (the relay's dates
    // keep whole seconds): whether this one, rather than `other`, is the
    // version both devices keep. The later change wins where both carry
    // their milliseconds; where even those are equal, the one whose bytes
    // (each as the relay holds it, `bytes` and `otherBytes`) have the
    // greater SHA-256. A version without the milliseconds comes from a
    // device that keeps its own in such a tie: it wins over one with them,
    // so that both keep it. False for equal versions and for records of
    // different seconds.
    bool winsTieOver(const QByteArray& bytes, const TaskWire& other, const QByteArray& otherBytes) const;

    // One object with the field names as keys; absent optionals left out.
    QJsonObject toJson() const;
    // No value when a required key is missing, a value has the wrong type, or
    // the uid or a date does not parse; unknown keys are ignored and a null
    // optional reads as absent.
    static std::optional<TaskWire> fromJson(const QJsonObject& object);

    // The relay file forms: one record, and the tasks.json array (which
    // fails as a whole when any record does not decode).
    QByteArray encode() const;
    static std::optional<TaskWire> decode(const QByteArray& json);
    static QByteArray encodeList(const QList<TaskWire>& wires);
    static std::optional<QList<TaskWire>> decodeList(const QByteArray& json);

    friend bool operator==(const TaskWire&, const TaskWire&) = default;
};

} // namespace ovik
