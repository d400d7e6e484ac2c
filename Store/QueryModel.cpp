/*
 * Keeps a list model in step with a fetch request. A change signal from the context that touches
 * this model runs the fetch again, and the difference between old and new result is applied as row
 * removals, moves and insertions, so views keep their place instead of being reset. The rows are
 * plain pointers to objects the context owns.
 */
#include "Store/QueryModel.h"

#include "Core/TraceLog.h"
#include "Store/ModelContext.h"
#include "Store/Schema.h"
#include "Store/StoreError.h"
#include "Store/StoredObject.h"

#include <QSet>

namespace ovik {

QueryModel::QueryModel(ModelContext* context, const ModelInfo& model, FetchRequest request, QObject* parent)
    : QAbstractListModel(parent), m_context(context), m_model(&model), m_request(std::move(request))
{
    if (context) {
        connect(context, &ModelContext::objectsChanged, this, [this](quint32 mask) {
            // One bit per model: schema index 3 is tested with 1 << 3 = 8, so changes to other
            // models cost no fetch.
            if (mask & (1u << m_model->index))
                refresh();
        });
        // The context owns the objects: when it goes, the list empties.
        connect(context, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_objects.clear();
            endResetModel();
            emit countChanged();
        });
        // Nobody watches the rows yet: the first result is taken whole,
        // without a signal per row.
        try {
            m_objects = context->fetch(model, m_request);
        } catch (const StoreError& error) {
            trace(QStringLiteral("store: live query of %1 failed: %2").arg(QString::fromLatin1(model.name), error.message()));
        }
    }
}

QueryModel::~QueryModel() = default;

void QueryModel::setRequest(FetchRequest request)
{
    // The new request is kept even if its fetch fails; the old rows then stay until a later
    // refresh succeeds.
    m_request = std::move(request);
    refresh();
}

StoredObject* QueryModel::objectAt(int row) const
{
    return row >= 0 && row < m_objects.size() ? m_objects[row] : nullptr;
}

QObject* QueryModel::get(int row) const
{
    return objectAt(row);
}

void QueryModel::refresh()
{
    if (!m_context)
        return;
    QList<StoredObject*> fresh;
    try {
        fresh = m_context->fetch(*m_model, m_request);
    } catch (const StoreError& error) {
        trace(QStringLiteral("store: live query of %1 failed: %2").arg(QString::fromLatin1(m_model->name), error.message()));
        // A failed fetch leaves the current rows as they are rather than emptying the list.
        return;
    }
    apply(fresh);
}

void QueryModel::apply(const QList<StoredObject*>& fresh)
{
    const int oldCount = int(m_objects.size());
    // Rows that left the result, from the bottom up.
    const QSet<StoredObject*> keep(fresh.begin(), fresh.end());
    // Going upwards, a removal shifts only rows already visited.
    for (int row = int(m_objects.size()) - 1; row >= 0; --row) {
        if (keep.contains(m_objects[row]))
            continue;
        beginRemoveRows({}, row, row);
        m_objects.removeAt(row);
        endRemoveRows();
    }
    // Then insertions and moves into the new order.
    QSet<StoredObject*> present(m_objects.begin(), m_objects.end());
    // After each pass, rows 0 to `row` match `fresh`. With rows a, b, c and a fresh result c, a,
    // d: b was removed above, c moves from row 1 to row 0, a is then in place, and d is inserted
    // at row 2.
    for (int row = 0; row < fresh.size(); ++row) {
        StoredObject* wanted = fresh[row];
        if (row < m_objects.size() && m_objects[row] == wanted)
            continue;
        if (present.contains(wanted)) {
            // Earlier rows are settled, so the search starts at `row`, and the object is found
            // further down. Every move therefore goes upwards, where the destination passed to
            // beginMoveRows() equals the final row. This relies on `fresh` holding no object
            // twice.
            const int from = int(m_objects.indexOf(wanted, row));
            beginMoveRows({}, from, from, {}, row);
            m_objects.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_objects.insert(row, wanted);
            present.insert(wanted);
            endInsertRows();
        }
    }
    // A changed value may leave the order alone, and the fetch doesn't tell which object changed,
    // so all rows are announced.
    if (!m_objects.isEmpty())
        emit dataChanged(index(0), index(int(m_objects.size()) - 1));
    if (oldCount != m_objects.size())
        emit countChanged();
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_objects.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    StoredObject* object = objectAt(index.row());
    if (!object || !index.isValid())
        return {};
    if (role == ObjectRole)
        return QVariant::fromValue<QObject*>(object);
    // Reverses the numbering of roleNames(): ObjectRole + 1 is property 0, ObjectRole + 2 is
    // property 1.
    const int property = role - ObjectRole - 1;
    if (property >= 0 && property < m_model->properties.size())
        return object->value(property);
    return {};
}

QHash<int, QByteArray> QueryModel::roleNames() const
{
    QHash<int, QByteArray> names;
    names.insert(ObjectRole, "object");
    for (int i = 0; i < m_model->properties.size(); ++i)
        names.insert(ObjectRole + 1 + i, m_model->properties[i].name);
    return names;
}

} // namespace ovik
