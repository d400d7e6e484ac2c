// The Markdown of a meeting and its transcript, and the clipboard.
#include "App/Library/OvikClipboard.h"

#include "LibraryTestSupport.h"

#include "Store/MeetingNoteMarkdown.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace ovik;
using namespace ovik::test;

namespace {

using ClipboardTest = LibraryTest;

TEST_F(ClipboardTest, TranscriptHasTitleAndOneLabelledLinePerSegmentInStartOrder)
{
    RecordingSession* session = addSession(QStringLiteral("Weekly sync"));
    addSegment(session, QStringLiteral("Hi there"), 5, CaptureChannel::systemAudio);
    addSegment(session, QStringLiteral("Hello"), 1, CaptureChannel::microphone);
    addSegment(session, QStringLiteral("   \t"), 2);                      // blank: dropped
    addSegment(session, QStringLiteral("\n"), 3);                         // a line break counts
    addSegment(session, QStringLiteral(" kept  "), 4, CaptureChannel::mixed, QStringLiteral(""));
    EXPECT_EQ(transcriptMarkdown(*session), QStringLiteral("# Weekly sync\n\n**Me**: Hello\n**Me**: \n\n****:  kept  \n"
                                                           "**Other**: Hi there"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(transcriptMarkdown(*session).endsWith(QStringLiteral("**상대**: Hi there")));
}

TEST_F(ClipboardTest, NothingToCopyWithoutSegmentsOrSummary)
{
    RecordingSession* session = addSession(QStringLiteral("Empty"));
    addNote(session, QStringLiteral("   \n "));  // a blank summary counts as none
    EXPECT_EQ(transcriptMarkdown(*session), QString());
    EXPECT_EQ(meetingMarkdown(*session), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_FALSE(copyToPasteboard(meetingMarkdown(*session)));
    EXPECT_FALSE(copyToPasteboard(QStringLiteral(" \n\t ")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ClipboardTest, MeetingMarkdownIsTheNoteBodyWithTrimmedSummary)
{
    RecordingSession* session = addSession(QStringLiteral("Plan"));
    session->setDuration(3725);
    addSegment(session, QStringLiteral("Hello"), 1);
    addNote(session, QStringLiteral("\n  The summary.  \n"),
            {item(QStringLiteral("Ship it"), QStringLiteral("Dana")), item(QStringLiteral("Test"))},
            {QStringLiteral("Go")});
    MeetingNoteMarkdown::Content content;
    content.title = QStringLiteral("Plan");
    content.date = session->createdAt();
    content.summary = QStringLiteral("The summary.");
    content.decisions = {QStringLiteral("Go")};
    content.actionItems = {QStringLiteral("Ship it (@Dana)"), QStringLiteral("Test")};
    content.durationSeconds = 3725;
    EXPECT_EQ(meetingMarkdown(*session), MeetingNoteMarkdown::renderBody(content));
    EXPECT_TRUE(meetingMarkdown(*session).contains(QStringLiteral("- [ ] Ship it (@Dana)")));
}

TEST_F(ClipboardTest, CopyKeepsTheTextUntrimmed)
{
    EXPECT_TRUE(copyToPasteboard(QStringLiteral("  # Notes\n")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "  # Notes\n");
}

} // namespace
