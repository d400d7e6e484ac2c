/*
 * Builds the parts of a chat turn, flattens a turn to one string, and maps its role to and from
 * raw text. Each factory fills the optional fields that go with its kind and leaves the others
 * unset; plainText() later switches on that kind to decide what to emit.
 */
#include "Core/ChatMessage.h"

#include <QStringList>

namespace ovik {

ChatMessage::Part ChatMessage::Part::makeText(const QString& text)
{
    Part part;
    part.kind = Kind::text;
    part.text = text;
    return part;
}

ChatMessage::Part ChatMessage::Part::image(const QByteArray& data, const QString& mediaType)
{
    Part part;
    part.kind = Kind::image;
    part.imageData = data;
    part.mediaType = mediaType;
    return part;
}

ChatMessage::Part ChatMessage::Part::thought(const QString& text)
{
    Part part;
    part.kind = Kind::thought;
    part.text = text;
    return part;
}

ChatMessage::Part ChatMessage::Part::tool(const QString& name, const QString& text, ToolStatus status)
{
    Part part;
    part.kind = Kind::tool;
    part.toolName = name;
    part.text = text;
    part.toolStatus = status;
    return part;
}

QString ChatMessage::plainText() const
{
    QStringList pieces;
    for (const Part& part : parts) {
        switch (part.kind) {
        case Part::Kind::text:
            // A part made without makeText() can have no text. It is skipped, so it adds no piece
            // and no extra space.
            if (part.text)
                pieces.append(*part.text);
            break;
        case Part::Kind::image:
            // U+FE0F asks for the colour emoji form. Text "a", an image and text "b" give "a 🖼️
            // b".
            pieces.append(QString::fromUtf8("\U0001F5BC\uFE0F"));
            break;
        case Part::Kind::thought:
        case Part::Kind::tool:
            break;
        }
    }
    return pieces.join(QLatin1Char(' '));
}

QString toRaw(ChatMessage::Role role)
{
    return role == ChatMessage::Role::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

template <>
std::optional<ChatMessage::Role> fromRaw<ChatMessage::Role>(const QString& raw)
{
    if (raw == QLatin1String("user"))
        return ChatMessage::Role::user;
    if (raw == QLatin1String("assistant"))
        return ChatMessage::Role::assistant;
    // The match is exact and case-sensitive: "User" or an empty string gives nothing.
    return std::nullopt;
}

} // namespace ovik
