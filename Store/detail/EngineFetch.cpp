// Reads: fetches with predicates and sort orders over saved rows and
// pending objects alike, and loading objects and their relationships.
#include "Core/TraceLog.h"
#include "Store/StoreError.h"
#include "Store/detail/Engine.h"
#include "Store/detail/Predicates.h"

#include <sqlite3.h>

#include <QFile>
#include <QMultiHash>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace ovik {

using detail::bindVariant;
using detail::compareValues;
using detail::Compiled;
using detail::compileSort;
using detail::quoted;
using detail::SortKey;
using detail::SqlBuilder;

// Gives the object for the current row of `s`, whose columns must be those of selectColumns: the
// id, the attributes in property order, the owner if there is one, then the to-one columns. An
// object already in the identity map is returned as it is, whatever its state, so that the file's
// values do not overwrite unsaved edits and one row has one object. Callers therefore check the
// state themselves.
StoredObject* ModelContextEngine::materialize(Table& t, sqlite3_stmt* s)
{
    const qint64 row = sqlite3_column_int64(s, 0);
    if (StoredObject* existing = t.live.value(row))
        return existing;
    const ModelInfo& model = *t.info;
    StoredObject* object = model.materialize();
    // Column 0 is the id, so property i sits in column i + 1. The loaders write the fields
    // directly, so loading marks nothing dirty.
    for (int i = 0; i < model.properties.size(); ++i)
        model.properties[i].load(object, s, i + 1);
    object->m_row = row;
    object->m_context = q;
    object->m_state = StoredObject::State::Clean;
    if (t.ownerColumn >= 0)
        object->m_ownerRow = sqlite3_column_int64(s, t.ownerColumn);
    // Relationships wait for their first use. NULL in a to-one column reads as row 0, so such a
    // slot counts as loaded without a target and needs no lookup.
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

// Looks in the identity map first and asks the file only when the row is not there. Gives null for
// a row number below 1, a model out of range, a row not found, and an object deleted in memory,
// even while its row is still in the file. Throws fetchFailed when the query fails.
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
        // A row without an object may still belong to an owner that was deleted or emptied since
        // the last save; it is treated as gone already. NULL reads as owner 0, which means no
        // owner.
        const qint64 owner = t.ownerColumn >= 0 ? sqlite3_column_int64(s, t.ownerColumn) : 0;
        if (owner == 0
            || (!tables[size_t(t.info->ownerModel)].deletedRows.contains(owner) && !t.emptiedOwners.contains(owner)))
            object = materialize(t, s);
    }
    // Reset before the throw, so that the shared statement can be used again.
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreError(StoreError::fetchFailed, lastError());
    return object;
}

// Does not read the file: an owner that is saved but not loaded gives null, the same as no owner.
StoredObject* ModelContextEngine::liveOwner(const StoredObject* object) const
{
    if (object->m_owner)
        return object->m_owner;
    if (object->m_ownerRow > 0 && object->m_info->ownerModel >= 0)
        return tables[size_t(object->m_info->ownerModel)].live.value(object->m_ownerRow);
    return nullptr;
}

// Fills the list from the file once, leaving out members deleted in memory or moved to another
// owner. An error is traced, not thrown, and the slot goes back to unloaded so that the next call
// tries again.
void ModelContextEngine::loadToMany(StoredObject* object, int relationship)
{
    StoredObject::Slot& slot = object->m_slots[size_t(relationship)];
    if (slot.loaded)
        return;
    // Stays set for an object without a saved row and for a deleted one: their list is what memory
    // holds, and the file is not asked.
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
    // Only after the whole query has succeeded, so that a failed load leaves the members' owners
    // as they were.
    for (StoredObject* member : items)
        member->m_owner = object;
    slot.items = std::move(items);
}

// Looks the target up on first use and keeps the answer in the slot, even when no such row was
// found. After a StoreError the slot stays unloaded, so the next call asks again. The target's
// state is checked on each call, since it can be deleted after it was resolved.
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

namespace {

// "[1,2,3]": rows for json_each(), written straight into one buffer (ten
// thousand rows are asked for at once).
template <typename It>
QByteArray rowsJsonBytes(It first, It last)
{
    QByteArray json;
    // An estimate of 11 digits and a comma for each row: 10,000 rows reserve 120,002 bytes. Longer
    // numbers only make the buffer grow.
    json.reserve(2 + 12 * qsizetype(std::distance(first, last)));
    json += '[';
    char digits[24];
    for (It it = first; it != last; ++it) {
        if (it != first)
            json += ',';
        // A qint64 takes at most 20 characters with its sign, so 24 are enough and the conversion
        // cannot fail.
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, qint64(*it));
        json.append(digits, qsizetype(written.ptr - digits));
    }
    json += ']';
    return json;
}

QString rowsJson(const QSet<qint64>& rows)
{
    return QString::fromLatin1(rowsJsonBytes(rows.cbegin(), rows.cend()));
}

// Puts `objects` in the order of `sort` (then by row), keeping the first
// `limit` when given. Each object's sort values are read once.
void sortObjects(QList<StoredObject*>& objects, const ModelInfo& model, const QList<SortKey>& sort,
                 std::optional<int> limit)
{
    const qsizetype count = objects.size();
    // One flat table, object by object: with 2 sort keys, the second value of the object at index
    // 3 is at 3 * 2 + 1 = 7. Only the indexes in `order` are sorted, and they look their values up
    // here.
    std::vector<QVariant> keys(static_cast<size_t>(count * sort.size()));
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype k = 0; k < sort.size(); ++k)
            keys[size_t(i * sort.size() + k)] = model.properties[sort[k].property].get(objects[i]);
    std::vector<qsizetype> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = i;
    const auto before = [&](qsizetype a, qsizetype b) {
        for (qsizetype k = 0; k < sort.size(); ++k) {
            const QVariant& x = keys[size_t(a * sort.size() + k)];
            const QVariant& y = keys[size_t(b * sort.size() + k)];
            int c;
            // An absent value sorts below a present one, as NULL does in SQLite: x absent and y
            // present give 0 - 1 = -1, so x comes first, or last when the key is reversed. Two
            // absent values tie and the next key decides.
            if (!x.isValid() || !y.isValid())
                c = int(x.isValid()) - int(y.isValid());
            else
                c = compareValues(sort[k].type, x, y);
            if (c != 0)
                return sort[k].reverse ? c > 0 : c < 0;
        }
        return objects[a]->persistentModelID().row < objects[b]->persistentModelID().row;
    };
    // A negative limit counts as 0. When the limit is below the count, only the first `kept`
    // places are put in order and the rest are dropped.
    const qsizetype kept = limit ? std::min<qsizetype>(count, std::max(0, *limit)) : count;
    if (kept < count)
        std::partial_sort(order.begin(), order.begin() + kept, order.end(), before);
    else
        std::sort(order.begin(), order.end(), before);
    QList<StoredObject*> sorted;
    sorted.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        sorted.append(objects[order[size_t(i)]]);
    objects = std::move(sorted);
}

} // namespace

QSet<qint64> ModelContextEngine::changedRows(const Table& t) const
{
    QSet<qint64> rows;
    if (t.pending == 0)
        return rows;
    // From this list only objects still in state Dirty count. The deleted ones come from their own
    // list, and a row found in both enters the set once.
    for (StoredObject* object : dirty)
        if (object->m_info == t.info && object->m_state == StoredObject::State::Dirty && object->m_row > 0)
            rows.insert(object->m_row);
    for (StoredObject* object : deleted)
        if (object->m_info == t.info)
            rows.insert(object->m_row);
    return rows;
}

// For a model without an owner the set is empty, and the callers then leave the _owner condition
// out of their SQL.
QSet<qint64> ModelContextEngine::goneOwners(const Table& t) const
{
    if (t.info->ownerModel < 0)
        return {};
    QSet<qint64> gone = tables[size_t(t.info->ownerModel)].deletedRows;
    gone.unite(t.emptiedOwners);
    return gone;
}

// Asks the file for the saved rows that match and judges changed objects in memory, since the file
// holds their old values. Without pending changes SQL filters, sorts and limits alone. With
// changes but no limit, the matching rows are read, the changed objects added and the whole sorted
// again. With both, two sorted sequences are merged up to the limit, which needs compareValues to
// order values as SQLite does.
QList<StoredObject*> ModelContextEngine::fetch(const ModelInfo& model, const FetchRequest& request)
{
    Table& t = tables[size_t(model.index)];
    const bool pending = t.pending > 0;
    // With a limit while changes are pending, the file's rows and the
    // changed objects are merged in order: the query reads each row's id and
    // sort values only, skips the rows of changed objects as they come and
    // stops at the limit, and a row is loaded only when it is kept.
    const bool merging = request.fetchLimit && pending;
    const QList<SortKey> sort = compileSort(model, request.sortBy);
    SqlBuilder builder{model, {}, {}};
    if (merging) {
        builder.sql = "SELECT id";
        for (const SortKey& key : sort)
            builder.sql += ", " + quoted(model.properties[key.property].name);
        builder.sql += " FROM " + t.name + " WHERE ";
    } else {
        builder.sql = "SELECT " + t.selectColumns + " FROM " + t.name + " WHERE ";
    }
    const Compiled predicate = builder.compile(request.predicate);
    // Placed after both compilations, so that a predicate the model cannot answer is refused even
    // when no objects are asked for.
    if (request.fetchLimit && *request.fetchLimit <= 0)
        return {};

    // NULL NOT IN (...) is NULL in SQL and would drop the rows without an owner, hence the
    // separate test for NULL. It follows the predicate, so that its placeholder and its value both
    // come after the predicate's.
    if (const QSet<qint64> gone = goneOwners(t); !gone.isEmpty()) {
        builder.sql += " AND (_owner IS NULL OR _owner NOT IN (SELECT value FROM json_each(?)))";
        builder.binds.append({ValueType::String, rowsJson(gone)});
    }
    builder.sql += " ORDER BY ";
    for (const SortKey& key : sort)
        builder.sql += quoted(model.properties[key.property].name) + (key.reverse ? " DESC, " : " ASC, ");
    // Equal rows fall back to the id, the same tie-break as in sortObjects and rowFirst; the merge
    // depends on the three agreeing.
    builder.sql += "id";
    // LIMIT would also count the rows of changed objects, which the loop skips: with limit 2, rows
    // 1, 2 and 3, and row 1 deleted in memory, it would leave only row 2 instead of 2 and 3.
    const bool limitInQuery = request.fetchLimit && !pending;
    if (limitInQuery)
        builder.sql += " LIMIT ?";

    sqlite3_stmt* s = cached(builder.sql);
    int i = 1;
    for (const auto& [type, value] : std::as_const(builder.binds))
        bindVariant(s, i++, type, value);
    if (limitInQuery)
        sqlite3_bind_int64(s, i, qint64(*request.fetchLimit));

    // The changed objects that match, in the request's order.
    QList<StoredObject*> changed;
    if (pending) {
        for (StoredObject* object : std::as_const(inserted))
            if (object->m_state == StoredObject::State::Inserted && object->m_info == &model
                && predicate.evaluate(object, model))
                changed.append(object);
        for (StoredObject* object : std::as_const(dirty))
            if (object->m_state == StoredObject::State::Dirty && object->m_info == &model
                && predicate.evaluate(object, model))
                changed.append(object);
        // No more than the limit can be taken from the changed objects, so the others are dropped
        // here.
        sortObjects(changed, model, sort, request.fetchLimit);
    }
    // One object, kept out of the context, takes the sort values of the row
    // at hand.
    std::unique_ptr<StoredObject> probe(merging && !changed.isEmpty() ? model.materialize() : nullptr);
    const auto rowFirst = [&](const StoredObject* object) {
        for (const SortKey& key : sort) {
            const PropertyInfo& p = model.properties[key.property];
            const QVariant x = p.get(probe.get()), y = p.get(object);
            const int c = !x.isValid() || !y.isValid() ? int(x.isValid()) - int(y.isValid()) : compareValues(key.type, x, y);
            if (c != 0)
                return key.reverse ? c > 0 : c < 0;
        }
        return sqlite3_column_int64(s, 0) < object->persistentModelID().row;
    };
    QList<StoredObject*> result;
    QList<qint64> kept;  // rows to load once the query is done
    qsizetype next = 0;  // the first changed object not yet taken
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 row = sqlite3_column_int64(s, 0);
        StoredObject* existing = t.live.value(row);
        if (existing && existing->m_state != StoredObject::State::Clean)
            continue; // changed objects are judged in memory
        if (!merging) {
            result.append(existing ? existing : materialize(t, s));
            continue;
        }
        // Changed objects that sort before this row go in first. With limit 3, file keys 1, 4, 6
        // and changed keys 2, 5: row 1 is taken, then 2 is put before row 4, then row 4 fills the
        // last place, and the loop stops with 1, 2, 4.
        if (next < changed.size()) {
            for (qsizetype k = 0; k < sort.size(); ++k)
                model.properties[sort[k].property].load(probe.get(), s, int(k) + 1);
            while (next < changed.size() && result.size() < *request.fetchLimit && !rowFirst(changed[next]))
                result.append(changed[next++]);
        }
        if (result.size() >= *request.fetchLimit)
            break;
        // A place for the row, filled once the query is done.
        result.append(existing);
        // The ids are listed in the order in which their null places stand in `result`, which lets
        // the fill below pair them by counting.
        if (!existing)
            kept.append(row);
        if (result.size() >= *request.fetchLimit)
            break;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // SQLITE_ROW is no error here, because the loop also stops early at the limit.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw StoreError(StoreError::fetchFailed, lastError());

    if (merging) {
        // There is room left only when the file ran out of rows, so the remaining changed objects
        // simply follow; they are already in order.
        while (next < changed.size() && result.size() < *request.fetchLimit)
            result.append(changed[next++]);
        qsizetype k = 0;
        for (StoredObject*& object : result)
            if (!object)
                object = objectForRow(model.index, kept[k++]);
        result.removeAll(nullptr);
    } else if (!changed.isEmpty()) {
        // Reached only without a limit, as pending changes together with a limit take the merge
        // above.
        result += changed;
        sortObjects(result, model, sort, request.fetchLimit);
    }
    return result;
}

// SQL counts the saved rows, those of written and deleted objects are taken out, and inserted and
// written objects that match in memory are added. With 10 saved rows and no predicate, 2 written
// and 1 deleted, the file gives 10 - 3 = 7 and memory adds the 2 written ones, which makes 9.
int ModelContextEngine::fetchCount(const ModelInfo& model, const FetchRequest& request)
{
    Table& t = tables[size_t(model.index)];
    SqlBuilder builder{model, {}, {}};
    builder.sql = "SELECT count(*) FROM " + t.name + " WHERE ";
    const Compiled predicate = builder.compile(request.predicate);
    // The keys are dropped, as an order cannot change a count; a sort that compileSort refuses
    // still fails here as it does in fetch.
    compileSort(model, request.sortBy);
    if (const QSet<qint64> gone = goneOwners(t); !gone.isEmpty()) {
        builder.sql += " AND (_owner IS NULL OR _owner NOT IN (SELECT value FROM json_each(?)))";
        builder.binds.append({ValueType::String, rowsJson(gone)});
    }
    // The file counts its rows of the objects not changed; the changed ones
    // are counted in memory, none of them loaded for it. Of all rows, the
    // file's copies of the changed ones are simply taken away.
    const QSet<qint64> changed = changedRows(t);
    // Plain subtraction is right only when the query counted all rows. A predicate or the _owner
    // condition may already have left out a changed row, and subtracting would then take it away
    // twice.
    const bool ofAll = request.predicate.isAll() && !builder.sql.contains("_owner");
    if (!changed.isEmpty() && !ofAll) {
        builder.sql += " AND id NOT IN (SELECT value FROM json_each(?))";
        builder.binds.append({ValueType::String, rowsJson(changed)});
    }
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
    if (ofAll)
        count -= changed.size();
    if (t.pending > 0) {
        for (StoredObject* object : std::as_const(inserted))
            if (object->m_state == StoredObject::State::Inserted && object->m_info == &model
                && predicate.evaluate(object, model))
                ++count;
        for (StoredObject* object : std::as_const(dirty))
            if (object->m_state == StoredObject::State::Dirty && object->m_info == &model
                && predicate.evaluate(object, model))
                ++count;
    }
    if (request.fetchLimit)
        count = std::min<qint64>(count, std::max(0, *request.fetchLimit));
    return int(count);
}

int ModelContextEngine::toManyIndex(const ModelInfo& model, const QString& relationship) const
{
    const int r = model.relationshipIndex(relationship);
    if (r < 0 || !model.relationships[r].toMany)
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("%1 has no to-many relationship %2").arg(QString::fromLatin1(model.name), relationship));
    return r;
}

// Reads each changed member's owner as last saved, which can differ from its owner in memory: when
// a member saved under owner 5 is moved away, 5 enters the set, because the file still lists the
// member there.
QSet<qint64> ModelContextEngine::ownersOfChangedMembers(const Table& memberTable)
{
    QSet<qint64> owners;
    if (memberTable.pending == 0)
        return owners;
    sqlite3_stmt* s = cached("SELECT _owner FROM " + memberTable.name + " WHERE id = ?");
    for (const QList<StoredObject*>* changed : {&dirty, &deleted}) {
        for (StoredObject* member : *changed) {
            if (member->m_info != memberTable.info)
                continue;
            sqlite3_bind_int64(s, 1, member->m_row);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW)
                owners.insert(sqlite3_column_int64(s, 0));
            sqlite3_reset(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw StoreError(StoreError::fetchFailed, lastError());
        }
    }
    return owners;
}

// Picks the objects that have no matching member, in the order given. Null entries, deleted
// objects and those of another model or context are left out of the answer. Lists that memory
// knows better are checked with evaluate, the others by what the file says.
QList<StoredObject*> ModelContextEngine::withoutMembers(const ModelInfo& model, const QList<StoredObject*>& objects,
                                                        const QString& relationship, const Predicate& members)
{
    const int r = toManyIndex(model, relationship);
    Table& owners = tables[size_t(model.index)];
    Table& memberTable = tables[size_t(model.relationships[r].targetModel)];
    const ModelInfo& memberModel = *memberTable.info;
    // Compiled first, so that a predicate the members cannot answer is
    // refused whatever the objects.
    SqlBuilder filter{memberModel, {}, {}};
    const Compiled matches = filter.compile(members);
    if (objects.isEmpty())
        return {};

    // The saved owners without a matching saved member. Without a
    // predicate, of all owners, kept until the next save (the file changes
    // only by a save, which forgets them); with one, of the owners asked
    // about only.
    const auto askFile = [&](const QList<qint64>& rows) {
        QSet<qint64> bare;
        QByteArray sql = "SELECT id FROM " + owners.name + " AS o WHERE ";
        // No rows given means all owners, so the condition is then left out.
        if (!rows.isEmpty())
            sql += "id IN (SELECT value FROM json_each(?)) AND ";
        sql += "NOT EXISTS (SELECT 1 FROM " + memberTable.name + " WHERE _owner = o.id";
        if (!members.isAll())
            sql += " AND (" + filter.sql + ")";
        sql += ")";
        sqlite3_stmt* s = cached(sql);
        int i = 1;
        QByteArray json;
        if (!rows.isEmpty()) {
            json = rowsJsonBytes(rows.cbegin(), rows.cend());
            // SQLITE_STATIC makes SQLite use the buffer in place, so `json` has to outlive the
            // binding, which is cleared below. It is bound first because its placeholder comes
            // first in the text.
            sqlite3_bind_text(s, i++, json.constData(), int(json.size()), SQLITE_STATIC);
        }
        for (const auto& [type, value] : std::as_const(filter.binds))
            bindVariant(s, i++, type, value);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            bare.insert(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            throw StoreError(StoreError::fetchFailed, lastError());
        return bare;
    };
    QSet<qint64> asked;
    const QSet<qint64>* bareRows = &asked;
    if (members.isAll()) {
        const QPair<int, int> key{model.index, r};
        auto known = bareOwners.constFind(key);
        if (known == bareOwners.constEnd())
            known = bareOwners.insert(key, askFile({}));
        // Points into bareOwners itself, so nothing below may insert into or clear that hash while
        // `bare` is in use.
        bareRows = &*known;
    } else {
        QList<qint64> rows;
        for (StoredObject* object : objects)
            if (object && object->m_info == &model && object->m_context == q && object->m_row > 0
                && !object->m_slots[size_t(r)].loaded)
                rows.append(object->m_row);
        // Without this test askFile would take the empty list as a question about all owners.
        if (!rows.isEmpty())
            asked = askFile(rows);
    }
    const QSet<qint64>& bare = *bareRows;
    // The saved owners of members written or deleted since the last save:
    // their lists may have changed without being loaded.
    const QSet<qint64> unsure = ownersOfChangedMembers(memberTable);

    QList<StoredObject*> result;
    for (StoredObject* object : objects) {
        if (!object || object->m_info != &model || object->m_context != q || object->isDeleted())
            continue;
        StoredObject::Slot& slot = object->m_slots[size_t(r)];
        // A list in memory answers for itself: loaded, new, or touched by a
        // change not yet saved.
        if (slot.loaded || object->m_state == StoredObject::State::Inserted || unsure.contains(object->m_row)) {
            loadToMany(object, r);
            // Deleted members do not count, and an empty list has no match, so a new object
            // without members is in the result.
            const bool none = std::none_of(slot.items.cbegin(), slot.items.cend(), [&](const StoredObject* member) {
                return !member->isDeleted() && matches.evaluate(member, memberModel);
            });
            if (none)
                result.append(object);
        } else if (bare.contains(object->m_row)) {
            result.append(object);
        }
    }
    return result;
}

// What memberValues answers: the lists in memory filled at once, the rest
// asked of the file by one query that readRows runs on a statement of any
// connection to it.
struct MemberValuesPlan {
    const ModelInfo* memberModel = nullptr;
    QList<int> wanted;                // the members' attributes, in order
    QList<QList<QVariantList>> result;
    QHash<qint64, qsizetype> asked;   // owner row -> its place in `result`
    QMultiHash<qint64, qsizetype> alsoAsked; // an owner listed more than once
    QByteArray sql;
    QByteArray json;                  // the owners asked, for json_each()

    // Reads the rows of `s` (the prepared `sql`, bound) into `result`.
    // False when the query failed.
    bool readRows(sqlite3_stmt* s)
    {
        sqlite3_bind_text(s, 1, json.constData(), int(json.size()), SQLITE_STATIC);
        // Each row is read into one object kept out of any context, so that
        // its values convert as a loaded member's would.
        std::unique_ptr<StoredObject> scratch(memberModel->materialize());
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const qint64 owner = sqlite3_column_int64(s, 0);
            const auto place = asked.constFind(owner);
            if (place == asked.constEnd())
                continue;
            QVariantList values;
            values.reserve(wanted.size());
            for (qsizetype k = 0; k < wanted.size(); ++k) {
                const PropertyInfo& property = memberModel->properties[wanted[k]];
                property.load(scratch.get(), s, int(k) + 1);
                values.append(property.get(scratch.get()));
            }
            result[*place].append(values);
            // An owner listed again gets the same values at each of its other places.
            for (auto also = alsoAsked.constFind(owner); also != alsoAsked.constEnd() && also.key() == owner; ++also)
                result[*also].append(values);
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }
};

// Prepares one list for each object, at the same position as in `objects`; null, deleted and
// foreign entries keep an empty list so that positions still match. Attribute names are checked
// before the objects, so an unknown one throws even when there are none. `sql` stays empty when
// the file need not be asked.
MemberValuesPlan ModelContextEngine::planMemberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                                      const QString& relationship, const QStringList& properties)
{
    const int r = toManyIndex(model, relationship);
    Table& memberTable = tables[size_t(model.relationships[r].targetModel)];
    MemberValuesPlan plan;
    plan.memberModel = memberTable.info;
    const ModelInfo& memberModel = *memberTable.info;
    for (const QString& name : properties) {
        const int p = memberModel.propertyIndex(name);
        if (p < 0)
            throw StoreError(StoreError::invalidDescriptor,
                             QStringLiteral("%1 has no attribute %2").arg(QString::fromLatin1(memberModel.name), name));
        plan.wanted.append(p);
    }
    plan.result.resize(objects.size());

    // A list in memory answers for itself (loaded, new, or touched by a
    // change not yet saved); the others are asked of the file.
    const QSet<qint64> unsure = ownersOfChangedMembers(memberTable);
    for (qsizetype i = 0; i < objects.size(); ++i) {
        StoredObject* object = objects[i];
        if (!object || object->m_info != &model || object->m_context != q || object->isDeleted())
            continue;
        const StoredObject::Slot& slot = object->m_slots[size_t(r)];
        if (slot.loaded || object->m_state == StoredObject::State::Inserted || unsure.contains(object->m_row)) {
            loadToMany(object, r);
            for (const StoredObject* member : std::as_const(object->m_slots[size_t(r)].items)) {
                if (member->isDeleted())
                    continue;
                QVariantList values;
                for (int p : std::as_const(plan.wanted))
                    values.append(memberModel.properties[p].get(member));
                plan.result[i].append(values);
            }
        } else if (!plan.asked.contains(object->m_row)) {
            // For the owners A, B, A this holds A at 0 and B at 1, and alsoAsked holds A at 2, so
            // the query names each owner once.
            plan.asked.insert(object->m_row, i);
        } else {
            plan.alsoAsked.insert(object->m_row, i);
        }
    }
    if (plan.asked.isEmpty())
        return plan;
    plan.sql = "SELECT _owner";
    for (int p : std::as_const(plan.wanted))
        plan.sql += ", " + quoted(memberModel.properties[p].name);
    plan.sql += " FROM " + memberTable.name + " WHERE _owner IN (SELECT value FROM json_each(?)) ORDER BY _owner, id";
    plan.json = rowsJsonBytes(plan.asked.keyBegin(), plan.asked.keyEnd());
    return plan;
}

QList<QList<QVariantList>> ModelContextEngine::memberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                                           const QString& relationship, const QStringList& properties)
{
    MemberValuesPlan plan = planMemberValues(model, objects, relationship, properties);
    if (!plan.sql.isEmpty() && !plan.readRows(cached(plan.sql)))
        throw StoreError(StoreError::fetchFailed, lastError());
    return std::move(plan.result);
}

// Whatever needs the context is done during this call, with the lists in memory copied into the
// plan. For a store in a file, the returned function then works with the plan and a connection of
// its own, and leaves the context's objects and statements alone.
std::function<QList<QList<QVariantList>>()> ModelContextEngine::memberValuesLater(
    const ModelInfo& model, const QList<StoredObject*>& objects, const QString& relationship,
    const QStringList& properties)
{
    auto plan = std::make_shared<MemberValuesPlan>(planMemberValues(model, objects, relationship, properties));
    if (plan->sql.isEmpty())
        return [plan] { return plan->result; };
    // A store in memory has no file another connection could read.
    if (inMemory || path.isEmpty()) {
        if (!plan->readRows(cached(plan->sql)))
            throw StoreError(StoreError::fetchFailed, lastError());
        return [plan] { return plan->result; };
    }
    return [plan, file = path]() -> QList<QList<QVariantList>> {
        // A reader of its own: it sees what the last save wrote.
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* s = nullptr;
        if (opened == SQLITE_OK)
            sqlite3_busy_timeout(db, 5000);  // as the context's own connection waits
        const bool read = opened == SQLITE_OK
                          && sqlite3_prepare_v2(db, plan->sql.constData(), int(plan->sql.size()), &s, nullptr) == SQLITE_OK
                          && plan->readRows(s);
        // Copied before the connection closes, because the message belongs to it.
        const QString error = read ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
        // Finalized first, as sqlite3_close refuses a connection with open statements. Both calls
        // accept null, which covers a failed open or prepare.
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (!read)
            throw StoreError(StoreError::fetchFailed, error);
        return plan->result;
    };
}

} // namespace ovik
