/*
 * Keeps a live query of stored chat turns on the current container and turns its newest rows into
 * maps for a view. The constructor and containerChanged both run follow, which rebuilds the query;
 * the query's row signals are then passed on as changed, after which entries and count read it
 * afresh.
 */
#include "App/Notch/NotchChatLog.h"

#include "App/AppServices.h"
#include "Store/ChatLogEntry.h"
#include "Store/ModelContainer.h"
#include "Store/QueryModel.h"

#include <QVariantMap>

namespace ovik {

NotchChatLog::NotchChatLog(QObject* parent) : QObject(parent)
{
    connect(&AppServices::shared(), &AppServices::containerChanged, this, &NotchChatLog::follow);
    follow();
}

NotchChatLog::~NotchChatLog() = default;

void NotchChatLog::follow()
{
    // The old query goes first, and its connections with it, so with no container the log reads as
    // empty.
    m_query.reset();
    ModelContainer* container = AppServices::shared().container();
    if (container) {
        m_query = std::make_unique<Query<ChatLogEntry>>(
            container->mainContext(),
            FetchDescriptor<ChatLogEntry>(Predicate(), {{QStringLiteral("createdAt"), SortOrder::Forward}}));
        connect(m_query.get(), &QueryModel::countChanged, this, &NotchChatLog::changed);
        connect(m_query.get(), &QAbstractItemModel::dataChanged, this, &NotchChatLog::changed);
        connect(m_query.get(), &QAbstractItemModel::rowsMoved, this, &NotchChatLog::changed);
    }
    emit changed();
}

int NotchChatLog::count() const
{
    return m_query ? m_query->count() : 0;
}

QVariantList NotchChatLog::entries() const
{
    QList<Turn> all;
    if (m_query) {
        for (StoredObject* object : m_query->objects()) {
            const auto* entry = static_cast<const ChatLogEntry*>(object);
            all.append({entry->roleRaw(), entry->text()});
        }
    }
    return lastTurns(all);
}

QVariantList NotchChatLog::lastTurns(const QList<Turn>& all)
{
    QVariantList list;
    // With 100 turns the loop starts at 60; with 10, the difference of -30 is raised to 0.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - shown); i < all.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("text"), all[i].text},
                                {QStringLiteral("isUser"), all[i].role == QLatin1String("user")}});
    return list;
}

} // namespace ovik
