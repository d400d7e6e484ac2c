#include "Core/TextCharacters.h"

#include <gtest/gtest.h>

using namespace ovik;

// Ends of a text are cut between user-perceived characters: a flag, an emoji
// with a modifier, a letter with a combining accent and a CR LF pair stay whole.
TEST(TextCharactersTest, SuffixKeepsCharactersWhole)
{
    const QString flag = QString::fromUtf8("🇰🇷");
    const QString thumbs = QString::fromUtf8("👍🏽");
    const QString accented = QString::fromUtf8("e\u0301");
    const struct {
        QString text;
        qsizetype n;
        QString expected;
    } cases[] = {
        {"abc", 2, "bc"},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"", 4, ""},
        {"a" + flag, 1, flag},
        {flag + thumbs + "x", 2, thumbs + "x"},
        {"x" + accented, 1, accented},
        {"line\r\nnext", 5, "\r\nnext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextCharacters::suffix(c.text, c.n), c.expected) << c.text.toStdString() << " " << c.n;
        EXPECT_EQ(TextCharacters::count(TextCharacters::suffix(c.text, c.n)), std::min(c.n, TextCharacters::count(c.text)));
    }
}

// A cut by bytes never splits a character: a flag (two code points of four
// bytes each), a letter with its combining accent, a Hangul syllable.
TEST(TextCharactersTest, PrefixWithinBytesKeepsCharactersWhole)
{
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xb0\xf0\x9f\x87\xb7");  // 8 bytes
    const QString accented = QStringLiteral("e\u0301");                          // 3 bytes
    const QString text = QStringLiteral("ab") + flag + accented + QStringLiteral("회");
    const struct {
        qsizetype bytes;
        QString expected;
    } cases[] = {
        {0, QString()},
        {2, QStringLiteral("ab")},
        {9, QStringLiteral("ab")},
        {10, QStringLiteral("ab") + flag},
        {12, QStringLiteral("ab") + flag},
        {13, QStringLiteral("ab") + flag + accented},
        {15, QStringLiteral("ab") + flag + accented},
        {16, text},
        {100, text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextCharacters::prefixWithinBytes(text, c.bytes), c.expected) << c.bytes;
}
