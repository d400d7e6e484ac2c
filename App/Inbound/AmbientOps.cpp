/*
 * Fetches unread mail through Composio, has an Anthropic model sort it into to-dos and reply
 * drafts, sends approved replies and composes a daily briefing. The public methods are thin: the
 * work runs in the static coroutines of AmbientOpsWork, which hold guarded pointers because the
 * object or the store may go away while they wait. A harvest passes from execute() through the
 * seen keys and the proposal engine to triage() and applyVerdicts(); a briefing gathers calendar
 * and store facts for one model request. Busy flags and a set of sending ids turn away a second
 * run of the same work.
 */
#include "App/Inbound/AmbientOps.h"
#include "Core/PromptData.h"

#include "App/AppServices.h"
#include "App/Inbound/JsonInteger.h"
#include "App/Inbound/ProposalEngine.h"
#include "App/Shared/OwnerName.h"
#include "App/Relay/RelaySync.h"
#include "App/Todos/TaskEngine.h"
#include "Core/ApiKeyRule.h"
#include "Core/CanonicalJson.h"
#include "Core/Clock.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/RelativeTime.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ActionDrafts.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/ForcedTool.h"
#include "Intelligence/LlmHttp.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/ReplyProposal.h"
#include "Store/SessionNote.h"
#include "Store/TodoTask.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>
#include <QVariantMap>

namespace ovik {

namespace {

// The lazily made instance and the test replacement are kept apart, so that clearing the
// replacement brings the former back.
AmbientOps* g_shared = nullptr;
AmbientOps* g_override = nullptr;

// In seconds; forcedTool() multiplies it by 1000 for its request, which gives 60000.
constexpr double requestTimeout = 60;

// Folds an empty text into nullopt, so that callers need one test for a key or id that is missing
// or empty.
std::optional<QString> present(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// A missing key reads as an empty text. Where the two must be told apart, contains() is asked
// first, as for the default source in inboundOf().
QString member(const AmbientOps::Item& item, const char* key)
{
    return item.value(QString::fromLatin1(key));
}

// A value of another JSON type, such as a number or null, gives the fallback; an empty text is a
// text and is kept.
QString textOr(const QJsonValue& value, const QString& fallback = QString())
{
    return value.isString() ? value.toString() : fallback;
}

// The list of texts under `key`; empty when missing or when any element
// is not text.
QStringList textList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

// Builds one JSON Schema property. Without a description the member is left out altogether, so
// typed("integer") holds just the type.
QJsonObject typed(const char* type, const char* description = nullptr)
{
    QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(type)}};
    if (description)
        object.insert(QStringLiteral("description"), QString::fromUtf8(description));
    return object;
}

// Sends a forced-tool request with the Anthropic credential and returns the
// tool's input; any reply without one throws `badTriage`.
QCoro::Task<QJsonObject> forcedTool(QString key, QJsonObject body)
{
    // The key and body are parameters by value because the coroutine outlives the call that
    // started it; references could dangle after the first wait.
    const QNetworkRequest request =
        llm::anthropicRequest(OvikCloud::anthropicMessagesURL(), key, int(requestTimeout * 1000));
    const llm::HttpResult reply = co_await llm::post(request, llm::compactJson(body));
    const QJsonDocument doc = llm::parseJsonReply(reply.body);
    // For a reply that isn't an object, doc.object() is simply empty, so the lookup can come
    // before the test that refuses both cases.
    const std::optional<QJsonObject> input = llm::toolUseInput(doc.object(), false);
    if (!doc.isObject() || !input)
        throw AmbientOps::OpsError::makeBadTriage();
    co_return *input;
}

// The celebration of a sent reply (English in both languages).
QString sentText(bool isMail, const QString& channel, const QString& author)
{
    // A mail proposal keeps its recipient in the channel field, so that is the name shown for
    // mail.
    return isMail ? QStringLiteral("Emailed ") + channel : QStringLiteral("Replied to ") + author;
}

// The subject of a mail reply; "(제목 없음)" in both languages without one.
QString mailSubject(const ReplyProposal& proposal)
{
    // Only a missing subject is replaced; one that is present but empty goes out empty.
    return proposal.subject().value_or(QStringLiteral("(제목 없음)"));
}

QJsonObject fetchArguments()
{
    // The query covers a whole day, so successive harvests fetch the same messages again. The seen
    // keys are what keeps them from being triaged twice.
    return QJsonObject{{QStringLiteral("max_results"), 8}, {QStringLiteral("query"), QStringLiteral("is:unread newer_than:1d")}};
}

// The next 24 hours of the primary calendar.
QJsonObject eventsArguments(const QDateTime& now)
{
    // The window rolls with the clock: asked at 15:00 it reaches to 15:00 tomorrow. Google
    // Calendar orders by start time only when recurring events are expanded, so orderBy needs
    // singleEvents.
    return QJsonObject{{QStringLiteral("calendarId"), QStringLiteral("primary")},
                       {QStringLiteral("maxResults"), 12},
                       {QStringLiteral("timeMin"), CanonicalJson::iso8601(now)},
                       {QStringLiteral("timeMax"), CanonicalJson::iso8601(now.addSecs(86400))},
                       {QStringLiteral("singleEvents"), true},
                       {QStringLiteral("orderBy"), QStringLiteral("startTime")}};
}

// The items as the proposal engine reads them.
QList<ProposalEngine::Inbound> inboundOf(const QList<AmbientOps::Item>& items)
{
    // applyVerdicts() uses the same default for a missing source; keep the two alike, or one item
    // would be filed under two names.
    QList<ProposalEngine::Inbound> inbound;
    for (const AmbientOps::Item& item : items)
        inbound.append({item.contains(QStringLiteral("source")) ? member(item, "source") : QStringLiteral("inbox"),
                        member(item, "author"), member(item, "title"), member(item, "body")});
    return inbound;
}

// Lets a started task run on by itself (a task dropped unfinished goes on
// and frees itself when it ends).
void detach(QCoro::Task<> task)
{
    (void)task;
}

// The start of the local day, whatever time zone the moment carries. Going through the date also
// copes with days on which a clock change skips midnight.
QDateTime startOfDay(const QDateTime& moment)
{
    return moment.toLocalTime().date().startOfDay();
}

} // namespace

// ---- errors ------------------------------------------------------------------

AmbientOps::OpsError AmbientOps::OpsError::makeNotConnected(const QString& toolkit)
{
    return OpsError(notConnected, toolkit + QStringLiteral(" isn't connected yet — check Settings → Connectors."));
}

// The status is kept beside the text that names it, so that it can be read without parsing the
// message.
AmbientOps::OpsError AmbientOps::OpsError::makeApi(const QString& tool, int status)
{
    return OpsError(api, tool + QStringLiteral(" failed (HTTP ") + QString::number(status) + QStringLiteral(")."),
                    status);
}

AmbientOps::OpsError AmbientOps::OpsError::makeNoKey()
{
    return OpsError(noKey, QStringLiteral("Anthropic key needed."));
}

AmbientOps::OpsError AmbientOps::OpsError::makeBadTriage()
{
    return OpsError(badTriage, QStringLiteral("Couldn't parse the triage response."));
}

// ---- instance ----------------------------------------------------------------

AmbientOps& AmbientOps::shared()
{
    // The replacement wins even when the lazy instance already exists.
    if (g_override)
        return *g_override;
    if (!g_shared)
        g_shared = new AmbientOps(nullptr);
    return *g_shared;
}

void AmbientOps::setSharedForTesting(AmbientOps* instance)
{
    g_override = instance;
}

AmbientOps* AmbientOps::create(QQmlEngine*, QJSEngine*)
{
    AmbientOps* instance = &shared();
    // C++ goes on using the object that create() hands out. Without this mark the QML engine would
    // count it as its own and delete it when the engine ends.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

AmbientOps::AmbientOps(QObject* parent) : QObject(parent) {}

AmbientOps::~AmbientOps()
{
    // Each pointer is cleared only when it names this object, so deleting a test's instance leaves
    // the lazy one in place, and the next shared() never returns a deleted object.
    if (g_override == this)
        g_override = nullptr;
    if (g_shared == this)
        g_shared = nullptr;
}

QVariant AmbientOps::briefingValue() const
{
    // An invalid variant lets a view tell "no briefing yet" from a briefing whose lists are empty.
    if (!m_briefing)
        return QVariant();
    return QVariantMap{{QStringLiteral("today"), m_briefing->today},
                       {QStringLiteral("asks"), m_briefing->asks},
                       {QStringLiteral("done"), m_briefing->done},
                       {QStringLiteral("generatedAt"), m_briefing->generatedAt}};
}

QVariant AmbientOps::lastHarvestAtValue() const
{
    return m_lastHarvestAt ? QVariant(*m_lastHarvestAt) : QVariant();
}

void AmbientOps::setBriefing(const std::optional<Briefing>& value)
{
    // An equal value emits nothing, as in the setters below, so that bindings run again only on a
    // real change.
    if (m_briefing == value)
        return;
    m_briefing = value;
    emit briefingChanged();
}

void AmbientOps::setIsBriefing(bool value)
{
    if (m_isBriefing == value)
        return;
    m_isBriefing = value;
    emit isBriefingChanged();
}

void AmbientOps::setIsHarvesting(bool value)
{
    if (m_isHarvesting == value)
        return;
    m_isHarvesting = value;
    emit isHarvestingChanged();
}

void AmbientOps::setLastHarvestAt(const std::optional<QDateTime>& value)
{
    if (m_lastHarvestAt == value)
        return;
    m_lastHarvestAt = value;
    emit lastHarvestAtChanged();
}

void AmbientOps::setLastError(const std::optional<QString>& value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    emit lastErrorChanged();
}

QString AmbientOps::chatModel()
{
    // Looked up at each call, so a model changed in the settings applies from the next request on.
    return UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
}

// ---- the coroutines, each holding what it needs ----------------------------

struct AmbientOpsWork {
    // Looks for the toolkit's account in this object's cache, then in the saved connections, then
    // in Composio's list. A failed request or an unreadable reply gives nullopt instead of an
    // exception, and execute() turns that into its not-connected error. Toolkit names are expected
    // in lower case, since the list's entries are cached that way.
    static QCoro::Task<std::optional<QString>> accountId(QPointer<AmbientOps> self, QString toolkit)
    {
        if (!self)
            co_return std::nullopt;
        if (self->m_accountByToolkit.contains(toolkit))
            co_return self->m_accountByToolkit.value(toolkit);
        const std::optional<QString> key = present(OvikCloud::composioKey());
        const std::optional<QString> userId = present(OvikCloud::composioUserId());
        if (!key || !userId)
            co_return std::nullopt;
        if (const auto connections = OvikConfig::loadConnections(); connections && connections->connectedAccounts) {
            // The saved connections use upper-case names and the cache the name as passed: "gmail"
            // is looked up as "GMAIL" and then cached as "gmail".
            const QString id = connections->connectedAccounts->value(toolkit.toUpper());
            if (!id.isEmpty()) {
                self->m_accountByToolkit.insert(toolkit, id);
                co_return id;
            }
        }
        UploadRequest request;
        // The id is encoded because a reserved character in it, such as an ampersand, would
        // otherwise end the parameter early.
        request.url = QUrl(OvikCloud::composioBaseURL() + QStringLiteral("/connected_accounts?user_ids=")
                           + QString::fromLatin1(QUrl::toPercentEncoding(*userId)));
        if (!request.url.isValid())
            co_return std::nullopt;
        request.method = "GET";
        request.timeoutInterval = requestTimeout;
        // Called before the key goes into a header, and outside the try below, so that what it
        // throws reaches the caller instead of passing for a missing account.
        ApiKeyRule::requireSendable(*key, ApiKeyKind::composio, OvikCloud::isHostedProxy(request.url));
        request.headers.append(qMakePair(QByteArray("x-api-key"), key->toUtf8()));
        UploadResult result;
        try {
            result = co_await HttpUpload::uploadWithCurlFallback(NetworkSession::orShared(nullptr), request,
                                                                 QByteArray());
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
        // The object may have gone during the request, and its cache is written below.
        if (!self)
            co_return std::nullopt;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(result.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            co_return std::nullopt;
        const QJsonValue items = doc.object().value(QStringLiteral("items"));
        if (!items.isArray())
            co_return std::nullopt;
        for (const QJsonValue& value : items.toArray()) {
            // Values of the wrong type convert to empty objects here, so a malformed entry needs
            // no test of its own: it fails the one below and is passed over.
            const QJsonObject entry = value.toObject();
            const QJsonValue id = entry.value(QStringLiteral("id"));
            const QJsonValue slug = entry.value(QStringLiteral("toolkit")).toObject().value(QStringLiteral("slug"));
            // An expired or half-made link is never used.
            if (!id.isString() || !slug.isString()
                || entry.value(QStringLiteral("status")).toString() != QLatin1String("ACTIVE"))
                continue;
            // Each active account is cached, not just the one asked for, which spares later
            // toolkits a request. Inserting replaces, so of two active accounts for one toolkit
            // the later in the list is used.
            self->m_accountByToolkit.insert(slug.toString().toLower(), id.toString());
        }
        if (self->m_accountByToolkit.contains(toolkit))
            co_return self->m_accountByToolkit.value(toolkit);
        // A miss isn't cached, so an account linked later is found by the next call.
        co_return std::nullopt;
    }

    // Runs one Composio tool on the user's account and returns its result. Unlike accountId() it
    // reports trouble by throwing: not connected without a key, a user id or an account, an API
    // error for a status outside 200 to 299, and a JSON error for a body that can't be parsed.
    // Callers have to catch these, or the exception ends their own coroutine.
    static QCoro::Task<QJsonObject> execute(QPointer<AmbientOps> self, QString tool, QString toolkit,
                                            QJsonObject arguments)
    {
        const std::optional<QString> key = present(OvikCloud::composioKey());
        const std::optional<QString> userId = present(OvikCloud::composioUserId());
        if (!key || !userId || !self)
            throw AmbientOps::OpsError::makeNotConnected(toolkit);
        // From here on only local copies are used, so a request under way can finish even if the
        // object goes away.
        const std::optional<QString> account = co_await accountId(self, toolkit);
        if (!account || account->isEmpty())
            throw AmbientOps::OpsError::makeNotConnected(toolkit);
        UploadRequest request;
        request.url = QUrl(OvikCloud::composioBaseURL() + QStringLiteral("/tools/execute/") + tool);
        request.method = "POST";
        request.timeoutInterval = requestTimeout;
        ApiKeyRule::requireSendable(*key, ApiKeyKind::composio, OvikCloud::isHostedProxy(request.url));
        request.headers.append(qMakePair(QByteArray("x-api-key"), key->toUtf8()));
        request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        const QJsonObject body{{QStringLiteral("connected_account_id"), *account},
                               {QStringLiteral("user_id"), *userId},
                               {QStringLiteral("arguments"), arguments}};
        const UploadResult result = co_await HttpUpload::uploadWithCurlFallback(
            NetworkSession::orShared(nullptr), request, llm::compactJson(body));
        const int status = result.response.statusCode;
        // Tested before the body is parsed, since an error reply need not be JSON and its status
        // says more than a syntax error would.
        if (status < 200 || status > 299)
            throw AmbientOps::OpsError::makeApi(tool, status);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(result.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw llm::JsonDecodingError::syntax(parseError.errorString());
        // Valid JSON that isn't an object, such as a list, is refused too; the error then carries
        // a success status such as 200.
        if (!doc.isObject())
            throw AmbientOps::OpsError::makeApi(tool, status);
        // A 2xx reply whose "successful" is false is the tool's failure,
        // named with the service's message.
        co_return ConnectorHub::toolResult(tool, result.body);
    }

    // Sends the whole batch as one request. The verdicts refer to items by their position in it,
    // so the same unchanged list has to go to applyVerdicts() afterwards. Throws without a key or
    // on a reply that can't be used; harvest() catches both.
    static QCoro::Task<AmbientOps::Verdicts> triage(QList<AmbientOps::Item> batch)
    {
        const std::optional<QString> key = present(OvikCloud::anthropicKey());
        if (!key)
            throw AmbientOps::OpsError::makeNoKey();
        const QJsonObject body = llm::forcedToolBody(AmbientOps::chatModel(), 1500, AmbientOps::triageTool(),
                                                     QJsonArray{llm::textBlock(AmbientOps::triageText(batch))});
        const QJsonObject input = co_await forcedTool(*key, body);
        co_return AmbientOps::parseVerdicts(input);
    }

    // One pass over the new mail. It returns quietly when switched off, without keys, too soon
    // after the last pass or while another runs. Once the busy flag is set, every way out has to
    // clear it while the object lives, or later passes would be turned away.
    static QCoro::Task<> harvest(QPointer<AmbientOps> self, QPointer<ModelContext> context, bool force)
    {
        if (!self || !context)
            co_return;
        const UserDefaults defaults = UserDefaults::standard();
        // Only a stored false, as a bool or as the text "false", switches harvesting off. With
        // nothing stored, or any other value, it stays on.
        if (defaults.object(QString::fromLatin1(AmbientOps::harvestSwitchKey)).has_value()) {
            const QVariant stored = *defaults.object(QString::fromLatin1(AmbientOps::harvestSwitchKey));
            if (stored.typeId() == QMetaType::Bool && !stored.toBool())
                co_return;
            if (stored.typeId() == QMetaType::QString
                && (stored.toString() == QLatin1String("false")))
                co_return;
        }
        if (!present(OvikCloud::anthropicKey()) || !present(OvikCloud::composioKey()))
            co_return;
        const QDateTime now = Clock::shared().now();
        // A forced pass skips this test alone; the switch, the keys and the busy flag still hold
        // for it.
        if (!force && self->m_lastHarvestAt
            && self->m_lastHarvestAt->msecsTo(now) < qint64(AmbientOps::harvestSpacingSeconds * 1000))
            co_return;
        if (self->m_isHarvesting)
            co_return;
        self->setIsHarvesting(true);
        // Set before the fetch, so that a pass which fails also counts for the spacing and isn't
        // repeated at once.
        self->setLastHarvestAt(now);

        QList<AmbientOps::Item> items;
        // A failed fetch is only traced. It leaves the list empty, so the pass ends at the test
        // below with lastError unchanged.
        try {
            const QJsonObject data = co_await execute(self, QStringLiteral("GMAIL_FETCH_EMAILS"),
                                                      QStringLiteral("gmail"), fetchArguments());
            for (const QJsonValue& message : data.value(QStringLiteral("messages")).toArray())
                if (message.isObject())
                    items.append(AmbientOps::itemFromGmail(message.toObject()));
        } catch (const std::exception& error) {
            trace(QStringLiteral("inbound: the mail fetch failed: ") + UserFacingError::message(error));
        }
        if (!self)
            co_return;
        // Clears the busy flag on the early ways out. It sees the guarded pointer itself, so it
        // does nothing once the object is gone.
        const auto stop = [&self] {
            if (self)
                self->setIsHarvesting(false);
        };
        if (items.isEmpty() || !context) {
            stop();
            co_return;
        }
        QStringList seen = AmbientOps::loadSeen();
        // The set serves the lookups; the list is kept as well because its order, oldest first,
        // decides what storeSeen() drops.
        const QSet<QString> seenSet(seen.cbegin(), seen.cend());
        QList<AmbientOps::Item> fresh;
        for (const AmbientOps::Item& item : items)
            if (!seenSet.contains(AmbientOps::seenKey(item)))
                fresh.append(item);
        // Nothing new means no model request at all, the usual end of a pass that finds the same
        // unread mail again.
        if (fresh.isEmpty()) {
            stop();
            co_return;
        }

        const QList<ProposalEngine::Inbound> inbound = inboundOf(fresh);
        // The engine gets the fresh items alone, so messages already marked as seen don't reach it
        // again.
        co_await ProposalEngine::shared().extract(inbound, context.data());
        // Tested again because either may have been deleted during the wait; the verdicts need
        // both a store to go into and an object to report on.
        if (!self || !context) {
            stop();
            co_return;
        }

        AmbientOps::Verdicts verdicts;
        // A failed triage returns before the seen keys are stored, so the same messages are tried
        // again by a later pass for as long as the fetch returns them.
        try {
            verdicts = co_await triage(fresh);
        } catch (const std::exception& error) {
            if (self) {
                self->setLastError(UserFacingError::message(error));
                self->setIsHarvesting(false);
            }
            co_return;
        }
        if (!self || !context) {
            stop();
            co_return;
        }
        // Adds the handled items' keys to `seen`, which is why storing the list has to come after
        // this call.
        self->applyVerdicts(fresh, verdicts, seen, *context);
        try {
            context->save();
        } catch (const std::exception& error) {
            trace(QStringLiteral("inbound: saving the triage failed: ") + UserFacingError::message(error));
        }
        AmbientOps::storeSeen(seen);
        RelaySync::shared().scheduleSync(3);
        self->setLastError(std::nullopt);
        self->setIsHarvesting(false);
    }

    // Sends one proposal and moves it from "proposed" to "sent" or "failed". Any other state, or a
    // send of the same uid still under way, returns at once, so a double click sends one message.
    // If the proposal is deleted meanwhile, the send still runs its course, but no state is
    // recorded.
    static QCoro::Task<> send(QPointer<AmbientOps> self, QPointer<ReplyProposal> proposal,
                              QPointer<ModelContext> context)
    {
        if (!self || !proposal || proposal->stateRaw() != QLatin1String("proposed")
            || self->m_sending.contains(proposal->uid()))
            co_return;
        const QUuid uid = proposal->uid();
        // The set holds the uid and not the pointer, so the entry can be removed even after the
        // proposal has gone.
        self->m_sending.insert(uid);
        emit self->sendingChanged();
        // What the send needs, copied now: the proposal may change meanwhile.
        const bool isMail = proposal->sourceRaw() == QLatin1String("gmail");
        const QString channel = proposal->channel();
        const QString author = proposal->author();
        const QString draft = proposal->draft();
        const QString subject = mailSubject(*proposal);
        const QJsonObject slackArgs = AmbientOps::slackArguments(*proposal);

        // The failure is kept and dealt with further down, so that both outcomes first take the
        // uid out of the set. Left in, it would block the proposal and keep isSending() true.
        std::exception_ptr failure;
        try {
            if (!isMail) {
                co_await execute(self, QStringLiteral("SLACK_SEND_MESSAGE"), QStringLiteral("slack"), slackArgs);
            } else {
                // Mail goes through a sender made from the saved connections, not through
                // execute(), so without a saved Gmail link it fails here before any request is
                // made.
                const std::optional<ComposioEmailSender> sender = ComposioEmailSender::fromSavedConnections();
                if (!sender)
                    throw AmbientOps::ProposalError();
                EmailActionDraft mail;
                mail.to = channel;
                mail.subject = subject;
                mail.body = draft;
                co_await sender->send(channel, subject, mail.htmlBody());
            }
        } catch (...) {
            // Composio lists no Gmail account: not connected, as without a sender.
            failure = ConnectorError::isNotLinked(std::current_exception())
                          ? std::make_exception_ptr(AmbientOps::ProposalError())
                          : std::current_exception();
        }
        // The two pointers are tested apart because either can go first: the uid is released
        // without a proposal, and the state is written without this object.
        if (self) {
            self->m_sending.remove(uid);
            emit self->sendingChanged();
        }
        if (!proposal)
            co_return;
        if (!failure) {
            proposal->setStateRaw(QStringLiteral("sent"));
            proposal->setSentAt(Clock::shared().now());
            if (self)
                emit self->celebration(sentText(isMail, channel, author));
        } else {
            // send() starts only from "proposed", so approving this proposal again does nothing
            // unless its state is first set back.
            proposal->setStateRaw(QStringLiteral("failed"));
            QString text;
            // An exception_ptr can't be read directly; throwing it again is the way to its
            // message.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                text = UserFacingError::message(error);
            }
            if (self)
                self->setLastError(text);
        }
        // Both outcomes are saved. A save that fails is ignored, as the message has already gone
        // out or failed and the state in memory still tells which.
        if (context) {
            try {
                context->save();
            } catch (const std::exception&) {
            }
        }
    }

    // Gathers facts, asks the model for a briefing and publishes it. A calendar that can't be read
    // or a missing store only shortens the facts, whereas a failed model request sets lastError
    // and leaves the previous briefing on show.
    static QCoro::Task<> brief(QPointer<AmbientOps> self, QPointer<ModelContext> context)
    {
        const std::optional<QString> key = present(OvikCloud::anthropicKey());
        if (!key || !self || self->m_isBriefing)
            co_return;
        self->setIsBriefing(true);
        const QDateTime now = Clock::shared().now();
        QStringList facts;
        // The calendar is optional: without a linked account execute() throws, and the briefing
        // goes on with the store's facts.
        try {
            const QJsonObject data = co_await execute(self, QStringLiteral("GOOGLECALENDAR_EVENTS_LIST"),
                                                      QStringLiteral("googlecalendar"), eventsArguments(now));
            facts = AmbientOps::calendarFacts(data);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        if (context)
            facts += AmbientOps::storeFacts(*context, now);
        try {
            const QJsonObject body = llm::forcedToolBody(AmbientOps::chatModel(), 900, AmbientOps::briefingTool(),
                                                         QJsonArray{llm::textBlock(AmbientOps::briefingText(facts))});
            const QJsonObject input = co_await forcedTool(*key, body);
            if (!self)
                co_return;
            // The clock is read anew because the requests take time: `now` bounds the facts, while
            // this moment tells when the briefing was finished.
            self->setBriefing(AmbientOps::parseBriefing(input, Clock::shared().now()));
            self->setLastError(std::nullopt);
        } catch (const std::exception& error) {
            if (self)
                self->setLastError(UserFacingError::message(error));
        }
        // Reached after success and failure alike; without it the next brief() would find the flag
        // set and return.
        if (self)
            self->setIsBriefing(false);
    }

    // Makes at most one automatic briefing a local day, from the chosen hour on. It can be called
    // as often as wished, since calls before that hour or later the same day return at once.
    static QCoro::Task<> autoBriefIfDue(QPointer<AmbientOps> self, QPointer<ModelContext> context, QDateTime now)
    {
        UserDefaults defaults = UserDefaults::standard();
        const QDateTime local = now.toLocalTime();
        qint64 hour = 8;
        if (const auto stored = defaults.object(QString::fromLatin1(AmbientOps::morningBriefHourKey))) {
            // The settings file keeps an integer as its digits; any other
            // text counts as the default.
            bool isNumber = false;
            const qint64 value = stored->toString().trimmed().toLongLong(&isNumber);
            if (isNumber && stored->typeId() != QMetaType::Bool)
                hour = value;
        }
        // With the hour at 8, 07:59 returns and 08:00 goes on. A stored 0 allows the briefing from
        // midnight, and 24 or more never does, as hours end at 23.
        if (local.time().hour() < hour)
            co_return;
        const QString today = local.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (defaults.string(QString::fromLatin1(AmbientOps::lastAutoBriefDayKey)) == today)
            co_return;
        // Stored before the briefing is made, so that a second call during the wait finds the day
        // taken. An attempt that fails uses up the day as well.
        defaults.setString(QString::fromLatin1(AmbientOps::lastAutoBriefDayKey), today);
        if (!self)
            co_return;
        // brief() may return with nothing made, when it is busy, has no key or fails. The old
        // value is then still in place, and the comparison below keeps the notice back.
        const std::optional<AmbientOps::Briefing> before = self->m_briefing;
        co_await brief(self, context);
        // Only a briefing this run made is announced.
        if (self && self->m_briefing && self->m_briefing != before)
            emit self->notice(QStringLiteral("☀️ 아침 브리핑 준비됐어요 — 대시보드에서 확인"), 8);
    }
};

// ---- Composio ----------------------------------------------------------------

QCoro::Task<std::optional<QString>> AmbientOps::accountId(QString toolkit)
{
    // Turns `this` into a guarded pointer for the static coroutine, which can then notice that the
    // object has gone. The other wrappers below that pass `this` do the same.
    return AmbientOpsWork::accountId(this, std::move(toolkit));
}

QCoro::Task<QJsonObject> AmbientOps::execute(QString tool, QString toolkit, QJsonObject arguments)
{
    return AmbientOpsWork::execute(this, std::move(tool), std::move(toolkit), std::move(arguments));
}

// ---- harvest -------------------------------------------------------------------

QCoro::Task<> AmbientOps::harvest(ModelContext* context, bool force)
{
    return AmbientOpsWork::harvest(this, context, force);
}

// Forced, so that a pass asked for by hand isn't held back by the spacing. Without a store nothing
// happens, as the verdicts would have nowhere to go.
void AmbientOps::harvestNow()
{
    ModelContainer* container = AppServices::shared().container();
    if (!container)
        return;
    detach(harvest(container->mainContext(), true));
}

QCoro::Task<AmbientOps::Verdicts> AmbientOps::triage(QList<Item> batch)
{
    return AmbientOpsWork::triage(std::move(batch));
}

// Identifies a message by its content, as the items carry no message id: source "gmail", author
// "Team", title "Lunch" and body "At noon?" give "gmail|Team|Lunch|At noon?". Only the first 80
// characters of the body count. The keys are stored, so a change of this format makes old ones
// stop matching, and mail already handled would be triaged again.
QString AmbientOps::seenKey(const Item& item)
{
    return member(item, "source") + QLatin1Char('|') + member(item, "author") + QLatin1Char('|')
           + member(item, "title") + QLatin1Char('|') + TextCharacters::prefix(member(item, "body"), 80);
}

AmbientOps::Item AmbientOps::itemFromGmail(const QJsonObject& message)
{
    QString body;
    const QJsonValue preview = message.value(QStringLiteral("preview"));
    // A text in the preview's body is taken even when it is empty; messageText is used only when
    // the preview has no such text.
    if (preview.isObject() && preview.toObject().value(QStringLiteral("body")).isString())
        body = preview.toObject().value(QStringLiteral("body")).toString();
    else
        body = textOr(message.value(QStringLiteral("messageText")));
    // The cut at 3000 characters bounds what one long mail adds to the prompts. The empty channel
    // and timestamp keep the item's shape the same as that of sources which have them.
    return Item{{QStringLiteral("source"), QStringLiteral("gmail")},
                {QStringLiteral("author"), textOr(message.value(QStringLiteral("sender")))},
                {QStringLiteral("title"), textOr(message.value(QStringLiteral("subject")))},
                {QStringLiteral("body"), TextCharacters::prefix(body, 3000)},
                {QStringLiteral("channel"), QString()},
                {QStringLiteral("ts"), QString()}};
}

// Writes each item as an inbound element numbered by its position, from 0. That number is the
// model's only handle on an item and comes back as the verdict's index.
QString AmbientOps::triageText(const QList<Item>& batch)
{
    QStringList lines;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Item& item = batch.at(i);
        // The texts of a message go through escaped(), since a quote or an angle bracket in them
        // would otherwise break up the element around them.
        lines.append(QStringLiteral("<inbound index=\"") + QString::number(i) + QStringLiteral("\" source=\"")
                     + PromptData::escaped(member(item, "source")) + QStringLiteral("\" from=\"")
                     + PromptData::escaped(member(item, "author")) + QStringLiteral("\">\n")
                     + PromptData::escaped(member(item, "title") + QStringLiteral(" — ") + member(item, "body"))
                     + QStringLiteral("\n</inbound>"));
    }
    // The instructions and the data notice stand before the messages, outside the numbered
    // elements.
    return QStringLiteral(
               "You are OVIK, triaging the user's inbound messages. Newsletters, receipts, automated "
               "notifications, FYI-only chatter, and messages written by the user → not actionable, no reply. "
               "Real human asks directed at the user or explicit pings → actionable task and, for Slack, a short "
               "natural reply draft in the sender's language. ")
           + PromptData::dataNotice() + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

// Describes the answer the model must give. parseVerdicts() reads the same property names, so a
// name changed here has to change there too. All six fields are required, so a message that needs
// no reply comes with an empty draft, which applyVerdicts() takes as none.
QJsonObject AmbientOps::triageTool()
{
    const QJsonObject element{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("index"), typed("integer")},
             {QStringLiteral("actionable"),
              typed("boolean", "true only if this genuinely needs the user to do something")},
             {QStringLiteral("taskTitle"), typed("string", "short imperative task title, English")},
             {QStringLiteral("taskDetail"), typed("string")},
             {QStringLiteral("wantsReply"),
              typed("boolean", "true if a short reply from the user is expected (slack only)")},
             {QStringLiteral("replyDraft"),
              typed("string", "the reply to send, matching the original message's language and tone; empty if none")},
         }},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("index"), QStringLiteral("actionable"), QStringLiteral("taskTitle"),
                    QStringLiteral("taskDetail"), QStringLiteral("wantsReply"), QStringLiteral("replyDraft")}},
    };
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("triage_inbox")},
        {QStringLiteral("description"), QStringLiteral("Triage inbound messages into tasks and reply drafts.")},
        {QStringLiteral("input_schema"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"),
                      QJsonObject{{QStringLiteral("items"),
                                   QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                               {QStringLiteral("items"), element}}}}},
                     {QStringLiteral("required"), QJsonArray{QStringLiteral("items")}}}},
    };
}

// Strict about the shape and lenient about the fields. Unless `items` is a list made up of
// objects, the whole answer is refused; an entry without a usable index is skipped, and other
// fields that are missing or of the wrong type become false or empty, so that they lead to no
// action.
AmbientOps::Verdicts AmbientOps::parseVerdicts(const QJsonObject& input)
{
    const QJsonValue items = input.value(QStringLiteral("items"));
    if (!items.isArray())
        throw OpsError::makeBadTriage();
    const QJsonArray array = items.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            throw OpsError::makeBadTriage();
    Verdicts verdicts;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const std::optional<qint64> index = jsonInteger(object.value(QStringLiteral("index")));
        if (!index)
            continue;
        Verdict verdict;
        verdict.actionable = object.value(QStringLiteral("actionable")).toBool(false);
        verdict.taskTitle = textOr(object.value(QStringLiteral("taskTitle")));
        verdict.taskDetail = textOr(object.value(QStringLiteral("taskDetail")));
        verdict.wantsReply = object.value(QStringLiteral("wantsReply")).toBool(false);
        verdict.replyDraft = textOr(object.value(QStringLiteral("replyDraft")));
        verdicts.append({*index, verdict});
    }
    return verdicts;
}

// Turns verdicts into to-dos and reply proposals in the store. One item can give both, one or
// neither. Nothing is saved here: harvest() saves once for the whole batch and then stores `seen`.
void AmbientOps::applyVerdicts(const QList<Item>& batch, const Verdicts& verdicts, QStringList& seen,
                               ModelContext& context)
{
    const QString owner = resolvedOwnerName();
    for (const auto& [index, verdict] : verdicts) {
        // The index comes from the model and may name no item: in a batch of 3, both -1 and 3 are
        // skipped. The test also has to come before the narrowing to qsizetype below.
        if (index < 0 || index >= batch.size())
            continue;
        const Item& item = batch.at(qsizetype(index));
        const QString key = seenKey(item);
        // Marked whatever the verdict, so that a newsletter isn't triaged at each pass. An item
        // the model left out of its answer stays unmarked and is tried again.
        if (!seen.contains(key))
            seen.append(key);
        const QString source = item.contains(QStringLiteral("source")) ? member(item, "source") : QStringLiteral("inbox");
        if (verdict.actionable && !verdict.taskTitle.isEmpty()) {
            // Classified only: a triaged to-do never runs on its own.
            auto* task = context.insert(new TodoTask(verdict.taskTitle, verdict.taskDetail, TaskActionKind::manual,
                                                     QString(), source, Clock::shared().now()));
            TaskEngine::shared().classifyLater(task);
        }
        // A Slack reply needs a channel to go to and a text to send. The source is compared
        // without the "inbox" default, so an item that names none gets no reply proposal, and
        // neither does mail.
        if (verdict.wantsReply && member(item, "source") == QLatin1String("slack")
            && !member(item, "channel").isEmpty() && !verdict.replyDraft.isEmpty()) {
            QString draft = verdict.replyDraft;
            // Filled in before the proposal is stored, so the user approves the text with the name
            // already in it.
            draft.replace(QStringLiteral("{me}"), owner);
            context.insert(new ReplyProposal(QStringLiteral("slack"), member(item, "channel"), member(item, "ts"),
                                             member(item, "author"), member(item, "body"), draft));
        }
    }
}

QStringList AmbientOps::loadSeen()
{
    const std::optional<QVariant> stored = UserDefaults::standard().object(QString::fromLatin1(seenKey_));
    if (!stored)
        return {};
    // A list of one entry may come back from a settings file as a plain text; toStringList() turns
    // that into a list of one as well.
    return stored->toStringList();
}

// Keeps at most seenLimit keys: with five more than that, mid(5) drops the first five. This relies
// on applyVerdicts() adding new keys at the end.
void AmbientOps::storeSeen(const QStringList& seen)
{
    // The newest keys are last; the oldest go first.
    const QStringList kept = seen.size() > seenLimit ? seen.mid(seen.size() - seenLimit) : seen;
    UserDefaults::standard().setObject(QString::fromLatin1(seenKey_), kept);
}

// ---- replies -------------------------------------------------------------------

QCoro::Task<> AmbientOps::send(ReplyProposal* proposal, ModelContext* context)
{
    return AmbientOpsWork::send(this, proposal, context);
}

// Without a store the context is null and the reply is still sent; its new state is then simply
// not saved here. The result shows in the proposal's state and the signals, as nobody waits for
// the task.
void AmbientOps::approve(ReplyProposal* proposal)
{
    if (!proposal)
        return;
    ModelContainer* container = AppServices::shared().container();
    ModelContext* context = container ? container->mainContext() : nullptr;
    detach(send(proposal, context));
}

void AmbientOps::skip(ReplyProposal* proposal)
{
    // A proposal already sent, failed or skipped keeps its state, so a late click can't rewrite
    // what happened to it.
    if (!proposal || proposal->stateRaw() != QLatin1String("proposed"))
        return;
    proposal->setStateRaw(QStringLiteral("skipped"));
    if (ModelContainer* container = AppServices::shared().container()) {
        // A failed save is ignored, and the skipped state still holds in memory.
        try {
            container->mainContext()->save();
        } catch (const std::exception&) {
        }
    }
}

bool AmbientOps::isSending(ReplyProposal* proposal) const
{
    // The answer can change with each sendingChanged(), emitted when a send starts and when it
    // ends. A null proposal counts as not sending.
    return proposal && m_sending.contains(proposal->uid());
}

QString AmbientOps::ago(const QDateTime& moment)
{
    return relativeTimeText(moment, Clock::shared().now());
}

QJsonObject AmbientOps::slackArguments(const ReplyProposal& proposal)
{
    QJsonObject arguments{{QStringLiteral("channel"), proposal.channel()}, {QStringLiteral("text"), proposal.draft()}};
    // With thread_ts Slack posts the reply in that message's thread. Without a timestamp the
    // member is left out, and the text goes to the channel itself.
    if (!proposal.threadTs().isEmpty())
        arguments.insert(QStringLiteral("thread_ts"), proposal.threadTs());
    return arguments;
}

// ---- briefing --------------------------------------------------------------------

QCoro::Task<> AmbientOps::brief(ModelContext* context)
{
    return AmbientOpsWork::brief(this, context);
}

QCoro::Task<> AmbientOps::autoBriefIfDue(ModelContext* context, QDateTime now)
{
    return AmbientOpsWork::autoBriefIfDue(this, context, std::move(now));
}

// A missing store is allowed here: brief() takes a null context and works from the calendar alone.
void AmbientOps::briefNow()
{
    ModelContainer* container = AppServices::shared().container();
    detach(brief(container ? container->mainContext() : nullptr));
}

// Without facts the model is told so, and the notice and fence are left out, as there is nothing
// to enclose. Otherwise the facts are fenced as data, because event and task titles may come from
// other people.
QString AmbientOps::briefingText(const QStringList& facts)
{
    return QStringLiteral("Compose today's briefing for the user from these facts. Concise, specific, English. If a "
                          "task needs someone else's input, surface it under asks.\n\n")
           + (facts.isEmpty() ? QStringLiteral("(no facts — say so gracefully)")
                              : PromptData::dataNotice() + QStringLiteral("\n\n")
                                    + PromptData::fenced(QStringLiteral("facts"), facts.join(QLatin1Char('\n'))));
}

QJsonObject AmbientOps::briefingTool()
{
    // Gives the element type along with the list: textList() empties a whole list that holds
    // anything but texts, so the schema asks for texts alone.
    const auto list = [](const char* description) {
        QJsonObject property = typed("array", description);
        property.insert(QStringLiteral("items"), typed("string"));
        return property;
    };
    return QJsonObject{
        {QStringLiteral("name"), QStringLiteral("daily_briefing")},
        {QStringLiteral("description"), QStringLiteral("Compose the user's daily briefing.")},
        {QStringLiteral("input_schema"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"),
                      QJsonObject{{QStringLiteral("today"), list("3-6 bullets: what to do today, ordered by importance")},
                                  {QStringLiteral("asks"), list("0-4 bullets: what to request from teammates/others")},
                                  {QStringLiteral("done"), list("0-6 bullets: what got done today")}}},
                     {QStringLiteral("required"),
                      QJsonArray{QStringLiteral("today"), QStringLiteral("asks"), QStringLiteral("done")}}}},
    };
}

// Makes one line for each event. A reply without a list of items gives no facts, and one odd
// element drops them all, so the briefing never rests on a half-read calendar.
QStringList AmbientOps::calendarFacts(const QJsonObject& data)
{
    QStringList facts;
    const QJsonValue items = data.value(QStringLiteral("items"));
    if (!items.isArray())
        return facts;
    for (const QJsonValue& value : items.toArray())
        if (!value.isObject())
            return {};
    for (const QJsonValue& value : items.toArray()) {
        const QJsonObject event = value.toObject();
        const QString summary = textOr(event.value(QStringLiteral("summary")), QStringLiteral("(untitled)"));
        const QJsonObject start = event.value(QStringLiteral("start")).toObject();
        QString when = textOr(start.value(QStringLiteral("dateTime")));
        // A timed event carries dateTime, an all-day event only date, so the second is read when
        // the first isn't a text. With neither, the line ends after "at".
        if (!start.value(QStringLiteral("dateTime")).isString())
            when = textOr(start.value(QStringLiteral("date")));
        facts.append(QStringLiteral("CALENDAR: ") + summary + QStringLiteral(" at ") + when);
    }
    return facts;
}

// Lists the open tasks, then those finished today, then today's recordings. The tasks and the
// recordings are fetched apart, so a failure of one leaves its list empty and the other still
// counts.
QStringList AmbientOps::storeFacts(ModelContext& context, const QDateTime& now)
{
    QStringList facts;
    const QDateTime dayStart = startOfDay(now);
    QList<TodoTask*> tasks;
    try {
        tasks = context.fetch(FetchDescriptor<TodoTask>());
    } catch (const std::exception&) {
    }
    // Open means neither done nor trashed, so a state added later would be listed here without
    // further change.
    for (TodoTask* task : tasks)
        if (task->state() != TaskState::done && task->state() != TaskState::trashed)
            facts.append(QStringLiteral("OPEN TASK [") + task->actionKindRaw() + QStringLiteral("]: ") + task->title()
                         + QStringLiteral(" — ") + task->autonomyRationale());
    // A finished task is placed by its last update: one updated exactly at local midnight is in,
    // one updated a moment earlier is out.
    for (TodoTask* task : tasks)
        if (task->state() == TaskState::done && task->updatedAt() >= dayStart)
            facts.append(QStringLiteral("DONE TODAY: ") + task->title());
    QList<RecordingSession*> sessions;
    try {
        sessions = context.fetch(FetchDescriptor<RecordingSession>());
    } catch (const std::exception&) {
    }
    for (RecordingSession* session : sessions) {
        if (session->createdAt() < dayStart)
            continue;
        QString summary;
        // A recording without a note, or with a note that has no summary yet, still gets its line,
        // with nothing after the dash. The cut at 160 characters keeps one long summary from
        // crowding out the other facts.
        if (SessionNote* note = session->note())
            summary = TextCharacters::prefix(note->summaryMarkdown().value_or(QString()), 160);
        facts.append(QStringLiteral("SESSION TODAY: ") + session->title() + QStringLiteral(" — ") + summary);
    }
    return facts;
}

// Refuses nothing, unlike parseVerdicts(): a list that is missing or holds something other than
// texts becomes empty, so a briefing can have all three lists empty.
AmbientOps::Briefing AmbientOps::parseBriefing(const QJsonObject& input, const QDateTime& generatedAt)
{
    return Briefing{textList(input, QStringLiteral("today")), textList(input, QStringLiteral("asks")),
                    textList(input, QStringLiteral("done")), generatedAt};
}

} // namespace ovik
