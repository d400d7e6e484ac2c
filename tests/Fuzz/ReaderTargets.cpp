// Replies and files read on their way in from outside: the Gmail messages
// and calendar events the connector service lists, its reply to a created
// event, the sign-in token files and folders another program keeps for the
// membase service, and the output curl writes for the upload helper.
#include "Targets.h"

#include "Core/HttpUpload.h"
#include "Core/PlatformErrors.h"
#include "Core/TextCharacters.h"
#include "Intelligence/ComposioCalendar.h"
#include "Intelligence/ComposioCalendarReader.h"
#include "Intelligence/MembaseBridge.h"
#include "Intelligence/SolmSources.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace ovik::fuzz {

namespace {

// Every text a JSON value holds, at any depth (keys left out).
void collectTexts(const QJsonValue& value, QSet<QString>& texts)
{
    // Numbers, booleans and null match no branch and add nothing, so a number can't later pass for
    // a text of the reply. The set keeps a repeated text once.
    if (value.isString()) {
        texts.insert(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectTexts(element, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            collectTexts(it.value(), texts);
    }
}

// Gives the checks below a set to look up what a parser returned, gathered without that parser's
// help. Input that is not JSON yields a null document, whose array is empty, so the set is empty
// and any text a parser still returned from it is not found.
QSet<QString> textsOf(const QByteArray& input)
{
    QSet<QString> texts;
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    collectTexts(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), texts);
    return texts;
}

// Whitespace alone fails as well: "  " trims to "", which differs from it.
bool isTrimmedText(const QString& text)
{
    return !text.isEmpty() && text == text.trimmed();
}

// An http failure's text: `prefix`, then at most the first 300 characters
// of the body.
void expectBodyExcerpt(const QString& message, const QString& prefix, const QByteArray& body)
{
    // Has to come before the cut below, which drops as many characters as the prefix has without
    // looking at them.
    expect(message.startsWith(prefix), "an http failure does not name its status");
    const QString excerpt = message.mid(prefix.size());
    // Counted with TextCharacters because QString::size() counts UTF-16 units, where a character
    // outside the basic plane takes two.
    expect(TextCharacters::count(excerpt) <= 300, "an http failure carries more than 300 characters of body");
    // The body is decoded before comparing, since bytes that are not valid UTF-8 become
    // replacement characters in the text. An empty excerpt passes for any body.
    expect(QString::fromUtf8(body).startsWith(excerpt), "an http failure carries what is not the body's start");
}

} // namespace

// Parses the same reply with limits 1, 8, 0 and -1 and compares the results with each other and
// with the texts collected from the raw JSON.
void checkGmailMessages(const QByteArray& input)
{
    const QSet<QString> texts = textsOf(input);
    const QList<SolmSources::Inbound> first = SolmSources::parseReply(input, 1);
    const QList<SolmSources::Inbound> items = SolmSources::parseReply(input, 8);
    expect(SolmSources::parseReply(input, 0).isEmpty() && SolmSources::parseReply(input, -1).isEmpty(),
           "items were given when none were asked for");
    expect(first.size() <= 1 && items.size() <= 8, "more items than asked for");
    // Taking first.size() items also fails if the smaller limit gave more than the larger one,
    // because mid() then returns a shorter list.
    expect(items.mid(0, first.size()) == first, "the first items depend on how many were asked for");
    for (const SolmSources::Inbound& item : items) {
        expect(item.source == QLatin1String("gmail"), "an item does not come from gmail");
        expect(item.title.startsWith(QStringLiteral("📧 ")) && item.title.contains(QStringLiteral(" — ")),
               "an item's title is not subject and sender");
        // The body is the start of a text of the message, cut only past
        // the limit.
        const qsizetype characters = TextCharacters::count(item.body);
        expect(characters <= SolmSources::bodyLimit, "an item's body is over its limit");
        // An empty body needs no source text, so it passes without the search.
        bool cutFromText = item.body.isEmpty();
        // A text longer than the body counts as its source only when the body has exactly
        // bodyLimit characters. A shorter body must equal a whole text: "abc" taken from "abcdef"
        // fails unless the limit is 3.
        for (const QString& text : texts)
            cutFromText = cutFromText || (text.startsWith(item.body)
                                          && (characters == SolmSources::bodyLimit || text == item.body));
        expect(cutFromText, "an item's body is not the start of a text of the message");
        // An empty id only when the message named one that is empty.
        expect(!item.id.isEmpty() || texts.contains(QString()), "an item has an empty id of its own making");
    }
}

// Reads the reply once for each time window under status 200, then under failing statuses where
// the same body must give no events.
void checkCalendarEvents(const QByteArray& input)
{
    using Reader = ComposioCalendarReader;
    const QDateTime from(QDate(2025, 3, 4), QTime(6, 0), QTimeZone::utc());
    const QDateTime to(QDate(2025, 3, 4), QTime(14, 0), QTimeZone::utc());
    // The first window is eight hours of one day and exercises the filtering. The second spans 300
    // years, so that events dated elsewhere also reach the checks.
    const QList<QPair<QDateTime, QDateTime>> windows{
        {from, to},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc()),
         QDateTime(QDate(2200, 1, 1), QTime(0, 0), QTimeZone::utc())},
    };
    for (const auto& [start, end] : windows) {
        QList<CalendarEventInfo> events;
        try {
            events = Reader::readReply(200, input, start, end);
        } catch (const Reader::CalendarReaderError& error) {
            // A refused reply is a valid outcome, but its kind must be tool: http is kept for
            // statuses that failed, which the last loop checks.
            expect(error.kind() == Reader::CalendarReaderError::tool, "a 200 reply failed as an http failure");
            continue;
        }
        for (const CalendarEventInfo& event : events) {
            expect(event.start.isValid() && event.end.isValid(), "an event has no valid start or end");
            expect(event.start.offsetFromUtc() == 0 && event.end.offsetFromUtc() == 0, "an event is not in UTC");
            expect(event.start < event.end, "an event starts after it ends");
            // Touching the window is not enough: with a start of 06:00, an event that ends at
            // 06:00 sharp is outside.
            expect(event.start < end && event.end > start, "an event lies outside the window asked for");
            for (const CalendarAttendeeInfo& attendee : event.attendees) {
                expect(isTrimmedText(attendee.email), "an attendee's address is empty or not trimmed");
                expect(!attendee.displayName || isTrimmedText(*attendee.displayName),
                       "an attendee's name is blank or not trimmed");
            }
            // The form the event is kept in reads back as the same event.
            expect(CalendarEventInfo::fromJson(event.toJson()) == event, "an event reads back otherwise once written");
        }
        // The events picked for a recorded span and for a recording about
        // to start are among those listed and fit what they were picked for.
        if (const auto best = CalendarOverlapScorer::bestMatch(events, start, end))
            expect(events.contains(*best) && std::max(best->start, start) < std::min(best->end, end),
                   "the best match is not a listed event overlapping the span");
        // Four hours in is 10:00, the middle of the first window; in the second it is 04:00 on its
        // first day.
        const QDateTime moment = start.addSecs(4 * 3600);
        // The end of an event is exclusive and the 900 seconds are inclusive: at 10:00, an event
        // ending at 10:00 is no longer running, while one starting at 10:15 may still be picked.
        if (const auto picked = CalendarOverlapScorer::currentOrUpcoming(events, moment, 900))
            expect(events.contains(*picked)
                       && ((picked->start <= moment && moment < picked->end)
                           || (picked->start > moment && moment.secsTo(picked->start) <= 900)),
                   "the current or upcoming event is not a listed event running or starting soon");
    }
    for (const int status : {0, 401, 503}) {
        try {
            Reader::readReply(status, input, from, to);
            // Reached only when readReply returned instead of throwing, whatever the body held.
            expect(false, "a reply outside 200 to 299 gave events");
        } catch (const Reader::CalendarReaderError& error) {
            expect(error.kind() == Reader::CalendarReaderError::http && error.status() == status,
                   "a failed status does not fail as http with its status");
            expectBodyExcerpt(error.message(),
                              QStringLiteral("Calendar lookup failed (HTTP %1): ").arg(status), input);
        }
    }
}

// Reads the input as a successful reply and then as a failed one; the status alone must decide
// that the second gives no id.
void checkCreatedEvent(const QByteArray& input)
{
    using Error = ComposioCalendar::CalendarError;
    try {
        const QString id = ComposioCalendar::readReply(200, input);
        expect(!id.isEmpty(), "a created event has an empty id");
        // Only string values count, so an id made from a number, such as "42" from {"id":42},
        // fails here.
        expect(textsOf(input).contains(id), "a created event's id is not one the reply holds");
    } catch (const Error& error) {
        expect(error.kind() == Error::tool, "a 200 reply failed as an http failure");
    }
    try {
        ComposioCalendar::readReply(500, input);
        expect(false, "a 500 reply gave an event id");
    } catch (const Error& error) {
        expect(error.kind() == Error::http && error.status() == 500, "a 500 reply does not fail as http 500");
        expectBodyExcerpt(error.message(), QStringLiteral("Calendar event creation failed (HTTP 500): "), input);
    }
}

void checkMcpTokenFile(const QByteArray& input)
{
    const std::optional<QString> token = MembaseBridge::accessToken(input);
    if (!token)
        return;
    expect(!token->isEmpty(), "a token was read that is empty");
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    // toString() gives an empty string for a value that is not one, so together with the check
    // above a numeric access_token can't pass as a token.
    expect(doc.isObject() && doc.object().value(QStringLiteral("access_token")).toString() == *token,
           "a token was read that is not the file's access_token");
}

// Tests the folder names in three steps: how a version is read, how two names are ordered, and
// which token files are found once the folders exist on disk.
void checkMcpRemoteFolders(const QByteArray& input)
{
    // One folder name a line, as the connection tool names its folders.
    QStringList names;
    for (const QByteArray& line : input.split('\n')) {
        const QString name = QString::fromUtf8(line);
        if (!names.contains(name))
            names.append(name);
        // Twelve distinct names keep the triple loop below small, at most 66 ordered pairs times
        // 12. Empty input still gives one name, the empty one.
        if (names.size() == 12)
            break;
    }
    for (const QString& name : names) {
        // Readable versions read back as they were written.
        static const QRegularExpression plain(QStringLiteral("^mcp-remote-(0|[1-9][0-9]{0,8})(\\.(0|[1-9][0-9]{0,8}))*$"));
        // The pattern leaves out what could not read back the same: a leading zero would be lost,
        // and more than nine digits might not fit an int. For "mcp-remote-0.1.37" the numbers 0, 1
        // and 37 join to "0.1.37" again.
        if (plain.match(name).hasMatch()) {
            QStringList numbers;
            for (const int number : MembaseBridge::remoteVersion(name))
                numbers.append(QString::number(number));
            expect(QStringLiteral("mcp-remote-") + numbers.join(QLatin1Char('.')) == name,
                   "a folder's version reads otherwise than it is written");
        }
        expect(!MembaseBridge::isNewerRemoteFolder(name, name), "a folder is newer than itself");
    }
    // The folder order is a strict order, or sorting by it is undefined.
    for (const QString& a : names) {
        for (const QString& b : names) {
            if (a == b)
                continue;
            const bool newer = MembaseBridge::isNewerRemoteFolder(a, b);
            // Exactly one direction must hold, so this also fails when neither of two different
            // names is newer. Ties are not allowed.
            expect(newer != MembaseBridge::isNewerRemoteFolder(b, a), "two folders are each newer than the other");
            if (!newer)
                continue;
            for (const QString& c : names)
                expect(!MembaseBridge::isNewerRemoteFolder(b, c) || MembaseBridge::isNewerRemoteFolder(a, c),
                       "the folder order is not transitive");
        }
    }

    // The same folders on disk, each holding this endpoint's token file: the
    // files tried lie inside the auth folder, newest folder first.
    const QString root = QDir::tempPath() + QStringLiteral("/fuzz-mcp-auth");
    // Folders left by an earlier input would otherwise be listed along with this one's.
    QDir(root).removeRecursively();
    const MembaseBridge bridge(QUrl(QStringLiteral("https://membase.example/mcp")), root);
    for (const QString& name : names) {
        // Names that can't be a single folder are skipped: a slash would nest, "." and ".." name
        // existing folders, and 255 bytes is the usual limit for a file name, counted in UTF-8.
        static const QRegularExpression unusable(QStringLiteral("[/\\\\\\x{0}-\\x{1f}\\x{7f}-\\x{9f}]"));
        if (name.isEmpty() || name.contains(unusable) || name == QLatin1String(".") || name == QLatin1String("..")
            || name.toUtf8().size() > 255)
            continue;
        if (!QDir().mkpath(root + QLatin1Char('/') + name))
            continue;
        // Folders without the tool's prefix get a token file too, so that the prefix check below
        // has something to catch.
        QFile file(root + QLatin1Char('/') + name + QLatin1Char('/') + bridge.tokenFileName());
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"access_token":"tok"})");
    }
    const QStringList files = bridge.tokenFiles();
    QStringList folders;
    for (const QString& path : files) {
        expectInside(root, path);
        expect(path.endsWith(QLatin1Char('/') + bridge.tokenFileName()), "a token file tried is another server's");
        // The second section from the end is the folder holding the file.
        folders.append(path.section(QLatin1Char('/'), -2, -2));
        expect(folders.last().startsWith(QLatin1String("mcp-remote-")), "a token file tried is outside a tool folder");
    }
    // Comparing neighbours is enough because the order was found transitive above.
    for (qsizetype i = 1; i < folders.size(); ++i)
        expect(!MembaseBridge::isNewerRemoteFolder(folders.at(i), folders.at(i - 1)),
               "a token file is tried before a newer folder's");
}

void checkCurlOutput(const QByteArray& input)
{
    const QUrl url(QStringLiteral("https://backend.composio.dev/api/v3/tools/execute/GMAIL_FETCH_EMAILS"));
    UploadResult result;
    try {
        result = HttpUpload::parseCurlOutput(input, url);
    } catch (const UrlError& error) {
        // Refusal is accepted only for input without a line feed, where no last line can be split
        // off.
        expect(error.urlCode() == UrlError::badServerResponse && !input.contains('\n'),
               "curl output with a status line was refused");
        return;
    }
    // The body is everything before curl's own last line; that line names
    // the status, or gives 0.
    expect(input.startsWith(result.body + '\n'), "the body is not the start of curl's output");
    // For "ok\n200" the body is "ok", and skipping its two bytes and the line feed leaves "200".
    const QByteArray statusLine = input.mid(result.body.size() + 1);
    // The split must be at the last line feed: for "a\nb\n200", a body of "a" would leave "b\n200"
    // here.
    expect(!statusLine.contains('\n'), "the body lost a line of its own");
    expect(result.response.url == url, "the reply names another address");
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    const QString statusText = QString::fromUtf8(statusLine).trimmed();
    // A signed number may be read as a status or given as 0. An empty last line, as when the
    // output ends in a line feed, must give 0.
    expect(result.response.statusCode == 0 || number.match(statusText).hasMatch(),
           "a status was read from a line that is no number");
    static const QRegularExpression threeDigits(QStringLiteral("^[0-9]{3}$"));
    // Plain three-digit codes have no such leeway and must be read exactly, "000" as 0.
    if (threeDigits.match(statusText).hasMatch())
        expect(result.response.statusCode == statusText.toInt(), "curl's status code was read otherwise");
}

} // namespace ovik::fuzz
