#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ovik {

class RecordingSession;
class StoredSegment;

// Copies `text` to the clipboard unless it is blank (only white space and
// line breaks), which leaves the clipboard as it was. True when it copied.
// GUI thread.
bool copyToPasteboard(const QString& text);

// The speaker label of a segment: its speaker key when it has one (even an
// empty one), else "나"/"Me" on the microphone channel and "상대"/"Other" on
// any other, in the current language.
QString speakerLabel(const StoredSegment& segment);

// The transcript as it was said, for the clipboard: "# title", an empty
// line, then "**label**: text" per segment with text (blanks other than line
// breaks do not count), in start order, one a line; nothing escaped. Empty
// when no segment has text.
QString transcriptMarkdown(const RecordingSession& session);
// The transcript as a Markdown file that other programs read: the same
// title and turns, an empty line between any two, the texts escaped so that
// they show as they are.
QString transcriptMarkdownFile(const RecordingSession& session);

// The meeting (title, date and length, summary, decisions, action items)
// with its texts as stored, for the clipboard and an e-mail, when its note
// has a summary that is not blank; otherwise transcriptMarkdown.
QString meetingMarkdown(const RecordingSession& session);
// The same as a Markdown file (MeetingNoteMarkdown::renderBody), or
// transcriptMarkdownFile.
QString meetingMarkdownFile(const RecordingSession& session);
// Whether meetingMarkdown has anything in it, without writing it out.
bool hasMeetingMarkdown(const RecordingSession& session);

// The same for the views.
class OvikClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static bool copy(const QString& text) { return copyToPasteboard(text); }
    Q_INVOKABLE static QString transcriptMarkdownOf(QObject* session);
    Q_INVOKABLE static QString meetingMarkdownOf(QObject* session);
    Q_INVOKABLE static QString meetingMarkdownFileOf(QObject* session);
};

} // namespace ovik
