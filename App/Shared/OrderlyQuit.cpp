#include "App/Shared/OrderlyQuit.h"

#include "Core/Clock.h"
#include "Core/TraceLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <utility>

namespace ovik {

namespace {

OrderlyQuit* g_testInstance = nullptr;

} // namespace

OrderlyQuit::OrderlyQuit() = default;

OrderlyQuit::~OrderlyQuit()
{
    if (m_limit)
        m_limit->cancel();
    if (m_application)
        m_application->removeEventFilter(this);
}

OrderlyQuit& OrderlyQuit::shared()
{
    if (g_testInstance)
        return *g_testInstance;
    static OrderlyQuit instance;
    return instance;
}

void OrderlyQuit::setSharedForTesting(OrderlyQuit* instance)
{
    g_testInstance = instance;
}

void OrderlyQuit::add(Step step)
{
    m_steps.push_back(std::move(step));
}

void OrderlyQuit::install(QObject* application)
{
    if (m_application == application)
        return;
    if (m_application)
        m_application->removeEventFilter(this);
    m_application = application;
    if (m_application)
        m_application->installEventFilter(this);
}

bool OrderlyQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_application || event->type() != QEvent::Quit || m_released)
        return false;
    if (m_holding) {
        event->ignore();
        return true;
    }
    std::vector<const Step*> pending;
    for (const Step& step : m_steps)
        if (step.needed && step.needed())
            pending.push_back(&step);
    if (pending.empty())
        return false;

    m_holding = true;
    event->ignore();
    // Counts the steps still finishing; a step that reports after the limit
    // (or twice) finds this quit already gone on.
    // One more than the steps: the loop below holds the last one, so that a
    // step finishing at once does not let the quit go before the others start.
    auto waitingFor = std::make_shared<int>(int(pending.size()) + 1);
    m_waitingFor = waitingFor;
    QPointer<OrderlyQuit> self(this);
    m_limit = Clock::shared().after(limitSeconds, this, [self] {
        if (self && !self->m_released) {
            trace(QStringLiteral("quit: going on after %1 seconds without the rest").arg(limitSeconds));
            self->release(false);
        }
    });
    for (const Step* step : pending) {
        trace(QStringLiteral("quit: finishing ") + step->name + QStringLiteral(" first"));
        auto once = std::make_shared<bool>(false);
        step->finish([self, waitingFor, once, name = step->name] {
            if (std::exchange(*once, true) || !self || self->m_released || self->m_waitingFor != waitingFor)
                return;
            trace(QStringLiteral("quit: finished ") + name);
            if (--*waitingFor == 0)
                self->release(true);
        });
        if (m_released)
            break;
    }
    if (!m_released && m_waitingFor == waitingFor && --*waitingFor == 0)
        release(true);
    return true;
}

void OrderlyQuit::release(bool allFinished)
{
    if (m_released)
        return;
    m_released = true;
    m_holding = false;
    if (m_limit)
        m_limit->cancel();
    emit released(allFinished);
    // From the event loop: the step that just finished may still be on the
    // stack.
    QMetaObject::invokeMethod(this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace ovik
