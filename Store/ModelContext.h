#pragma once

#include "Store/Predicate.h"
#include "Store/Schema.h"
#include "Store/StoredObject.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace ovik {

class ModelContextEngine;

// The one context of a store, used on the main thread only. It keeps one
// object per stored row (the identity map), the pending insertions, writes
// and deletions, and makes them durable in one transaction on save().
//
// Reads see pending changes: fetch() and fetchCount() include inserted and
// changed objects that match and leave out deleted ones, as do the live
// queries built on them (QueryModel).
class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override;

    // Adds a new object and the new objects it reaches through relationships.
    // The context takes ownership. Inserting an object twice does nothing.
    template <typename T>
    T* insert(T* object)
    {
        insertObject(object);
        return object;
    }
    void insertObject(StoredObject* object);

    // Deletes an object, applying the delete rules: the members of its
    // cascading relationships go with it, and objects that pointed to it
    // through a to-one relationship point to nothing.
    void remove(StoredObject* object);

    // Makes every pending change durable; when this returns, the changes
    // survive a crash. Throws StoreError (and leaves the changes pending, to
    // be saved again) when the transaction fails; the failure is traced.
    void save();
    bool hasChanges() const;

    template <typename T>
    QList<T*> fetch(const FetchDescriptor<T>& descriptor)
    {
        return StoredObject::castList<QList<T*>>(fetch(T::staticModelInfo(), descriptor));
    }
    QList<StoredObject*> fetch(const ModelInfo& model, const FetchRequest& request);

    template <typename T>
    int fetchCount(const FetchDescriptor<T>& descriptor)
    {
        return fetchCount(T::staticModelInfo(), descriptor);
    }
    int fetchCount(const ModelInfo& model, const FetchRequest& request);

    // Those of `objects` (all of model T, in that order) whose to-many
    // relationship named `relationship` has no members that match `members`
    // (a predicate over the members' model; all of them by default), as
    // their lists in memory would say, pending changes included; asked of
    // the file in one query for the lists not loaded, whose members stay
    // unloaded. Throws StoreError(invalidDescriptor) for a name that is no
    // to-many relationship of T, or a predicate its members' model cannot
    // answer.
    template <typename T>
    QList<T*> withoutMembers(const QList<T*>& objects, const QString& relationship,
                             const Predicate& members = Predicate())
    {
        return StoredObject::castList<QList<T*>>(withoutMembers(
            T::staticModelInfo(), QList<StoredObject*>(objects.begin(), objects.end()), relationship, members));
    }
    QList<StoredObject*> withoutMembers(const ModelInfo& model, const QList<StoredObject*>& objects,
                                        const QString& relationship, const Predicate& members = Predicate());

    // For each of `objects` (all of model T, in that order), the values of
    // `properties` (attributes of the members' model, in that order) of each
    // member of its to-many relationship named `relationship`, in the list's
    // order: as the lists in memory would say, pending changes included;
    // asked of the file in one query for the lists not loaded, whose members
    // stay unloaded. Throws StoreError(invalidDescriptor) for a name that is
    // no to-many relationship of T, or no attribute of its members.
    template <typename T>
    QList<QList<QVariantList>> memberValues(const QList<T*>& objects, const QString& relationship,
                                            const QStringList& properties)
    {
        return memberValues(T::staticModelInfo(), QList<StoredObject*>(objects.begin(), objects.end()), relationship,
                            properties);
    }
    QList<QList<QVariantList>> memberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                            const QString& relationship, const QStringList& properties);
    // The same answer, with the file's part asked later: the lists in
    // memory are read now, and the function returned (to be called once,
    // on any thread) asks the file through a connection of its own, as the
    // last save left it, and throws StoreError when it cannot.
    template <typename T>
    std::function<QList<QList<QVariantList>>()> memberValuesLater(const QList<T*>& objects,
                                                                  const QString& relationship,
                                                                  const QStringList& properties)
    {
        return memberValuesLater(T::staticModelInfo(), QList<StoredObject*>(objects.begin(), objects.end()),
                                 relationship, properties);
    }
    std::function<QList<QList<QVariantList>>()> memberValuesLater(const ModelInfo& model,
                                                                  const QList<StoredObject*>& objects,
                                                                  const QString& relationship,
                                                                  const QStringList& properties);

    // Deletes every member of the to-many relationship named `relationship`
    // of each of `owners` (all of model T), as remove() would one by one,
    // and leaves their lists empty: the members in memory go as remove()
    // takes them; the saved ones not loaded are deleted by the next save
    // without being loaded, and reads leave them out meanwhile. Throws
    // StoreError(invalidDescriptor) for a name that is no to-many
    // relationship of T, or whose members have relationships of their own or
    // are pointed at (their delete rules need them loaded).
    template <typename T>
    void removeMembers(const QList<T*>& owners, const QString& relationship)
    {
        removeMembers(T::staticModelInfo(), QList<StoredObject*>(owners.begin(), owners.end()), relationship);
    }
    void removeMembers(const ModelInfo& model, const QList<StoredObject*>& owners, const QString& relationship);

    // The object for a persistent identifier; none when no such object exists
    // (or it is deleted).
    StoredObject* model(const PersistentIdentifier& id);
    template <typename T>
    T* model(const PersistentIdentifier& id)
    {
        StoredObject* object = model(id);
        return object && &object->modelInfo() == &T::staticModelInfo() ? static_cast<T*>(object) : nullptr;
    }

    bool isInMemory() const;
    QString filePath() const;
    // Frees the file's pages kept in memory after a read that went through
    // much of the file; later reads load what they need again. Objects and
    // pending changes stay.
    void releaseCachedPages();

signals:
    // Objects of the models in `modelMask` (bit = schema index) were inserted,
    // written, deleted or saved. Emitted once per turn of the event loop for
    // all changes made in it.
    void objectsChanged(quint32 modelMask);
    void didSave();

private:
    friend class ModelContainer;
    friend class StoredObject;
    friend class ModelContextEngine;
    explicit ModelContext(std::unique_ptr<ModelContextEngine> engine);

    std::unique_ptr<ModelContextEngine> d;
};

} // namespace ovik
