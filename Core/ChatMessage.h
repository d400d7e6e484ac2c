#pragma once

#include "Core/RawEnum.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovik {

// One turn of a conversation with the companion, as chat surfaces hold it in
// memory: ordered parts (text, image, visible thinking, tool steps).
struct ChatMessage {
    enum class Role { user, assistant };

    struct Part {
        enum class Kind { text, image, thought, tool };
        enum class ToolStatus { running, done, failed };

        Kind kind = Kind::text;
        std::optional<QString> text;  // text, thinking, or a tool's step label
        std::optional<QByteArray> imageData;
        std::optional<QString> mediaType;  // e.g. "image/jpeg"
        std::optional<QString> toolName;
        std::optional<ToolStatus> toolStatus;
        // A tool step that waits for the user's yes: what would be done (a
        // task's text in full, a link) and the id its answer is given under.
        std::optional<QString> confirmation;
        std::optional<QString> consentId;

        static Part makeText(const QString& text);
        static Part image(const QByteArray& data, const QString& mediaType);
        static Part thought(const QString& text);
        static Part tool(const QString& name, const QString& text, ToolStatus status);
    };

    ChatMessage(const QUuid& id, Role role, QList<Part> parts, bool isPending)
        : m_id(id), role(role), parts(std::move(parts)), isPending(isPending) {}

    const QUuid& id() const { return m_id; }

private:
    QUuid m_id;

public:
    Role role;
    QList<Part> parts;
    bool isPending;
    // A reply that only tells why no answer came (the chat services failed,
    // no key): no content of its own to keep as a note.
    bool isFailure = false;

    // Text parts' texts and "🖼️" for each image, joined with single spaces;
    // thoughts and tool steps are left out.
    QString plainText() const;
};

QString toRaw(ChatMessage::Role role);
template <>
std::optional<ChatMessage::Role> fromRaw<ChatMessage::Role>(const QString& raw);
inline size_t qHash(ChatMessage::Role role, size_t seed = 0) { return ::qHash(toRaw(role), seed); }

} // namespace ovik
