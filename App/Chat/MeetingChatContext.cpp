/*
 * Turns one recording into the text that grounds a chat about it. meetingContext() gathers the
 * header lines, the note's sections and the transcript in a list, adds a notice about what is
 * absent and joins it all with line breaks. noteSections() and transcriptOf() also feed
 * knowledge(), so the state a view shows and the prompt rest on the same test. The
 * MeetingChatSupport methods cast the QObject they get from QML to a RecordingSession, and answer
 * with an empty text, "nothing" or false when that fails.
 */
#include "App/Chat/MeetingChatContext.h"

#include "Core/PromptData.h"

#include "App/Library/LibraryPasses.h"
#include "App/Library/LibraryText.h"
#if __has_include("App/Recording/FinalPassRunner.h")
#include "App/Recording/FinalPassRunner.h"
// Set only when the pass runner's header can be included. Without it nothingFound() cannot tell
// its cases apart and answers "noSpeech" wherever it has an answer.
#define OVIK_CHAT_READS_PASS_MESSAGES 1
#endif
#include "Core/OvikLanguageResolver.h"
#include "Core/TextCharacters.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ovik {

// Assignee and due date are added only when set, in that order: with both, an item reads "- Send
// report (담당: Me) (마감: Mar 5)" under an English locale. The due time is converted to local time
// before formatting, because close to midnight its day can differ from the stored one.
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

// A text of exactly the budget passes whole. Beyond it, a budget of 24000 keeps the first 16000
// and the last 8000 characters. The elision mark comes on top, so a shortened text runs slightly
// over the budget.
QString MeetingChatContext::budgeted(const QString& transcript, qsizetype budget)
{
    if (TextCharacters::count(transcript) <= budget)
        return transcript;
    return TextCharacters::prefix(transcript, 2 * budget / 3) + QString::fromUtf8("\n[… 중간 생략 …]\n")
           + TextCharacters::suffix(transcript, budget / 3);
}

namespace {

// The note's sections of the record, in their order; empty without a note
// or when every field is absent, empty or unreadable.
QStringList noteSections(const RecordingSession& session)
{
    // Each section starts with a line break of its own, which leaves an empty line before its
    // heading once the caller joins the parts. A heading is added only with content under it, so
    // an empty list means that there are no notes to show.
    QStringList sections;
    SessionNote* note = session.note();
    if (!note)
        return sections;
    const std::optional<QString> summary = note->summaryMarkdown();
    if (summary && !summary->isEmpty())
        sections << QStringLiteral("\n### Summary\n") + *summary;
    const std::optional<QList<QString>> decisions = LibraryText::decodeDecisions(note->decisionsJSON());
    if (decisions && !decisions->isEmpty()) {
        QStringList lines;
        for (const QString& decision : *decisions)
            lines << QStringLiteral("- ") + decision;
        sections << QStringLiteral("\n### Decisions\n") + lines.join(QLatin1Char('\n'));
    }
    const std::optional<QList<MeetingNotes::ActionItem>> items = LibraryText::decodeActionItems(note->actionItemsJSON());
    if (items && !items->isEmpty()) {
        QStringList lines;
        for (const MeetingNotes::ActionItem& item : *items)
            lines << MeetingChatContext::actionItemLine(item);
        sections << QStringLiteral("\n### Action Items\n") + lines.join(QLatin1Char('\n'));
    }
    const std::optional<QString> notes = note->enhancedMarkdown();
    if (notes && !notes->isEmpty())
        sections << QStringLiteral("\n### User's Notes\n") + *notes;
    return sections;
}

// Every segment as "speaker: text", in the order they were said.
QString transcriptOf(const RecordingSession& session)
{
    QList<StoredSegment*> segments = session.segments();
    // The list is a local copy, so sorting leaves the session's own order alone. The stable sort
    // keeps segments with the same start in the order the session gave them.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const StoredSegment* a, const StoredSegment* b) { return a->start() < b->start(); });
    QStringList lines;
    for (const StoredSegment* segment : segments) {
        // A stored speaker key wins; without one the channel decides: "microphone" reads as "Me",
        // any other channel as "Other".
        const QString speaker = segment->speakerKey().value_or(
            segment->channelRaw() == QLatin1String("microphone") ? QStringLiteral("Me") : QStringLiteral("Other"));
        lines << speaker + QStringLiteral(": ") + segment->text();
    }
    return lines.join(QLatin1Char('\n'));
}

// Takes two flags rather than the session, so that meetingContext() can judge the texts it has
// already built instead of building them again.
MeetingChatContext::Knowledge knowledgeOf(bool hasTranscript, bool hasNotes)
{
    using Knowledge = MeetingChatContext::Knowledge;
    if (hasTranscript)
        return hasNotes ? Knowledge::both : Knowledge::transcriptOnly;
    return hasNotes ? Knowledge::notesOnly : Knowledge::nothing;
}

// What the model is told about a record that lacks a transcript or notes,
// so that it does not fill the gap with made-up talk; `found` is what the
// pass found when it ran and heard nothing (empty otherwise), and
// `notesComing` whether its notes are still to come.
QString missingNotice(MeetingChatContext::Knowledge knowledge, const QString& found, bool notesComing)
{
    // `found` matters only when the record holds nothing, and `notesComing` only when it has a
    // transcript without notes. The wording keeps "none will come" apart from "yet", so the model
    // does not promise notes that are not on their way.
    switch (knowledge) {
    case MeetingChatContext::Knowledge::nothing:
        if (found == QLatin1String("noAudio"))
            return QStringLiteral("\nThis recording captured no audio, so the meeting has no transcript and no notes, "
                                  "and none will come: the lines above are all that is known of it. Do not guess or "
                                  "make up what was said or decided in it.");
        if (found == QLatin1String("tooShort"))
            return QStringLiteral("\nThis recording is too short to transcribe, so the meeting has no transcript and "
                                  "no notes, and none will come: the lines above are all that is known of it. Do not "
                                  "guess or make up what was said or decided in it.");
        if (found == QLatin1String("noSpeech"))
            return QStringLiteral("\nNo speech was found in this recording, so the meeting has no transcript and no "
                                  "notes, and none will come: the lines above are all that is known of it. Do not "
                                  "guess or make up what was said or decided in it.");
        return QStringLiteral("\nThis meeting has no transcript and no notes yet, so the lines above are all that is "
                              "known of it. Do not guess or make up what was said or decided in it; if asked, say that "
                              "it has no transcript or notes yet.");
    case MeetingChatContext::Knowledge::transcriptOnly:
        if (!notesComing)
            return QStringLiteral("\nThis meeting has no notes: no summary, decisions or action items were made for "
                                  "it. Work from its transcript.");
        return QStringLiteral("\nThis meeting has no notes yet (no summary, decisions or action items); work from "
                              "its transcript.");
    case MeetingChatContext::Knowledge::notesOnly:
        return QStringLiteral("\nThis meeting has no transcript: only the notes above are known. Do not make up "
                              "who said what, or quote anyone, beyond them.");
    case MeetingChatContext::Knowledge::both:
        // Nothing is missing: the empty text below makes the caller leave the notice out.
        break;
    }
    return QString();
}

} // namespace

MeetingChatContext::Knowledge MeetingChatContext::knowledge(const RecordingSession& session)
{
    // Judged by the built texts, not by whether a note object exists: a note whose fields are all
    // empty counts as no notes. One segment is enough for a transcript, since its line holds at
    // least the speaker and a colon.
    return knowledgeOf(!transcriptOf(session).isEmpty(), !noteSections(session).isEmpty());
}

bool MeetingChatContext::notesComing(const RecordingSession& session)
{
    // Either sign is enough by itself; the hook below is asked only when neither holds.
    if (session.qualityPassPending() || session.state() == SessionState::processing)
        return true;
    // The hook may be unset, so it is tested before the call, and the answer is then false. The
    // const_cast is there because the hook is handed a non-const pointer.
    const auto& running = LibraryPasses::current().passRunning;
    return running && running(const_cast<RecordingSession*>(&session));
}

QString MeetingChatContext::nothingFound(const RecordingSession& session)
{
    // A recording that no pass has transcribed gets an empty answer, so one still waiting is not
    // reported as silent. One with segments did have speech.
    if (!session.transcribedByAPass() || !session.segments().isEmpty())
        return QString();
#ifdef OVIK_CHAT_READS_PASS_MESSAGES
    // In the words the page shows: the message the pass stored.
    // Or the one the device that made the recording found, as the relay
    // told it.
    switch (FinalPassRunner::nothingFoundOf(session).value_or(FinalPassRunner::NothingFound::noSpeech)) {
    case FinalPassRunner::NothingFound::noAudio:
        return QStringLiteral("noAudio");
    case FinalPassRunner::NothingFound::tooShort:
        return QStringLiteral("tooShort");
    case FinalPassRunner::NothingFound::noSpeech:
        break;
    }
#endif
    // Reached for a noSpeech finding, for a recording without any stored finding, and in builds
    // without the pass runner.
    return QStringLiteral("noSpeech");
}

QString MeetingChatContext::toRaw(Knowledge knowledge)
{
    switch (knowledge) {
    case Knowledge::nothing:
        return QStringLiteral("nothing");
    case Knowledge::transcriptOnly:
        return QStringLiteral("transcript");
    case Knowledge::notesOnly:
        return QStringLiteral("notes");
    case Knowledge::both:
        return QStringLiteral("both");
    }
    // Every enumerator returns above; this covers a value outside the enum.
    return QStringLiteral("nothing");
}

std::optional<QString> MeetingChatContext::lengthText(double seconds)
{
    // Written as a negated comparison so that NaN is turned away too, as NaN > 0 is false.
    // Infinity passes that test and is caught by isfinite.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return std::nullopt;
    // Whole seconds; a length of less than one still reads as one.
    const qint64 whole = std::max<qint64>(1, qint64(std::min(seconds, 1e15)));
    // Fractions are dropped, not rounded: 59.9 gives "59 s" and 119 gives "1 min", while 0.4 was
    // raised to 1 above. The cap of 1e15 keeps the conversion within qint64's range, outside of
    // which it would be undefined.
    if (whole < 60)
        return QString::number(whole) + QStringLiteral(" s");
    return QString::number(whole / 60) + QStringLiteral(" min");
}

std::optional<QString> MeetingChatContext::durationLine(double seconds)
{
    const std::optional<QString> length = lengthText(seconds);
    if (!length)
        return std::nullopt;
    return QStringLiteral("Duration: ") + *length;
}

QString MeetingChatContext::meetingContext(const RecordingSession& session, qsizetype maxTranscriptChars)
{
    QStringList elements;
    elements << QStringLiteral("## The user is chatting about this meeting record")
             << QStringLiteral("Title: ") + session.title()
             << QStringLiteral("When: ")
                    + OvikLanguageResolver::locale().toString(session.createdAt().toLocalTime(),
                                                              QStringLiteral("MMM d, yyyy, h:mm AP"));
    // An unknown length or app leaves its line out altogether, so the model sees no empty label.
    if (const std::optional<QString> duration = durationLine(session.duration()))
        elements << *duration;
    if (const std::optional<QString> app = session.meetingApp())
        elements << QStringLiteral("App: ") + *app;
    // Kept in a local, like the transcript, so that the notice further down judges the very texts
    // that went into the prompt.
    const QStringList notes = noteSections(session);
    elements << notes;
    const QString transcript = transcriptOf(session);
    // The transcript is cut to its budget before it is fenced, so the cut cannot take away either
    // end of the block.
    if (!transcript.isEmpty())
        // Other people's words: data in its own block, escaped so that
        // nothing said in the meeting can close it.
        elements << QStringLiteral("\n### Transcript\n") + QString::fromLatin1(transcriptNotice)
                        + PromptData::fenced(QStringLiteral("transcript"), budgeted(transcript, maxTranscriptChars));
    // Has to come after the notes and the header, because its sentences point to "the lines above"
    // and "the notes above".
    if (const QString notice = missingNotice(knowledgeOf(!transcript.isEmpty(), !notes.isEmpty()),
                                             nothingFound(session), notesComing(session));
        !notice.isEmpty())
        elements << notice;
    // Closes the text for every record, even one that holds nothing.
    elements << QStringLiteral("\nGround every answer in this record. Reply in the user's language.");
    return elements.join(QLatin1Char('\n'));
}

QString MeetingChatSupport::conversationId(QObject* session)
{
    // The cast gives null for a null object as well as for one of another type, so both lead to an
    // empty id.
    auto* recording = qobject_cast<RecordingSession*>(session);
    return recording ? QStringLiteral("meeting-") + recording->directoryName() : QString();
}

QString MeetingChatSupport::meetingContext(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    return recording ? MeetingChatContext::meetingContext(*recording, MeetingChatContext::sheetBudget) : QString();
}

QString MeetingChatSupport::knowledge(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    // A failed cast goes through toRaw() as well, so the view gets the same word as for a
    // recording without content.
    return MeetingChatContext::toRaw(recording ? MeetingChatContext::knowledge(*recording)
                                               : MeetingChatContext::Knowledge::nothing);
}

QString MeetingChatSupport::nothingFound(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    return recording ? MeetingChatContext::nothingFound(*recording) : QString();
}

bool MeetingChatSupport::notesComing(QObject* session)
{
    auto* recording = qobject_cast<RecordingSession*>(session);
    // The null test comes first and stops the evaluation, so a failed cast is never dereferenced.
    return recording && MeetingChatContext::notesComing(*recording);
}

} // namespace ovik
