// The Markdown of a meeting and its transcript, and the clipboard.
#include "App/Library/OvikClipboard.h"

#include "LibraryTestSupport.h"
#include "MarkdownParsers.h"

#include "Store/MeetingNoteMarkdown.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace ovik;
using namespace ovik::test;

namespace {

using ClipboardTest = LibraryTest;

// The segments are added with starts 5, 1, 2, 3 and 4, so the expected order can only come from
// sorting by start, not from the order of insertion.
TEST_F(ClipboardTest, TranscriptHasTitleAndOneLabelledLinePerSegmentInStartOrder)
{
    RecordingSession* session = addSession(QStringLiteral("Weekly sync"));
    addSegment(session, QStringLiteral("Hi there"), 5, CaptureChannel::systemAudio);
    addSegment(session, QStringLiteral("Hello"), 1, CaptureChannel::microphone);
    addSegment(session, QStringLiteral("   \t"), 2);                      // blank: dropped
    addSegment(session, QStringLiteral("\n"), 3);                         // a line break counts
    // A speaker that is present but empty is used as it stands: the label becomes "****" and
    // doesn't fall back to a channel name. The spaces round the text stay too, so one separating
    // space plus the text's own gives two before "kept".
    addSegment(session, QStringLiteral(" kept  "), 4, CaptureChannel::mixed, QStringLiteral(""));
    // Turns are joined by one line break here. The segment that is itself a line break adds its
    // own, so "**Me**: " is followed by two before the next label.
    EXPECT_EQ(transcriptMarkdown(*session), QStringLiteral("# Weekly sync\n\n**Me**: Hello\n**Me**: \n\n****:  kept  \n"
                                                           "**Other**: Hi there"));
    // The file form puts a blank line between turns, so that a Markdown reader doesn't run them
    // together. The line break segment now gives three breaks in a row: its own and the two that
    // separate turns.
    EXPECT_EQ(transcriptMarkdownFile(*session),
              QStringLiteral("# Weekly sync\n\n**Me**: Hello\n\n**Me**: \n\n\n****:  kept  \n\n**Other**: Hi there"));
    // The label of a channel is chosen when the text is rendered, so the same stored segments
    // follow a change of language. The fixture's SetUp sets English again for the next test.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(transcriptMarkdown(*session).endsWith(QStringLiteral("**상대**: Hi there")));
}

// What is copied (and mailed) is the text as it was said: nothing of it is
// escaped, whatever it holds; only the Markdown file escapes it.
TEST_F(ClipboardTest, CopiesHoldTheTextsAsTheyWereSaid)
{
    const struct {
        const char* title;
        const char* said;
        // Null means the segment has no speaker, and the label then comes from the microphone
        // channel as "Me".
        const char* speaker;
    } cases[] = {
        {"R&D <launch> review", "It costs $5 & we ship #3 next week", nullptr},
        {"Budget <img src=\"http://127.0.0.1:9/title.png\"> review", "- not a list, *just* text", "Ana <b>K</b>"},
        {"<script>alert(1)</script>", "> a quote? \\ no", nullptr},
        {"<b>Bold</b>", "1. first & [x](y)", "Kim_Lee"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        const QString said = QString::fromUtf8(c.said);
        const std::optional<QString> speaker = c.speaker ? std::optional(QString::fromUtf8(c.speaker)) : std::nullopt;
        // The counter gives each session a folder name of its own, CASE-1 to CASE-4. Without it
        // the fixture would make the folder name from the title, and these titles hold slashes,
        // quotes and angle brackets.
        RecordingSession* session = addSession(title, QStringLiteral("CASE-%1").arg(++n));
        addSegment(session, said, 1, CaptureChannel::microphone, speaker);
        const QString label = speaker.value_or(QStringLiteral("Me"));
        EXPECT_EQ(transcriptMarkdown(*session), QStringLiteral("# ") + title + QStringLiteral("\n\n**") + label
                                                    + QStringLiteral("**: ") + said);
        // With no note yet, the meeting's text is its transcript. This has to be checked before
        // addNote below, which makes the same call return the notes instead.
        EXPECT_EQ(meetingMarkdown(*session), transcriptMarkdown(*session));
        EXPECT_TRUE(copyToPasteboard(transcriptMarkdown(*session)));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), transcriptMarkdown(*session));

        // The label doubles as the assignee, so a speaker name with markup in it also passes
        // through the action item, and the decision repeats what was said.
        addNote(session, QStringLiteral("R&D budget <b>stays</b>"), {item(QStringLiteral("Pay $5 & more"), label)},
                {said});
        const QString notes = meetingMarkdown(*session);
        EXPECT_TRUE(notes.startsWith(QStringLiteral("# ") + title + QLatin1Char('\n'))) << notes.toStdString();
        EXPECT_TRUE(notes.contains(QStringLiteral("\nR&D budget <b>stays</b>\n"))) << notes.toStdString();
        EXPECT_TRUE(notes.contains(QStringLiteral("\n- ") + said + QLatin1Char('\n'))) << notes.toStdString();
        EXPECT_TRUE(notes.endsWith(QStringLiteral("- [ ] Pay $5 & more (@") + label + QLatin1Char(')')));
        // Escaping would add backslashes. Title, summary, item and label hold none, so the count
        // must equal that of the decision: one for the quote case, zero for the others.
        EXPECT_EQ(notes.count(QLatin1Char('\\')), said.count(QLatin1Char('\\'))) << notes.toStdString();

        // The file other programs read shows the same texts.
        const MarkdownTree file = commonMark(meetingMarkdownFile(*session));
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        EXPECT_EQ(file.htmlCount(), 0);
        // The size is asserted first because first() on an empty list is not allowed. Decisions
        // and action items may have headings of their own, so only level 1 is counted here.
        ASSERT_EQ(file.all(QStringLiteral("heading"), 1).size(), 1);
        EXPECT_EQ(file.all(QStringLiteral("heading"), 1).first().text, title);
    }
}

// The transcript as a Markdown file, read by a real CommonMark parser: the
// title is the one heading, each turn is a paragraph of its own, and what
// was said shows as it was said.
TEST_F(ClipboardTest, EachTurnIsAParagraphAndTheTextsShowAsTheyAre)
{
    for (const OddTitle& odd : oddTitles()) {
        SCOPED_TRACE(odd.name);
        RecordingSession* session = addSession(odd.title, QString::fromLatin1(odd.name));
        addSegment(session, QStringLiteral("Hello"), 1, CaptureChannel::microphone);
        addSegment(session, QStringLiteral("# not a heading <b>"), 2, CaptureChannel::systemAudio);
        addSegment(session, QStringLiteral("- nor a list & more"), 3, CaptureChannel::microphone, QStringLiteral("Kim <k>"));
        const MarkdownTree tree = commonMark(transcriptMarkdownFile(*session));
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QList<MarkdownNode> headings = tree.all(QStringLiteral("heading"));
        // The second segment begins with "# ", so a missing escape would show up here as a second
        // heading.
        ASSERT_EQ(headings.size(), 1);
        EXPECT_EQ(headings.first().text, session->title());
        QStringList paragraphs;
        for (const MarkdownNode& p : tree.all(QStringLiteral("paragraph")))
            paragraphs << p.text;
        // The parser returns plain text, so the stars round each label are gone. The third turn is
        // on the microphone but has a speaker, and that name replaces "Me".
        EXPECT_EQ(paragraphs.join(QLatin1Char('|')).toStdString(),
                  "Me: Hello|Other: # not a heading <b>|Kim <k>: - nor a list & more");
        // Counts can't be negative, so a sum of zero proves that there is no HTML, no list and no
        // thematic break.
        EXPECT_EQ(tree.htmlCount() + tree.count(QStringLiteral("list")) + tree.count(QStringLiteral("thematic_break")), 0);
    }
}

TEST_F(ClipboardTest, NothingToCopyWithoutSegmentsOrSummary)
{
    RecordingSession* session = addSession(QStringLiteral("Empty"));
    addNote(session, QStringLiteral("   \n "));  // a blank summary counts as none
    EXPECT_EQ(transcriptMarkdown(*session), QString());
    EXPECT_EQ(meetingMarkdown(*session), QString());
    // Known text is put on the clipboard first, so that a refused copy can be told from one that
    // cleared or replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_FALSE(copyToPasteboard(meetingMarkdown(*session)));
    EXPECT_FALSE(copyToPasteboard(QStringLiteral(" \n\t ")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ClipboardTest, MeetingMarkdownIsTheNoteBodyWithTrimmedSummary)
{
    RecordingSession* session = addSession(QStringLiteral("Plan"));
    session->setDuration(3725);
    // The segment is there to show that a note wins over the transcript: "Hello" appears nowhere
    // in the expected content.
    addSegment(session, QStringLiteral("Hello"), 1);
    addNote(session, QStringLiteral("\n  The summary.  \n"),
            {item(QStringLiteral("Ship it"), QStringLiteral("Dana")), item(QStringLiteral("Test"))},
            {QStringLiteral("Go")});
    // The expected content is filled in by hand and rendered by the store's own code. The test
    // therefore pins which session and note values reach which field, and leaves the layout to the
    // renderer.
    MeetingNoteMarkdown::Content content;
    content.title = QStringLiteral("Plan");
    content.date = session->createdAt();
    content.summary = QStringLiteral("The summary.");
    content.decisions = {QStringLiteral("Go")};
    // An assignee is folded into the item's text as "(@Dana)"; an item without one stays bare.
    content.actionItems = {QStringLiteral("Ship it (@Dana)"), QStringLiteral("Test")};
    content.durationSeconds = 3725;
    EXPECT_EQ(meetingMarkdown(*session), MeetingNoteMarkdown::renderText(content));
    EXPECT_EQ(meetingMarkdownFile(*session), MeetingNoteMarkdown::renderBody(content));
    EXPECT_TRUE(meetingMarkdown(*session).contains(QStringLiteral("- [ ] Ship it (@Dana)")));
}

TEST_F(ClipboardTest, CopyKeepsTheTextUntrimmed)
{
    // Trimming only decides whether there is anything to copy. Text that isn't blank goes out with
    // its leading spaces and its final line break.
    EXPECT_TRUE(copyToPasteboard(QStringLiteral("  # Notes\n")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "  # Notes\n");
}

} // namespace
