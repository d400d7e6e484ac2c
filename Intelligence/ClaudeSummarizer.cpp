/*
 * Turns a speaker-attributed transcript into meeting notes with a single Anthropic request. The
 * request path starts at summarize, which hands a copy of the summarizer to a coroutine; that
 * builds the body, posts it, finds the tool input in the reply, decodes it and maps it to
 * MeetingNotes. The note style must reach the system prompt, the user text, the tool schema and
 * the final mapping alike, because each of them treats enhanced notes differently. Prompt
 * building, decoding and rendering are static and keep no state between calls, while failures in
 * sending or reading the reply leave as ClaudeSummarizerError.
 */
#include "Intelligence/ClaudeSummarizer.h"
#include "Core/PromptData.h"

#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include "Core/MeetingNotes.h"
#include "Core/TranscriptTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace ovik {

// --- errors -----------------------------------------------------------------

namespace {
// The domain tells the two providers' errors apart. Both families draw on the same Case values, so
// a handler can branch on the kind of failure without knowing which service was used.
const QString claudeDomain = QStringLiteral("ClaudeSummarizerError");
const QString openAIDomain = QStringLiteral("OpenAISummarizerError");
using Case = SummarizerErrorBase::Case;
} // namespace

// The description of the cause is folded into the message, and the exception pointer is passed
// along as well, so the original error can still be rethrown and examined.
ClaudeSummarizerError ClaudeSummarizerError::encoding(std::exception_ptr e)
{
    return ClaudeSummarizerError(claudeDomain, Case::encoding,
                                 QStringLiteral("Could not encode the summarization request: ") + llm::describe(e), e);
}
ClaudeSummarizerError ClaudeSummarizerError::transport(std::exception_ptr e)
{
    return ClaudeSummarizerError(claudeDomain, Case::transport,
                                 QStringLiteral("Network error contacting Anthropic: ") + llm::describe(e), e);
}
// No exception lies behind an HTTP error status, hence the nullptr. Status and provider message
// are passed on separately as well as inside the text, so a caller can test for 429, say, without
// parsing the sentence.
ClaudeSummarizerError ClaudeSummarizerError::api(int status, const QString& message)
{
    return ClaudeSummarizerError(claudeDomain, Case::api,
                                 QStringLiteral("Anthropic summarization failed (HTTP ") + QString::number(status)
                                     + QStringLiteral("): ") + message,
                                 nullptr, status, message);
}
ClaudeSummarizerError ClaudeSummarizerError::decoding(std::exception_ptr e)
{
    return ClaudeSummarizerError(claudeDomain, Case::decoding,
                                 QStringLiteral("Could not parse the structured notes: ") + llm::describe(e), e);
}
ClaudeSummarizerError ClaudeSummarizerError::invalidResponse()
{
    return ClaudeSummarizerError(claudeDomain, Case::invalidResponse,
                                 QStringLiteral("Anthropic returned a response that was not HTTP."));
}
// Shares Case::missingResult with OpenAISummarizerError::missingJSON: the service answered, but
// the answer held no notes. A reply that does hold notes of the wrong shape is a decoding error
// instead.
ClaudeSummarizerError ClaudeSummarizerError::missingToolUse()
{
    return ClaudeSummarizerError(claudeDomain, Case::missingResult,
                                 QStringLiteral("Anthropic response did not contain the expected structured notes."));
}

OpenAISummarizerError OpenAISummarizerError::encoding(std::exception_ptr e)
{
    return OpenAISummarizerError(openAIDomain, Case::encoding,
                                 QStringLiteral("Could not encode the OpenAI summarization request: ") + llm::describe(e), e);
}
OpenAISummarizerError OpenAISummarizerError::transport(std::exception_ptr e)
{
    return OpenAISummarizerError(openAIDomain, Case::transport,
                                 QStringLiteral("Network error contacting OpenAI: ") + llm::describe(e), e);
}
OpenAISummarizerError OpenAISummarizerError::api(int status, const QString& message)
{
    return OpenAISummarizerError(openAIDomain, Case::api,
                                 QStringLiteral("OpenAI summarization failed (HTTP ") + QString::number(status)
                                     + QStringLiteral("): ") + message,
                                 nullptr, status, message);
}
OpenAISummarizerError OpenAISummarizerError::decoding(std::exception_ptr e)
{
    return OpenAISummarizerError(openAIDomain, Case::decoding,
                                 QStringLiteral("Could not parse the OpenAI notes JSON: ") + llm::describe(e), e);
}
OpenAISummarizerError OpenAISummarizerError::invalidResponse()
{
    return OpenAISummarizerError(openAIDomain, Case::invalidResponse,
                                 QStringLiteral("OpenAI returned a response that was not HTTP."));
}
OpenAISummarizerError OpenAISummarizerError::missingJSON()
{
    return OpenAISummarizerError(openAIDomain, Case::missingResult,
                                 QStringLiteral("OpenAI response did not contain structured notes JSON."));
}

// --- decoding the tool input ---------------------------------------------------

namespace {

// QJsonObject::value gives Undefined for a key that isn't there and Null for an explicit JSON
// null. The decoders below treat both alike, since a model may write null for a field it has
// nothing to say about.
bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// Absence is tested before the type, so that a missing key and a key of the wrong type raise
// different errors. An empty string passes: required means present, not filled in.
QString requiredString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        throw llm::JsonDecodingError::missing(key);
    if (!v.isString())
        throw llm::JsonDecodingError::wrongType(key);
    return v.toString();
}

// Only absence is forgiven. A number or an object under an optional key still throws, so malformed
// input isn't mistaken for a field left out.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        throw llm::JsonDecodingError::wrongType(key);
    return v.toString();
}

// One item of another type rejects the whole list, so a partly read list is never returned. The
// error names the key, not the position: ["a", 3] under "decisions" reports "decisions". An empty
// array gives an empty list.
QList<QString> stringList(const QJsonValue& v, const QString& key)
{
    if (!v.isArray())
        throw llm::JsonDecodingError::wrongType(key);
    QList<QString> out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            throw llm::JsonDecodingError::wrongType(key);
        out.append(item.toString());
    }
    return out;
}

// Keeps a missing list (nullopt) distinct from an empty one. Code that doesn't care about the
// difference flattens both with value_or.
std::optional<QList<QString>> optionalStringList(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    return stringList(v, key);
}

// T appears only in the return type, so it can't be deduced and callers must spell it out, as in
// optionalObjectList<Section>. Whatever decode throws for one element passes straight through and
// abandons the list.
template <typename T, typename Decode>
std::optional<QList<T>> optionalObjectList(const QJsonObject& o, const QString& key, Decode decode)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isArray())
        throw llm::JsonDecodingError::wrongType(key);
    QList<T> out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isObject())
            throw llm::JsonDecodingError::wrongType(key);
        out.append(decode(item.toObject()));
    }
    return out;
}

} // namespace

// More lenient than the schema sent to the model: the schema requires six fields, yet only title
// is required here, so a reply that skips "decisions" still yields notes. Inside a list the rules
// are stricter, as a section needs heading and bullets and an action item needs text. Unknown keys
// are ignored.
ClaudeSummarizer::NotesToolInput ClaudeSummarizer::NotesToolInput::decode(const QJsonObject& o)
{
    NotesToolInput input;
    input.title = requiredString(o, QStringLiteral("title"));
    input.tldr = optionalString(o, QStringLiteral("tldr"));
    input.sections = optionalObjectList<Section>(o, QStringLiteral("sections"), [](const QJsonObject& s) {
        Section section;
        section.heading = requiredString(s, QStringLiteral("heading"));
        const QJsonValue bullets = s.value(QStringLiteral("bullets"));
        // Without this check an absent "bullets" would reach stringList, fail its array test and
        // be reported as a wrong type rather than a missing key.
        if (absent(bullets))
            throw llm::JsonDecodingError::missing(QStringLiteral("bullets"));
        section.bullets = stringList(bullets, QStringLiteral("bullets"));
        return section;
    });
    // The tool schema doesn't offer this field. It is still read when it turns up, and
    // renderSummary uses it as a last resort.
    input.summaryMarkdown = optionalString(o, QStringLiteral("summaryMarkdown"));
    input.decisions = optionalStringList(o, QStringLiteral("decisions"));
    input.actionItems = optionalObjectList<ActionItem>(o, QStringLiteral("actionItems"), [](const QJsonObject& a) {
        ActionItem item;
        item.text = requiredString(a, QStringLiteral("text"));
        item.assigneeName = optionalString(a, QStringLiteral("assigneeName"));
        item.due = optionalString(a, QStringLiteral("due"));
        return item;
    });
    input.openQuestions = optionalStringList(o, QStringLiteral("openQuestions"));
    input.enhancedNotesMarkdown = optionalString(o, QStringLiteral("enhancedNotesMarkdown"));
    return input;
}

// Checks syntax first and shape second, then hands over to the object overload. The input [] is
// valid JSON and passes the first check but fails the second.
ClaudeSummarizer::NotesToolInput ClaudeSummarizer::NotesToolInput::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(error.errorString());
    if (!doc.isObject())
        throw llm::JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't a JSON object."));
    return decode(doc.object());
}

// --- prompts -------------------------------------------------------------------

namespace {

// systemPrompt picks these lines by index: 0 to 19 go into every prompt, and 20, the rough-notes
// rule, only into enhanced notes. Adding, removing or moving a line therefore means adjusting the
// bounds there. The field names in the guide must match the property names in toolJson, and the
// tool named in the rules must match its "name".
const char* const systemLines[] = {
    R"L(You are OVIK, a meeting-intelligence assistant. You turn a speaker-attributed transcript into the report a busy person actually wants: whether or not they attended, they get the full picture in three minutes without touching the transcript.)L",
    R"L()L",
    R"L(Quality bar:)L",
    R"L(- Lead with outcomes, not process. Never write bare narration like "discussed X" / "X에 대해 논의했다" — always say what was said, by whom, and why it matters.)L",
    R"L(- Preserve every concrete detail that carries meaning: numbers, amounts, prices, percentages, dates, deadlines, and the names of people, companies, and products. A summary that drops the numbers is useless.)L",
    R"L(- When speakers disagree or weigh options, record the competing positions and the reason the discussion landed where it did.)L",
    R"L(- Do not pad. If little of substance happened, keep the report short and honest — never inflate thin content into fake structure.)L",
    R"L()L",
    R"L(Field guide:)L",
    R"L(- tldr: 2–3 sentences — what this conversation was, the single most important outcome or takeaway, and what happens next.)L",
    R"L(- sections: 2–6 topics ordered by importance, not chronology. Each heading names the topic concretely ("미국 D2C 진출 채널", not "사업 논의"). Each bullet is one standalone fact, claim, or argument, with its owner and its specifics.)L",
    R"L(- decisions: only what was actually agreed or settled — a wish or an idea is not a decision. State each decision together with its stated reason or consequence.)L",
    R"L(- actionItems: each must be executable weeks later without re-reading anything — start with a verb, name the concrete deliverable, and carry the needed context (a bare "look into X" is banned: say what, why, and how far). Resolve relative deadlines ("다음 주까지", "by Friday") into ISO dates using today's date from the prompt; omit due when none was stated.)L",
    R"L(- openQuestions: questions raised but left unresolved — the things the attendees must not forget.)L",
    R"L()L",
    R"L(Rules:)L",
    R"L(- Write every output field in the language the transcript is written in (Korean meetings are the norm — keep them Korean).)L",
    R"L(- Use speaker names exactly as they appear in the transcript.)L",
    R"L(- Never invent content, decisions, owners, or deadlines that are not in the transcript.)L",
    R"L(- Call the record_meeting_notes tool exactly once with your result.)L",
    R"L(- The user provided rough notes: complete and clean them up using the transcript, preserving the user's intent and structure, and return them in enhancedNotesMarkdown.)L",
};

// The base tool, used as it stands for every style but enhanced notes, where tool() adds one more
// property. Property names here are the keys NotesToolInput::decode looks up, so renaming one
// needs the same change there. The text has to stay valid JSON: tool() doesn't check the parse,
// and a syntax error would leave it with an empty object.
const char* const toolJson = R"JSON({
 "name": "record_meeting_notes",
 "description": "Record the structured meeting notes.",
 "input_schema": {
  "type": "object",
  "properties": {
   "title": {
    "type": "string",
    "description": "A short, specific title naming the topic and, when there is one, the outcome — e.g. \"미국 진출 전략: D2C 우선 결정\", not \"주간 회의\"."
   },
   "tldr": {
    "type": "string",
    "description": "2–3 sentences: what this conversation was, the single most important outcome or takeaway, and what happens next. No markdown headings."
   },
   "sections": {
    "type": "array",
    "description": "The discussion broken into 2–6 topics, ordered by importance. Skip small talk.",
    "items": {
     "type": "object",
     "properties": {
      "heading": {
       "type": "string",
       "description": "The topic, stated concretely."
      },
      "bullets": {
       "type": "array",
       "description": "Standalone facts, claims, or arguments — each with its owner and its specifics (numbers, names, reasons).",
       "items": {
        "type": "string"
       }
      }
     },
     "required": [
      "heading",
      "bullets"
     ]
    }
   },
   "decisions": {
    "type": "array",
    "description": "Only what was actually agreed or settled. Each entry states the decision plus its stated reason or consequence, e.g. \"미국 시장 우선 진출 — 국내 OEM 협상이 막혀 있고 마진 구조가 미국이 유리해서\".",
    "items": {
     "type": "string"
    }
   },
   "actionItems": {
    "type": "array",
    "description": "Action items agreed in the meeting. Each must stand alone in a todo list weeks later.",
    "items": {
     "type": "object",
     "properties": {
      "text": {
       "type": "string",
       "description": "Verb-first, concrete deliverable, with enough context to act without re-reading the meeting. Never a bare \"알아보기\"/\"look into\"."
      },
      "assigneeName": {
       "type": "string",
       "description": "The person responsible, if stated. Use the speaker's name from the transcript."
      },
      "due": {
       "type": "string",
       "description": "Due date as an ISO 8601 date (YYYY-MM-DD). Resolve relative mentions using today's date from the prompt; omit if no deadline was stated."
      }
     },
     "required": [
      "text"
     ]
    }
   },
   "openQuestions": {
    "type": "array",
    "description": "Questions raised but left unresolved — what the attendees must not forget. Empty array if none.",
    "items": {
     "type": "string"
    }
   }
  },
  "required": [
   "title",
   "tldr",
   "sections",
   "decisions",
   "actionItems",
   "openQuestions"
  ]
 }
})JSON";

// The switch has no default, so a compiler can warn when a new NoteStyle is left out. The return
// after it covers values outside the enumerators and yields an empty task.
QString taskLine(NoteStyle style)
{
    switch (style) {
    case NoteStyle::meetingSummary:
        return QStringLiteral("Produce the structured meeting report.");
    case NoteStyle::enhancedNotes:
        return QStringLiteral("Enhance the user's rough notes using the transcript, and also produce the structured meeting report.");
    case NoteStyle::actionItems:
        return QStringLiteral("Focus on extracting clear, assignable action items (plus the structured meeting report).");
    }
    return {};
}

// Whitespace alone counts as no content: "  \n" gives false, just like nullopt. Callers decide for
// themselves whether to trim the text they then use.
bool hasContent(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// Tests the Unicode block of precomposed Hangul syllables, U+AC00 to U+D7A3. The block lies in the
// Basic Multilingual Plane, so looking at single UTF-16 units is enough. One syllable anywhere
// makes the answer true, while separate jamo such as U+3131 don't count.
bool containsHangulSyllable(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

} // namespace

QString ClaudeSummarizer::systemPrompt(NoteStyle style)
{
    QStringList lines;
    // The lines hold Korean text and typographic dashes as UTF-8 bytes, so they are decoded
    // explicitly rather than as Latin-1.
    for (int i = 0; i < 20; ++i)
        lines.append(QString::fromUtf8(systemLines[i]));
    if (style == NoteStyle::enhancedNotes)
        lines.append(QString::fromUtf8(systemLines[20]));
    return lines.join(QLatin1Char('\n'));
}

// Assembles the single user message in a fixed order: task, date and duration, rough notes if
// there are any, data notice, transcript. The current time comes in as a parameter, so the same
// arguments give the same date line whenever this is called.
QString ClaudeSummarizer::userText(const AttributedTranscript& transcript,
                                   const std::optional<QString>& roughNotes, NoteStyle style,
                                   const QDateTime& now)
{
    QStringList parts;
    parts.append(QStringLiteral("Task: ") + taskLine(style));

    // Takes the latest end over all turns instead of the last turn's end, because overlapping
    // speech can let an earlier turn finish later. With no turns it stays 0.
    double longest = 0;
    for (const SpeakerTurn& turn : transcript.turns)
        longest = std::max(longest, turn.end);
    // Whole minutes, rounded down: 3599 seconds become 59, and 45 seconds become 0, in which case
    // the duration sentence is left out rather than claiming a meeting of 0 minutes.
    const qint64 minutes = qint64(std::trunc(longest / 60.0));
    // The system prompt tells the model to resolve phrases such as "by Friday" against today's
    // date, so this line must be present for due dates to come out right.
    QString meta = QStringLiteral("Today's date: ") + llm::dayLine(now) + QLatin1Char('.');
    if (minutes > 0)
        meta += QStringLiteral(" Meeting duration: about ") + QString::number(minutes) + QStringLiteral(" minutes.");
    parts.append(meta);

    if (hasContent(roughNotes))
        parts.append(QStringLiteral("User's rough notes:\n") + *roughNotes);

    QStringList lines;
    // A speaker without an entry in speakerNames is shown under the raw key, so no turn loses its
    // label. With key "S1" and no name, the line reads "S1: " and then the text.
    for (const SpeakerTurn& turn : transcript.turns)
        lines.append(transcript.speakerNames.value(turn.speakerKey, turn.speakerKey) + QStringLiteral(": ") + turn.text);
    // What the other people in the meeting said is theirs, not the user's:
    // it goes in as data that cannot steer the notes.
    parts.append(PromptData::dataNotice());
    // The lines are joined before fencing, so one fence encloses the whole transcript, speaker
    // labels included.
    parts.append(QStringLiteral("Transcript:\n") + PromptData::fenced(QStringLiteral("transcript"), lines.join(QLatin1Char('\n'))));
    return parts.join(QStringLiteral("\n\n"));
}

// Returns the tool definition for a style. For enhanced notes the extra field is both described
// and made required, so that it matches the additional system prompt line asking for it.
QJsonObject ClaudeSummarizer::tool(NoteStyle style)
{
    QJsonObject tool = QJsonDocument::fromJson(QByteArray(toolJson)).object();
    if (style != NoteStyle::enhancedNotes)
        return tool;
    // QJsonObject::value returns a copy, so editing the nested objects doesn't touch the tool.
    // Each changed level has to be inserted back into its parent, innermost first, which is what
    // the closing inserts do.
    QJsonObject schema = tool.value(QStringLiteral("input_schema")).toObject();
    QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    properties.insert(QStringLiteral("enhancedNotesMarkdown"),
                      QJsonObject{{"type", "string"},
                                  {"description", "The user's rough notes, rewritten and completed using transcript context."}});
    QJsonArray required = schema.value(QStringLiteral("required")).toArray();
    required.append(QStringLiteral("enhancedNotesMarkdown"));
    schema.insert(QStringLiteral("properties"), properties);
    schema.insert(QStringLiteral("required"), required);
    tool.insert(QStringLiteral("input_schema"), schema);
    return tool;
}

// The forced tool_choice makes the model answer through record_meeting_notes instead of free
// prose, which the reply handling relies on. The name given there must equal the "name" in
// toolJson.
QJsonObject ClaudeSummarizer::requestBody(const QString& model, int maxTokens,
                                          const AttributedTranscript& transcript,
                                          const std::optional<QString>& roughNotes, NoteStyle style,
                                          const QDateTime& now)
{
    return QJsonObject{
        {"model", model},
        {"max_tokens", maxTokens},
        {"system", systemPrompt(style)},
        {"messages", QJsonArray{QJsonObject{{"role", "user"},
                                            {"content", userText(transcript, roughNotes, style, now)}}}},
        {"tools", QJsonArray{tool(style)}},
        {"tool_choice", QJsonObject{{"type", "tool"}, {"name", "record_meeting_notes"}}},
    };
}

// --- notes ---------------------------------------------------------------------

std::optional<QDateTime> ClaudeSummarizer::parseDue(const std::optional<QString>& text)
{
    // An unreadable date gives nullopt instead of an exception, so one badly written deadline
    // costs only that deadline and not the notes.
    if (!text || text->isEmpty())
        return std::nullopt;
    // The pattern insists on seconds and on Z or a numeric offset, because Qt::ISODate would also
    // take a text without an offset and read it as local time. 2026-03-06T09:00:00+09:00 passes
    // and becomes 2026-03-06T00:00:00Z. A text that matches but names no real moment, such as
    // month 13, falls through to the day format and is refused there.
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (internetDateTime.match(*text).hasMatch()) {
        const QDateTime moment = QDateTime::fromString(*text, Qt::ISODate);
        if (moment.isValid())
            return moment.toUTC();
    }
    // A bare day is the start of that day where the user is, as the
    // classifier reads its due dates too.
    const QDate day = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    // startOfDay copes with zones where a clock change skips midnight, by giving the first moment
    // that exists. The UTC result can fall on the day before: 2026-03-06 in a UTC+9 zone is stored
    // as 2026-03-05T15:00:00Z.
    const QDateTime midnight = day.startOfDay();
    if (!midnight.isValid())
        return std::nullopt;
    return midnight.toUTC();
}

// Builds the summary from blocks in a fixed order: tldr, sections, open questions, with an empty
// line between them. Empty parts add no block, so no stray headings or gaps appear.
QString ClaudeSummarizer::renderSummary(const NotesToolInput& input)
{
    QStringList blocks;
    if (hasContent(input.tldr))
        blocks.append(input.tldr->trimmed());
    for (const NotesToolInput::Section& section : input.sections.value_or(QList<NotesToolInput::Section>{})) {
        // A section without bullets is dropped together with its heading, which would otherwise
        // stand over nothing.
        if (section.bullets.isEmpty())
            continue;
        QStringList lines;
        for (const QString& bullet : section.bullets)
            lines.append(QStringLiteral("- ") + bullet);
        blocks.append(QStringLiteral("**") + section.heading + QStringLiteral("**\n") + lines.join(QLatin1Char('\n')));
    }
    const QList<QString> questions = input.openQuestions.value_or(QList<QString>{});
    if (!questions.isEmpty()) {
        // The questions heading is the only wording added here, so its language is taken from the
        // text around it. Blocks and questions are both searched: an English question below a
        // Korean tldr still gets the Korean heading.
        const bool korean = containsHangulSyllable(blocks.join(QString()) + questions.join(QString()));
        const QString heading = korean ? QString::fromUtf8("미해결 질문") : QStringLiteral("Open questions");
        QStringList lines;
        for (const QString& q : questions)
            lines.append(QStringLiteral("- ") + q);
        blocks.append(QStringLiteral("**") + heading + QStringLiteral("**\n") + lines.join(QLatin1Char('\n')));
    }
    // summaryMarkdown counts only when tldr, sections and questions gave nothing at all. It is
    // never mixed with rendered blocks.
    if (blocks.isEmpty())
        return input.summaryMarkdown ? input.summaryMarkdown->trimmed() : QString();
    return blocks.join(QStringLiteral("\n\n"));
}

// Maps the decoded input to the app's notes. Missing lists become empty ones, so after this step a
// field the model left out and one it sent empty look the same.
MeetingNotes ClaudeSummarizer::buildNotes(const NotesToolInput& input, NoteStyle style,
                                          const std::optional<QString>& roughNotes)
{
    MeetingNotes notes;
    notes.title = input.title;
    notes.summaryMarkdown = renderSummary(input);
    notes.decisions = input.decisions.value_or(QList<QString>{});
    for (const NotesToolInput::ActionItem& item : input.actionItems.value_or(QList<NotesToolInput::ActionItem>{})) {
        MeetingNotes::ActionItem out;
        out.text = item.text;
        // An empty name is treated like no name, leaving the assignee unset instead of storing a
        // blank one.
        if (item.assigneeName && !item.assigneeName->isEmpty())
            out.assigneeName = item.assigneeName;
        out.due = parseDue(item.due);
        notes.actionItems.append(out);
    }
    // Both conditions matter: the schema asks for this field whenever the style is enhanced notes,
    // even if the user wrote nothing. Without real rough notes there is nothing to enhance, so the
    // model's text is dropped.
    if (style == NoteStyle::enhancedNotes && hasContent(roughNotes))
        notes.enhancedNotesMarkdown = input.enhancedNotesMarkdown;
    return notes;
}

// --- the request ---------------------------------------------------------------

namespace {


// A free coroutine whose parameters are all taken by value. They live in the coroutine frame, so
// the work goes on correctly if the summarizer or the caller's arguments are gone before the reply
// arrives. The copy of urlSession is still a bare pointer, so a session passed in must outlive the
// request.
QCoro::Task<MeetingNotes> summarizeWithClaude(ClaudeSummarizer self, AttributedTranscript transcript,
                                              std::optional<QString> roughNotes, NoteStyle style)
{
    const QByteArray body = llm::compactJson(ClaudeSummarizer::requestBody(
        self.model, self.maxTokens, transcript, roughNotes, style, llm::now()));
    // The timeout is kept in seconds and passed on times 1000, so the default of 60 becomes 60000.
    const QNetworkRequest request = llm::anthropicRequest(
        self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000), llm::AnthropicBeta::none, self.anthropicVersion);

    llm::HttpResult reply;
    try {
        reply = co_await llm::post(request, body, self.urlSession);
    } catch (...) {
        throw ClaudeSummarizerError::transport(std::current_exception());
    }
    // The order of checks matters: status is dereferenced further down, so its absence must be
    // ruled out first. Only a success status lets the body be read as notes; otherwise it is used
    // for the provider's error message.
    if (!reply.status)
        throw ClaudeSummarizerError::invalidResponse();
    if (!reply.isSuccess())
        throw ClaudeSummarizerError::api(*reply.status, llm::providerErrorMessage(reply.body));

    // Recorded before the body is parsed for notes, so that a successful reply still counts
    // towards usage when its notes turn out to be missing or malformed.
    llm::recordUsage(QStringLiteral("anthropic"), self.model, QStringLiteral("summary"), reply.body);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw ClaudeSummarizerError::decoding(
            std::make_exception_ptr(llm::JsonDecodingError::syntax(parseError.errorString())));
    // For a document that isn't an object, doc.object() is simply empty, so the lookup can run
    // before isObject is tested. Either failure ends as missingToolUse.
    const std::optional<QJsonObject> input = llm::toolUseInput(doc.object(), true);
    if (!doc.isObject() || !input)
        throw ClaudeSummarizerError::missingToolUse();

    ClaudeSummarizer::NotesToolInput notesInput;
    try {
        // The input is serialized again so that it goes through the byte overload of decode. The
        // catch turns any exception from there, such as a missing title, into a decoding error
        // with the cause attached.
        notesInput = ClaudeSummarizer::NotesToolInput::decode(llm::compactJson(*input));
    } catch (...) {
        throw ClaudeSummarizerError::decoding(std::current_exception());
    }
    co_return ClaudeSummarizer::buildNotes(notesInput, style, roughNotes);
}

} // namespace

ClaudeSummarizer::ClaudeSummarizer(QString apiKey_, QString model_, QUrl endpoint_, QString anthropicVersion_,
                                   int maxTokens_, QNetworkAccessManager* urlSession_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_)),
      anthropicVersion(std::move(anthropicVersion_)), maxTokens(maxTokens_), urlSession(urlSession_)
{
}

// Not a coroutine itself: it copies *this and moves the arguments into one. A coroutine member
// would hold only the this pointer across the network wait.
QCoro::Task<MeetingNotes> ClaudeSummarizer::summarize(AttributedTranscript transcript,
                                                      std::optional<QString> roughNotes,
                                                      NoteStyle style) const
{
    return summarizeWithClaude(*this, std::move(transcript), std::move(roughNotes), style);
}

} // namespace ovik
