#include "Store/ModelContainer.h"

#include "Core/AccountStore.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"
#include "Store/detail/Engine.h"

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
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw StoreError(StoreError::openFailed, QStringLiteral("%1: %2").arg(path, message));
    }
    auto engine = std::make_unique<ModelContextEngine>(db, inMemory ? QString() : path, inMemory);
    engine->setUp(); // the engine closes the database if this throws
    return engine;
}

// A file whose header is sound but whose pages are damaged opens like a good
// one, and its first save would write into it. SQLite's quick check reads
// every page once; it runs on a read-only connection before any connection
// writes, so a file that fails it is left exactly as it was.
void checkFileIsSound(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return;  // a new store
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    QString problem;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (!text || qstrcmp(text, "ok") != 0)
                    problem = QStringLiteral("the file is damaged (%1)").arg(QString::fromUtf8(text ? text : ""));
            } else {
                problem = QString::fromUtf8(sqlite3_errmsg(db));
            }
        } else {
            problem = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
    } else {
        problem = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    }
    sqlite3_close(db);
    if (!problem.isEmpty())
        throw StoreError(StoreError::openFailed, QStringLiteral("%1: %2").arg(path, problem));
}

} // namespace

ModelContainer::ModelContainer() = default;
ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::open(const QString& filePath)
{
    checkFileIsSound(filePath);
    std::unique_ptr<ModelContainer> container(new ModelContainer);
    container->m_context.reset(new ModelContext(openEngine(filePath, false)));
    return container;
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory()
{
    std::unique_ptr<ModelContainer> container(new ModelContainer);
    container->m_context.reset(new ModelContext(openEngine(QString(), true)));
    return container;
}

QString ModelContainer::storeFilePath(const QString& accountId)
{
    const QDir base(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (AccountStore::isDefaultAccount(accountId))
        return base.filePath(QStringLiteral("OvikVoiceBeta/ovik-beta.store"));
    if (!AccountStore::isValidAccountId(accountId))
        return {};
    return base.filePath(QStringLiteral("OvikVoice/accounts/") + accountId + QStringLiteral("/ovik.store"));
}

std::unique_ptr<ModelContainer> ModelContainer::openForAccount(const QString& accountId, QString* failure)
{
    if (failure)
        failure->clear();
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
        }
    }
    if (failure)
        *failure = reason;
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
