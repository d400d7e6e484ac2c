#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovik::llm {

// `bytes` as UTF-8 text, or nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count);

// The first `count` user-perceived characters of a reply body read as UTF-8;
// empty when the body is not valid UTF-8.
QString bodyExcerpt(const QByteArray& body, int count);

} // namespace ovik::llm
