#include "Store/ModelContext.h"

#include "Core/TraceLog.h"
#include "Store/StoreError.h"
#include "Store/detail/Engine.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QUuid>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <cstring>

namespace ovik {

namespace {

QByteArray quoted(const char* name)
{
    return '"' + QByteArray(name) + '"';
}

// Case-insensitive substring test used by Field::contains, so that saved rows
// and unsaved objects are matched by the same rule.
void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const auto needle = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                          sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(context, text.contains(needle, Qt::CaseInsensitive) ? 1 : 0);
}

// ---- values of predicates and sorting -------------------------------------

int compareValues(ValueType type, const QVariant& a, const QVariant& b)
{
    switch (type) {
    case ValueType::String:
        return QString::compare(a.toString(), b.toString());
    case ValueType::Date: {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case ValueType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case ValueType::Bool:
        return int(a.toBool()) - int(b.toBool());
    case ValueType::Uuid:
    case ValueType::Bytes: {
        const QByteArray x = type == ValueType::Uuid ? a.toUuid().toRfc4122() : a.toByteArray();
        const QByteArray y = type == ValueType::Uuid ? b.toUuid().toRfc4122() : b.toByteArray();
        const int n = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        if (n != 0)
            return n < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    }
    return 0;
}

// Converts a predicate value to the attribute's type; throws when it cannot.
QVariant convertValue(const ModelInfo& model, const PropertyInfo& property, const QVariant& value)
{
    if (value.isNull() && !value.isValid())
        return QVariant();
    if (!value.isValid())
        return QVariant();
    const int id = value.metaType().id();
    auto fail = [&]() -> QVariant {
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("%1.%2 cannot be compared with a %3")
                             .arg(QString::fromLatin1(model.name), QString::fromLatin1(property.name),
                                  QString::fromLatin1(value.metaType().name())));
    };
    switch (property.type) {
    case ValueType::String:
        return id == QMetaType::QString ? value : fail();
    case ValueType::Date:
        return id == QMetaType::QDateTime && value.toDateTime().isValid() ? value : fail();
    case ValueType::Double:
        switch (id) {
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
            return QVariant(value.toDouble());
        default:
            return fail();
        }
    case ValueType::Bool:
        return id == QMetaType::Bool ? value : fail();
    case ValueType::Uuid:
        return id == QMetaType::QUuid ? value : fail();
    case ValueType::Bytes:
        return id == QMetaType::QByteArray ? value : fail();
    }
    return fail();
}

void bindVariant(sqlite3_stmt* s, int i, ValueType type, const QVariant& v)
{
    if (!v.isValid()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (type) {
    case ValueType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Date:
        sqlite3_bind_int64(s, i, v.toDateTime().toMSecsSinceEpoch());
        break;
    case ValueType::Double:
        sqlite3_bind_double(s, i, v.toDouble());
        break;
    case ValueType::Bool:
        sqlite3_bind_int(s, i, v.toBool() ? 1 : 0);
        break;
    case ValueType::Uuid: {
        const QByteArray b = v.toUuid().toRfc4122();
        sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Bytes: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

struct Compiled {
    Predicate::Op op = Predicate::Op::True;
    int property = -1;
    ValueType type = ValueType::String;
    QVariant value;
    QVariantList list;
    std::vector<Compiled> children;

    bool evaluate(const StoredObject* object, const ModelInfo& model) const
    {
        using Op = Predicate::Op;
        switch (op) {
        case Op::True:
            return true;
        case Op::And:
            return std::all_of(children.begin(), children.end(),
                               [&](const Compiled& c) { return c.evaluate(object, model); });
        case Op::Or:
            return std::any_of(children.begin(), children.end(),
                               [&](const Compiled& c) { return c.evaluate(object, model); });
        case Op::Not:
            return !children.front().evaluate(object, model);
        default:
            break;
        }
        const QVariant actual = model.properties[property].get(object);
        auto equal = [&](const QVariant& expected) {
            if (!expected.isValid() || !actual.isValid())
                return !expected.isValid() && !actual.isValid();
            return compareValues(type, actual, expected) == 0;
        };
        switch (op) {
        case Op::Eq:
            return equal(value);
        case Op::Ne:
            return !equal(value);
        case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
            if (!actual.isValid() || !value.isValid())
                return false;
            const int c = compareValues(type, actual, value);
            return op == Op::Lt ? c < 0 : op == Op::Le ? c <= 0 : op == Op::Gt ? c > 0 : c >= 0;
        }
        case Op::Contains:
            return actual.isValid() && actual.toString().contains(value.toString(), Qt::CaseInsensitive);
        case Op::In:
            return std::any_of(list.begin(), list.end(), equal);
        default:
            return false;
        }
    }
};

struct SqlBuilder {
    const ModelInfo& model;
    QByteArray sql;
    QList<QPair<ValueType, QVariant>> binds;

    Compiled compile(const Predicate& p)
    {
        using Op = Predicate::Op;
        Compiled c;
        c.op = p.op();
        if (p.isAll()) {
            sql += "1";
            return c;
        }
        if (c.op == Op::And || c.op == Op::Or) {
            const QList<Predicate> operands = p.operands();
            sql += '(';
            for (int i = 0; i < operands.size(); ++i) {
                if (i)
                    sql += c.op == Op::And ? " AND " : " OR ";
                c.children.push_back(compile(operands[i]));
            }
            sql += ')';
            return c;
        }
        if (c.op == Op::Not) {
            sql += "NOT ";
            c.children.push_back(compile(p.operands().front()));
            return c;
        }
        c.property = model.propertyIndex(p.property());
        if (c.property < 0)
            throw StoreError(StoreError::invalidDescriptor,
                             QStringLiteral("%1 has no attribute %2").arg(QString::fromLatin1(model.name), p.property()));
        const PropertyInfo& info = model.properties[c.property];
        c.type = info.type;
        const QByteArray column = quoted(info.name);
        if (c.op == Op::In) {
            const QVariantList values = p.value().toList();
            bool hasNull = false;
            QByteArray marks;
            for (const QVariant& v : values) {
                const QVariant converted = convertValue(model, info, v);
                c.list.append(converted);
                if (!converted.isValid()) {
                    hasNull = true;
                    continue;
                }
                marks += marks.isEmpty() ? "?" : ",?";
                binds.append({info.type, converted});
            }
            QByteArray clause = marks.isEmpty() ? QByteArray("0") : column + " IN (" + marks + ")";
            if (hasNull)
                clause = '(' + clause + " OR " + column + " IS NULL)";
            sql += "coalesce(" + clause + ",0)";
            return c;
        }
        c.value = convertValue(model, info, p.value());
        if (c.op == Op::Contains && info.type != ValueType::String)
            throw StoreError(StoreError::invalidDescriptor,
                             QStringLiteral("%1 is not text").arg(QString::fromLatin1(info.name)));
        const bool null = !c.value.isValid();
        QByteArray clause;
        switch (c.op) {
        case Op::Eq:
            clause = null ? column + " IS NULL" : column + " = ?";
            break;
        case Op::Ne:
            clause = null ? column + " IS NOT NULL" : column + " IS NOT ?";
            break;
        case Op::Lt: clause = null ? "0" : column + " < ?"; break;
        case Op::Le: clause = null ? "0" : column + " <= ?"; break;
        case Op::Gt: clause = null ? "0" : column + " > ?"; break;
        case Op::Ge: clause = null ? "0" : column + " >= ?"; break;
        case Op::Contains: clause = null ? "0" : "ovik_contains(" + column + ",?)"; break;
        default: clause = "0"; break;
        }
        if (!null && clause != "0")
            binds.append({info.type, c.value});
        sql += "coalesce(" + clause + ",0)";
        return c;
    }
};

struct SortKey {
    int property;
    ValueType type;
    bool reverse;
};

QList<SortKey> compileSort(const ModelInfo& model, const QList<SortDescriptor>& sortBy)
{
    QList<SortKey> keys;
    for (const SortDescriptor& d : sortBy) {
        const int index = model.propertyIndex(d.property);
        if (index < 0)
            throw StoreError(StoreError::invalidDescriptor,
                             QStringLiteral("%1 has no attribute %2").arg(QString::fromLatin1(model.name), d.property));
        keys.append({index, model.properties[index].type, d.order == SortOrder::Reverse});
    }
    return keys;
}

} // namespace

// ---- engine set-up -----------------------------------------------------------

// ---- checkpoints -----------------------------------------------------------------

namespace {
// Pages in the log after which a checkpoint is asked for.
constexpr int checkpointPages = 1000;

int walHook(void* engine, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<ModelContextEngine*>(engine);
    if (pages >= checkpointPages && self->checkpointer)
        self->checkpointer->request();
    return SQLITE_OK;
}
} // namespace

Checkpointer::Checkpointer(const QString& path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_close(m_db);
}

void Checkpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_one();
}

void Checkpointer::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (m_stop)
                return;
            m_pending = false;
        }
        // Passive: copies what no reader still needs and never blocks the writer.
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

ModelContextEngine::ModelContextEngine(sqlite3* database, QString filePath, bool memory)
    : db(database), path(std::move(filePath)), inMemory(memory)
{
}

ModelContextEngine::~ModelContextEngine()
{
    for (Table& t : tables) {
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
    sqlite3_close(db);
}

QString ModelContextEngine::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void ModelContextEngine::exec(const char* sql) const
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw StoreError(StoreError::fetchFailed, text);
    }
}

sqlite3_stmt* ModelContextEngine::prepare(const QByteArray& sql) const
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        throw StoreError(StoreError::fetchFailed, lastError() + QStringLiteral(" in ") + QString::fromUtf8(sql));
    return statement;
}

sqlite3_stmt* ModelContextEngine::cached(const QByteArray& sql)
{
    if (sqlite3_stmt* s = statementCache.value(sql))
        return s;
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
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw StoreError(StoreError::saveFailed, QString::fromLatin1(what) + QStringLiteral(": ") + lastError());
}

void ModelContextEngine::setUp()
{
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_function(db, "ovik_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, containsFunction,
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
    exec("PRAGMA foreign_keys=OFF");
    exec("PRAGMA cache_size=-32768"); // 32 MiB of pages: a whole long transcript stays cached
    exec("PRAGMA temp_store=MEMORY");

    const QList<const ModelInfo*>& models = Schema::models();
    exec("BEGIN IMMEDIATE");
    try {
        exec("CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID");
        {
            sqlite3_stmt* s = prepare("SELECT value FROM _meta WHERE key='version'");
            QString version;
            if (sqlite3_step(s) == SQLITE_ROW)
                version = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
            if (version.isEmpty()) {
                const QByteArray sql = "INSERT INTO _meta(key, value) VALUES('version', '" + Schema::versionText().toLatin1() + "')";
                exec(sql.constData());
            } else if (version != Schema::versionText()) {
                throw StoreError(StoreError::incompatibleSchema,
                                 QStringLiteral("the store has schema version %1, this program reads %2")
                                     .arg(version, Schema::versionText()));
            }
        }
        tables.resize(size_t(models.size()));
        incoming.resize(size_t(models.size()));
        for (const ModelInfo* model : models) {
            Table& t = tables[size_t(model->index)];
            t.info = model;
            t.name = quoted(model->name);
            QByteArray ddl = "CREATE TABLE IF NOT EXISTS " + t.name + " (id INTEGER PRIMARY KEY";
            QByteArray columns = "id";
            QByteArray insertColumns = "id", insertMarks = "?", updates;
            auto addColumn = [&](const QByteArray& column, const QByteArray& declaration) {
                ddl += ", " + column + ' ' + declaration;
                columns += ", " + column;
                insertColumns += ", " + column;
                insertMarks += ",?";
                updates += (updates.isEmpty() ? "" : ", ") + column + "=?";
            };
            for (const PropertyInfo& p : model->properties) {
                static const char* const types[] = {"TEXT", "INTEGER", "REAL", "INTEGER", "BLOB", "BLOB"};
                QByteArray declaration = types[int(p.type)];
                if (!p.optional)
                    declaration += " NOT NULL";
                if (p.sqlDefault)
                    declaration += QByteArray(" DEFAULT ") + p.sqlDefault;
                addColumn(quoted(p.name), declaration);
            }
            int column = 1 + int(model->properties.size());
            if (model->ownerModel >= 0) {
                t.ownerColumn = column++;
                addColumn("_owner", "INTEGER");
            }
            for (const RelationshipInfo& r : model->relationships) {
                if (r.toMany) {
                    t.toOneColumns.append(-1);
                } else {
                    t.toOneColumns.append(column++);
                    addColumn(quoted(r.name), "INTEGER");
                }
            }
            ddl += ")";
            exec(ddl.constData());
            if (model->ownerModel >= 0)
                exec(("CREATE INDEX IF NOT EXISTS " + quoted((QByteArray(model->name) + "_owner").constData()) + " ON "
                      + t.name + "(_owner)")
                         .constData());
            for (int r = 0; r < model->relationships.size(); ++r) {
                if (model->relationships[r].toMany)
                    continue;
                const QByteArray column = quoted(model->relationships[r].name);
                exec(("CREATE INDEX IF NOT EXISTS "
                      + quoted((QByteArray(model->name) + '_' + model->relationships[r].name).constData()) + " ON "
                      + t.name + '(' + column + ") WHERE " + column + " IS NOT NULL")
                         .constData());
            }
            t.selectColumns = columns;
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
                incoming[size_t(rel.targetModel)].append({model->index, r, nullify});
            }
        }
        saveCounter = prepare("INSERT OR REPLACE INTO _meta(key, value) VALUES(?, ?)");
        exec("COMMIT");
    } catch (const StoreError& error) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (error.code() == StoreError::incompatibleSchema)
            throw;
        throw StoreError(StoreError::openFailed, error.message());
    }
}

// ---- rows and objects ------------------------------------------------------

void ModelContextEngine::bindRow(const Table& t, const StoredObject* object, sqlite3_stmt* s, int first) const
{
    const ModelInfo& model = *t.info;
    int i = first;
    for (const PropertyInfo& p : model.properties)
        p.bind(object, s, i++);
    if (model.ownerModel >= 0) {
        const qint64 owner = object->ownerRow();
        owner > 0 ? sqlite3_bind_int64(s, i, owner) : sqlite3_bind_null(s, i);
        ++i;
    }
    for (int r = 0; r < model.relationships.size(); ++r) {
        if (model.relationships[r].toMany)
            continue;
        const StoredObject::Slot& slot = object->m_slots[size_t(r)];
        const qint64 row = slot.loaded ? (slot.target ? slot.target->m_row : 0) : slot.targetRow;
        row > 0 ? sqlite3_bind_int64(s, i, row) : sqlite3_bind_null(s, i);
        ++i;
    }
}

StoredObject* ModelContextEngine::materialize(Table& t, sqlite3_stmt* s)
{
    const qint64 row = sqlite3_column_int64(s, 0);
    if (StoredObject* existing = t.live.value(row))
        return existing;
    const ModelInfo& model = *t.info;
    StoredObject* object = model.materialize();
    for (int i = 0; i < model.properties.size(); ++i)
        model.properties[i].load(object, s, i + 1);
    object->m_row = row;
    object->m_context = q;
    object->m_state = StoredObject::State::Clean;
    if (t.ownerColumn >= 0)
        object->m_ownerRow = sqlite3_column_int64(s, t.ownerColumn);
    for (int r = 0; r < model.relationships.size(); ++r) {
        StoredObject::Slot& slot = object->m_slots[size_t(r)];
        if (model.relationships[r].toMany) {
            slot.loaded = false;
        } else {
            slot.targetRow = sqlite3_column_int64(s, t.toOneColumns[r]);
            slot.loaded = slot.targetRow == 0;
        }
    }
    t.live.insert(row, object);
    return object;
}

StoredObject* ModelContextEngine::objectForRow(int model, qint64 row)
{
    if (model < 0 || model >= int(tables.size()) || row <= 0)
        return nullptr;
    Table& t = tables[size_t(model)];
    if (StoredObject* object = t.live.value(row)) {
        const auto state = object->m_state;
        return state == StoredObject::State::Deleted || state == StoredObject::State::Gone ? nullptr : object;
    }
    sqlite3_stmt* s = t.selectById;
    sqlite3_bind_int64(s, 1, row);
    StoredObject* object = nullptr;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const qint64 owner = t.ownerColumn >= 0 ? sqlite3_column_int64(s, t.ownerColumn) : 0;
        if (owner == 0 || !tables[size_t(t.info->ownerModel)].deletedRows.contains(owner))
            object = materialize(t, s);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreError(StoreError::fetchFailed, lastError());
    return object;
}

StoredObject* ModelContextEngine::liveOwner(const StoredObject* object) const
{
    if (object->m_owner)
        return object->m_owner;
    if (object->m_ownerRow > 0 && object->m_info->ownerModel >= 0)
        return tables[size_t(object->m_info->ownerModel)].live.value(object->m_ownerRow);
    return nullptr;
}

void ModelContextEngine::loadToMany(StoredObject* object, int relationship)
{
    StoredObject::Slot& slot = object->m_slots[size_t(relationship)];
    if (slot.loaded)
        return;
    slot.loaded = true;
    if (object->m_row <= 0 || object->m_state == StoredObject::State::Deleted
        || object->m_state == StoredObject::State::Gone)
        return;
    const RelationshipInfo& rel = object->m_info->relationships[relationship];
    Table& t = tables[size_t(rel.targetModel)];
    sqlite3_stmt* s = t.selectByOwner;
    sqlite3_bind_int64(s, 1, object->m_row);
    int rc;
    QList<StoredObject*> items;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        StoredObject* member = materialize(t, s);
        const auto state = member->m_state;
        if (state == StoredObject::State::Deleted || state == StoredObject::State::Gone)
            continue;
        // A member moved elsewhere in memory belongs to its new owner.
        if (member->m_owner ? member->m_owner != object : member->m_ownerRow != object->m_row)
            continue;
        items.append(member);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        slot.loaded = false;
        const QString message = lastError();
        trace(QStringLiteral("store: loading %1.%2 failed: %3")
                  .arg(QString::fromLatin1(object->m_info->name), QString::fromLatin1(rel.name), message));
        return;
    }
    for (StoredObject* member : items)
        member->m_owner = object;
    slot.items = std::move(items);
}

StoredObject* ModelContextEngine::resolveToOne(StoredObject* object, int relationship)
{
    StoredObject::Slot& slot = object->m_slots[size_t(relationship)];
    if (!slot.loaded) {
        const RelationshipInfo& rel = object->m_info->relationships[relationship];
        try {
            slot.target = objectForRow(rel.targetModel, slot.targetRow);
            slot.loaded = true;
        } catch (const StoreError& error) {
            trace(QStringLiteral("store: resolving %1.%2 failed: %3")
                      .arg(QString::fromLatin1(object->m_info->name), QString::fromLatin1(rel.name), error.message()));
            return nullptr;
        }
    }
    if (slot.target && (slot.target->m_state == StoredObject::State::Deleted
                        || slot.target->m_state == StoredObject::State::Gone))
        return nullptr;
    return slot.target;
}

// ---- changes ---------------------------------------------------------------

void ModelContextEngine::noteChange(int model)
{
    changedMask |= 1u << model;
    if (notifyScheduled)
        return;
    notifyScheduled = true;
    QMetaObject::invokeMethod(q, [this] { flushNotifications(); }, Qt::QueuedConnection);
}

void ModelContextEngine::flushNotifications()
{
    notifyScheduled = false;
    const quint32 mask = changedMask;
    changedMask = 0;
    if (mask)
        emit q->objectsChanged(mask);
}

void ModelContextEngine::markDirty(StoredObject* object)
{
    if (object->m_context != q)
        return;
    if (object->m_state == StoredObject::State::Clean) {
        object->m_state = StoredObject::State::Dirty;
        dirty.append(object);
        ++tables[size_t(object->m_info->index)].pending;
    }
    noteChange(object->m_info->index);
}

void ModelContextEngine::insert(StoredObject* object)
{
    if (!object || object->m_state != StoredObject::State::Detached)
        return;
    Q_ASSERT_X(QThread::currentThread() == q->thread(), "ModelContext", "stored objects live on the main thread");
    Table& t = tables[size_t(object->m_info->index)];
    object->m_row = t.nextRow++;
    object->m_context = q;
    object->m_state = StoredObject::State::Inserted;
    t.live.insert(object->m_row, object);
    inserted.append(object);
    ++t.pending;
    noteChange(object->m_info->index);
    const ModelInfo& model = *object->m_info;
    for (int r = 0; r < model.relationships.size(); ++r) {
        StoredObject::Slot& slot = object->m_slots[size_t(r)];
        if (model.relationships[r].toMany) {
            for (StoredObject* member : std::as_const(slot.items)) {
                if (member->m_state == StoredObject::State::Detached)
                    insert(member);
                else
                    markDirty(member); // its owner now has a row
            }
        } else if (slot.loaded && slot.target && slot.target->m_state == StoredObject::State::Detached) {
            insert(slot.target);
        }
    }
}

void ModelContextEngine::bury(StoredObject* object)
{
    Table& t = tables[size_t(object->m_info->index)];
    t.live.remove(object->m_row);
    object->m_state = StoredObject::State::Gone;
    object->m_context = nullptr;
    graveyard.push_back(object);
}

void ModelContextEngine::remove(StoredObject* object)
{
    if (!object || object->m_context != q)
        return;
    const auto state = object->m_state;
    if (state != StoredObject::State::Inserted && state != StoredObject::State::Clean
        && state != StoredObject::State::Dirty)
        return;
    const ModelInfo& model = *object->m_info;
    Table& t = tables[size_t(model.index)];
    if (state == StoredObject::State::Inserted) {
        inserted.removeOne(object);
        --t.pending;
        bury(object); // never reached the store
    } else {
        if (state == StoredObject::State::Clean)
            ++t.pending; // a written object is counted already and left in `dirty`
        object->m_state = StoredObject::State::Deleted;
        deleted.append(object);
        t.deletedRows.insert(object->m_row);
    }
    noteChange(model.index);

    // Leave the list of the owner it belongs to.
    if (StoredObject* owner = liveOwner(object)) {
        const int rel = model.ownerRelationship;
        StoredObject::Slot& slot = owner->m_slots[size_t(rel)];
        if (slot.loaded && slot.items.removeOne(object)) {
            owner->emitPropertyChanged(int(owner->m_info->properties.size()) + rel);
            emit owner->propertyWritten(int(owner->m_info->properties.size()) + rel);
            noteChange(owner->m_info->index);
        }
    }

    // Delete rules of its own relationships.
    for (int r = 0; r < model.relationships.size(); ++r) {
        const RelationshipInfo& rel = model.relationships[r];
        if (rel.rule != DeleteRule::Cascade)
            continue;
        if (rel.toMany) {
            if (!object->m_slots[size_t(r)].loaded) {
                // Members not yet fetched are left out of reads by the
                // deleted row; those already in memory go now.
                const QList<StoredObject*> members = tables[size_t(rel.targetModel)].live.values();
                for (StoredObject* member : members)
                    if (liveOwner(member) == object)
                        remove(member);
            } else {
                // Emptied first, so that each member's removal finds nothing to unlink.
                const QList<StoredObject*> members = std::exchange(object->m_slots[size_t(r)].items, {});
                for (StoredObject* member : members)
                    remove(member);
            }
        } else if (StoredObject* target = resolveToOne(object, r)) {
            remove(target);
        }
    }

    // Objects in memory that point to it point to nothing.
    for (const IncomingRef& ref : std::as_const(incoming[size_t(model.index)])) {
        const Table& source = tables[size_t(ref.sourceModel)];
        for (StoredObject* other : source.live) {
            StoredObject::Slot& slot = other->m_slots[size_t(ref.relationship)];
            const bool points = slot.loaded ? slot.target == object : slot.targetRow == object->m_row;
            if (!points)
                continue;
            slot.target = nullptr;
            slot.targetRow = 0;
            slot.loaded = true;
            const int index = int(source.info->properties.size()) + ref.relationship;
            markDirty(other);
            other->emitPropertyChanged(index);
            emit other->propertyWritten(index);
        }
    }
}

bool ModelContextEngine::hasChanges() const
{
    return std::any_of(tables.begin(), tables.end(), [](const Table& t) { return t.pending > 0; });
}

void ModelContextEngine::save()
{
    Q_ASSERT_X(QThread::currentThread() == q->thread(), "ModelContext", "stored objects live on the main thread");
    if (!hasChanges())
        return;
    try {
        exec("BEGIN IMMEDIATE");
    } catch (const StoreError& error) {
        trace(QStringLiteral("store: save failed: %1").arg(error.message()));
        throw StoreError(StoreError::saveFailed, error.message());
    }
    try {
        for (StoredObject* object : std::as_const(inserted)) {
            if (object->m_state != StoredObject::State::Inserted)
                continue;
            const Table& t = tables[size_t(object->m_info->index)];
            sqlite3_bind_int64(t.insert, 1, object->m_row);
            bindRow(t, object, t.insert, 2);
            step(t.insert, "insert");
        }
        for (StoredObject* object : std::as_const(dirty)) {
            if (object->m_state != StoredObject::State::Dirty)
                continue;
            const Table& t = tables[size_t(object->m_info->index)];
            bindRow(t, object, t.update, 1);
            sqlite3_bind_int64(t.update, sqlite3_bind_parameter_count(t.update), object->m_row);
            step(t.update, "update");
        }
        for (StoredObject* object : std::as_const(deleted)) {
            const ModelInfo& model = *object->m_info;
            const Table& t = tables[size_t(model.index)];
            for (const RelationshipInfo& rel : model.relationships) {
                if (rel.toMany && rel.rule == DeleteRule::Cascade) {
                    sqlite3_stmt* s = tables[size_t(rel.targetModel)].removeByOwner;
                    sqlite3_bind_int64(s, 1, object->m_row);
                    step(s, "cascade");
                }
            }
            for (const IncomingRef& ref : std::as_const(incoming[size_t(model.index)])) {
                sqlite3_bind_int64(ref.nullify, 1, object->m_row);
                step(ref.nullify, "nullify");
            }
            sqlite3_bind_int64(t.remove, 1, object->m_row);
            step(t.remove, "delete");
        }
        for (const Table& t : tables) {
            if (t.nextRow == t.savedNextRow)
                continue;
            const QByteArray key = QByteArray("next.") + t.info->name;
            sqlite3_bind_text(saveCounter, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(saveCounter, 2, t.nextRow);
            step(saveCounter, "counter");
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(StoreError::saveFailed, QStringLiteral("commit: ") + lastError());
    } catch (const StoreError& error) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        trace(QStringLiteral("store: save failed: %1").arg(error.message()));
        throw StoreError(StoreError::saveFailed, error.message());
    }

    quint32 mask = 0;
    for (StoredObject* object : std::as_const(inserted)) {
        if (object->m_state == StoredObject::State::Inserted) {
            object->m_state = StoredObject::State::Clean;
            mask |= 1u << object->m_info->index;
        }
    }
    for (StoredObject* object : std::as_const(dirty)) {
        if (object->m_state == StoredObject::State::Dirty) {
            object->m_state = StoredObject::State::Clean;
            mask |= 1u << object->m_info->index;
        }
    }
    for (StoredObject* object : std::as_const(deleted)) {
        mask |= 1u << object->m_info->index;
        bury(object);
    }
    inserted.clear();
    dirty.clear();
    deleted.clear();
    for (Table& t : tables) {
        t.pending = 0;
        t.deletedRows.clear();
        t.savedNextRow = t.nextRow;
    }
    for (int m = 0; m < int(tables.size()); ++m)
        if (mask & (1u << m))
            noteChange(m);
    emit q->didSave();
}

// ---- reads -------------------------------------------------------------------

QList<StoredObject*> ModelContextEngine::fetch(const ModelInfo& model, const FetchRequest& request)
{
    Table& t = tables[size_t(model.index)];
    SqlBuilder builder{model, {}, {}};
    builder.sql = "SELECT " + t.selectColumns + " FROM " + t.name + " WHERE ";
    const Compiled predicate = builder.compile(request.predicate);
    const QList<SortKey> sort = compileSort(model, request.sortBy);
    if (request.fetchLimit && *request.fetchLimit <= 0)
        return {};

    if (model.ownerModel >= 0) {
        const QSet<qint64>& gone = tables[size_t(model.ownerModel)].deletedRows;
        if (!gone.isEmpty()) {
            builder.sql += " AND (_owner IS NULL OR _owner NOT IN (SELECT value FROM json_each(?)))";
            QByteArray json = "[";
            for (qint64 row : gone)
                json += (json.size() > 1 ? "," : "") + QByteArray::number(row);
            json += ']';
            builder.binds.append({ValueType::String, QString::fromLatin1(json)});
        }
    }
    builder.sql += " ORDER BY ";
    for (const SortKey& key : sort)
        builder.sql += quoted(model.properties[key.property].name) + (key.reverse ? " DESC, " : " ASC, ");
    builder.sql += "id";
    const bool pending = t.pending > 0;
    if (request.fetchLimit)
        builder.sql += " LIMIT ?";

    sqlite3_stmt* s = cached(builder.sql);
    int i = 1;
    for (const auto& [type, value] : std::as_const(builder.binds))
        bindVariant(s, i++, type, value);
    if (request.fetchLimit)
        sqlite3_bind_int64(s, i, qint64(*request.fetchLimit) + (pending ? t.pending : 0));

    QList<StoredObject*> result;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 row = sqlite3_column_int64(s, 0);
        if (StoredObject* existing = t.live.value(row)) {
            const auto state = existing->m_state;
            if (state == StoredObject::State::Clean)
                result.append(existing);
            continue; // changed objects are judged in memory below
        }
        result.append(materialize(t, s));
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        throw StoreError(StoreError::fetchFailed, lastError());

    if (pending) {
        for (StoredObject* object : std::as_const(inserted))
            if (object->m_state == StoredObject::State::Inserted && object->m_info == &model
                && predicate.evaluate(object, model))
                result.append(object);
        for (StoredObject* object : std::as_const(dirty))
            if (object->m_state == StoredObject::State::Dirty && object->m_info == &model
                && predicate.evaluate(object, model))
                result.append(object);
        std::sort(result.begin(), result.end(), [&](StoredObject* a, StoredObject* b) {
            for (const SortKey& key : sort) {
                const PropertyInfo& p = model.properties[key.property];
                const QVariant x = p.get(a), y = p.get(b);
                int c;
                if (!x.isValid() || !y.isValid())
                    c = int(x.isValid()) - int(y.isValid());
                else
                    c = compareValues(key.type, x, y);
                if (c != 0)
                    return key.reverse ? c > 0 : c < 0;
            }
            return a->m_row < b->m_row;
        });
        if (request.fetchLimit && result.size() > *request.fetchLimit)
            result.resize(*request.fetchLimit);
    }
    return result;
}

int ModelContextEngine::fetchCount(const ModelInfo& model, const FetchRequest& request)
{
    Table& t = tables[size_t(model.index)];
    const bool ownerDeletes = model.ownerModel >= 0 && !tables[size_t(model.ownerModel)].deletedRows.isEmpty();
    if (t.pending > 0 || ownerDeletes)
        return int(fetch(model, request).size());
    SqlBuilder builder{model, {}, {}};
    builder.sql = "SELECT count(*) FROM " + t.name + " WHERE ";
    builder.compile(request.predicate);
    compileSort(model, request.sortBy);
    sqlite3_stmt* s = cached(builder.sql);
    int i = 1;
    for (const auto& [type, value] : std::as_const(builder.binds))
        bindVariant(s, i++, type, value);
    qint64 count = 0;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_ROW)
        throw StoreError(StoreError::fetchFailed, lastError());
    if (request.fetchLimit)
        count = std::min<qint64>(count, std::max(0, *request.fetchLimit));
    return int(count);
}

// ---- ModelContext --------------------------------------------------------------

ModelContext::ModelContext(std::unique_ptr<ModelContextEngine> engine) : d(std::move(engine))
{
    d->q = this;
}

ModelContext::~ModelContext() = default;

void ModelContext::insertObject(StoredObject* object)
{
    d->insert(object);
}

void ModelContext::remove(StoredObject* object)
{
    d->remove(object);
}

void ModelContext::save()
{
    d->save();
}

bool ModelContext::hasChanges() const
{
    return d->hasChanges();
}

QList<StoredObject*> ModelContext::fetch(const ModelInfo& model, const FetchRequest& request)
{
    return d->fetch(model, request);
}

int ModelContext::fetchCount(const ModelInfo& model, const FetchRequest& request)
{
    return d->fetchCount(model, request);
}

StoredObject* ModelContext::model(const PersistentIdentifier& id)
{
    return d->objectForRow(id.model, id.row);
}

bool ModelContext::isInMemory() const
{
    return d->inMemory;
}

QString ModelContext::filePath() const
{
    return d->path;
}

// ---- StoredObject: the parts that need the engine ----------------------------

StoredObject::StoredObject(const ModelInfo& info) : m_info(&info), m_slots(size_t(info.relationships.size()))
{
}

StoredObject::~StoredObject()
{
    if (m_state != State::Detached)
        return;
    // A never-inserted object owns the never-inserted members of its
    // cascading relationships.
    for (int r = 0; r < m_info->relationships.size(); ++r) {
        const RelationshipInfo& rel = m_info->relationships[r];
        if (rel.rule != DeleteRule::Cascade)
            continue;
        Slot& slot = m_slots[size_t(r)];
        if (rel.toMany) {
            for (StoredObject* member : std::as_const(slot.items))
                if (member->m_state == State::Detached && member->m_owner == this)
                    delete member;
        } else if (slot.target && slot.target->m_state == State::Detached) {
            delete slot.target;
        }
    }
}

ModelContext* StoredObject::modelContext() const
{
    return m_context;
}

bool StoredObject::isDeleted() const
{
    return m_state == State::Deleted || m_state == State::Gone;
}

bool StoredObject::hasChanges() const
{
    return m_state == State::Inserted || m_state == State::Dirty || m_state == State::Deleted;
}

qint64 StoredObject::ownerRow() const
{
    return m_owner ? m_owner->m_row : m_ownerRow;
}

QVariant StoredObject::value(int property) const
{
    if (property < 0 || property >= m_info->properties.size())
        return {};
    access(property);
    return m_info->properties[property].get(this);
}

QVariant StoredObject::value(QStringView name) const
{
    return value(m_info->propertyIndex(name));
}

void StoredObject::didWrite(int property)
{
    if (m_context)
        m_context->d->markDirty(this);
    emitPropertyChanged(property);
    emit propertyWritten(property);
}

QList<StoredObject*> StoredObject::toMany(int relationship) const
{
    access(int(m_info->properties.size()) + relationship);
    auto* self = const_cast<StoredObject*>(this);
    if (m_context && !m_slots[size_t(relationship)].loaded)
        m_context->d->loadToMany(self, relationship);
    return m_slots[size_t(relationship)].items;
}

StoredObject* StoredObject::toOne(int relationship) const
{
    access(int(m_info->properties.size()) + relationship);
    auto* self = const_cast<StoredObject*>(this);
    if (m_context)
        return m_context->d->resolveToOne(self, relationship);
    const Slot& slot = m_slots[size_t(relationship)];
    return slot.loaded ? slot.target : nullptr;
}

void StoredObject::adoptMember(int relationship, StoredObject* member)
{
    // Leaves the list of its previous owner, if any.
    StoredObject* previous = m_context ? m_context->d->liveOwner(member) : member->m_owner;
    if (previous && previous != this) {
        const int rel = member->m_info->ownerRelationship;
        Slot& theirs = previous->m_slots[size_t(rel)];
        if (theirs.loaded && theirs.items.removeOne(member)) {
            const int theirIndex = int(previous->m_info->properties.size()) + rel;
            if (previous->m_context)
                previous->m_context->d->noteChange(previous->m_info->index);
            previous->emitPropertyChanged(theirIndex);
            emit previous->propertyWritten(theirIndex);
        }
    }
    member->m_owner = this;
    member->m_ownerRow = m_row;
    m_slots[size_t(relationship)].items.append(member);
    if (m_context) {
        if (member->m_state == State::Detached)
            m_context->d->insert(member);
        else
            m_context->d->markDirty(member);
    }
}

void StoredObject::membersChanged(int relationship)
{
    const int index = int(m_info->properties.size()) + relationship;
    if (m_context)
        m_context->d->noteChange(m_info->index);
    emitPropertyChanged(index);
    emit propertyWritten(index);
}

void StoredObject::setToMany(int relationship, const QList<StoredObject*>& items)
{
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    Slot& slot = m_slots[size_t(relationship)];
    const QSet<StoredObject*> wanted(items.begin(), items.end());
    const QList<StoredObject*> old = std::exchange(slot.items, {});
    for (StoredObject* member : old) {
        if (wanted.contains(member))
            continue;
        member->m_owner = nullptr; // no longer a member; the object itself stays
        member->m_ownerRow = 0;
        if (m_context)
            m_context->d->markDirty(member);
    }
    QSet<StoredObject*> seen;
    for (StoredObject* member : items) {
        if (!member || seen.contains(member))
            continue;
        seen.insert(member);
        if (member->m_owner == this) {
            slot.items.append(member); // already a member
        } else {
            adoptMember(relationship, member);
        }
    }
    membersChanged(relationship);
}

void StoredObject::appendToMany(int relationship, StoredObject* item)
{
    if (!item)
        return;
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    if (item->m_owner != this)
        adoptMember(relationship, item);
    membersChanged(relationship);
}

void StoredObject::removeFromToMany(int relationship, StoredObject* item)
{
    if (!item)
        return;
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    if (!m_slots[size_t(relationship)].items.removeOne(item))
        return;
    item->m_owner = nullptr;
    item->m_ownerRow = 0;
    if (m_context)
        m_context->d->markDirty(item);
    membersChanged(relationship);
}

void StoredObject::setToOne(int relationship, StoredObject* target)
{
    Slot& slot = m_slots[size_t(relationship)];
    slot.target = target;
    slot.targetRow = target ? target->m_row : 0;
    slot.loaded = true;
    if (m_context && target && target->m_state == State::Detached)
        m_context->d->insert(target);
    didWrite(int(m_info->properties.size()) + relationship);
}

} // namespace ovik
