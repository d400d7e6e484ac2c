#pragma once

#include <QString>

namespace ovik {

// Lengths that users see count user-perceived characters (grapheme
// clusters): a flag, an emoji with modifiers or a letter with a combining
// accent is one character, and is never split.
class TextCharacters {
public:
    static qsizetype count(const QString& text);
    // The first `characters` characters (all of `text` when it has fewer).
    static QString prefix(const QString& text, qsizetype characters);
    // The last `characters` characters (all of `text` when it has fewer).
    static QString suffix(const QString& text, qsizetype characters);
    // The longest run of whole characters from the start whose UTF-8 form
    // takes at most `bytes` bytes.
    static QString prefixWithinBytes(const QString& text, qsizetype bytes);
};

} // namespace ovik
