/*
 * Opens a store and wraps it in a container: SQLite opens the database, an engine is set up on the
 * handle, and a new main context takes the engine. A file passes checkStoreFile() before SQLite
 * touches it, because SQLite could otherwise replay a log that isn't the store's own. Failures
 * travel as StoreError; the per-account entry point turns those from the file into a reason and a
 * code, and falls back to memory.
 */
#include "Store/ModelContainer.h"

#include "Core/AccountStore.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"
#include "Store/detail/Engine.h"
#include "Store/detail/StoreFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace ovik {

namespace {

std::unique_ptr<ModelContextEngine> openEngine(const QString& path, bool inMemory)
{
    sqlite3* db = nullptr;
    const QByteArray name = inMemory ? QByteArray(":memory:") : QFile::encodeName(path);
    // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
    // once. CREATE makes a missing file but not its folder.
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed; it is null only when SQLite could not allocate it. The text is copied before the
        // close frees it.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw StoreError(StoreError::openFailed, QStringLiteral("%1: %2").arg(path, message));
    }
    // SQLite opens a file it may not write read-only without a word; every
    // save would then fail. Such a file is not usable as the store.
    if (!inMemory && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw StoreError(StoreError::readOnly, QStringLiteral("%1: the file is read-only").arg(path));
    }
    // From here the engine owns the handle, so no path below closes it.
    auto engine = std::make_unique<ModelContextEngine>(db, inMemory ? QString() : path, inMemory);
    engine->setUp(); // the engine closes the database if this throws
    return engine;
}

} // namespace

ModelContainer::ModelContainer() = default;
ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::open(const QString& filePath)
{
    const detail::StoreFileCheck check = detail::checkStoreFile(filePath);
    std::unique_ptr<ModelContainer> container(new ModelContainer);
    container->m_context.reset(new ModelContext(openEngine(filePath, false)));
    container->m_setAsideLog = check.setAsideWal;
    container->m_checkedWholeFile = check.wholeFileChecked;
    return container;
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory()
{
    // No file is checked here, so setAsideLog() stays empty and checkedWholeFile() stays false.
    std::unique_ptr<ModelContainer> container(new ModelContainer);
    container->m_context.reset(new ModelContext(openEngine(QString(), true)));
    return container;
}

QString ModelContainer::storeFilePath(const QString& accountId)
{
    const QDir base(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Tested before the validity check, so the default account gets its fixed path whatever its id
    // looks like.
    if (AccountStore::isDefaultAccount(accountId))
        return base.filePath(QStringLiteral("OvikVoiceBeta/ovik-beta.store"));
    if (!AccountStore::isValidAccountId(accountId))
        return {};
    return base.filePath(QStringLiteral("OvikVoice/accounts/") + accountId + QStringLiteral("/ovik.store"));
}

std::unique_ptr<ModelContainer> ModelContainer::openForAccount(const QString& accountId, QString* failure,
                                                               int* failureCode)
{
    if (failure)
        failure->clear();
    if (failureCode)
        *failureCode = 0;
    // Stands for the two failures that happen before open() is tried; a caught StoreError replaces
    // it with its own code, such as readOnly.
    int code = StoreError::openFailed;
    QString reason;
    const QString path = storeFilePath(accountId);
    if (path.isEmpty()) {
        reason = QStringLiteral("the account id cannot name a folder");
    } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        reason = QStringLiteral("cannot create the folder of %1").arg(path);
    } else {
        try {
            return open(path);
        } catch (const StoreError& error) {
            reason = error.message();
            code = error.code();
        }
    }
    if (failure)
        *failure = reason;
    if (failureCode)
        *failureCode = code;
    // Outside the try block: a StoreError from the in-memory store itself reaches the caller.
    return openInMemory();
}

bool ModelContainer::isInMemory() const
{
    return m_context->isInMemory();
}

QString ModelContainer::filePath() const
{
    return m_context->filePath();
}

} // namespace ovik
