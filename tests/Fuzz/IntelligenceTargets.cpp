// What language models send back: event streams, streamed agent rounds,
// reply tags and their action drafts, forced tool calls, text replies; what
// Composio sends back; the summary e-mail made of a model's notes.
#include "Targets.h"

#include "Core/AIUsageLog.h"
#include "Core/MeetingNotes.h"
#include "Intelligence/ActionDrafts.h"
#include "Intelligence/AutonomyClassifier.h"
#include "Intelligence/ChatError.h"
#include "Intelligence/ClaudeAgent.h"
#include "Intelligence/ClaudeSummarizer.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/ForcedTool.h"
#include "Intelligence/Generators.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"
#include "Intelligence/MembaseBridge.h"
#include "Intelligence/ReplyTags.h"
#include "Intelligence/SseLineReader.h"
#include "Vitals/VitalsCoach.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace ovik::fuzz {

namespace {

quint64 hashOf(const QByteArray& bytes)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Every line of `input` fed to the reader in one piece.
QList<QString> linesWhole(const QByteArray& input)
{
    SseLineReader reader;
    QList<QString> lines = reader.feed(input);
    lines += reader.finish();
    return lines;
}

// The texts a reply can hold: the bytes read as UTF-8, and, when the bytes
// are the body of a JSON string, that string (which may hold lone
// surrogates, as a decoded stream can).
QList<QString> replyTexts(const QByteArray& input)
{
    QList<QString> texts{QString::fromUtf8(input)};
    const QJsonDocument doc = QJsonDocument::fromJson("[\"" + input + "\"]");
    if (doc.isArray() && doc.array().size() == 1 && doc.array().first().isString())
        texts.append(doc.array().first().toString());
    return texts;
}

void readTags(const QString& reply)
{
    ReplyTags::browserTask(reply);
    ReplyTags::strippingBrowserTag(reply);
    ReplyTags::strippingTags(reply);
    const QDateTime now(QDate(2025, 3, 7), QTime(9, 30));
    if (const auto calendar = ReplyTags::calendarDraft(reply))
        expect(calendar->startDate().has_value(), "a calendar draft was given without a start");
    if (const auto email = ReplyTags::emailDraft(reply))
        email->htmlBody();
    if (const auto meal = ReplyTags::mealDraft(reply)) {
        expect(meal->isLoggable(), "a meal draft was given that cannot be logged");
        meal->eatenAt(now);
    }
}

// Holds a decoder to its promise: a value, or llm::JsonDecodingError.
template <typename Decode>
void decodesOrRefuses(Decode decode)
{
    try {
        decode();
    } catch (const llm::JsonDecodingError&) {
    }
}

} // namespace

void checkSseLines(const QByteArray& input)
{
    const QList<QString> whole = linesWhole(input);
    // The same bytes in pieces cut at places the input itself decides.
    quint64 h = hashOf(input);
    SseLineReader reader;
    QList<QString> pieces;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype length = 1 + qsizetype(h % 17);
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        pieces += reader.feed(input.mid(at, length));
        at += length;
    }
    pieces += reader.finish();
    expect(pieces == whole, "the lines depend on how the stream was cut");
}

void checkAgentRound(const QByteArray& input)
{
    int events = 0;
    ClaudeAgent::RoundAssembler assembler([&events](const ClaudeAgentEvent&) { ++events; });
    try {
        for (const QString& line : linesWhole(input))
            assembler.handleLine(line);
    } catch (const ClaudeChatError&) {
        return; // an "error" event ends the round with the stream's error
    }
    const ClaudeAgent::Round round = assembler.finish();
    // The model's turn goes back in the next request.
    llm::compactJson(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                 {QStringLiteral("content"), round.content}});
    for (const ClaudeAgent::ToolCall& call : round.toolCalls)
        QJsonDocument::fromJson(call.inputJSON.toUtf8());
    readTags(round.text);
}

void checkReplyTags(const QByteArray& input)
{
    for (const QString& reply : replyTexts(input))
        readTags(reply);
}

void checkActionDrafts(const QByteArray& input)
{
    const QDateTime now(QDate(2025, 3, 7), QTime(9, 30));
    if (const auto calendar = CalendarEventDraft::fromJson(input)) {
        calendar->startDate();
        expect(CalendarEventDraft::fromJson(QJsonDocument(calendar->toJson()).toJson()) == calendar,
               "a calendar draft reads back otherwise once written");
    }
    if (const auto email = EmailActionDraft::fromJson(input)) {
        email->htmlBody();
        expect(EmailActionDraft::fromJson(QJsonDocument(email->toJson()).toJson()) == email,
               "an email draft reads back otherwise once written");
    }
    if (const auto meal = MealActionDraft::fromJson(input)) {
        meal->isLoggable();
        meal->eatenAt(now);
        expect(MealActionDraft::fromJson(QJsonDocument(meal->toJson()).toJson()) == meal,
               "a meal draft reads back otherwise once written");
    }
}

void checkToolReply(const QByteArray& input)
{
    QJsonDocument reply;
    try {
        reply = llm::parseJsonReply(input);
    } catch (const llm::JsonDecodingError&) {
        return;
    }
    AIUsageLog::parseUsage(input);
    for (const bool objectsOnly : {false, true})
        llm::firstToolUseInput(reply, objectsOnly);
    const QJsonValue root = reply.isObject() ? QJsonValue(reply.object()) : QJsonValue();
    MemoryExtractor::facts(reply);
    for (const bool passOver : {false, true}) {
        const std::optional<QJsonObject> toolInput = llm::toolUseInput(root, passOver);
        if (!toolInput)
            continue;
        decodesOrRefuses([&] {
            const auto notes = ClaudeSummarizer::NotesToolInput::decode(*toolInput);
            for (const NoteStyle style : allCases<NoteStyle>())
                ClaudeSummarizer::buildNotes(notes, style, QStringLiteral("rough"));
            ClaudeSummarizer::renderSummary(notes);
        });
        decodesOrRefuses([&] { MeetingRosterReader::roster(MeetingRosterReader::Wire::decode(*toolInput)); });
        decodesOrRefuses([&] { ClaudeVisionPlanner::planFromInput(*toolInput).toJson(); });
        decodesOrRefuses([&] { DailyInsight::decode(*toolInput).markdown(); });
        decodesOrRefuses([&] { DayDigestGenerator::decode(*toolInput).noteMarkdown(); });
        decodesOrRefuses([&] { VitalsCoach::Wire::decode(*toolInput); });
        AutonomyClassifier::judgment(*toolInput);
    }
}

void checkTextReply(const QByteArray& input)
{
    AIUsageLog::parseUsage(input);
    llm::providerErrorMessage(input);
    llm::bodyExcerpt(input, 300);
    if (const auto text = llm::strictUtf8(input))
        llm::leadingCharacters(*text, 140);
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    for (const bool firstOnly : {false, true}) {
        // The summarizer reads the notes from the reply's text.
        if (const auto text = llm::openAIReplyText(root, firstOnly))
            decodesOrRefuses([&] { ClaudeSummarizer::NotesToolInput::decode(text->toUtf8()); });
    }
}

void checkComposioReply(const QByteArray& input)
{
    for (const int status : {200, 404})
        ConnectorHub::checkStatus(status, input);
    decodesOrRefuses([&] { ConnectorHub::ConnectedAccountsResponse::decode(input); });
    decodesOrRefuses([&] { ConnectorHub::AuthConfigsResponse::decode(input); });
    decodesOrRefuses([&] { ConnectorHub::LinkResponse::decode(input); });
    try {
        ConnectorHub::toolResult(QStringLiteral("GMAIL_FETCH_EMAILS"), input);
    } catch (const llm::JsonDecodingError&) {
    } catch (const ConnectorError&) {
    }
    ComposioEmailSender::toolFailure(input);
}

void checkSummaryEmail(const QByteArray& input)
{
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    if (!doc.isObject())
        return;
    // The tags the e-mail is made of; after them no "<" or ">" may be left,
    // or the notes' text made markup of its own.
    static const QRegularExpression ownTags(
        QStringLiteral("<(/?)(div|h2|h3|p|ul|li|b|strong)( style=\"[^\"<>]*\")?>"));
    for (const auto form : {CanonicalJson::DateForm::Iso8601, CanonicalJson::DateForm::ReferenceSeconds}) {
        const auto notes = MeetingNotes::fromJson(doc.object(), form);
        if (!notes)
            continue;
        ComposioEmailSender::summarySubject(*notes, QStringLiteral("Meeting"));
        QString html = ComposioEmailSender::summaryHTML(notes->title, QDateTime::fromSecsSinceEpoch(1741339800),
                                                        *notes);
        // Read as the e-mail is sent, as UTF-8, where half a surrogate pair
        // becomes a replacement character.
        html = QString::fromUtf8(html.toUtf8());
        html.remove(ownTags);
        expect(!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('>')),
               "the summary e-mail carries markup made of the notes' text");
    }
}

void checkMcpReply(const QByteArray& input)
{
    for (const int status : {200, 401, 0}) {
        try {
            MembaseBridge::checkHTTPStatus(status, input);
        } catch (const MembaseBridgeError&) {
        }
    }
    try {
        MembaseBridge::jsonPayload(input);
    } catch (const MembaseBridgeError&) {
    }
    QJsonObject result;
    try {
        result = MembaseBridge::decodeResult(input);
    } catch (const llm::JsonDecodingError&) {
        return;
    } catch (const MembaseBridgeError&) {
        return;
    }
    // A page of memories: the texts of its content, one item per numbered line.
    for (const QJsonValue& value : result.value(QStringLiteral("content")).toArray()) {
        const QString text = value.toObject().value(QStringLiteral("text")).toString();
        for (const QString& item : MembaseBridge::memoryItems(text))
            expect(!item.isEmpty() && item == item.trimmed(), "a memory item is empty or not trimmed");
    }
}

} // namespace ovik::fuzz
