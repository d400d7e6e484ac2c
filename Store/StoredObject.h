#pragma once

#include "Store/Observation.h"
#include "Store/Schema.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <vector>

namespace ovik {

class ModelContext;

// Base of every stored model. A stored object keeps its values in typed
// fields of its class (its backing data); each persisted property has an
// observed getter, which registers the read (see Observation.h), and a setter
// that always notifies: it emits the property's own change signal and
// `propertyWritten`, even when the new value equals the old one.
//
// Identity: within a context there is exactly one object per stored row, so
// two pointers denote the same stored object exactly when they are equal.
//
// Lifetime: an object that was never inserted belongs to its creator (and
// deletes the never-inserted objects it owns through cascading
// relationships). Once inserted, the context owns it until the context is
// destroyed; a deleted object stays valid (and reports isDeleted()) so that
// pointers held elsewhere never dangle.
class StoredObject : public QObject {
    Q_OBJECT
public:
    ~StoredObject() override;

    const ModelInfo& modelInfo() const { return *m_info; }
    // Valid from insertion on.
    PersistentIdentifier persistentModelID() const { return {m_row > 0 ? m_info->index : -1, m_row}; }
    // The context the object belongs to; none before insertion and after its
    // deletion has been saved.
    ModelContext* modelContext() const;
    bool isDeleted() const;
    // Inserted, written or deleted since the last save.
    bool hasChanges() const;

    // Observed read of an attribute, by index in modelInfo().properties or by name.
    QVariant value(int property) const;
    QVariant value(QStringView name) const;

signals:
    // Every write; `property` is the attribute's index, or the number of
    // attributes plus the relationship's index for a relationship.
    void propertyWritten(int property);

protected:
    explicit StoredObject(const ModelInfo& info);
    // Passed to the constructor that the store uses to load a saved row: it
    // skips the initial values, which the row's values replace.
    struct Materialize {};

    void access(int property) const
    {
        if (detail::currentObservationScope)
            recordObservedRead(this, property);
    }
    // After a write of `property` (attribute index, or attributes plus
    // relationship index): marks the object changed and notifies.
    void didWrite(int property);
    // Emits the typed change signal of `property`; each model implements it.
    virtual void emitPropertyChanged(int property) = 0;

    // Relationships, by index in modelInfo().relationships. Reads load
    // unfetched members from the store on first use.
    QList<StoredObject*> toMany(int relationship) const;
    void setToMany(int relationship, const QList<StoredObject*>& items);
    void appendToMany(int relationship, StoredObject* item);
    void removeFromToMany(int relationship, StoredObject* item);
    StoredObject* toOne(int relationship) const;
    void setToOne(int relationship, StoredObject* target);

    template <typename List>
    static List castList(const QList<StoredObject*>& items)
    {
        List result;
        result.reserve(items.size());
        for (StoredObject* item : items)
            result.append(static_cast<typename List::value_type>(item));
        return result;
    }

private:
    friend class ModelContext;
    friend class ModelContextEngine;

    enum class State : quint8 { Detached, Inserted, Clean, Dirty, Deleted, Gone };
    struct Slot {
        QList<StoredObject*> items; // to-many members
        StoredObject* target = nullptr; // to-one target once resolved
        qint64 targetRow = 0;       // to-one target row while unresolved
        bool loaded = true;         // to-many members fetched / to-one target resolved
    };

    qint64 ownerRow() const;
    void adoptMember(int relationship, StoredObject* member);
    void membersChanged(int relationship);

    const ModelInfo* m_info;
    ModelContext* m_context = nullptr;
    qint64 m_row = 0;
    State m_state = State::Detached;
    StoredObject* m_owner = nullptr; // owning object of a to-many membership, when known
    qint64 m_ownerRow = 0;           // owner row as loaded from the store
    mutable std::vector<Slot> m_slots;
};

} // namespace ovik
