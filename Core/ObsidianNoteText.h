#pragma once

#include <QString>

namespace ovik {

// Reads the text of Markdown notes from the user's vault: removes a leading
// front-matter block (between "---" lines) and makes a short plain excerpt.
class ObsidianNoteText {
public:
    ObsidianNoteText() = delete;

    // The note without its front matter. A block opens with "---" followed
    // directly by a line break and closes at the first line that is "---" or
    // "..." once spaces and tabs are trimmed; the rest is returned with line
    // breaks trimmed from both ends. A block that never closes gives an empty
    // text when the note ends with a line break, else the note unchanged.
    // Line breaks: LF, VT, FF, CR, NEL, LS, PS.
    static QString stripFrontMatter(const QString& text);
    // The body's non-empty lines, trimmed and joined with single spaces, cut
    // to `limit` user-perceived characters (trailing white space trimmed
    // again, no ellipsis).
    static QString excerpt(const QString& text, qsizetype limit);
};

} // namespace ovik
