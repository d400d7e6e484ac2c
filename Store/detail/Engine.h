#pragma once

// The SQLite engine behind ModelContext. Private to Store.

#include "Store/ModelContext.h"
#include "Store/Schema.h"
#include "Store/StoredObject.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ovik {

class Checkpointer;
struct MemberValuesPlan;

class ModelContextEngine {
public:
    struct Table {
        const ModelInfo* info = nullptr;
        QByteArray name;          // quoted table name
        QByteArray selectColumns; // id, attributes, [_owner], to-one columns
        int ownerColumn = -1;     // index in selectColumns, or -1
        QList<int> toOneColumns;  // per relationship, -1 for to-many
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* update = nullptr;
        sqlite3_stmt* remove = nullptr;
        sqlite3_stmt* selectById = nullptr;
        sqlite3_stmt* selectByOwner = nullptr;
        sqlite3_stmt* removeByOwner = nullptr;
        qint64 nextRow = 1;
        qint64 savedNextRow = 1;
        QHash<qint64, StoredObject*> live; // the identity map
        int pending = 0;                   // inserted, written or deleted objects
        QSet<qint64> deletedRows;          // saved rows deleted but not yet saved
        // Saved owners whose saved members of this model (not loaded) are
        // deleted by the next save; reads leave those rows out meanwhile.
        QSet<qint64> emptiedOwners;
    };
    // A to-one relationship pointing at a model, with its nullify statement.
    struct IncomingRef {
        int sourceModel;
        int relationship;
        sqlite3_stmt* nullify;
    };

    ModelContextEngine(sqlite3* db, QString path, bool inMemory);
    ~ModelContextEngine();

    void setUp(); // schema, statements, counters; throws StoreError

    // Object lifecycle.
    void insert(StoredObject* object);
    void remove(StoredObject* object);
    void markDirty(StoredObject* object);
    void noteChange(int model);
    void save();
    bool hasChanges() const;

    // Reads.
    QList<StoredObject*> fetch(const ModelInfo& model, const FetchRequest& request);
    int fetchCount(const ModelInfo& model, const FetchRequest& request);
    QList<StoredObject*> withoutMembers(const ModelInfo& model, const QList<StoredObject*>& objects,
                                        const QString& relationship, const Predicate& members);
    QList<QList<QVariantList>> memberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                            const QString& relationship, const QStringList& properties);
    std::function<QList<QList<QVariantList>>()> memberValuesLater(const ModelInfo& model,
                                                                  const QList<StoredObject*>& objects,
                                                                  const QString& relationship,
                                                                  const QStringList& properties);
    MemberValuesPlan planMemberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                      const QString& relationship, const QStringList& properties);
    void removeMembers(const ModelInfo& model, const QList<StoredObject*>& owners, const QString& relationship);
    StoredObject* objectForRow(int model, qint64 row);
    void loadToMany(StoredObject* object, int relationship);
    StoredObject* resolveToOne(StoredObject* object, int relationship);
    StoredObject* liveOwner(const StoredObject* object) const;

    ModelContext* q = nullptr;
    sqlite3* db;
    QString path;
    bool inMemory;
    std::vector<Table> tables;
    std::vector<QList<IncomingRef>> incoming; // per target model
    QList<StoredObject*> inserted;
    QList<StoredObject*> dirty;
    QList<StoredObject*> deleted;
    std::vector<StoredObject*> graveyard;
    quint32 changedMask = 0;
    bool notifyScheduled = false;
    QHash<QByteArray, sqlite3_stmt*> statementCache;
    // Per model and to-many relationship, the saved rows without a saved
    // member, as of the last save (cleared by every save).
    QHash<QPair<int, int>, QSet<qint64>> bareOwners;
    sqlite3_stmt* saveCounter = nullptr;
    std::unique_ptr<Checkpointer> checkpointer;

    sqlite3_stmt* prepare(const QByteArray& sql) const; // throws StoreError
    sqlite3_stmt* cached(const QByteArray& sql);
    void exec(const char* sql) const; // throws StoreError
    QString lastError() const;
    StoredObject* materialize(Table& table, sqlite3_stmt* statement);
    // The to-many relationship `relationship` of `model`; throws
    // StoreError(invalidDescriptor) for a name that is none.
    int toManyIndex(const ModelInfo& model, const QString& relationship) const;
    // The saved rows of objects of `table` written or deleted since the last
    // save: the file's copy of them is not theirs any more.
    QSet<qint64> changedRows(const Table& table) const;
    // The owners (rows) whose saved members of `table` reads leave out: the
    // owners deleted and those emptied, both not yet saved.
    QSet<qint64> goneOwners(const Table& table) const;
    // The saved owners among `table`'s owners of members written or deleted
    // since the last save: their lists may have changed without being loaded.
    QSet<qint64> ownersOfChangedMembers(const Table& memberTable);
    void bindRow(const Table& table, const StoredObject* object, sqlite3_stmt* statement, int first) const;
    void step(sqlite3_stmt* statement, const char* what) const;
    void bury(StoredObject* object);
    void flushNotifications();
};

} // namespace ovik
