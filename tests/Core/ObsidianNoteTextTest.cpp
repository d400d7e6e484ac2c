/*
 * Checks with a table of notes how front matter is cut from a note's text, and how a short
 * one-line excerpt is made from what is left. The excerpt cases pass whole notes, so the stripping
 * runs as part of them too.
 */
#include "Core/ObsidianNoteText.h"

#include <gtest/gtest.h>

using namespace ovik;

TEST(ObsidianNoteText, StripFrontMatter)
{
    struct Case {
        const char* what;
        QString text;
        QString stripped;
    };
    // The opening must be exactly three hyphens, while the closing line may have blanks around it
    // or be three dots. With no closing line the result hangs on the last line break: "---\na:
    // 1\n" gives empty text, "---\na: 1" comes back whole.
    const Case cases[] = {
        {"no front matter", "Just a note\n---\n", "Just a note\n---\n"},
        {"title and tags", "---\ntitle: A\ntags: [x]\n---\n\nHello\n", "Hello"},
        {"closed by dots", "---\ntitle: A\n...\nBody", "Body"},
        {"closing line with blanks", "---\na: 1\n  ---\t\nBody", "Body"},
        {"four hyphens", "----\na: 1\n---\nBody", "----\na: 1\n---\nBody"},
        {"hyphens then a space", "--- \na: 1\n---\nBody", "--- \na: 1\n---\nBody"},
        {"only the opening", "---", "---"},
        {"opening and a line break", "---\n", ""},
        {"unclosed, ends with a line break", "---\na: 1\n", ""},
        {"unclosed, ends inside a line", "---\na: 1", "---\na: 1"},
        {"closing at the very end", "---\na: 1\n---", ""},
        {"crlf line breaks", "---\r\na: 1\r\n---\r\n\r\nBody\r\n", "Body"},
        {"line separator", QString::fromUtf8("---\u2028a: 1\u2028---\u2028Body"), "Body"},
        {"body keeps inner breaks", "---\n---\n\nOne\n\nTwo\n\n", "One\n\nTwo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObsidianNoteText::stripFrontMatter(c.text), c.stripped) << c.what;
}

TEST(ObsidianNoteText, Excerpt)
{
    // The front matter goes, and the line breaks and blanks between the words shrink to one space.
    EXPECT_EQ(ObsidianNoteText::excerpt("---\ntitle: A\n---\nFirst\n\n  Second  \n", 240), "First Second");
    EXPECT_EQ(ObsidianNoteText::excerpt("---\ntitle: A\n---\n", 240), "");
    EXPECT_EQ(ObsidianNoteText::excerpt("", 10), "");

    const QString line = QString("word ").repeated(60);  // 300 characters
    const QString cut = ObsidianNoteText::excerpt(line, 240);
    EXPECT_EQ(cut, QString("word ").repeated(48).trimmed());  // first 240, trailing space trimmed
    EXPECT_FALSE(cut.endsWith(QString::fromUtf8("…")));
    // No blank falls at the cut here, so the limit itself shows: the 240 x's stay and the 60 y's
    // go.
    const QString exact = QString(240, 'x') + QString(60, 'y');
    EXPECT_EQ(ObsidianNoteText::excerpt(exact, 240), QString(240, 'x'));
    // Characters, not code units: emoji are never split.
    EXPECT_EQ(ObsidianNoteText::excerpt(QString::fromUtf8("👍🏽👍🏽👍🏽"), 2), QString::fromUtf8("👍🏽👍🏽"));
    EXPECT_EQ(ObsidianNoteText::excerpt("abc", 0), "");
}
