#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovik {

class ActionProposal;
class ClockTimer;
class ModelContext;
class QueryModel;

// What the bell and the toast list, over live queries of the store's main
// context: `proposals`, the action proposals still open or whose acceptance
// failed (newest first); `fresh`, the open ones only (newest first, the
// toast's); `replyCount`, the drafted replies waiting for approval.
class InboundLists : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList proposals READ proposals NOTIFY listsChanged)
    Q_PROPERTY(QVariantList fresh READ fresh NOTIFY listsChanged)
    Q_PROPERTY(int replyCount READ replyCount NOTIFY listsChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY listsChanged)

public:
    explicit InboundLists(QObject* parent = nullptr);
    ~InboundLists() override;

    // The context to list; by default the main context of the hub's store.
    void setContext(ModelContext* context);

    QVariantList proposals() const { return m_proposals; }
    QVariantList fresh() const { return m_fresh; }
    int replyCount() const { return m_replyCount; }
    int waitingCount() const { return int(m_proposals.size()) + m_replyCount; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void listsChanged();

private:
    void rebuild();
    void recompute();

    ModelContext* m_context = nullptr;
    bool m_complete = false;
    std::unique_ptr<QueryModel> m_waiting;
    std::unique_ptr<QueryModel> m_replies;
    QVariantList m_proposals;
    QVariantList m_fresh;
    int m_replyCount = 0;
};

// Which proposal the toast shows: the newest open one that is younger than
// 90 seconds and not dismissed. A shown proposal is dismissed after 15
// seconds on the shared clock, when it is closed, and when another takes its
// place; dismissed ones never come back while the controller lives.
class ProposalToastController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Store/ActionProposal.h")
    Q_PROPERTY(QVariantList proposals READ proposals WRITE setProposals NOTIFY proposalsChanged)
    Q_PROPERTY(ovik::ActionProposal* current READ current NOTIFY currentChanged)

public:
    static constexpr double maxAgeSeconds = 90;
    static constexpr double showSeconds = 15;

    explicit ProposalToastController(QObject* parent = nullptr);
    ~ProposalToastController() override;

    QVariantList proposals() const { return m_proposals; }
    void setProposals(const QVariantList& proposals);
    ActionProposal* current() const;

    // The close button: the shown proposal leaves the toast (not the bell).
    Q_INVOKABLE void close();
    // Works the shown proposal out again (ages are read now).
    Q_INVOKABLE void refresh();

signals:
    void proposalsChanged();
    void currentChanged();

private:
    void dismiss(const QUuid& uid);

    QVariantList m_proposals;
    QPointer<ActionProposal> m_current;
    QUuid m_currentUid;
    QSet<QUuid> m_dismissed;
    std::shared_ptr<ClockTimer> m_timer;
};

} // namespace ovik
