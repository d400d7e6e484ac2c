/*
 * Drives the connectors screen: linking accounts through the hub, pulling their content, and
 * moving notes and facts to and from Obsidian and Membase. The controller holds little itself;
 * flags, selections and result texts live in a shared state object, and the getters read from
 * there. An action checks its busy flag, sets it, emits changed and starts a coroutine that holds
 * its own reference to the state, so the work can finish after the screen is gone. The Obsidian
 * export and import are the exception and run to their end inside the call.
 */
#include "App/Connectors/ConnectorsController.h"

#include "App/AppServices.h"
#include "App/Memory/ObsidianExporter.h"
#include "App/Memory/ObsidianImporter.h"
#include "App/Shared/NotesFolder.h"
#include "Core/AccountDefaults.h"
#include "Core/Clock.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/MembaseBridge.h"
#include "Platform/Desktop/DesktopHandoff.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

#include <QCoro/QCoroTask>

namespace ovik {

// Everything one screen keeps; shared by the screen and the tasks it starts.
struct ConnectorsScreenState : QObject {
    Q_OBJECT
public:
    // The hub is a child of the state, so it lives as long as the screen or a running task holds
    // the state.
    ConnectorsScreenState() : hub(new ConnectorHub(nullptr, this))
    {
        // The hub's signals are folded into the one changed signal, which the controller passes
        // on, so a view rereads everything whatever moved.
        QObject::connect(hub, &ConnectorHub::accountsChanged, this, &ConnectorsScreenState::changed);
        QObject::connect(hub, &ConnectorHub::lastErrorChanged, this, &ConnectorsScreenState::changed);
        QObject::connect(hub, &ConnectorHub::lastPullSummaryChanged, this, &ConnectorsScreenState::changed);
    }

    // Goes by the hub's account list as last fetched; an account linked in the browser counts only
    // after a refresh.
    bool connected(const QString& slug) const { return hub->accounts().contains(slug); }

    // The keys of the hub's accounts leave the selection and the pending set.
    void dropConnected()
    {
        for (const QString& slug : hub->accounts().keys()) {
            selected.remove(slug);
            pending.remove(slug);
        }
        // Emitted even when nothing was removed, so callers need no signal of their own after
        // this.
        emit changed();
    }

    // Prefers the context set from outside and falls back to the app's main one. May be null when
    // the app has no container, so callers must check or pass it on knowingly.
    ModelContext* context() const
    {
        if (modelContext)
            return modelContext;
        ModelContainer* container = AppServices::shared().container();
        return container ? container->mainContext() : nullptr;
    }

    ConnectorHub* hub;
    // A guarded pointer: it turns null when the context is destroyed, and context() then falls
    // back to the app's own.
    QPointer<ModelContext> modelContext;
    QString vaultPath;
    bool syncing = false;
    // Slugs ticked for a batch. A slug leaves when it is unticked or its account shows up, not
    // when a connection attempt fails, so a retry needs no new ticking.
    QSet<QString> selected;
    // Slugs awaiting their account. They leave on connection, on a failed link request in a batch,
    // or at the deadline.
    QSet<QString> pending;
    bool batchConnecting = false;
    // Empty means no single connection is running; the same convention holds for pullingSlug. Both
    // double as the busy flag that refuses a second start.
    QString connectingSlug;
    QString pullingSlug;
    std::optional<QString> connectError;
    std::optional<QString> obsidianResult;
    bool exportingObsidian = false;
    bool importingObsidian = false;
    bool importingMembase = false;
    std::optional<QString> membaseResult;
    // In seconds: the gap between two browser links in a batch, the time between two account
    // checks, and the limit for the whole wait.
    double pauseSeconds = 1;
    double pollSeconds = 3;
    double waitSeconds = 180;

signals:
    void changed();
};

namespace {

using State = std::shared_ptr<ConnectorsScreenState>;

QString pick(const QString& korean, const QString& english)
{
    return OvikLanguageResolver::pick(korean, english);
}

// A set has no stable order, so the list is built by walking the catalogue. Slugs that are not in
// the catalogue drop out.
QStringList inCatalogueOrder(const QSet<QString>& slugs)
{
    QStringList out;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        if (slugs.contains(row.slug))
            out.append(row.slug);
    return out;
}

// Hands the link to the desktop's browser. The hub gives only https links.
void openInBrowser(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return;
    DesktopHandoff::openLink(url);
}

// Polls the hub until every given slug has an account or the time is up. With the defaults of 3
// and 180 seconds that is at most about 60 checks, fewer when the refresh itself takes time. The
// parameters are taken by value because the coroutine outlives its caller's variables.
QCoro::Task<> waitForConnections(State state, QStringList slugs)
{
    const QDateTime deadline = Clock::shared().now().addMSecs(qint64(state->waitSeconds * 1000));
    while (Clock::shared().now() < deadline) {
        co_await state->hub->refresh();
        // Cleans up after each check, so in a batch the slugs that are done leave the pending set
        // while the others are still awaited.
        state->dropConnected();
        bool all = true;
        for (const QString& slug : slugs)
            all = all && state->connected(slug);
        if (all)
            co_return;
        co_await Clock::shared().sleep(state->pollSeconds, state.get());
    }
    // Reached only at the deadline. Slugs that connected in the meantime are left out, so the
    // message names just those still missing, in the order given.
    QStringList missing;
    for (const QString& slug : slugs) {
        if (state->connected(slug))
            continue;
        state->pending.remove(slug);
        missing.append(ConnectorsController::displayName(slug));
    }
    if (!missing.isEmpty())
        state->connectError = pick(QStringLiteral("연결 대기 시간이 초과되었습니다: "),
                                   QStringLiteral("Timed out waiting to connect: "))
            + missing.join(QStringLiteral(", "));
    emit state->changed();
}

// Asks the hub for a link, opens it and waits for the account. connectingSlug stays set through
// the whole wait, so connect() refuses another single connection until this one connects or times
// out.
QCoro::Task<> runConnect(State state, QString slug)
{
    QUrl url;
    try {
        url = co_await state->hub->connect(slug);
    } catch (const std::exception& error) {
        state->connectError = UserFacingError::message(error);
        state->connectingSlug.clear();
        emit state->changed();
        co_return;
    }
    // Marked only once a link was obtained, so a failed request has nothing to undo here.
    state->pending.insert(slug);
    emit state->changed();
    openInBrowser(url);
    const QStringList waited{slug};
    co_await waitForConnections(state, waited);
    state->connectingSlug.clear();
    emit state->changed();
}

// Opens the links one after another and then waits for all accounts together, rather than
// finishing one before starting the next. A failed request is reported with the connector's name
// and does not stop the rest.
QCoro::Task<> runConnectSelected(State state, QStringList targets)
{
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString slug = targets.at(i);
        // Checked again at each turn, since an account may have arrived during the earlier
        // requests and pauses.
        if (state->connected(slug))
            continue;
        QUrl url;
        try {
            url = co_await state->hub->connect(slug);
        } catch (const std::exception& error) {
            state->connectError = ConnectorsController::displayName(slug) + QStringLiteral(": ")
                + UserFacingError::message(error);
            // connectSelected() marked all targets as pending up front, so a failed one has to be
            // taken out here.
            state->pending.remove(slug);
            emit state->changed();
            continue;
        }
        openInBrowser(url);
        // Spaces the links out; nothing follows the last one, so three links opened in a row take
        // two pauses.
        if (i + 1 < targets.size())
            co_await Clock::shared().sleep(state->pauseSeconds, state.get());
    }
    // Cleared before the wait: the flag covers only the opening of links, and a new batch may
    // start while this one is still awaited. The pending set shows what is outstanding.
    state->batchConnecting = false;
    emit state->changed();
    co_await waitForConnections(state, targets);
}

QCoro::Task<> runPull(State state, QString slug)
{
    co_await state->hub->pull(slug, state->context());
    state->pullingSlug.clear();
    emit state->changed();
}

QCoro::Task<> runSync(State state)
{
    co_await state->hub->pullAll(state->context());
    state->syncing = false;
    emit state->changed();
}

// Refreshes the hub first and then prunes, because dropConnected() works from the accounts the hub
// holds at that moment.
QCoro::Task<> runReload(State state)
{
    co_await state->hub->refresh();
    state->dropConnected();
}

// Collects the texts of all stored facts for comparison. Without a context, or when the fetch
// fails, the set is empty and nothing counts as already stored.
QSet<QString> storedTexts(ModelContext* context)
{
    QSet<QString> texts;
    if (!context)
        return texts;
    try {
        for (const MemoryFact* fact : context->fetch(FetchDescriptor<MemoryFact>()))
            texts.insert(fact->text());
    } catch (const std::exception&) {
        // Only weakens the de-duplication.
    }
    return texts;
}

// Checks the address, fetches the memories, stores those whose text is new and reports the counts.
// Each early exit clears importingMembase itself, since importMembase() refuses to start while it
// is set.
QCoro::Task<> runMembaseImport(State state)
{
    const std::optional<QString> endpoint = UserDefaults::standard().string(QLatin1String(MembaseBridge::endpointKey));
    // The address is dereferenced below without another check, so endpointProblem() has to report
    // an unset one as a problem.
    if (const std::optional<QString> problem = MembaseBridge::endpointProblem(endpoint)) {
        state->membaseResult = *problem;
        state->importingMembase = false;
        emit state->changed();
        co_return;
    }
    // Taken before the fetch and joined later with a second reading. A text removed while the
    // fetch was running therefore still counts as known and is not brought back.
    const QSet<QString> existing = storedTexts(state->context());
    const MembaseBridge bridge(QUrl(endpoint->trimmed()));
    QStringList fetched;
    try {
        fetched = co_await bridge.fetchMemories(50);
    } catch (const std::exception& error) {
        state->membaseResult = UserFacingError::message(error);
        state->importingMembase = false;
        emit state->changed();
        co_return;
    }
    // Compared with what is stored now, so an import that overlapped another
    // pull stores no text twice.
    QSet<QString> known = existing;
    known.unite(storedTexts(state->context()));
    const MembaseImportDeduplication result = MembaseImportDeduplication::compute(fetched, known);
    if (ModelContext* context = state->context()) {
        // One time for the whole import, so facts stored together carry the same moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& text : result.newTexts)
            context->insert(new MemoryFact(text, QStringLiteral("fact"), QStringLiteral("membase"), now));
        try {
            context->save();
        } catch (const std::exception&) {
        }
    }
    trace(QStringLiteral("connectors: membase stored ") + QString::number(result.newTexts.size())
          + QStringLiteral(" facts"));
    const QString n = QString::number(result.newTexts.size());
    const QString k = QString::number(result.skippedCount);
    state->membaseResult = pick(n + QStringLiteral("개 가져옴 (중복 ") + k + QStringLiteral("개 건너뜀)"),
                                n + QStringLiteral(" imported (") + k + QStringLiteral(" duplicates skipped)"));
    state->importingMembase = false;
    emit state->changed();
}

} // namespace

ConnectorsController::ConnectorsController(QObject* parent)
    : QObject(parent), d(std::make_shared<ConnectorsScreenState>())
{
    // A direct signal-to-signal link: emitting changed on the state is enough to notify the view,
    // from a coroutine or from a method here.
    QObject::connect(d.get(), &ConnectorsScreenState::changed, this, &ConnectorsController::changed);
}

ConnectorsController::~ConnectorsController()
{
    // Running tasks keep the state; nothing of it reaches this screen again.
    QObject::disconnect(d.get(), nullptr, this, nullptr);
}

ConnectorHub& ConnectorsController::hub() const
{
    return *d->hub;
}

QVariantList ConnectorsController::connectors() const
{
    QVariantList out;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        out.append(QVariantMap{{QStringLiteral("slug"), row.slug},
                               {QStringLiteral("displayName"), row.displayName},
                               {QStringLiteral("shortName"), row.shortName},
                               {QStringLiteral("symbol"), row.symbol}});
    return out;
}

QVariantMap ConnectorsController::accounts() const
{
    return d->hub->accountsMap();
}

int ConnectorsController::connectedCount() const
{
    return int(d->hub->accounts().size());
}

QString ConnectorsController::lastPullSummary() const
{
    return d->hub->lastPullSummary();
}

// An error from connecting hides the hub's own until the next connect() or connectSelected()
// resets it.
QString ConnectorsController::errorLine() const
{
    if (d->connectError)
        return *d->connectError;
    return d->hub->lastErrorText();
}

bool ConnectorsController::syncing() const { return d->syncing; }
bool ConnectorsController::batchConnecting() const { return d->batchConnecting; }
QString ConnectorsController::connectingSlug() const { return d->connectingSlug; }
QString ConnectorsController::pullingSlug() const { return d->pullingSlug; }
QStringList ConnectorsController::selectedSlugs() const { return inCatalogueOrder(d->selected); }
QStringList ConnectorsController::pendingSlugs() const { return inCatalogueOrder(d->pending); }

// The ticked connectors without an account, in catalogue order, which is also the order in which a
// batch opens its links.
QStringList ConnectorsController::connectTargets() const
{
    QStringList out;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        if (!d->connected(row.slug) && d->selected.contains(row.slug))
            out.append(row.slug);
    return out;
}

bool ConnectorsController::hasUnconnected() const
{
    return std::any_of(ConnectorHub::catalog().begin(), ConnectorHub::catalog().end(),
                       [this](const ConnectorInfo& row) { return !d->connected(row.slug); });
}

// False when every connector is already connected: with nothing left to tick, "all selected" would
// be misleading.
bool ConnectorsController::allUnconnectedSelected() const
{
    bool any = false;
    for (const ConnectorInfo& row : ConnectorHub::catalog()) {
        if (d->connected(row.slug))
            continue;
        any = true;
        if (!d->selected.contains(row.slug))
            return false;
    }
    return any;
}

QString ConnectorsController::vaultPath() const { return d->vaultPath; }

// Looks at the disk on each call, so a folder that was removed or unmounted stops counting without
// the stored path changing.
bool ConnectorsController::vaultUsable() const
{
    return !d->vaultPath.isEmpty() && QFileInfo(d->vaultPath).isDir();
}

QString ConnectorsController::obsidianResult() const { return d->obsidianResult.value_or(QString()); }
bool ConnectorsController::exportingObsidian() const { return d->exportingObsidian; }
bool ConnectorsController::importingObsidian() const { return d->importingObsidian; }
QString ConnectorsController::membaseResult() const { return d->membaseResult.value_or(QString()); }
bool ConnectorsController::importingMembase() const { return d->importingMembase; }

QString ConnectorsController::membaseEndpoint() const
{
    return UserDefaults::standard().string(QLatin1String(MembaseBridge::endpointKey)).value_or(QString());
}

// Trims the text, then stores it if it passes the same check the import makes. Empty text skips
// the check and clears the stored address.
void ConnectorsController::setMembaseEndpoint(const QString& text)
{
    const QString trimmed = text.trimmed();
    // An address the import would refuse is not kept: the one kept before
    // stays, and the card says why.
    if (!trimmed.isEmpty()) {
        if (const std::optional<QString> problem = MembaseBridge::endpointProblem(trimmed)) {
            d->membaseResult = *problem + pick(QStringLiteral(" — 주소를 저장하지 않았어요."),
                                               QStringLiteral(" — the address was not saved."));
            emit d->changed();
            return;
        }
    }
    UserDefaults::standard().setString(QLatin1String(MembaseBridge::endpointKey),
                                       trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    // Drops the previous result or refusal, which spoke of the earlier address.
    d->membaseResult.reset();
    emit d->changed();
}

// Falls back to the slug itself when the catalogue has no such connector, so messages always have
// something to name.
QString ConnectorsController::displayName(const QString& slug)
{
    const std::optional<ConnectorInfo> row = ConnectorHub::connector(slug);
    return row ? row->displayName : slug;
}

bool ConnectorsController::isConnected(const QString& slug) const
{
    return d->connected(slug);
}

void ConnectorsController::appear()
{
    // Must come before ensureLocalNotesFolder(), which decides by the path loaded here.
    loadVaultPath();
    ensureLocalNotesFolder();
    reloadConnections();
}

void ConnectorsController::reloadConnections()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and the state passed by value keeps its data alive.
    runReload(d);
}

void ConnectorsController::toggleSelection(const QString& slug)
{
    // Connected and unknown slugs are ignored, so the selection holds only catalogue entries that
    // could be connected when ticked.
    if (d->connected(slug) || !ConnectorHub::connector(slug))
        return;
    if (d->selected.contains(slug))
        d->selected.remove(slug);
    else
        d->selected.insert(slug);
    emit d->changed();
}

void ConnectorsController::toggleSelectAll()
{
    // Decided once before the loop, which changes the very set this looks at. With A ticked and B
    // not, the first press ticks both and the next one clears both.
    const bool all = allUnconnectedSelected();
    for (const ConnectorInfo& row : ConnectorHub::catalog()) {
        if (d->connected(row.slug))
            continue;
        if (all)
            d->selected.remove(row.slug);
        else
            d->selected.insert(row.slug);
    }
    emit d->changed();
}

void ConnectorsController::connect(const QString& slug)
{
    if (!d->connectingSlug.isEmpty())
        return;
    // Set before the coroutine starts, so a second tap is refused even while the link is being
    // requested.
    d->connectingSlug = slug;
    d->connectError.reset();
    emit d->changed();
    runConnect(d, slug);
}

void ConnectorsController::connectSelected()
{
    // Fixed at the press: ticking or unticking afterwards does not alter the running batch.
    const QStringList targets = connectTargets();
    if (targets.isEmpty() || d->batchConnecting)
        return;
    d->batchConnecting = true;
    d->connectError.reset();
    // All targets are marked before the first link is requested, so the view shows the whole batch
    // as waiting from the start.
    for (const QString& slug : targets)
        d->pending.insert(slug);
    emit d->changed();
    runConnectSelected(d, targets);
}

void ConnectorsController::pull(const QString& slug)
{
    if (!d->pullingSlug.isEmpty())
        return;
    d->pullingSlug = slug;
    emit d->changed();
    runPull(d, slug);
}

// Pulls all connectors in one go. Its flag is separate from pullingSlug, so this and a single pull
// do not block each other.
void ConnectorsController::syncContext()
{
    if (d->syncing)
        return;
    d->syncing = true;
    emit d->changed();
    runSync(d);
}

void ConnectorsController::loadVaultPath()
{
    d->vaultPath = AccountDefaults::string(QStringLiteral("obsidianVaultPath")).value_or(QString());
    emit d->changed();
}

void ConnectorsController::ensureLocalNotesFolder()
{
    // A chosen vault takes the place of the local notes folder, so the folder layout is prepared
    // only while none is set.
    if (!d->vaultPath.isEmpty())
        return;
    ensureNotesFolderLayout(QDir(notesRootURL()).filePath(notesFolderName()));
}

void ConnectorsController::handleVaultSelection(const QUrl& folder)
{
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
    d->vaultPath = path;
    AccountDefaults::setString(path, QStringLiteral("obsidianVaultPath"));
    d->obsidianResult.reset();
    emit d->changed();
}

void ConnectorsController::handleVaultError(const QString& description)
{
    d->obsidianResult = description;
    emit d->changed();
}

// Runs to its end before returning. The busy flag is set and announced first, so a press that
// arrives from within a changed handler is refused.
void ConnectorsController::exportObsidian()
{
    if (d->exportingObsidian)
        return;
    d->exportingObsidian = true;
    d->obsidianResult.reset();
    emit d->changed();
    // A plain call on the main thread: the exporter works on the main context.
    ModelContext* context = d->context();
    try {
        // Thrown to reach the catch below, so a missing context ends as a message like any other
        // failure and the flag is still cleared.
        if (!context)
            throw ObsidianExportError(ObsidianExportError::missingVault);
        const ObsidianExporter::ExportReport report = ObsidianExporter::exportAll(d->vaultPath, *context);
        const QString n = QString::number(report.written);
        QString result = pick(n + QStringLiteral("개 파일 내보냄"), n + QStringLiteral(" files exported"));
        if (!report.failures.isEmpty()) {
            // Which meetings were left out and why: the first three, then
            // how many more.
            constexpr qsizetype named = 3;
            // With 5 failures the text names the first three and ends in "and 2 more"; with 3 or
            // fewer that ending is left out. The trace below lists all of them.
            const qsizetype m = report.failures.size();
            QStringList told;
            for (qsizetype i = 0; i < std::min(m, named); ++i)
                told << ObsidianExporter::failureText(report.failures.at(i));
            result += pick(QStringLiteral(" · 회의 %1개를 쓰지 못했어요 — ").arg(m),
                           QStringLiteral(" · couldn't write %1 meeting%2 — ").arg(m).arg(m == 1 ? "" : "s"))
                      + told.join(QStringLiteral("; "));
            if (m > named)
                result += pick(QStringLiteral(" 외 %1개").arg(m - named), QStringLiteral(" and %1 more").arg(m - named));
            for (const ObsidianExporter::ExportFailure& failure : report.failures)
                trace(QStringLiteral("obsidian export failed for ") + failure.title + QStringLiteral(": ")
                      + failure.reason);
        }
        d->obsidianResult = result;
    } catch (const std::exception& error) {
        d->obsidianResult = UserFacingError::message(error);
    }
    // Placed after the try block so that both the finished and the failed export pass through it.
    d->exportingObsidian = false;
    emit d->changed();
}

void ConnectorsController::importObsidian()
{
    if (d->importingObsidian)
        return;
    d->importingObsidian = true;
    d->obsidianResult.reset();
    emit d->changed();
    // A plain call on the main thread: the importer works on the main context.
    ModelContext* context = d->context();
    try {
        if (!context)
            throw ObsidianExportError(ObsidianExportError::missingVault);
        // The two counts are facts about this run: what was taken in, and what was already known
        // and so passed over.
        const ObsidianImporter::Counts counts = ObsidianImporter::importVault(d->vaultPath, *context);
        const QString i = QString::number(counts.imported);
        const QString s = QString::number(counts.known);
        d->obsidianResult = pick(i + QStringLiteral("개 가져옴 · ") + s + QStringLiteral("개 건너뜀"),
                                 i + QStringLiteral(" imported · ") + s + QStringLiteral(" skipped"));
    } catch (const std::exception& error) {
        d->obsidianResult = UserFacingError::message(error);
    }
    d->importingObsidian = false;
    emit d->changed();
}

void ConnectorsController::importMembase()
{
    if (d->importingMembase)
        return;
    d->importingMembase = true;
    // Clears the old result first, so the card does not show the last import's counts while this
    // one runs.
    d->membaseResult.reset();
    emit d->changed();
    runMembaseImport(d);
}

void ConnectorsController::setModelContext(ModelContext* context)
{
    // Null is allowed and brings back the app's own context. Tasks ask for the context when they
    // need it, so a running one may pick up the change.
    d->modelContext = context;
}

void ConnectorsController::setIntervalsForTesting(double pause, double poll, double limit)
{
    // A wait already running keeps its deadline, worked out at its start, but reads the new poll
    // interval at its next pause.
    d->pauseSeconds = pause;
    d->pollSeconds = poll;
    d->waitSeconds = limit;
}

} // namespace ovik

#include "ConnectorsController.moc"
