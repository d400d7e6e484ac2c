/*
 * Counts and cuts text by walking Qt's grapheme boundaries, whose positions are UTF-16 offsets
 * that fall between whole characters.
 */
#include "Core/TextCharacters.h"

#include <QTextBoundaryFinder>

namespace ovik {

qsizetype TextCharacters::count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    // The finder starts at 0 and answers -1 past the end. "e", a combining accent and "x" are
    // three code units but give boundaries 2 and 3, so the count is 2.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString TextCharacters::prefix(const QString& text, qsizetype characters)
{
    if (characters <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    qsizetype position = 0;
    while (n < characters) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before the wanted number was reached.
        if (next < 0)
            return text;
        position = next;
        ++n;
    }
    return text.left(position);
}

QString TextCharacters::suffix(const QString& text, qsizetype characters)
{
    if (characters <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Walks backwards from the end, so only the characters asked for are visited.
    finder.toEnd();
    qsizetype n = 0;
    qsizetype position = text.size();
    while (n < characters) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text;
        position = previous;
        ++n;
    }
    return text.mid(position);
}

QString TextCharacters::prefixWithinBytes(const QString& text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    qsizetype used = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        // Adds the UTF-8 size of one whole character. With a limit of 2, "aé" uses 1 byte, then 3,
        // so the cut stays after "a".
        used += QStringView(text).mid(position, next - position).toUtf8().size();
        if (used > bytes)
            break;
        position = next;
    }
    return text.left(position);
}

} // namespace ovik
