// What the relay store's contents API sends back (file reads and folder
// listings), and the note lists other devices relay, as the library reads
// them.
#include "Targets.h"

#include "App/Library/LibraryText.h"
#include "Core/CanonicalJson.h"
#include "Core/PlatformErrors.h"
#include "Store/GitHubRelay.h"
#include "Store/GitHubRelayWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cctype>
#include <cmath>

namespace ovik::fuzz {

namespace {

// The folder whose listing the checks take the input for; the sync reads
// each listed file as "<folder>/<name>".
const QString kFolder = QStringLiteral("sessions");

bool isUnreservedOrEscape(const QByteArray& segment)
{
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char c = segment.at(i);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            continue;
        if (c != '%' || i + 2 >= segment.size() || !std::isxdigit(uchar(segment.at(i + 1)))
            || !std::isxdigit(uchar(segment.at(i + 2))))
            return false;
        i += 2;
    }
    return true;
}

// Holds the request path the sync forms from one listed name: either the
// URL builder refuses it, or every segment of it names one entry below the
// folder, percent-encoded so that no segment breaks out of its place.
void expectListedPathInside(const QString& name)
{
    const QString path = kFolder + QLatin1Char('/') + name;
    const std::optional<QByteArray> encoded = GitHubRelayWire::encodedSegments(path);
    const GitHubRelay relay(QStringLiteral("token"), QStringLiteral("mina-kim/ovik-relay"));
    if (!encoded) {
        bool refused = false;
        try {
            (void)relay.contentsUrl(path);
        } catch (const UrlError&) {
            refused = true;
        }
        expect(refused, "a path with an empty, \".\" or \"..\" segment gives a URL");
        return;
    }
    const QList<QByteArray> segments = encoded->split('/');
    const QStringList names = path.split(QLatin1Char('/'));
    expect(segments.size() == names.size(), "a listed name gives other segments than its own");
    expect(segments.first() == kFolder.toUtf8(), "a listed name's path leaves its folder");
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QByteArray& segment = segments.at(i);
        expect(isUnreservedOrEscape(segment), "a segment of a request path carries a character of URL syntax");
        const QByteArray plain = QByteArray::fromPercentEncoding(segment);
        expect(!plain.isEmpty() && plain != "." && plain != "..", "a request path has an empty, \".\" or \"..\" segment");
        // A name that is text names that very file.
        if (names.at(i).isValidUtf16())
            expect(plain == names.at(i).toUtf8(), "a request path names another file than the one listed");
    }
    const QUrl url = QUrl::fromEncoded(relay.contentsUrl(path), QUrl::StrictMode);
    expect(url.isValid() && url.host() == QLatin1String("api.github.com"), "a listed name makes the URL point elsewhere");
    expect(url.path(QUrl::FullyEncoded) == QByteArrayLiteral("/repos/mina-kim/ovik-relay/contents/") + *encoded,
           "the URL's path is not the encoded path");
    expect(url.query().isEmpty() && url.fragment().isEmpty(), "a listed name adds a query or fragment to the URL");
}

bool sameItem(const MeetingNotes::ActionItem& a, const MeetingNotes::ActionItem& b)
{
    return a.id == b.id && a.text == b.text && a.assigneeName == b.assigneeName && a.due == b.due
        && a.todoTaskUID == b.todoTaskUID && a.calendarEventID == b.calendarEventID;
}

} // namespace

void checkRelayFileReply(const QByteArray& input)
{
    std::optional<QByteArray> handed;
    GitHubRelayWire::Content content;
    try {
        content = GitHubRelayWire::readContent(input, [&handed](const QByteArray& bytes) {
            handed = bytes;
            return true;
        });
    } catch (const GitHubRelay::DecodingError&) {
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(input).object();
    switch (content.kind) {
    case GitHubRelayWire::Content::decoded: {
        expect(handed.has_value(), "decoded content was not handed on");
        expect(content.sha == object.value(QStringLiteral("sha")).toString(), "the sha read is not the reply's");
        // The content is Base64 with a line feed after every 60 characters.
        QString text = object.value(QStringLiteral("content")).toString();
        text.remove(QLatin1Char('\n'));
        expect(*handed == QByteArray::fromBase64(text.toLatin1()), "the content handed on is not the Base64 decoding");
        break;
    }
    case GitHubRelayWire::Content::notInline:
        expect(!handed, "content handed on for a file the reply does not inline");
        expect(object.value(QStringLiteral("content")).toString().isEmpty(), "a file with content is read raw");
        expect(content.sha == object.value(QStringLiteral("sha")).toString(), "the sha read is not the reply's");
        break;
    case GitHubRelayWire::Content::unexpected:
        expect(!handed, "content handed on from a reply of the wrong shape");
        break;
    case GitHubRelayWire::Content::undecodable:
        throw Broken(QStringLiteral("content refused that was accepted"));
    }
}

void checkRelayListing(const QByteArray& input)
{
    std::optional<QList<GitHubRelay::Entry>> entries;
    try {
        entries = GitHubRelayWire::readListing(input);
    } catch (const GitHubRelay::DecodingError&) {
        return;
    }
    if (!entries)
        return;
    const QJsonArray array = QJsonDocument::fromJson(input).array();
    expect(entries->size() <= array.size(), "a listing gives more entries than it has elements");
    for (const GitHubRelay::Entry& entry : std::as_const(*entries))
        expectListedPathInside(entry.name);
}

void checkLibraryActionItems(const QByteArray& input)
{
    const std::optional<QList<MeetingNotes::ActionItem>> items = LibraryText::decodeActionItems(input);
    if (!items)
        return;
    // A due date is the moment its number of seconds names.
    const QJsonArray array = QJsonDocument::fromJson(input).array();
    expect(array.size() == items->size(), "action items read in another number than the list holds");
    for (qsizetype i = 0; i < items->size(); ++i) {
        if (!items->at(i).due)
            continue;
        const double written = array.at(i).toObject().value(QStringLiteral("due")).toDouble();
        const double read = CanonicalJson::referenceSeconds(*items->at(i).due);
        expect(std::abs(read - written) <= 0.0005 + std::abs(written) * 1e-12, "a due date is not the moment written");
    }
    // The library writes the list back after changing an item (a link, a
    // renamed speaker); that must keep every other item as it was.
    const QByteArray encoded = LibraryText::encodeActionItems(*items);
    const std::optional<QList<MeetingNotes::ActionItem>> again = LibraryText::decodeActionItems(encoded);
    expect(again.has_value(), "encoded action items do not decode");
    expect(again->size() == items->size(), "action items read back in another number once encoded");
    for (qsizetype i = 0; i < items->size(); ++i)
        expect(sameItem(items->at(i), again->at(i)), "an action item reads back otherwise once encoded");
}

void checkLibraryDecisions(const QByteArray& input)
{
    const std::optional<QList<QString>> decisions = LibraryText::decodeDecisions(input);
    if (!decisions)
        return;
    // Written as the note's own lists are: a compact JSON array of texts.
    const QByteArray encoded = QJsonDocument(QJsonArray::fromStringList(*decisions)).toJson(QJsonDocument::Compact);
    const std::optional<QList<QString>> again = LibraryText::decodeDecisions(encoded);
    expect(again && *again == *decisions, "decisions read back otherwise once encoded");
}

} // namespace ovik::fuzz
