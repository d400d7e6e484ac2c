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
    QDateTime updatedAt;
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
