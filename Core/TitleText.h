#pragma once

#include <QString>

namespace ovik {

// A title reaches file names, Markdown headings, list rows, notifications and
// e-mail subjects, and comes from a model's answer, a rename, a meeting
// roster or an import. Wherever one enters the program it goes through here,
// so that everywhere it is one line of text.
class TitleText {
public:
    TitleText() = delete;

    // Each run of line breaks (LF, CR, VT, FF, NEL, LS, PS), tabs and other
    // control characters becomes one space; the ends are trimmed. Format
    // characters (joiners in emoji, marks) stay.
    static QString singleLine(const QString& text);
    // singleLine(text), or `fallback` when nothing but white space is left.
    static QString clean(const QString& text, const QString& fallback);
};

} // namespace ovik
