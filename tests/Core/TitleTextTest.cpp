/*
 * Checks how a title is brought onto a single line and when a fallback takes its place.
 */
#include "Core/TitleText.h"

#include <gtest/gtest.h>

using ovik::TitleText;

TEST(TitleText, EveryLineBreakAndControlCharacterBecomesOneSpace)
{
    struct Case {
        QString in;
        QString out;
    };
    // A run of breaks gives one space, not one for each: "\r\n" collapses, and so does U+2029
    // followed by U+0085. Of an escape sequence only the control character goes, and "[31m" stays
    // as text. The literals are split after \x0b and \x0c because the next letter is a hex digit
    // and would be read as part of the escape.
    const Case cases[] = {
        {QStringLiteral("First line\n# Second line: not a heading\n---\nfoo: bar"),
         QStringLiteral("First line # Second line: not a heading --- foo: bar")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\tb\x0b" "c\x0c" "d"), QStringLiteral("a b c d")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029) + QChar(0x85) + QStringLiteral("c"),
         QStringLiteral("a b c")},
        {QStringLiteral("a") + QChar(0x1b) + QStringLiteral("[31mb"), QStringLiteral("a [31mb")},
        {QStringLiteral("  \n 회의 정리 \n"), QStringLiteral("회의 정리")},
        {QStringLiteral("R&D <launch> review"), QStringLiteral("R&D <launch> review")},
        // A family emoji keeps its joiners.
        {QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 team"),
         QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 team")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitleText::singleLine(c.in), c.out) << c.in.toStdString();
}

TEST(TitleText, ABlankTitleBecomesTheFallback)
{
    // The fallback is chosen by what is left after cleaning, so a title of nothing but blanks and
    // breaks counts as empty.
    EXPECT_EQ(TitleText::clean(QStringLiteral(" \n\t\r "), QStringLiteral("Recording")), QStringLiteral("Recording"));
    EXPECT_EQ(TitleText::clean(QString(), QStringLiteral("Recording")), QStringLiteral("Recording"));
    EXPECT_EQ(TitleText::clean(QStringLiteral("Standup\n"), QStringLiteral("Recording")), QStringLiteral("Standup"));
}
