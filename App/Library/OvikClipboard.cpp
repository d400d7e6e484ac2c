/*
 * Turns a recording session into Markdown text, for the clipboard or for a file, and puts text on
 * the clipboard. meetingText decides the content: a session whose note has a summary is rendered
 * through MeetingNoteMarkdown, and one without falls back to the transcript functions, which write
 * one turn per segment with text under the name speakerLabel gives. The QML-facing methods at the
 * end convert a QObject to a session and call the same functions, so views and C++ callers get the
 * same text.
 */
#include "App/Library/OvikClipboard.h"

#include "App/Library/LibraryText.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>

namespace ovik {

bool copyToPasteboard(const QString& text)
{
    if (LibraryText::trimmed(text).isEmpty())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    return true;
}

QString speakerLabel(const StoredSegment& segment)
{
    if (const std::optional<QString> key = segment.speakerKey())
        return *key;
    if (segment.channelRaw() == QLatin1String("microphone"))
        return LibraryText::pick("나", "Me");
    return LibraryText::pick("상대", "Other");
}

QString transcriptMarkdown(const RecordingSession& session)
{
    QStringList lines;
    for (StoredSegment* segment : session.segmentsByStart()) {
        const QString text = segment->text();
        if (LibraryText::trimmedSpaces(text).isEmpty())
            continue;
        // The title waits for the first segment with text, so that a transcript with nothing said
        // stays empty. The empty string makes the blank line after it: title "Plan" and "hi" from
        // "Me" give "# Plan", an empty line and "**Me**: hi".
        if (lines.isEmpty())
            lines << QStringLiteral("# ") + session.title() << QString();
        lines << QStringLiteral("**") + speakerLabel(*segment) + QStringLiteral("**: ") + text;
    }
    return lines.join(QLatin1Char('\n'));
}

QString transcriptMarkdownFile(const RecordingSession& session)
{
    // Each turn is a paragraph of its own; the title, the names and what was
    // said show as the text they are.
    QStringList blocks;
    for (StoredSegment* segment : session.segmentsByStart()) {
        const QString text = segment->text();
        if (LibraryText::trimmedSpaces(text).isEmpty())
            continue;
        // The join below puts a blank line between blocks, so none is added here as in
        // transcriptMarkdown.
        if (blocks.isEmpty())
            blocks << QStringLiteral("# ") + MeetingNoteMarkdown::escapeText(session.title());
        blocks << QStringLiteral("**") + MeetingNoteMarkdown::escapeTextLine(speakerLabel(*segment))
                      + QStringLiteral("**: ") + MeetingNoteMarkdown::escapeText(text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

namespace {

std::optional<QString> nonBlankSummary(const RecordingSession& session)
{
    const SessionNote* note = session.note();
    const std::optional<QString> summary = note ? note->summaryMarkdown() : std::nullopt;
    if (!summary || LibraryText::trimmed(*summary).isEmpty())
        return std::nullopt;
    return summary;
}

} // namespace

// Repeats the tests of meetingText and the transcript functions: summary first, then a segment
// with text. A change to what counts as blank there must be made here too. A segment of line
// breaks alone counts as text, since trimmedSpaces leaves them.
bool hasMeetingMarkdown(const RecordingSession& session)
{
    if (nonBlankSummary(session))
        return true;
    const QList<StoredSegment*> segments = session.segments();
    return std::any_of(segments.cbegin(), segments.cend(), [](const StoredSegment* segment) {
        return !LibraryText::trimmedSpaces(segment->text()).isEmpty();
    });
}

namespace {

QString meetingText(const RecordingSession& session, MeetingNoteMarkdown::Form form)
{
    const bool file = form == MeetingNoteMarkdown::Form::markdownFile;
    const std::optional<QString> summary = nonBlankSummary(session);
    if (!summary)
        return file ? transcriptMarkdownFile(session) : transcriptMarkdown(session);
    // Not null here: nonBlankSummary returned a value, which it takes from this note.
    const SessionNote* note = session.note();
    MeetingNoteMarkdown::Content content;
    content.title = session.title();
    content.date = session.createdAt();
    content.summary = LibraryText::trimmed(*summary);
    content.decisions = MeetingNoteMarkdown::decodeDecisions(note->decisionsJSON());
    content.actionItems = MeetingNoteMarkdown::decodeActionItems(note->actionItemsJSON());
    content.durationSeconds = session.duration();
    return file ? MeetingNoteMarkdown::renderBody(content) : MeetingNoteMarkdown::renderText(content);
}

} // namespace

QString meetingMarkdown(const RecordingSession& session)
{
    return meetingText(session, MeetingNoteMarkdown::Form::asStored);
}

QString meetingMarkdownFile(const RecordingSession& session)
{
    return meetingText(session, MeetingNoteMarkdown::Form::markdownFile);
}

QString OvikClipboard::transcriptMarkdownOf(QObject* session)
{
    // The cast gives null for a null pointer or an object of another class, and the result is then
    // an empty string.
    auto* s = qobject_cast<RecordingSession*>(session);
    return s ? transcriptMarkdown(*s) : QString();
}

QString OvikClipboard::meetingMarkdownOf(QObject* session)
{
    auto* s = qobject_cast<RecordingSession*>(session);
    return s ? meetingMarkdown(*s) : QString();
}

QString OvikClipboard::meetingMarkdownFileOf(QObject* session)
{
    auto* s = qobject_cast<RecordingSession*>(session);
    return s ? meetingMarkdownFile(*s) : QString();
}

} // namespace ovik
