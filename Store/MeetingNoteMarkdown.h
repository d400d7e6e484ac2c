#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace ovik {

// The Markdown forms of one meeting's notes: the full note with front matter
// (vault export), the body alone (a Markdown file saved from the library),
// the same body as the text it is (copies and e-mails), the short entry of
// the nightly digest, and the file name a note is saved under. Pure functions;
// the time zone decides the local day and clock time shown, and texts follow
// the current language.
class MeetingNoteMarkdown {
public:
    MeetingNoteMarkdown() = delete;

    struct Content {
        QString title;
        QDateTime date;
        QString summary;
        QList<QString> decisions;
        // Already in display form (see decodeActionItems).
        QList<QString> actionItems;
        std::optional<QString> sourceLabel;
        std::optional<double> durationSeconds;
        // The recording the note belongs to (its folder name), written into
        // the front matter so that a later export finds its own file.
        std::optional<QString> recordingId;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // "---", the UTC date, source and type (and the capture label and the
    // recording when there are), "---", an empty line, then the body; ends
    // with one line feed.
    static QString render(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // How the texts in the notes are written: as Markdown that other
    // programs read as exactly those texts (title and labels as plain
    // text, the summary and the items keeping their emphasis and lists but
    // opening no HTML, entity, image or other block), or unchanged, as
    // stored, for places that do not read Markdown (the clipboard, an
    // e-mail's body).
    enum class Form { markdownFile, asStored };

    // The body alone, without line breaks at either end.
    static QString renderBody(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The same lines with every text as stored.
    static QString renderText(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // "## HH:mm title", the summary, the decisions and the actions under
    // bold words; escaped for the daily note, or as stored for a model to
    // read.
    static QString renderDigestEntry(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                     Form form = Form::markdownFile);
    // "<day key> <slug>.md", the slug cut between characters so that the
    // name can still be replaced atomically (replaceableNameBytes).
    static QString fileName(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone());

    // Whether `text` (the start of a file, as UTF-8) is the note render()
    // wrote for the same recording as `content`: its front matter names that
    // recording. A note whose front matter names no recording (written
    // before notes carried it) counts when it is a meeting note of the same
    // instant and title.
    static bool isNoteOf(const QByteArray& text, const Content& content);

    // "yyyy-MM-dd" of the local day of `date`.
    static QString dayKey(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Outside plain text (a title, a name, a label) as Markdown that shows
    // exactly that text: every character that would start markup, HTML, an
    // entity or (at the start of a line) a block is escaped with a
    // backslash.
    static QString escapeText(const QString& text);
    // Outside text that may keep its emphasis but must not open HTML, an
    // entity, an image or a block (a heading, a list, a quote, a rule, a
    // table, code): "\", "<", "&", "|", "$", "%%" and an image's "[" are
    // escaped, and the marker a line begins with; emphasis at a line's
    // start ("**bold**", "_it_") stays.
    static QString escapeBlocks(const QString& text);
    // A summary the model wrote, as Markdown of the same shape: its
    // paragraphs, headings below the note's title, quotes, rules, bullet and
    // numbered lists (nested as indented, numbered as the app's card
    // numbers them) and code blocks stay what they were, every text in them
    // escaped as escapeBlocks does (code as written); a line of "# " is
    // text, and so is a number the card shows no list for.
    static QString escapeSummary(const QString& text);
    // A page the model wrote as a whole (a chat reply kept as a note, the
    // wiki page), in the same shape and with its own headings, tables,
    // formulas and escapes, but no HTML, entity, image or embed.
    static QString escapePage(const QString& text);
    // The same two on the text made one line first (a title, a name, a
    // list item's text).
    static QString escapeTextLine(const QString& text);
    static QString escapeBlocksLine(const QString& text);

    // The title in composed form (NFC) and lower-cased, every run of
    // characters other than a-z, 0-9 and
    // Hangul replaced by one "-", dashes trimmed; "untitled" when nothing is
    // left.
    static QString slug(const QString& title);

    // A note's stored decisions (a JSON array of strings); anything else
    // gives the empty list.
    static QList<QString> decodeDecisions(const std::optional<QByteArray>& json);
    // A note's stored action items as display lines: "text (@assignee)" when
    // the assignee is named, else the text. Anything that is not an array
    // of action items gives the empty list.
    static QList<QString> decodeActionItems(const std::optional<QByteArray>& json);

    // "HH:mm" of `date` in `zone`.
    static QString timeOfDay(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // A length in whole minutes: "45분"/"45m", "2시간"/"2h", "1시간 5분"/"1h 5m".
    static QString durationText(qint64 minutes);
    // The lines shared by render(), renderBody() and renderText().
    static QList<QString> bodyLines(const Content& content, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                    Form form = Form::markdownFile);
};

} // namespace ovik
