#include "Core/ObsidianNoteText.h"

#include "Core/TextCharacters.h"

#include <QChar>
#include <QList>
#include <QStringList>

namespace ovik {

namespace {

bool isLineBreak(uint c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Spaces and tabs: the white space that is not a line break.
bool isBlank(uint c)
{
    return c == uint('\t') || QChar::category(c) == QChar::Separator_Space;
}

QString fromScalars(const QList<uint>& scalars, qsizetype from, qsizetype to)
{
    return from >= to ? QString() : QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + from, to - from);
}

QString trimBlanks(const QList<uint>& scalars, qsizetype from, qsizetype to)
{
    while (from < to && isBlank(scalars[from]))
        ++from;
    while (to > from && isBlank(scalars[to - 1]))
        --to;
    return fromScalars(scalars, from, to);
}

} // namespace

QString ObsidianNoteText::stripFrontMatter(const QString& text)
{
    if (!text.startsWith(QLatin1String("---")))
        return text;
    const QList<uint> scalars = text.toUcs4();
    const qsizetype length = scalars.size();
    if (length <= 3 || !isLineBreak(scalars[3]))
        return text;

    qsizetype lineBreak = 3;
    while (true) {
        const qsizetype lineStart = lineBreak + 1;
        if (lineStart >= length)
            return QString();  // ended on a line break before any closing line
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && !isLineBreak(scalars[lineEnd]))
            ++lineEnd;
        const QString line = trimBlanks(scalars, lineStart, lineEnd);
        if (line == QLatin1String("---") || line == QLatin1String("...")) {
            qsizetype from = lineEnd < length ? lineEnd + 1 : length;
            qsizetype to = length;
            while (from < to && isLineBreak(scalars[from]))
                ++from;
            while (to > from && isLineBreak(scalars[to - 1]))
                --to;
            return fromScalars(scalars, from, to);
        }
        if (lineEnd >= length)
            return text;  // ended inside an unclosed block
        lineBreak = lineEnd;
    }
}

QString ObsidianNoteText::excerpt(const QString& text, qsizetype limit)
{
    const QList<uint> scalars = stripFrontMatter(text).toUcs4();
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= scalars.size(); ++i) {
        if (i == scalars.size() || isLineBreak(scalars[i])) {
            const QString piece = fromScalars(scalars, start, i).trimmed();
            if (!piece.isEmpty())
                pieces.append(piece);
            start = i + 1;
        }
    }
    const QString joined = pieces.join(QLatin1Char(' ')).trimmed();
    if (TextCharacters::count(joined) <= limit)
        return joined;
    QString cut = TextCharacters::prefix(joined, limit);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut;
}

} // namespace ovik
