#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

class ChatLogEntry;
class ModelContext;

// One chat conversation as it travels between the user's devices; the relay
// stores it as chats/<conversationId>.json. Images stay on the device they
// were sent from: a turn only says whether it had one.
struct ChatWire {
    struct Turn {
        QString role;
        QString text;
        QDateTime createdAt;
        bool hadImage = false;

        // The role, "|" and the time in whole milliseconds since 1970
        // (rounded to the nearest, halves away from zero).
        QString key() const;
        static QString key(const QString& role, const QDateTime& time);

        QJsonObject toJson() const;
        static std::optional<Turn> fromJson(const QJsonObject& object);

        friend bool operator==(const Turn&, const Turn&) = default;
    };

    // What a stored entry holding an image shows when its turn arrives here
    // without text. The same in both languages.
    static QString imagePlaceholder();

    QString conversationId;
    std::optional<QString> projectName;
    QDateTime updatedAt;
    QList<Turn> turns;

    ChatWire() = default;
    // The wire of `entries` (all of them, whatever their own conversation):
    // sorted by time, oldest first, ties in the given order; the first
    // non-empty project name; the time of the last turn (the distant past
    // without turns). Changes nothing.
    ChatWire(const QString& conversationId, const QList<ChatLogEntry*>& entries);

    // The earliest date a wire can carry, used as `updatedAt` of a wire
    // without turns.
    static QDateTime distantPast();

    // The turn keys in order joined by ",", then "|" and the project name.
    // Texts and image flags are not part of it.
    QString fingerprint() const;

    // Adds the turns that `local` (this device's entries of the conversation)
    // does not hold yet, inserting new entries into `context`, and gives
    // local entries without a project name the wire's non-empty one. Local
    // entries are otherwise never changed or deleted. Saves nothing; returns
    // the number of entries inserted.
    //
    // A turn counts as held when a local entry has the same role and the
    // same time to the whole second: the wire carries whole seconds, so a
    // turn that comes back from another device matches the entry it was
    // built from even when that entry's time had a fraction. A turn that
    // occurs twice in one wire is inserted once.
    int apply(const QList<ChatLogEntry*>& local, ModelContext& context) const;

    // The key under which apply() compares turns: the turn key of the time
    // cut to the whole second, as the relay carries it.
    static QString mergeKey(const QString& role, const QDateTime& time);

    QJsonObject toJson() const;
    // No value when a required key is missing, a value has the wrong type or
    // a date is not in the relay form; unknown keys are ignored, a null
    // projectName reads as absent.
    static std::optional<ChatWire> fromJson(const QJsonObject& object);

    QByteArray encode() const;
    static std::optional<ChatWire> decode(const QByteArray& json);

    friend bool operator==(const ChatWire&, const ChatWire&) = default;
};

} // namespace ovik
