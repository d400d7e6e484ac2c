/*
 * Keeps the list of local accounts in a JSON file and answers which of them is current. Calls that
 * need the list go through bootstrap(), which reads the file or, when it holds no usable list,
 * starts one with the default account; addAccount() writes the longer list back whole. The current
 * id is kept apart from the list, in the settings. A process can pin that id with
 * fixRunningAccount(), and a later switch then only changes what the next start reads.
 */
#include "Core/AccountStore.h"

#include "Core/OvikConfig.h"
#include "Core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace ovik {

namespace {

// 1 January 2001 00:00:00 UTC in Unix seconds: the epoch of dates in the
// registry file.
constexpr qint64 kReferenceDateUnixSeconds = 978307200;

// Returns the trimmed text and reports through `nonEmpty` whether anything is left. The pointer is
// written unconditionally, so it must not be null.
QString trimmedNonEmpty(const QString& text, bool* nonEmpty)
{
    const QString trimmed = text.trimmed();
    *nonEmpty = !trimmed.isEmpty();
    return trimmed;
}

// Blank text counts as no address, so toJson() then leaves the key out; other text is kept
// trimmed.
std::optional<QString> cleanEmail(const std::optional<QString>& email)
{
    if (!email)
        return std::nullopt;
    bool nonEmpty = false;
    const QString trimmed = trimmedNonEmpty(*email, &nonEmpty);
    return nonEmpty ? std::optional<QString>(trimmed) : std::nullopt;
}

// Trims only to test for blank text. A usable name comes back as given, so " Home " keeps its
// spaces while "   " becomes "Me".
QString nameOrMe(const std::optional<QString>& name)
{
    bool nonEmpty = false;
    if (name)
        trimmedNonEmpty(*name, &nonEmpty);
    return nonEmpty ? *name : QStringLiteral("Me");
}

// Keeps a file that is not there apart from one that cannot be used: bootstrap() may simply create
// the first but must move the second aside before writing.
enum class ReadOutcome { missing, decoded, undecodable };

// Reads all or nothing. One entry that fromJson() refuses makes the whole file undecodable and
// empties the list, so a partial list can never be written back over the accounts it left out. An
// empty array counts as decoded.
ReadOutcome readRegistry(const QString& path, QList<OvikAccount>* accounts)
{
    accounts->clear();
    QFile file(path);
    if (!file.exists())
        return ReadOutcome::missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadOutcome::undecodable;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return ReadOutcome::undecodable;
    for (const QJsonValue& value : doc.array()) {
        auto account = OvikAccount::fromJson(value);
        if (!account) {
            accounts->clear();
            return ReadOutcome::undecodable;
        }
        accounts->append(*account);
    }
    return ReadOutcome::decoded;
}

// Held for each read-and-write of the registry. Lookups also run on worker
// threads; without it a lookup that found no registry could write the
// default-only one over an account added meanwhile on another thread.
QRecursiveMutex& registryMutex()
{
    // Recursive because addAccount() holds it while it calls bootstrap(), which locks it again; a
    // plain mutex would deadlock there.
    static QRecursiveMutex mutex;
    return mutex;
}

// Reads the registry, creating it with the default account when it is
// missing or empty. A file that exists but cannot be read is moved aside
// (kept next to the registry) before the default-only registry replaces it;
// when it cannot be moved it is left alone and nothing is written.
QList<OvikAccount> bootstrap(const QString& configDir, const UserDefaults& defaults)
{
    const QMutexLocker lock(&registryMutex());
    const QString path = AccountStore::registryPath(configDir);
    QList<OvikAccount> accounts;
    switch (readRegistry(path, &accounts)) {
    case ReadOutcome::decoded:
        if (!accounts.isEmpty())
            return accounts;
        break;
    case ReadOutcome::missing:
        break;
    case ReadOutcome::undecodable: {
        // The Unix seconds keep files set aside at different times apart. QFile::rename() does not
        // replace an existing file, so a name already taken counts as a failed move and the
        // earlier copy survives.
        const QString aside = path + QStringLiteral(".unreadable-")
            + QString::number(QDateTime::currentSecsSinceEpoch());
        if (!QFile::rename(path, aside)) {
            qWarning("[OvikVoice] account registry unreadable and could not be moved aside: %s", qPrintable(path));
            return {AccountStore::makeDefaultAccount(defaults)};
        }
        qWarning("[OvikVoice] account registry unreadable; kept as %s", qPrintable(aside));
        break;
    }
    }
    accounts = {AccountStore::makeDefaultAccount(defaults)};
    // The result is not checked: writeAccounts() logs a failure, the caller still gets a default
    // account, and the next call tries to write again.
    AccountStore::writeAccounts(accounts, path);
    return accounts;
}

} // namespace

QJsonObject OvikAccount::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("displayName"), displayName);
    if (email)
        object.insert(QStringLiteral("email"), *email);
    // Milliseconds survive as a fraction: 978307201500 ms since 1970 are stored as 1.5.
    object.insert(QStringLiteral("createdAt"),
                  createdAt.toMSecsSinceEpoch() / 1000.0 - double(kReferenceDateUnixSeconds));
    return object;
}

std::optional<OvikAccount> OvikAccount::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (!id.isString() || !name.isString() || !created.isDouble())
        return std::nullopt;
    // A missing or null email is accepted and left unset; a value of another type rejects the
    // entry.
    if (!email.isUndefined() && !email.isNull() && !email.isString())
        return std::nullopt;
    OvikAccount account;
    account.id = id.toString();
    account.displayName = name.toString();
    if (email.isString())
        account.email = email.toString();
    // Rounded rather than truncated, because a fraction of a second is often inexact in a double
    // and could otherwise lose a millisecond on the way back.
    const double seconds = created.toDouble() + double(kReferenceDateUnixSeconds);
    account.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    return account;
}

QString AccountStore::configDirectory()
{
    return OvikConfig::directory();
}

QString AccountStore::registryPath(const QString& configDir)
{
    return configDir + QStringLiteral("/accounts.json");
}

bool AccountStore::isDefaultAccount(const QString& id)
{
    return id.isEmpty() || id == QLatin1String(defaultAccountId);
}

// Letter case matters: "0a1b2c3d" and "acct1700000000" pass, "0A1B2C3D" does not. The empty id is
// refused here although isDefaultAccount() accepts it.
bool AccountStore::isValidAccountId(const QString& id)
{
    // Anchored at the very end: "$" would let a trailing line break through.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("default|[0-9a-f]{8}|acct[0-9]{1,20}")));
    return shape.match(id).hasMatch();
}

namespace {

// The account fixed for this process. Written once as the program starts
// (and by tests), read from every thread.
QMutex& runningMutex()
{
    static QMutex mutex;
    return mutex;
}

// Gives out a reference to the pinned id itself, so callers must hold runningMutex() for as long
// as they use it.
std::optional<QString>& runningAccount()
{
    static std::optional<QString> id;
    return id;
}

// Always gives an id of a valid shape, but does not check that the registry lists it;
// currentAccount() handles an id that is not listed.
QString settingsAccountId(const UserDefaults& defaults)
{
    const QString id = defaults.string(QString::fromLatin1(AccountStore::currentAccountKey)).value_or(QString());
    if (id.isEmpty())
        return QString::fromLatin1(AccountStore::defaultAccountId);
    if (!AccountStore::isValidAccountId(id)) {
        qWarning("[OvikVoice] ignoring malformed current account id");
        return QString::fromLatin1(AccountStore::defaultAccountId);
    }
    return id;
}

} // namespace

QString AccountStore::currentAccountId()
{
    if (const std::optional<QString> running = runningAccountId())
        return *running;
    return nextStartAccountId();
}

QString AccountStore::currentAccountId(const UserDefaults& defaults)
{
    // The file paths are compared because the pinned id holds only for the program's own settings;
    // another store answers from its own content.
    if (const std::optional<QString> running = runningAccountId())
        if (defaults.filePath() == UserDefaults::standard().filePath())
            return *running;
    return settingsAccountId(defaults);
}

QString AccountStore::nextStartAccountId()
{
    const UserDefaults defaults = UserDefaults::standard();
    // Called only for its effect, which is to create the registry if needed; the list it returns
    // is not used.
    bootstrap(configDirectory(), defaults);
    return settingsAccountId(defaults);
}

QString AccountStore::fixRunningAccount()
{
    // Held while the id is worked out, so two threads starting together get the same one. Code
    // reached from here must not call runningAccountId(), as this mutex is not recursive. The
    // registry mutex is taken inside this one, so no code may take the two in the opposite order.
    const QMutexLocker lock(&runningMutex());
    if (!runningAccount())
        runningAccount() = nextStartAccountId();
    return *runningAccount();
}

std::optional<QString> AccountStore::runningAccountId()
{
    const QMutexLocker lock(&runningMutex());
    return runningAccount();
}

void AccountStore::resetRunningAccountForTesting()
{
    const QMutexLocker lock(&runningMutex());
    runningAccount().reset();
}

QList<OvikAccount> AccountStore::allAccounts()
{
    return allAccounts(configDirectory(), UserDefaults::standard());
}

QList<OvikAccount> AccountStore::allAccounts(const QString& configDir, const UserDefaults& defaults)
{
    return bootstrap(configDir, defaults);
}

OvikAccount AccountStore::currentAccount()
{
    return currentAccount(configDirectory(), UserDefaults::standard());
}

OvikAccount AccountStore::currentAccount(const QString& configDir, const UserDefaults& defaults)
{
    // Falls back in steps: the listed account with the current id, then the listed default
    // account, then a default built from the settings and not written. When the current id is not
    // listed, the account returned has a different id from the one currentAccountId() gives.
    const QList<OvikAccount> accounts = bootstrap(configDir, defaults);
    const QString id = currentAccountId(defaults);
    for (const OvikAccount& account : accounts)
        if (account.id == id)
            return account;
    for (const OvikAccount& account : accounts)
        if (isDefaultAccount(account.id))
            return account;
    return makeDefaultAccount(defaults);
}

OvikAccount AccountStore::addAccount(const QString& displayName, const std::optional<QString>& email)
{
    return addAccount(displayName, email, configDirectory(), UserDefaults::standard());
}

OvikAccount AccountStore::addAccount(const QString& displayName, const std::optional<QString>& email,
                                     const QString& configDir, UserDefaults defaults)
{
    // Held from the read to the write, so two threads adding accounts cannot drop each other's
    // entry.
    const QMutexLocker lock(&registryMutex());
    QList<OvikAccount> accounts = bootstrap(configDir, defaults);
    QSet<QString> existing;
    for (const OvikAccount& account : accounts)
        existing.insert(account.id);
    OvikAccount account;
    account.id = makeAccountId(existing);
    account.displayName = nameOrMe(displayName);
    account.email = cleanEmail(email);
    account.createdAt = QDateTime::currentDateTimeUtc();
    accounts.append(account);
    const QString path = registryPath(configDir);
    if (!writeAccounts(accounts, path))
        throw AccountStoreError(AccountStoreError::registryWriteFailed,
                                QStringLiteral("could not write %1").arg(path));
    return account;
}

bool AccountStore::switchTo(const QString& id)
{
    return switchTo(id, configDirectory(), UserDefaults::standard());
}

bool AccountStore::switchTo(const QString& id, const QString& configDir, UserDefaults defaults)
{
    // An empty id is refused here and does not stand for the default account. An id must have a
    // valid shape and also be listed before the setting is written. The pinned id is not touched.
    if (!isValidAccountId(id))
        return false;
    const QList<OvikAccount> accounts = bootstrap(configDir, defaults);
    for (const OvikAccount& account : accounts) {
        if (account.id == id)
            return defaults.setString(QString::fromLatin1(currentAccountKey), id);
    }
    return false;
}

OvikAccount AccountStore::makeDefaultAccount(const UserDefaults& defaults)
{
    OvikAccount account;
    account.id = QString::fromLatin1(defaultAccountId);
    // The time of this call, so a default account that could not be saved gets a new date whenever
    // it is built again.
    account.createdAt = QDateTime::currentDateTimeUtc();
    account.displayName = nameOrMe(defaults.string(QStringLiteral("ownerName")));
    account.email = cleanEmail(defaults.string(QStringLiteral("summaryEmailRecipient")));
    return account;
}

bool AccountStore::writeAccounts(const QList<OvikAccount>& accounts, const QString& path)
{
    QString problem;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        problem = QStringLiteral("cannot create folder %1").arg(QFileInfo(path).absolutePath());
    } else {
        QJsonArray array;
        for (const OvikAccount& account : accounts)
            array.append(account.toJson());
        // QJsonObject keeps its keys sorted, so each object is written in
        // key order.
        const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
        // QSaveFile writes to a temporary file that replaces the registry only in commit(). A
        // short write skips the commit, and the old file stays as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            problem = file.errorString();
        else if (file.write(bytes) != bytes.size() || !file.commit())
            problem = file.errorString();
    }
    if (problem.isEmpty())
        return true;
    qWarning("[OvikVoice] account registry write failed: %s", qPrintable(problem));
    return false;
}

// A UUID starting "3F2504E0-4F89" gives "3f2504e0". Lower case is needed because
// isValidAccountId() accepts no capitals. Both this form and the fallback must keep matching that
// check, or switchTo() would refuse the new account. A `uuidSource` that keeps returning a taken
// id reaches the fallback after ten tries.
QString AccountStore::makeAccountId(const QSet<QString>& existing, const std::function<QString()>& uuidSource)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        QString text = uuidSource ? uuidSource() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        text.remove(QLatin1Char('-'));
        const QString candidate = text.left(8).toLower();
        if (!existing.contains(candidate))
            return candidate;
    }
    return QStringLiteral("acct") + QString::number(QDateTime::currentSecsSinceEpoch());
}

} // namespace ovik
