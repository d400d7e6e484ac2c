/*
 * Turns any text into a one-line title by replacing line-breaking characters, with a fallback for
 * titles that end up blank.
 */
#include "Core/TitleText.h"

#include <algorithm>

namespace ovik {

namespace {

bool breaksTheLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString TitleText::singleLine(const QString& text)
{
    // Most titles are one line already: they come back shared, uncopied.
    if (std::none_of(text.cbegin(), text.cend(), breaksTheLine))
        return text.trimmed();
    QString out;
    out.reserve(text.size());
    // Set while inside a run, so "A", CR, LF, tab, "B" becomes "A B" with one space. Ordinary
    // spaces end a run and are kept as they are.
    bool inRun = false;
    for (const QChar c : text) {
        if (breaksTheLine(c)) {
            if (!inRun)
                out.append(QLatin1Char(' '));
            inRun = true;
            continue;
        }
        inRun = false;
        out.append(c);
    }
    return out.trimmed();
}

QString TitleText::clean(const QString& text, const QString& fallback)
{
    const QString line = singleLine(text);
    return line.isEmpty() ? fallback : line;
}

} // namespace ovik
