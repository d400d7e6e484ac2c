#include "App/Chat/MeetingChatContext.h"

#include "Core/PromptData.h"

#include "App/Library/LibraryText.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TextCharacters.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace ovik {

QString MeetingChatContext::actionItemLine(const MeetingNotes::ActionItem& item)
{
    QString line = QStringLiteral("- ") + item.text;
    if (item.assigneeName)
        line += QString::fromUtf8(" (담당: ") + *item.assigneeName + QStringLiteral(")");
    if (item.due)
        line += QString::fromUtf8(" (마감: ") + OvikLanguageResolver::locale().toString(item.due->toLocalTime(), QStringLiteral("MMM d"))
                + QStringLiteral(")");
    return line;
}

QString MeetingChatContext::budgeted(const QString& transcript, qsizetype budget)
{
    if (TextCharacters::count(transcript) <= budget)
        return transcript;
    return TextCharacters::prefix(transcript, 2 * budget / 3) + QString::fromUtf8("\n[… 중간 생략 …]\n")
           + TextCharacters::suffix(transcript, budget / 3);
}

QString MeetingChatContext::meetingContext(const RecordingSession& session, qsizetype maxTranscriptChars)
{
    QStringList elements;
    elements << QStringLiteral("## The user is chatting about this meeting record")
             << QStringLiteral("Title: ") + session.title()
             << QStringLiteral("When: ")
                    + OvikLanguageResolver::locale().toString(session.createdAt().toLocalTime(),
                                                              QStringLiteral("MMM d, yyyy, h:mm AP"));
    if (session.duration() > 0)
        elements << QStringLiteral("Duration: ") + QString::number(qint64(session.duration() / 60)) + QStringLiteral(" min");
    if (const std::optional<QString> app = session.meetingApp())
        elements << QStringLiteral("App: ") + *app;
    if (SessionNote* note = session.note()) {
        const std::optional<QString> summary = note->summaryMarkdown();
        if (summary && !summary->isEmpty())
            elements << QStringLiteral("\n### Summary\n") + *summary;
        const std::optional<QList<QString>> decisions = LibraryText::decodeDecisions(note->decisionsJSON());
        if (decisions && !decisions->isEmpty()) {
            QStringList lines;
            for (const QString& decision : *decisions)
                lines << QStringLiteral("- ") + decision;
            elements << QStringLiteral("\n### Decisions\n") + lines.join(QLatin1Char('\n'));
        }
        const std::optional<QList<MeetingNotes::ActionItem>> items = LibraryText::decodeActionItems(note->actionItemsJSON());
        if (items && !items->isEmpty()) {
            QStringList lines;
            for (const MeetingNotes::ActionItem& item : *items)
                lines << actionItemLine(item);
            elements << QStringLiteral("\n### Action Items\n") + lines.join(QLatin1Char('\n'));
        }
        const std::optional<QString> notes = note->enhancedMarkdown();
        if (notes && !notes->isEmpty())
            elements << QStringLiteral("\n### User's Notes\n") + *notes;
    }
    QList<StoredSegment*> segments = session.segments();
    std::stable_sort(segments.begin(), segments.end(),
                     [](const StoredSegment* a, const StoredSegment* b) { return a->start() < b->start(); });
    QStringList lines;
    for (const StoredSegment* segment : segments) {
        const QString speaker = segment->speakerKey().value_or(
            segment->channelRaw() == QLatin1String("microphone") ? QStringLiteral("Me") : QStringLiteral("Other"));
        lines << speaker + QStringLiteral(": ") + segment->text();
    }
    const QString transcript = lines.join(QLatin1Char('\n'));
    if (!transcript.isEmpty())
        // Other people's words: data in its own block, escaped so that
        // nothing said in the meeting can close it.
        elements << QStringLiteral("\n### Transcript\n") + QString::fromLatin1(transcriptNotice)
                        + PromptData::fenced(QStringLiteral("transcript"), budgeted(transcript, maxTranscriptChars));
    elements << QStringLiteral("\nGround every answer in this record. Reply in the user's language.");
    return elements.join(QLatin1Char('\n'));
}

QString MeetingChatSupport::conversationId(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    return recording ? QStringLiteral("meeting-") + recording->directoryName() : QString();
}

QString MeetingChatSupport::meetingContext(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    return recording ? MeetingChatContext::meetingContext(*recording, MeetingChatContext::sheetBudget) : QString();
}

} // namespace ovik
