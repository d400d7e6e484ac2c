#include "Intelligence/LlmText.h"

#include "Core/TextCharacters.h"

#include <QStringDecoder>

namespace ovik::llm {

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString leadingCharacters(const QString& text, int count)
{
    if (text.size() <= count)  // never more characters than UTF-16 units
        return count <= 0 ? QString() : text;
    return TextCharacters::prefix(text, count);
}

QString bodyExcerpt(const QByteArray& body, int count)
{
    const std::optional<QString> text = strictUtf8(body);
    return text ? leadingCharacters(*text, count) : QString();
}

} // namespace ovik::llm
