// The ovik: URLs other programs open, and the Markdown that language models
// write, as the library's views show it.
#include "Targets.h"

#include "App/DayLog/DayLogEngine.h"
#include "App/Inbound/AmbientOps.h"
#include "App/Inbound/ProposalEngine.h"
#include "App/Library/OvikMarkdown.h"
#include "App/Memory/ObsidianImporter.h"
#include "App/Memory/UserWikiController.h"
#include "App/Notch/AIUsage.h"
#include "App/Relay/DevicePresence.h"
#include "App/Shared/UrlCommand.h"
#include "Core/DayLog.h"
#include "Core/ObsidianNoteText.h"
#include "Core/TextCharacters.h"
#include "Intelligence/ForcedTool.h"
#include "Intelligence/LlmHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace ovik::fuzz {

namespace {

// Holds one rich text to its promise: the only markup in it is the
// renderer's own, and every link in it is one that may be opened.
void expectOwnMarkup(const QString& rich)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression ownTag(
        QStringLiteral("^<(/?(b|i|s|code|a|span)|span style=\"white-space:pre-wrap\"|a href=\"([^\"<>]*)\")>$"));
    expect(rich.startsWith(QLatin1String("<span style=\"white-space:pre-wrap\">"))
               && rich.endsWith(QLatin1String("</span>")),
           "a rich text is not wrapped in its span");
    QString rest = rich;
    for (auto it = tag.globalMatch(rich); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch own = ownTag.match(m.captured());
        if (!own.hasMatch())
            throw Broken(QStringLiteral("the rich text carries markup of the source: %1").arg(m.captured().left(80)));
        if (own.capturedLength(3) > 0) {
            QString href = own.captured(3);
            href.replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            expect(MarkdownInline::isOpenableLink(href), "the rich text links to a target that may not be opened");
        }
        rest.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char(' ')));
    }
    expect(!rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>')),
           "the rich text carries a bare angle bracket");
}

} // namespace

void checkUrlCommand(const QByteArray& input)
{
    const QString url = QString::fromUtf8(input);
    isOvikUrl(url);
    urlCommand(url);
}

void checkMarkdown(const QByteArray& input)
{
    const QString markdown = QString::fromUtf8(input);
    using Block = MarkdownBlockParser::Block;
    const QList<Block> blocks = MarkdownBlockParser::parse(markdown);
    // What the views show of each block: its text and items as rich text.
    const QVariantList views = OvikMarkdown::blocks(markdown);
    expect(views.size() == blocks.size(), "the views show another number of blocks than were parsed");
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        expect(block.kind != Block::Kind::heading || (block.level >= 1 && block.level <= 3),
               "a heading has a level outside 1 to 3");
        const QVariantMap view = views[i].toMap();
        if (block.kind != Block::Kind::code && block.kind != Block::Kind::divider)
            expectOwnMarkup(view.value(QStringLiteral("text")).toString());
        const QStringList items = view.value(QStringLiteral("items")).toStringList();
        expect(items.size() == block.items.size(), "the views show another number of items than were parsed");
        for (const QString& item : items)
            expectOwnMarkup(item);
    }
}

void checkDeviceHeartbeat(const QByteArray& input)
{
    const auto heartbeat = DeviceHeartbeat::decode(input);
    if (!heartbeat)
        return;
    expect(DeviceHeartbeat::decode(QJsonDocument(heartbeat->toJson()).toJson(QJsonDocument::Compact)) == heartbeat,
           "a decoded heartbeat reads back otherwise once encoded");
    DevicePresence::fromVariant(DevicePresence::toVariant(*heartbeat));
    // What the device chips make of it, beside this Mac's own.
    const QDateTime now(QDate(2026, 3, 2), QTime(8, 5), QTimeZone::utc());
    DevicePresence::statusLine(*heartbeat, now);
    DevicePresence::displayName(*heartbeat);
    DeviceHeartbeat own = *heartbeat;
    own.device = QStringLiteral("mac");
    QList<DeviceHeartbeat> all{own, *heartbeat};
    DevicePresence::sortForDisplay(all);
    QVariantList devices;
    for (const DeviceHeartbeat& h : all)
        devices.append(DevicePresence::toVariant(h));
    DevicePresence::chipsOf(devices, now);
    DevicePresence::activeLineOf(devices, now);
}

// The replies of the inbound work: the triage's verdicts, the extraction's
// items, the briefing's lists and the mail fetch's messages. Whatever the
// reply, every message goes into the extraction prompt as one closed block.
void checkInboundReply(const QByteArray& input)
{
    QJsonDocument reply;
    try {
        reply = llm::parseJsonReply(input);
    } catch (const llm::JsonDecodingError&) {
        return;
    }
    const QJsonObject root = reply.object();
    if (const std::optional<QJsonObject> tool = llm::toolUseInput(root, false)) {
        try {
            AmbientOps::parseVerdicts(*tool);
        } catch (const AmbientOps::OpsError&) {
        }
        try {
            ProposalEngine::parseItems(*tool);
        } catch (const ProposalEngine::ProposalError&) {
        }
        AmbientOps::parseBriefing(*tool, QDateTime(QDate(2025, 9, 15), QTime(1, 0), QTimeZone::utc()));
    }
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    AmbientOps::calendarFacts(data);
    QList<ProposalEngine::Inbound> messages;
    for (const QJsonValue& message : data.value(QStringLiteral("messages")).toArray()) {
        const AmbientOps::Item item = AmbientOps::itemFromGmail(message.toObject());
        AmbientOps::seenKey(item);
        messages.append({item.value(QStringLiteral("source")), item.value(QStringLiteral("author")),
                         item.value(QStringLiteral("title")), item.value(QStringLiteral("body"))});
    }
    // The raw reply as a message of its own, too.
    const QString raw = QString::fromUtf8(input);
    messages.append({raw, raw, raw, raw});
    const QString prompt = ProposalEngine::prompt(messages, QDateTime(QDate(2025, 9, 15), QTime(1, 0), QTimeZone::utc()),
                                                  QTimeZone::utc());
    expect(prompt.count(QStringLiteral("</inbound>")) == messages.size(), "a message closed its inbound block");
    expect(prompt.count(QStringLiteral("<inbound index=")) == messages.size(), "a message opened an inbound block");
}

// A note of the user's vault as the import reads it: its text (when UTF-8)
// and the excerpt that becomes the memory.
void checkVaultNote(const QByteArray& input)
{
    const std::optional<QString> text = ObsidianImporter::decodeNote(input);
    if (!text)
        return;
    expect(text->size() <= input.size(), "a note decodes to more characters than it has bytes");
    const QString excerpt = ObsidianNoteText::excerpt(*text, ObsidianImporter::excerptLimit);
    expect(TextCharacters::count(excerpt) <= ObsidianImporter::excerptLimit, "an excerpt is longer than its limit");
    for (const QChar c : excerpt)
        expect(c != QLatin1Char('\n') && c != QLatin1Char('\r'), "an excerpt holds a line break");
    expect(excerpt == excerpt.trimmed(), "an excerpt starts or ends with white space");
}

// The wiki page's inline Markdown: the only markup in the rich text is the
// formatter's own, and every link in it may be opened.
void checkWikiMarkdown(const QByteArray& input)
{
    const QString rich = UserWikiController::inlineMarkdownToHtml(QString::fromUtf8(input));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression ownTag(QStringLiteral("^<(/?(b|i|code|a)|br|a href=\"([^\"<>]*)\")>$"));
    QString rest = rich;
    for (auto it = tag.globalMatch(rich); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch own = ownTag.match(m.captured());
        if (!own.hasMatch())
            throw Broken(QStringLiteral("the wiki text carries markup of the source: %1").arg(m.captured().left(80)));
        if (own.capturedLength(3) > 0) {
            QString href = own.captured(3);
            href.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
            expect(MarkdownInline::isOpenableLink(href), "the wiki text links to a target that may not be opened");
        }
        rest.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char(' ')));
    }
    expect(!rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>')), "the wiki text carries a bare angle bracket");
}

} // namespace ovik::fuzz

namespace ovik::fuzz {

// The usage meter's readers: a Codex session line, the usage log's records
// and their timestamps. Counts are never below zero, whatever the figures.
void checkUsageLines(const QByteArray& input)
{
    if (const std::optional<qint64> tokens = AIUsage::tokenCount(input))
        expect(*tokens >= 0, "a line counts fewer than no tokens");
    for (const QByteArray& line : input.split('\n')) {
        if (const std::optional<qint64> at = AIUsage::parseTimestamp(line.trimmed())) {
            // Years 0000 to 9999, offsets within a day.
            expect(*at >= -62167219200LL - 86400 && *at <= 253402300800LL + 86400,
                   "a timestamp reads outside the years it can write");
        }
    }

    const QString folder = QDir::tempPath() + QStringLiteral("/fuzz-usage");
    writeFile(folder + QStringLiteral("/sessions/2026/03/10/rollout.jsonl"), input);
    writeFile(folder + QStringLiteral("/ai-usage.jsonl"), input);
    const QDateTime since = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    expect(AIUsage::sumSessionTokens(folder + QStringLiteral("/sessions"), since) >= 0,
           "the session files count fewer than no tokens");
    const QHash<QString, qint64> totals = AIUsage::readUsageLog(folder + QStringLiteral("/ai-usage.jsonl"), since);
    for (auto it = totals.begin(); it != totals.end(); ++it)
        expect(it.value() >= 0, "a provider used fewer than no tokens");
}

// A day's timeline file as the day log reads it back, and what the views and
// the wrap-up make of it: each application's time within what the entries
// can give, every line of the compact text one entry's.
void checkDayTimeline(const QByteArray& input)
{
    const QString path = QDir::tempPath() + QStringLiteral("/fuzz-daylog/timeline.jsonl");
    writeFile(path, input);
    const QList<DayLogTimelineEntry> entries = DayLogEngine::readTimeline(path);
    for (const DayLogTimelineEntry& entry : entries)
        expect(entry.timestamp.isValid(), "an entry was read without a valid time");
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
    const QList<DayLogAppSummary> summaries = DayLogTimeline::appSummaries(entries, now);
    double total = 0;
    for (const DayLogAppSummary& summary : summaries) {
        expect(summary.seconds >= 0 && summary.seconds <= 1800.0 * double(entries.size()),
               "an application's time is outside what its entries can give");
        expect(summary.minutes() >= 1, "an application shows less than a minute");
        total += summary.seconds;
    }
    expect(total <= 1800.0 * double(entries.size()), "the applications' times add up to more than the entries give");
    const QString compact = DayLogTimeline::compactText(entries, 60, QTimeZone::utc());
    expect(entries.isEmpty() || compact.count(QStringLiteral(" -> ")) >= std::min<qsizetype>(entries.size(), 60) - 1,
           "the compact timeline lost an entry");
}

} // namespace ovik::fuzz
