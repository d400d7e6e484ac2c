/*
 * Keeps the state of a quick connect in an object of its own, which the controller's getters read
 * and two coroutines change. Calling prepare() settles the account values and refreshes the hub;
 * connectSelected() marks its targets as pending and starts a batch that asks the hub for links,
 * opens them and then polls. A slug leaves the pending set when the hub lists its account or its
 * link fails. Changes reach the view through one signal, relayed from the hub to the state and on
 * to the controller. The coroutines hold the state by shared pointer and never touch the
 * controller.
 */
#include "App/Onboarding/QuickConnectController.h"

#include "Core/AccountDefaults.h"
#include "Core/ApiKeyRule.h"
#include "Core/Clock.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ConnectorHub.h"
#include "Platform/Desktop/DesktopHandoff.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace ovik {

// Everything one quick connect keeps; shared by the view and its batches.
struct QuickConnectState : QObject {
    Q_OBJECT
public:
    // The hub is a child of the state and is deleted with it, so a batch that holds the state can
    // use the hub to its end.
    QuickConnectState() : hub(new ConnectorHub(nullptr, this))
    {
        QObject::connect(hub, &ConnectorHub::accountsChanged, this, &QuickConnectState::changed);
    }

    bool connected(const QString& slug) const { return hub->accounts().contains(slug); }

    // Takes the slugs the hub now lists out of pending. Only a slug that was waiting is traced,
    // but the signal goes out even when nothing was removed.
    void dropConnected()
    {
        for (const QString& slug : hub->accounts().keys()) {
            if (pending.remove(slug))
                trace(QStringLiteral("onboarding: connected ") + slug);
        }
        emit changed();
    }

    ConnectorHub* hub;
    QSet<QString> selected{QStringLiteral("GMAIL"), QStringLiteral("GOOGLECALENDAR"), QStringLiteral("SLACK"),
                           QStringLiteral("NOTION"), QStringLiteral("GOOGLEDRIVE")};
    QSet<QString> pending;
    // True only while links are being opened; during the watch it is false again, so another batch
    // can start.
    bool isConnecting = false;
    bool configured = false;
    bool brainKeyKept = false;
    std::optional<QString> error;
    QString obsidianPath;
    // In seconds, as are the two below: with 3 and 180 a watch refreshes at most about 60 times.
    double pauseSeconds = 1;
    double pollSeconds = 3;
    double limitSeconds = 180;

signals:
    void changed();
};

namespace {

using State = std::shared_ptr<QuickConnectState>;

// A QSet has no fixed order, so the catalogue supplies one; a slug the catalogue lacks is left
// out.
QStringList inCatalogueOrder(const QSet<QString>& slugs)
{
    QStringList out;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        if (slugs.contains(row.slug))
            out.append(row.slug);
    return out;
}

QCoro::Task<> runPrepare(State state)
{
    co_await state->hub->refresh();
    state->dropConnected();
}

QCoro::Task<> runBatch(State state, QStringList slugs)
{
    for (qsizetype i = 0; i < slugs.size(); ++i) {
        const QString slug = slugs.at(i);
        QUrl url;
        try {
            url = co_await state->hub->connect(slug);
        } catch (const std::exception& failure) {
            // A failed link ends this app's turn only: it stops waiting, and the loop goes on to
            // the next without a pause.
            state->error = slug + QStringLiteral(": ") + UserFacingError::message(failure);
            state->pending.remove(slug);
            trace(QStringLiteral("onboarding: link failed ") + slug);
            emit state->changed();
            continue;
        }
        // The hub hands back only https links; nothing else reaches the
        // desktop's opener.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            DesktopHandoff::openLink(url);
            trace(QStringLiteral("onboarding: link opened ") + slug);
        }
        // No pause follows the last link: three links that open make two pauses.
        if (i + 1 < slugs.size())
            co_await Clock::shared().sleep(state->pauseSeconds, state.get());
    }
    state->isConnecting = false;
    emit state->changed();

    // The limit counts from here, after the last link, so time spent opening pages does not
    // shorten the watch.
    const QDateTime deadline = Clock::shared().now().addMSecs(qint64(state->limitSeconds * 1000));
    while (Clock::shared().now() < deadline && !state->pending.isEmpty()) {
        co_await state->hub->refresh();
        state->dropConnected();
        if (state->pending.isEmpty())
            break;
        co_await Clock::shared().sleep(state->pollSeconds, state.get());
    }
    // A failed link has already left pending, so when nothing else waits its own error stays;
    // otherwise this text replaces it.
    if (!state->pending.isEmpty()) {
        state->error = OvikLanguageResolver::pick(
            QStringLiteral("아직 연결이 안 된 앱이 있어요 — 브라우저 창을 확인해 주세요."),
            QStringLiteral("Some apps aren't connected yet — check the browser windows."));
        emit state->changed();
    }
}

} // namespace

QuickConnectController::QuickConnectController(QObject* parent)
    : QObject(parent), d(std::make_shared<QuickConnectState>())
{
    QObject::connect(d.get(), &QuickConnectState::changed, this, &QuickConnectController::changed);
    d->obsidianPath = AccountDefaults::string(QLatin1String(vaultKey)).value_or(QString());
    d->configured = ConnectorHub::isConfigured();
    d->brainKeyKept = ApiKeyRule::sendable(OvikCloud::anthropicKey(), ApiKeyKind::anthropic);
}

QuickConnectController::~QuickConnectController() = default;

QVariantList QuickConnectController::connectors() const
{
    QVariantList rows;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        rows.append(QVariantMap{{QStringLiteral("slug"), row.slug},
                                {QStringLiteral("displayName"), row.displayName},
                                {QStringLiteral("symbol"), row.symbol}});
    return rows;
}

QStringList QuickConnectController::selected() const
{
    return inCatalogueOrder(d->selected);
}

QStringList QuickConnectController::pending() const
{
    return inCatalogueOrder(d->pending);
}

// Pending slugs are not left out: an app still waiting gets a new link on the next press.
QStringList QuickConnectController::toConnect() const
{
    QStringList out;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        if (d->selected.contains(row.slug) && !d->connected(row.slug))
            out.append(row.slug);
    return out;
}

bool QuickConnectController::isConnecting() const
{
    return d->isConnecting;
}

bool QuickConnectController::isConfigured() const
{
    return d->configured;
}

bool QuickConnectController::brainKeyKept() const
{
    return d->brainKeyKept;
}

QString QuickConnectController::error() const
{
    return d->error.value_or(QString());
}

QString QuickConnectController::obsidianPath() const
{
    return d->obsidianPath;
}

QString QuickConnectController::obsidianName() const
{
    if (d->obsidianPath.isEmpty())
        return QString();
    QString path = d->obsidianPath;
    // QFileInfo gives no name for a path ending in a slash, so "/home/me/Notes/" is cut to yield
    // "Notes"; the size test keeps "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName();
}

// The order of the tests decides: a slug can be ticked, waiting and connected at once, and the
// furthest state wins.
QString QuickConnectController::tileState(const QString& slug) const
{
    if (d->connected(slug))
        return QStringLiteral("connected");
    if (d->pending.contains(slug))
        return QStringLiteral("pending");
    if (d->selected.contains(slug))
        return QStringLiteral("selected");
    return QStringLiteral("idle");
}

void QuickConnectController::prepare()
{
    // An id already kept stays as it is; a new one is "ovik-" and eight upper-case hex digits,
    // such as "ovik-3F2A9C01".
    if (!OvikCloud::composioUserId()) {
        const QString hex = QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
        AccountDefaults::setString(QStringLiteral("ovik-") + hex, QLatin1String(OvikCloud::composioUserIdKey));
    }
    // Read again, since the values taken in the constructor may have changed by the time the view
    // is shown.
    d->configured = ConnectorHub::isConfigured();
    d->brainKeyKept = ApiKeyRule::sendable(OvikCloud::anthropicKey(), ApiKeyKind::anthropic);
    emit d->changed();
    runPrepare(d);
}

void QuickConnectController::toggle(const QString& slug)
{
    if (!d->configured || d->connected(slug))
        return;
    if (d->selected.contains(slug))
        d->selected.remove(slug);
    else
        d->selected.insert(slug);
    emit d->changed();
}

void QuickConnectController::connectSelected()
{
    const QStringList targets = toConnect();
    if (targets.isEmpty() || d->isConnecting || !d->configured)
        return;
    // Set before the batch starts, because the coroutine runs at once up to its first wait and
    // clears these marks itself.
    d->isConnecting = true;
    d->error.reset();
    for (const QString& slug : targets)
        d->pending.insert(slug);
    trace(QStringLiteral("onboarding: connecting ") + targets.join(QLatin1Char(' ')));
    emit d->changed();
    runBatch(d, targets);
}

void QuickConnectController::pickVault(const QUrl& folder)
{
    if (!d->configured || folder.isEmpty())
        return;
    // A file URL becomes a local path; for another scheme only the path part is taken.
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    if (path.isEmpty())
        return;
    d->obsidianPath = path;
    AccountDefaults::setString(path, QLatin1String(vaultKey));
    emit d->changed();
}

void QuickConnectController::setIntervalsForTesting(double pause, double poll, double limit)
{
    d->pauseSeconds = pause;
    d->pollSeconds = poll;
    d->limitSeconds = limit;
}

} // namespace ovik

#include "QuickConnectController.moc"
