#pragma once

#include "Store/Predicate.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace ovik {

class ModelContext;
class StoredObject;
struct ModelInfo;

// A live query for the views: the objects of one model that match a
// predicate, sorted and limited as the request says. It fetches again (in the
// next turn of the event loop, once for many changes) whenever objects of its
// model are inserted, written, deleted or saved, and reports the difference
// as row removals, insertions and moves, plus dataChanged for the rows kept.
//
// Roles: "object" (the StoredObject) and one role per attribute, named after
// the attribute.
class QueryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    QueryModel(ModelContext* context, const ModelInfo& model, FetchRequest request, QObject* parent = nullptr);
    ~QueryModel() override;

    const FetchRequest& request() const { return m_request; }
    void setRequest(FetchRequest request);

    int count() const { return int(m_objects.size()); }
    const QList<StoredObject*>& objects() const { return m_objects; }
    StoredObject* objectAt(int row) const;
    Q_INVOKABLE QObject* get(int row) const;

    // Fetches now instead of waiting for the next turn of the event loop.
    void refresh();

    static constexpr int ObjectRole = Qt::UserRole + 1;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void apply(const QList<StoredObject*>& fresh);

    QPointer<ModelContext> m_context;
    const ModelInfo* m_model;
    FetchRequest m_request;
    QList<StoredObject*> m_objects;
};

// The same, typed by the model it lists.
template <typename T>
class Query : public QueryModel {
public:
    explicit Query(ModelContext* context, FetchDescriptor<T> descriptor = {}, QObject* parent = nullptr)
        : QueryModel(context, T::staticModelInfo(), std::move(descriptor), parent)
    {
    }
    T* at(int row) const { return static_cast<T*>(objectAt(row)); }
    QList<T*> items() const
    {
        QList<T*> list;
        list.reserve(objects().size());
        for (StoredObject* object : objects())
            list.append(static_cast<T*>(object));
        return list;
    }
};

} // namespace ovik
