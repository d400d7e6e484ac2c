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
