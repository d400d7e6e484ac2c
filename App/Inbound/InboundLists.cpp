/*
 * Feeds the inbound QML views from the store and decides which single proposal a toast shows. Two
 * live queries report changes, and every reported change rebuilds the plain lists from scratch, so
 * views see one listsChanged per pass. The toast side takes a list in the order given, picks the
 * first entry that is open, young enough and not dismissed, and runs one timer for it. A dismissal
 * goes back through the same choice, which moves the toast on to the next candidate or empties it.
 */
#include "App/Inbound/InboundLists.h"

#include "App/AppServices.h"
#include "Core/Clock.h"
#include "Store/ActionProposal.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/QueryModel.h"
#include "Store/ReplyProposal.h"

#include <QQmlEngine>

namespace ovik {

InboundLists::InboundLists(QObject* parent) : QObject(parent) {}

InboundLists::~InboundLists() = default;

void InboundLists::setContext(ModelContext* context)
{
    m_context = context;
    if (m_complete)
        rebuild();
}

void InboundLists::componentComplete()
{
    m_complete = true;
    // A context set earlier wins; the hub's main context is only the fallback. With neither, the
    // lists stay empty.
    if (!m_context && AppServices::shared().container())
        m_context = AppServices::shared().container()->mainContext();
    rebuild();
}

void InboundLists::rebuild()
{
    // The old queries go first. Their connections end with them, so no signal from a previous
    // context can reach recompute.
    m_waiting.reset();
    m_replies.reset();
    if (m_context) {
        const SortDescriptor newest{QStringLiteral("createdAt"), SortOrder::Reverse};
        const Field state(QStringLiteral("stateRaw"));
        m_waiting = std::make_unique<Query<ActionProposal>>(
            m_context, FetchDescriptor<ActionProposal>(state == QStringLiteral("proposed") || state == QStringLiteral("failed"),
                                                       {newest}));
        m_replies = std::make_unique<Query<ReplyProposal>>(
            m_context, FetchDescriptor<ReplyProposal>(state == QStringLiteral("proposed")));
        for (QueryModel* model : {m_waiting.get(), m_replies.get()}) {
            connect(model, &QAbstractItemModel::rowsInserted, this, &InboundLists::recompute);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &InboundLists::recompute);
            connect(model, &QAbstractItemModel::rowsMoved, this, &InboundLists::recompute);
            // A proposal that goes from proposed to failed still matches the waiting query, so no
            // row leaves; it must drop out of m_fresh all the same.
            connect(model, &QAbstractItemModel::dataChanged, this, &InboundLists::recompute);
            connect(model, &QAbstractItemModel::modelReset, this, &InboundLists::recompute);
        }
    }
    recompute();
}

void InboundLists::recompute()
{
    m_proposals.clear();
    m_fresh.clear();
    m_replyCount = 0;
    if (m_waiting) {
        for (StoredObject* object : m_waiting->objects()) {
            auto* proposal = static_cast<ActionProposal*>(object);
            // Keeps the QML engine's garbage collector from deleting a stored object.
            QQmlEngine::setObjectOwnership(proposal, QQmlEngine::CppOwnership);
            m_proposals.append(QVariant::fromValue(proposal));
            if (proposal->stateRaw() == QLatin1String("proposed"))
                m_fresh.append(QVariant::fromValue(proposal));
        }
    }
    if (m_replies)
        m_replyCount = int(m_replies->objects().size());
    emit listsChanged();
}

// ---- the toast ------------------------------------------------------------------

ProposalToastController::ProposalToastController(QObject* parent) : QObject(parent) {}

ProposalToastController::~ProposalToastController()
{
    if (m_timer)
        m_timer->cancel();
}

ActionProposal* ProposalToastController::current() const
{
    return m_current.data();
}

void ProposalToastController::setProposals(const QVariantList& proposals)
{
    m_proposals = proposals;
    emit proposalsChanged();
    refresh();
}

void ProposalToastController::close()
{
    if (m_current)
        dismiss(m_currentUid);
}

void ProposalToastController::dismiss(const QUuid& uid)
{
    m_dismissed.insert(uid);
    refresh();
}

void ProposalToastController::refresh()
{
    const QDateTime now = Clock::shared().now();
    ActionProposal* next = nullptr;
    for (const QVariant& value : m_proposals) {
        auto* proposal = qobject_cast<ActionProposal*>(value.value<QObject*>());
        if (!proposal || proposal->stateRaw() != QLatin1String("proposed") || m_dismissed.contains(proposal->uid()))
            continue;
        // The limit is 90 * 1000 = 90000 ms: an age of 89999 ms still shows, 90000 does not.
        if (proposal->createdAt().msecsTo(now) >= qint64(maxAgeSeconds * 1000))
            continue;
        next = proposal;
        break;
    }
    const QUuid nextUid = next ? next->uid() : QUuid();
    // An unchanged choice returns here, so a refresh does not restart the running 15 seconds.
    if (nextUid == m_currentUid && next == m_current.data())
        return;
    // The shown one leaves for good when another takes its place.
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (!m_currentUid.isNull())
        m_dismissed.insert(m_currentUid);
    m_current = next;
    m_currentUid = nextUid;
    if (next) {
        m_timer = Clock::shared().after(showSeconds, this, [this, uid = nextUid] {
            // The handle is cleared before dismiss, because dismiss runs refresh, which cancels a
            // timer that is still set.
            m_timer.reset();
            if (m_currentUid == uid)
                dismiss(uid);
        });
    }
    emit currentChanged();
}

} // namespace ovik
