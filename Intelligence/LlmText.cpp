#include "Intelligence/LlmText.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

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
    if (count <= 0)
        return {};
    if (text.size() <= count)  // never more characters than UTF-16 units
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

QString bodyExcerpt(const QByteArray& body, int count)
{
    const std::optional<QString> text = strictUtf8(body);
    return text ? leadingCharacters(*text, count) : QString();
}

} // namespace ovik::llm
