#include "App/Recording/PassRetryScheduler.h"

#include "App/Recording/FinalPassRunner.h"
#include "Core/Clock.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QPointer>

namespace ovik {

namespace {
PassRetryScheduler* g_override = nullptr;
} // namespace

PassRetryScheduler& PassRetryScheduler::shared()
{
    if (g_override)
        return *g_override;
    static PassRetryScheduler* scheduler = new PassRetryScheduler();  // lives until the process ends
    return *scheduler;
}

void PassRetryScheduler::setSharedForTesting(PassRetryScheduler* scheduler)
{
    g_override = scheduler;
}

PassRetryScheduler::PassRetryScheduler(QObject* parent) : QObject(parent) {}

PassRetryScheduler::~PassRetryScheduler()
{
    if (m_remembered)
        m_remembered->cancel();
}

void PassRetryScheduler::setPathMonitorFactory(PathMonitorFactory factory)
{
    m_monitorFactory = std::move(factory);
}

bool PassRetryScheduler::hasRememberedSweep() const
{
    return m_remembered && m_remembered->isPending();
}

void PassRetryScheduler::start(ModelContainer* container, std::function<QString()> ownerName,
                               std::function<QList<QString>()> languageHints)
{
    if (m_started)
        return;
    m_started = true;
    m_container = container;
    if (ownerName)
        m_ownerName = std::move(ownerName);
    if (languageHints)
        m_languageHints = std::move(languageHints);
    sweep(true, true);
    if (m_monitorFactory) {
        QPointer<PassRetryScheduler> self(this);
        m_monitor = m_monitorFactory([self](bool satisfied) {
            // Whatever thread the watch reports on, the rest happens on ours.
            if (self)
                QMetaObject::invokeMethod(self, [self, satisfied] {
                    if (self)
                        self->onPath(satisfied);
                }, Qt::QueuedConnection);
        });
    }
}

void PassRetryScheduler::pathDidChange(bool satisfied)
{
    QPointer<PassRetryScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, satisfied] {
        if (self)
            self->onPath(satisfied);
    }, Qt::QueuedConnection);
}

void PassRetryScheduler::onPath(bool satisfied)
{
    if (!satisfied) {
        m_isOnline = false;
        return;
    }
    const bool wasOnline = std::exchange(m_isOnline, true);
    if (!wasOnline)
        sweep(false, false);
}

void PassRetryScheduler::sweep(bool markInterrupted, bool force)
{
    if (!m_container)
        return;
    ModelContext* context = m_container->mainContext();
    const QDateTime now = Clock::shared().now();
    if (!force && m_lastSweep.isValid()) {
        const double since = m_lastSweep.msecsTo(now) / 1000.0;
        if (since < minimumInterval) {
            // Too soon after the last one: run once the interval is over.
            if (!hasRememberedSweep()) {
                QPointer<PassRetryScheduler> self(this);
                m_remembered = Clock::shared().after(minimumInterval - since, this, [self] {
                    if (self)
                        self->sweep(false, false);
                });
            }
            return;
        }
    }
    if (m_remembered)
        m_remembered->cancel();
    m_lastSweep = now;
    FinalPassRunner::sweep(context, m_ownerName(), m_languageHints(), markInterrupted);
    emit swept();
}

void PassRetryScheduler::retryNow()
{
    if (!m_container)
        return;
    ModelContext* context = m_container->mainContext();
    if (m_remembered)
        m_remembered->cancel();
    m_lastSweep = Clock::shared().now();
    const QString owner = m_ownerName();
    const QList<QString> hints = m_languageHints();
    QList<RecordingSession*> sessions;
    try {
        sessions = context->fetch(FetchDescriptor<RecordingSession>());
    } catch (...) {
    }
    for (RecordingSession* session : sessions)
        if (session->qualityPassPending())
            FinalPassRunner::startFinalPass(session, owner, hints);
    emit swept();
}

} // namespace ovik
