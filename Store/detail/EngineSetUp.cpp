// Opening the engine: connection settings, the schema, the statements and
// the row counters.
#include "Store/StoreError.h"
#include "Store/detail/Checkpointer.h"
#include "Store/detail/Engine.h"
#include "Store/detail/Predicates.h"
#include "Store/detail/StoreFileCheck.h"

#include <QSet>

#include <sqlite3.h>

namespace ovik {

using detail::quoted;

namespace {
// Pages in the log after which a checkpoint is asked for.
constexpr int checkpointPages = 1000;

// SQLite calls this after each commit in WAL mode, on the committing thread, with the number of
// frames now in the log. The mark therefore describes the last committed frame.
int walHook(void* engine, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<ModelContextEngine*>(engine);
    // Names this log as the store's own, so that the next open can tell it
    // from a log that was put beside the file.
    detail::recordWalMark(self->path, pages);
    // The test is "at least", so each commit repeats the request while the log stays long: commits
    // that leave 990, 1004 and 1010 pages ask at the second and the third.
    if (pages >= checkpointPages && self->checkpointer)
        self->checkpointer->request();
    return SQLITE_OK;
}
} // namespace

// Only takes over the open connection and runs no SQL. setUp() must succeed before the tables and
// their statements can be used; the destructor closes the connection.
ModelContextEngine::ModelContextEngine(sqlite3* database, QString filePath, bool memory)
    : db(database), path(std::move(filePath)), inMemory(memory)
{
}

ModelContextEngine::~ModelContextEngine()
{
    for (Table& t : tables) {
        // Every statement must be finalized before sqlite3_close, which otherwise returns
        // SQLITE_BUSY and leaves the connection open. The owner statements exist only for models
        // with an owner; sqlite3_finalize ignores null.
        for (sqlite3_stmt* s : {t.insert, t.update, t.remove, t.selectById, t.selectByOwner, t.removeByOwner})
            sqlite3_finalize(s);
    }
    for (const auto& refs : incoming)
        for (const IncomingRef& ref : refs)
            sqlite3_finalize(ref.nullify);
    for (sqlite3_stmt* s : std::as_const(statementCache))
        sqlite3_finalize(s);
    sqlite3_finalize(saveCounter);
    checkpointer.reset(); // before the last connection closes (which checkpoints once more)
    // The context owns every object it holds; none of them owns another now.
    for (Table& t : tables)
        qDeleteAll(t.live);
    qDeleteAll(graveyard);
    // The last connection copies the log into the file and removes it; the
    // mark then lets the next open skip reading the whole file.
    if (sqlite3_close(db) == SQLITE_OK && !inMemory && !path.isEmpty())
        detail::recordCleanClose(path);
}

QString ModelContextEngine::lastError() const
{
    // SQLite keeps one message per connection, so this has to be read before another call on it
    // replaces the text.
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void ModelContextEngine::exec(const char* sql) const
{
    char* message = nullptr;
    // SQLite allocates the message, so it is copied into a QString and freed before the throw.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw StoreError(StoreError::fetchFailed, text);
    }
}

sqlite3_stmt* ModelContextEngine::prepare(const QByteArray& sql) const
{
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long. The caller owns
    // the result and must finalize it or hand it to a member that the destructor clears.
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        throw StoreError(StoreError::fetchFailed, lastError() + QStringLiteral(" in ") + QString::fromUtf8(sql));
    return statement;
}

// The cache keeps ownership. A statement comes back with the state and bindings its last user
// left, and a later call with new SQL may finalize it, so no caller may hold one across another
// cached() call.
sqlite3_stmt* ModelContextEngine::cached(const QByteArray& sql)
{
    if (sqlite3_stmt* s = statementCache.value(sql))
        return s;
    // A full cache is emptied at once instead of entry by entry: the 129th distinct text finalizes
    // all 128 statements and leaves one.
    if (statementCache.size() >= 128) {
        for (sqlite3_stmt* s : std::as_const(statementCache))
            sqlite3_finalize(s);
        statementCache.clear();
    }
    sqlite3_stmt* s = prepare(sql);
    statementCache.insert(sql, s);
    return s;
}

void ModelContextEngine::step(sqlite3_stmt* statement, const char* what) const
{
    const int rc = sqlite3_step(statement);
    // Reset comes before the check so that a failed statement can be used again too. It reports
    // the same error once more, so lastError() still fits. Bindings survive a reset, hence the
    // next use has to bind every parameter anew.
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw StoreError(StoreError::saveFailed, QString::fromLatin1(what) + QStringLiteral(": ") + lastError());
}

void ModelContextEngine::setUp()
{
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // SqlBuilder writes this function into its clauses, and SQLite looks it up when a statement is
    // prepared, so each connection that runs such a clause has to register it first.
    sqlite3_create_function(db, "ovik_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, detail::containsFunction,
                            nullptr, nullptr);
    if (!inMemory) {
        // A save that returns has reached the disk; a crash in the middle of
        // one leaves the previous state.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    if (!inMemory) {
        // Checkpoints run on their own thread instead of inside a commit.
        exec("PRAGMA wal_autocheckpoint=0");
        checkpointer = std::make_unique<Checkpointer>(path);
        sqlite3_wal_hook(db, walHook, this);
    }
    // The reference columns are declared as plain integers without REFERENCES; the nullify
    // statements prepared below are what clears them.
    exec("PRAGMA foreign_keys=OFF");
    exec("PRAGMA cache_size=-32768"); // 32 MiB of pages: a whole long transcript stays cached
    exec("PRAGMA temp_store=MEMORY");

    const QList<const ModelInfo*>& models = Schema::models();
    // Takes the write lock at once, so two programs opening the same new store cannot both find it
    // without a version. The second waits up to the busy timeout of five seconds.
    exec("BEGIN IMMEDIATE");
    try {
        exec("CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID");
        {
            sqlite3_stmt* s = prepare("SELECT value FROM _meta WHERE key='version'");
            QString version;
            if (sqlite3_step(s) == SQLITE_ROW)
                version = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
            // No version means a new store, which gets the current one. A different text is
            // refused, newer or older alike; there is no conversion here.
            if (version.isEmpty()) {
                const QByteArray sql = "INSERT INTO _meta(key, value) VALUES('version', '" + Schema::versionText().toLatin1() + "')";
                exec(sql.constData());
            } else if (version != Schema::versionText()) {
                throw StoreError(StoreError::incompatibleSchema,
                                 QStringLiteral("the store has schema version %1, this program reads %2")
                                     .arg(version, Schema::versionText()));
            }
        }
        // Both lists are indexed by model->index and get their full size first, since the loop
        // keeps references into tables and relationships may point to models later in the list.
        tables.resize(size_t(models.size()));
        incoming.resize(size_t(models.size()));
        for (const ModelInfo* model : models) {
            Table& t = tables[size_t(model->index)];
            t.info = model;
            t.name = quoted(model->name);
            QByteArray ddl = "CREATE TABLE IF NOT EXISTS " + t.name + " (id INTEGER PRIMARY KEY";
            QByteArray columns = "id";
            QByteArray insertColumns = "id", insertMarks = "?", updates;
            // Extends all five texts together, which keeps names, marks and bind positions in the
            // same order.
            auto addColumn = [&](const QByteArray& column, const QByteArray& declaration) {
                ddl += ", " + column + ' ' + declaration;
                columns += ", " + column;
                insertColumns += ", " + column;
                insertMarks += ",?";
                updates += (updates.isEmpty() ? "" : ", ") + column + "=?";
            };
            QList<QPair<QByteArray, QByteArray>> propertyColumns;
            for (const PropertyInfo& p : model->properties) {
                // Indexed by the numeric value of ValueType, so the order must follow that enum,
                // and each type must suit what bindVariant stores: dates as integers, UUIDs as
                // blobs.
                static const char* const types[] = {"TEXT", "INTEGER", "REAL", "INTEGER", "BLOB", "BLOB"};
                QByteArray declaration = types[int(p.type)];
                if (!p.optional)
                    declaration += " NOT NULL";
                if (p.sqlDefault)
                    declaration += QByteArray(" DEFAULT ") + p.sqlDefault;
                addColumn(quoted(p.name), declaration);
                propertyColumns.append({quoted(p.name), declaration});
            }
            // Result columns count from 0 with id first, then properties, owner and to-one
            // references. With three properties and an owner, the owner is column 4 and the first
            // reference column 5.
            int column = 1 + int(model->properties.size());
            if (model->ownerModel >= 0) {
                t.ownerColumn = column++;
                addColumn("_owner", "INTEGER");
            }
            for (const RelationshipInfo& r : model->relationships) {
                if (r.toMany) {
                    // A to-many relationship has no column; the -1 keeps this list parallel to
                    // model->relationships.
                    t.toOneColumns.append(-1);
                } else {
                    t.toOneColumns.append(column++);
                    addColumn(quoted(r.name), "INTEGER");
                }
            }
            ddl += ")";
            exec(ddl.constData());
            // A store written before a property was added gets its column,
            // empty (or its default) in the rows it holds; the program that
            // wrote it reads it on, since every query names its columns.
            {
                QSet<QByteArray> present;
                sqlite3_stmt* info = prepare("PRAGMA table_info(" + t.name + ")");
                while (sqlite3_step(info) == SQLITE_ROW)
                    present.insert(quoted(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))));
                sqlite3_finalize(info);
                // SQLite refuses to add a NOT NULL column without a default to a table that holds
                // rows, so a property added later must be optional or have an sqlDefault.
                for (const auto& [column, declaration] : std::as_const(propertyColumns))
                    if (!present.contains(column))
                        exec(("ALTER TABLE " + t.name + " ADD COLUMN " + column + ' ' + declaration).constData());
            }
            if (model->ownerModel >= 0)
                exec(("CREATE INDEX IF NOT EXISTS " + quoted((QByteArray(model->name) + "_owner").constData()) + " ON "
                      + t.name + "(_owner)")
                         .constData());
            for (int r = 0; r < model->relationships.size(); ++r) {
                if (model->relationships[r].toMany)
                    continue;
                const QByteArray column = quoted(model->relationships[r].name);
                // The partial index leaves out rows without a reference. SQLite can still use it
                // for "column = ?", which no NULL satisfies, as in the nullify statements.
                exec(("CREATE INDEX IF NOT EXISTS "
                      + quoted((QByteArray(model->name) + '_' + model->relationships[r].name).constData()) + " ON "
                      + t.name + '(' + column + ") WHERE " + column + " IS NOT NULL")
                         .constData());
            }
            t.selectColumns = columns;
            // Bind positions count from 1 and differ: insert takes the id first, so result column
            // 3 is parameter 4; update takes the id last, so column 3 is parameter 3.
            t.insert = prepare("INSERT INTO " + t.name + " (" + insertColumns + ") VALUES (" + insertMarks + ")");
            t.update = prepare("UPDATE " + t.name + " SET " + updates + " WHERE id=?");
            t.remove = prepare("DELETE FROM " + t.name + " WHERE id=?");
            t.selectById = prepare("SELECT " + columns + " FROM " + t.name + " WHERE id=?");
            if (model->ownerModel >= 0) {
                t.selectByOwner = prepare("SELECT " + columns + " FROM " + t.name + " WHERE _owner=? ORDER BY id");
                t.removeByOwner = prepare("DELETE FROM " + t.name + " WHERE _owner=?");
            }
            // Row counter: never reuse the row of a deleted object.
            sqlite3_stmt* s = prepare("SELECT max(coalesce((SELECT max(id) FROM " + t.name
                                      + "), 0) + 1, coalesce((SELECT value FROM _meta WHERE key='next." + model->name
                                      + "'), 1))");
            if (sqlite3_step(s) == SQLITE_ROW)
                t.nextRow = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
            t.savedNextRow = t.nextRow;
        }
        for (const ModelInfo* model : models) {
            for (int r = 0; r < model->relationships.size(); ++r) {
                const RelationshipInfo& rel = model->relationships[r];
                if (rel.toMany)
                    continue;
                const Table& source = tables[size_t(model->index)];
                sqlite3_stmt* nullify = prepare("UPDATE " + source.name + " SET " + quoted(rel.name) + "=NULL WHERE "
                                                + quoted(rel.name) + "=?");
                // Filed under the model pointed to, so that for a row of that model one walk over
                // its list reaches every column that can refer to it.
                incoming[size_t(rel.targetModel)].append({model->index, r, nullify});
            }
        }
        saveCounter = prepare("INSERT OR REPLACE INTO _meta(key, value) VALUES(?, ?)");
        exec("COMMIT");
    } catch (const StoreError& error) {
        // Called directly and not through exec(), whose exception would replace the one being
        // handled. Statements already stored in members are left to the destructor.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (error.code() == StoreError::incompatibleSchema)
            throw;
        throw StoreError(StoreError::openFailed, error.message());
    }
}

} // namespace ovik
