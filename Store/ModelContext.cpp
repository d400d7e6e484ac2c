/*
 * Forwards the context's public calls to the engine it owns, which does the work and holds the
 * database handle, the path and the in-memory flag. The two point at each other: the context owns
 * the engine, and the engine keeps a plain pointer back that is set during construction.
 */
#include "Store/ModelContext.h"

#include "Store/detail/Engine.h"

#include <sqlite3.h>

namespace ovik {

// The engine arrives with its database open and set up, but without a context until `q` is set
// here; nothing that needs `q` may run on it earlier.
ModelContext::ModelContext(std::unique_ptr<ModelContextEngine> engine) : d(std::move(engine))
{
    d->q = this;
}

// Defaulted here because unique_ptr needs the complete engine type to delete it. The engine goes
// before the QObject base emits destroyed(), so a slot on that signal must not call back into the
// store.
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

QList<StoredObject*> ModelContext::withoutMembers(const ModelInfo& model, const QList<StoredObject*>& objects,
                                                  const QString& relationship, const Predicate& members)
{
    return d->withoutMembers(model, objects, relationship, members);
}

QList<QList<QVariantList>> ModelContext::memberValues(const ModelInfo& model, const QList<StoredObject*>& objects,
                                                     const QString& relationship, const QStringList& properties)
{
    return d->memberValues(model, objects, relationship, properties);
}

std::function<QList<QList<QVariantList>>()> ModelContext::memberValuesLater(const ModelInfo& model,
                                                                           const QList<StoredObject*>& objects,
                                                                           const QString& relationship,
                                                                           const QStringList& properties)
{
    return d->memberValuesLater(model, objects, relationship, properties);
}

void ModelContext::removeMembers(const ModelInfo& model, const QList<StoredObject*>& owners,
                                 const QString& relationship)
{
    d->removeMembers(model, owners, relationship);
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

void ModelContext::releaseCachedPages()
{
    // Asks SQLite to give back what memory it can from this connection; the count it returns is
    // not needed.
    sqlite3_db_release_memory(d->db);
}

} // namespace ovik
