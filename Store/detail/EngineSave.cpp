// Changes to objects and making them durable: insert, write, delete with
// the delete rules, and save in one transaction.
#include "Core/TraceLog.h"
#include "Store/StoreError.h"
#include "Store/detail/Engine.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/resource.h>
#include <sys/statvfs.h>

namespace ovik {

// Parameters go in one fixed order: properties, then the owner if the model has one, then the
// to-one relationships. save() uses it for both statements, which must list their columns the same
// way. With three properties, an owner and one to-one, an insert (first = 2, the row number at 1)
// fills 2-4, 5 and 6; an update (first = 1) fills 1-3, 4 and 5, leaving 6 for the row number.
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
        // A loaded slot is answered by its pointer, an unloaded one by the row number it holds, so
        // an object can be written without fetching its targets. Row 0 means no target and is
        // stored as NULL.
        const qint64 row = slot.loaded ? (slot.target ? slot.target->m_row : 0) : slot.targetRow;
        row > 0 ? sqlite3_bind_int64(s, i, row) : sqlite3_bind_null(s, i);
        ++i;
    }
}

// Gathers changes as one bit per model, so many changes in one turn of the event loop end in a
// single objectsChanged. Changes to models 0 and 3 give the mask 1 + 8 = 9.
void ModelContextEngine::noteChange(int model)
{
    changedMask |= 1u << model;
    if (notifyScheduled)
        return;
    notifyScheduled = true;
    // Queued, so listeners run from the event loop and not in the middle of an insert or remove
    // that is still updating its lists.
    QMetaObject::invokeMethod(q, [this] { flushNotifications(); }, Qt::QueuedConnection);
}

void ModelContextEngine::flushNotifications()
{
    // The flag and the mask are reset before the signal, so a listener that changes objects
    // schedules a new round and its bits are not lost.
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
    // Only a Clean object is queued and counted. An Inserted one will be written whole anyway, a
    // Dirty one is queued already, and a Deleted one must not come back. The notification below
    // goes out in each of these cases.
    if (object->m_state == StoredObject::State::Clean) {
        object->m_state = StoredObject::State::Dirty;
        dirty.append(object);
        ++tables[size_t(object->m_info->index)].pending;
    }
    noteChange(object->m_info->index);
}

// Takes in a detached object and, by recursion, the detached objects its loaded relationships
// reach. The state is set before the relationships are walked, so a cycle ends when it comes back
// to an object that is no longer Detached.
void ModelContextEngine::insert(StoredObject* object)
{
    if (!object || object->m_state != StoredObject::State::Detached)
        return;
    Q_ASSERT_X(QThread::currentThread() == q->thread(), "ModelContext", "stored objects live on the main thread");
    Table& t = tables[size_t(object->m_info->index)];
    // The row number is given out here and not by the store, so other objects can refer to this
    // one before anything is saved. save() writes the counter along with the rows.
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
            // A target must be inserted too, so that bindRow() has a row number to write for the
            // reference.
            insert(slot.target);
        }
    }
}

// Takes the object out of the live table and clears its context, after which markDirty() and
// remove() ignore it. The object is not freed here; its pointer moves to the graveyard.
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
    // An object already Deleted or Gone ends the call, which also stops cascades that lead back to
    // where they began.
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
        // The object stays in `live` until save() has committed; deletedRows marks its row in the
        // meantime.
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
            // Properties and relationships share one numbering, properties first: with four
            // properties, relationship 1 is reported as index 5.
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
                // The list is a copy because remove() can bury a member, which changes `live`
                // during the loop.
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
            // save() cascades in SQL only for to-many relationships, so a to-one target has to be
            // removed as an object here.
            remove(target);
        }
    }

    // Objects in memory that point to it point to nothing.
    for (const IncomingRef& ref : std::as_const(incoming[size_t(model.index)])) {
        const Table& source = tables[size_t(ref.sourceModel)];
        for (StoredObject* other : source.live) {
            StoredObject::Slot& slot = other->m_slots[size_t(ref.relationship)];
            // An unloaded slot is compared by row number, so no target has to be fetched to find
            // the reference.
            const bool points = slot.loaded ? slot.target == object : slot.targetRow == object->m_row;
            if (!points)
                continue;
            slot.target = nullptr;
            slot.targetRow = 0;
            // Loaded with a null target means known to point to nothing; bindRow() then writes
            // NULL.
            slot.loaded = true;
            const int index = int(source.info->properties.size()) + ref.relationship;
            markDirty(other);
            other->emitPropertyChanged(index);
            emit other->propertyWritten(index);
        }
    }
}

// Empties to-many lists without loading their members. Lists already in memory go member by member
// through remove(); for the others the owner's row is recorded and save() deletes the members with
// one statement per table.
void ModelContextEngine::removeMembers(const ModelInfo& model, const QList<StoredObject*>& owners,
                                       const QString& relationship)
{
    const int r = toManyIndex(model, relationship);
    Table& members = tables[size_t(model.relationships[r].targetModel)];
    const ModelInfo& memberModel = *members.info;
    // Members that other objects point to, or that own objects of their
    // own, go only through remove(), loaded.
    if (!memberModel.relationships.isEmpty() || !incoming[size_t(memberModel.index)].isEmpty())
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("the members of %1.%2 cannot go without being loaded")
                             .arg(QString::fromLatin1(model.name), relationship));
    Q_ASSERT_X(QThread::currentThread() == q->thread(), "ModelContext", "stored objects live on the main thread");
    QSet<qint64> unloaded;
    QList<StoredObject*> emptied;
    for (StoredObject* owner : owners) {
        if (!owner || owner->m_info != &model || owner->m_context != q || owner->isDeleted())
            continue;
        StoredObject::Slot& slot = owner->m_slots[size_t(r)];
        // An Inserted owner has no row in the file yet, so its slot is the whole list even if not
        // marked loaded.
        if (slot.loaded || owner->m_state == StoredObject::State::Inserted) {
            // Copied, because remove() takes each member out of slot.items.
            const QList<StoredObject*> items = slot.items;
            for (StoredObject* member : items)
                remove(member);
        } else if (!unloaded.contains(owner->m_row)) {
            unloaded.insert(owner->m_row);
            // Reads answer for the list from memory from now on: empty.
            slot.items.clear();
            slot.loaded = true;
            members.emptiedOwners.insert(owner->m_row);
            // Counted so that hasChanges() is true even when no member is in memory; otherwise
            // save() would return early and the rows would stay.
            ++members.pending;
        }
        emptied.append(owner);
    }
    if (!unloaded.isEmpty()) {
        // Members loaded on their own (not through their owner's list) go
        // as remove() takes them; one moved to another owner stays.
        const QList<StoredObject*> live = members.live.values();
        for (StoredObject* member : live) {
            const auto state = member->m_state;
            if ((state == StoredObject::State::Clean || state == StoredObject::State::Dirty) && !member->m_owner
                && unloaded.contains(member->m_ownerRow))
                remove(member);
        }
        noteChange(memberModel.index);
    }
    // Signalled last, when all the lists are already empty.
    for (StoredObject* owner : std::as_const(emptied))
        owner->membersChanged(r);
}

// Relies on `pending` being kept in step by every change. An insert undone by remove() brings its
// count back to 0, so by itself it leaves nothing to save.
bool ModelContextEngine::hasChanges() const
{
    return std::any_of(tables.begin(), tables.end(), [](const Table& t) { return t.pending > 0; });
}

namespace {

// Less room than this on the store's disk counts as a full disk.
constexpr quint64 kLowSpaceBytes = 1024 * 1024;

// Whether the last failure of `db` was the file system's lack of room: a
// full disk, a quota, or the process's file-size limit (which SQLite reports
// as a plain write error).
bool isOutOfSpace(sqlite3* db)
{
    const int code = sqlite3_extended_errcode(db);
    // The low byte of an extended code is the primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    if ((code & 0xff) == SQLITE_FULL)
        return true;
    if ((code & 0xff) != SQLITE_IOERR)
        return false;
    const int error = sqlite3_system_errno(db);
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        return true;
    // The error number SQLite keeps is not always the write's own: look at
    // the disk and the file-size limit themselves.
    const char* name = sqlite3_db_filename(db, "main");
    // An in-memory or temporary database has no file name, so there is no disk to measure.
    if (!name || !*name)
        return false;
    const QFileInfo file(QString::fromUtf8(name));
    struct statvfs disk {};
    // Counts the blocks open to ordinary processes: 200 blocks of 4096 bytes are 819200, below
    // 1048576, and count as full; 256 blocks are exactly the limit and do not.
    if (::statvfs(QFile::encodeName(file.absolutePath()).constData(), &disk) == 0
        && quint64(disk.f_bavail) * quint64(disk.f_frsize) < kLowSpaceBytes)
        return true;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The limit holds for each file separately, so the larger of the database and its
        // write-ahead log decides, not their sum. With a limit of 10 MiB and a log of 9.5 MiB, 9.5
        // + 1 exceeds 10 and the answer is true.
        const qint64 largest = std::max(file.size(), QFileInfo(file.filePath() + QStringLiteral("-wal")).size());
        if (quint64(largest) + kLowSpaceBytes > quint64(limit.rlim_cur))
            return true;
    }
    return false;
}

} // namespace

// Writes all pending changes in one transaction. Object states and lists change only after the
// commit, so a failed save leaves them as they were and a later call can try the same changes
// again.
void ModelContextEngine::save()
{
    Q_ASSERT_X(QThread::currentThread() == q->thread(), "ModelContext", "stored objects live on the main thread");
    if (!hasChanges())
        return;
    // What was read of the file may change now.
    bareOwners.clear();
    try {
        // IMMEDIATE takes the write lock at once, so a busy store fails here, before any row is
        // written and with no transaction to roll back.
        exec("BEGIN IMMEDIATE");
    } catch (const StoreError& error) {
        trace(QStringLiteral("store: save failed: %1").arg(error.message()));
        throw StoreError(isOutOfSpace(db) ? StoreError::diskFull : StoreError::saveFailed, error.message());
    }
    try {
        // The saved members of emptied lists, as the file holds them before
        // this save: members moved into those lists since are written below.
        for (const Table& t : tables) {
            if (t.emptiedOwners.isEmpty())
                continue;
            QByteArray json = "[";
            // Owners 3 and 8 become "[3,8]". Passed as one parameter, the list lets the same
            // cached statement serve any number of owners.
            for (qint64 owner : t.emptiedOwners)
                json += (json.size() > 1 ? "," : "") + QByteArray::number(owner);
            json += ']';
            sqlite3_stmt* s = cached("DELETE FROM " + t.name + " WHERE _owner IN (SELECT value FROM json_each(?))");
            // SQLITE_TRANSIENT makes SQLite keep its own copy of the text, as `json` lasts only
            // for this pass of the loop.
            sqlite3_bind_text(s, 1, json.constData(), int(json.size()), SQLITE_TRANSIENT);
            step(s, "remove members");
        }
        for (StoredObject* object : std::as_const(inserted)) {
            if (object->m_state != StoredObject::State::Inserted)
                continue;
            const Table& t = tables[size_t(object->m_info->index)];
            sqlite3_bind_int64(t.insert, 1, object->m_row);
            bindRow(t, object, t.insert, 2);
            step(t.insert, "insert");
        }
        for (StoredObject* object : std::as_const(dirty)) {
            // An object removed after it was changed is still in this list, now Deleted, and is
            // skipped.
            if (object->m_state != StoredObject::State::Dirty)
                continue;
            const Table& t = tables[size_t(object->m_info->index)];
            bindRow(t, object, t.update, 1);
            // The row number is the last parameter; its position depends on the model's columns,
            // so it is taken from the statement.
            sqlite3_bind_int64(t.update, sqlite3_bind_parameter_count(t.update), object->m_row);
            step(t.update, "update");
        }
        // Deletes follow the updates: a member moved to another owner already has its new owner
        // written and is not taken by the cascade below.
        for (StoredObject* object : std::as_const(deleted)) {
            const ModelInfo& model = *object->m_info;
            const Table& t = tables[size_t(model.index)];
            for (const RelationshipInfo& rel : model.relationships) {
                if (rel.toMany && rel.rule == DeleteRule::Cascade) {
                    // Reaches members that were never loaded and so have no entry of their own in
                    // `deleted`.
                    sqlite3_stmt* s = tables[size_t(rel.targetModel)].removeByOwner;
                    sqlite3_bind_int64(s, 1, object->m_row);
                    step(s, "cascade");
                }
            }
            for (const IncomingRef& ref : std::as_const(incoming[size_t(model.index)])) {
                // Clears references held by rows that are not in memory; remove() has dealt with
                // the loaded ones.
                sqlite3_bind_int64(ref.nullify, 1, object->m_row);
                step(ref.nullify, "nullify");
            }
            sqlite3_bind_int64(t.remove, 1, object->m_row);
            step(t.remove, "delete");
        }
        for (const Table& t : tables) {
            // The counter is written in the same transaction as the rows, so the file never holds
            // rows from this save with an older counter.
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
        // Read before the rollback replaces them.
        const bool full = isOutOfSpace(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        trace(QStringLiteral("store: save failed: %1").arg(error.message()));
        throw StoreError(full ? StoreError::diskFull : StoreError::saveFailed, error.message());
    }

    // The commit has succeeded, so memory may now follow the file. The models touched are gathered
    // first and announced once the bookkeeping is done.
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
        if (!t.emptiedOwners.isEmpty())
            mask |= 1u << t.info->index;
        // Reset as a whole, since inserts, updates, deletes and emptied lists were all counted
        // here and all have been written.
        t.pending = 0;
        t.deletedRows.clear();
        t.emptiedOwners.clear();
        t.savedNextRow = t.nextRow;
    }
    for (int m = 0; m < int(tables.size()); ++m)
        if (mask & (1u << m))
            noteChange(m);
    // Emitted directly, so it arrives before the objectsChanged that noteChange() has queued for
    // this save.
    emit q->didSave();
}

} // namespace ovik
