/*
 * Runs the guided tour over a list of steps. start() stores the script and its callbacks, then
 * presentCurrent() focuses the home window at once and moves the orb after a delay; advance() does
 * the same for the next step or ends the tour. Each delayed move carries the run counter and index
 * it was made for, which is how a stale one is recognised.
 */
#include "App/Home/TourDirector.h"

#include "Core/AccountDefaults.h"
#include "Core/Clock.h"
#include "Core/TraceLog.h"

#include <QJSEngine>
#include <QPointer>

namespace ovik {

namespace {
TourDirector* g_testing = nullptr;
}

TourDirector::TourDirector(QObject* parent)
    : QObject(parent)
{
}

TourDirector::~TourDirector() = default;

TourDirector& TourDirector::shared()
{
    if (g_testing)
        return *g_testing;
    static TourDirector* director = new TourDirector(nullptr);
    return *director;
}

TourDirector* TourDirector::create(QQmlEngine*, QJSEngine*)
{
    TourDirector* director = &shared();
    // Without this the QML engine would take the object from create() as its own and delete it,
    // while shared() still returns it.
    QJSEngine::setObjectOwnership(director, QJSEngine::CppOwnership);
    return director;
}

void TourDirector::setSharedForTesting(TourDirector* director)
{
    g_testing = director;
}

std::optional<TourStep> TourDirector::currentStep() const
{
    if (!m_active || m_index < 0 || m_index >= m_steps.size())
        return std::nullopt;
    return m_steps.at(m_index);
}

QVariantMap TourDirector::currentStepForView() const
{
    const std::optional<TourStep> step = currentStep();
    return step ? step->toVariant() : QVariantMap();
}

void TourDirector::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChanged();
    emit currentStepChanged();
}

void TourDirector::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit isActiveChanged();
    emit currentStepChanged();
}

void TourDirector::start(QList<TourStep> steps, AnchorFor anchorFor, OnFocus onFocus, std::function<void()> onRecord)
{
    // A move pending from an earlier tour may have the same index, so only this count tells the
    // two apart.
    ++m_run;
    m_steps = std::move(steps);
    m_anchorFor = std::move(anchorFor);
    m_onFocus = std::move(onFocus);
    m_onRecord = std::move(onRecord);
    emit stepsChanged();
    // Emitted here as well because setIndex(0) and setActive(true) stay silent on a restart at the
    // first step, though the step itself may differ.
    emit currentStepChanged();
    setIndex(0);
    setActive(true);
    presentCurrent();
}

void TourDirector::presentCurrent()
{
    const std::optional<TourStep> step = currentStep();
    if (!step)
        return;
    trace(QStringLiteral("tour: step %1 of %2").arg(m_index + 1).arg(m_steps.size()));
    if (m_onFocus)
        m_onFocus(step->section);
    const quint64 run = m_run;
    const int index = m_index;
    const std::optional<OvikSection> section = step->section;
    Clock::shared().after(moveDelaySeconds, this, [this, run, index, section] {
        // Only a move of the step still on show.
        if (!m_active || m_run != run || m_index != index || !m_onMove)
            return;
        // Asked for only after the delay, since the change of section can move the row.
        const std::optional<QRectF> anchor = m_anchorFor ? m_anchorFor(section) : std::nullopt;
        m_onMove(anchor);
    });
}

void TourDirector::advance()
{
    if (m_index + 1 >= m_steps.size()) {
        finish();
        return;
    }
    setIndex(m_index + 1);
    presentCurrent();
}

// The done flag is stored and both callbacks run even when no tour is active; only the trace line
// depends on that.
void TourDirector::finish()
{
    AccountDefaults::setBool(true, QString::fromLatin1(doneKey));
    if (m_active)
        trace(QStringLiteral("tour: finished"));
    setActive(false);
    if (m_onFocus)
        m_onFocus(std::nullopt);
    if (m_onEnd)
        m_onEnd();
}

void TourDirector::callToAction()
{
    // A copy: finishing may start what replaces the callbacks.
    const std::function<void()> onRecord = m_onRecord;
    finish();
    if (onRecord)
        onRecord();
}

} // namespace ovik
