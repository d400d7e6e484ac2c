/*
 * Keeps the worn skin and runs the dice roll that picks a new one. roll() cancels the previous
 * scope, makes a fresh one and starts a coroutine that calls advance() at each step and
 * finishRoll() at the end. The coroutine reaches the controller through a QPointer, so its last
 * step can still wear a skin once the controller is gone.
 */
#include "App/Companion/WardrobeController.h"

#include "App/Companion/CompanionClock.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Companion/CompanionRandom.h"
#include "App/Companion/OvikSkin.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace ovik {

struct WardrobeRoll {
    // Holds copies of everything it needs: it outlives the screen when the
    // screen is closed mid-roll, and then only wears the skin at its end.
    static QCoro::Task<> run(QPointer<WardrobeController> view, std::shared_ptr<TaskScope> scope, CompanionRandom* random)
    {
        if (scope->isCancelled())
            co_return;
        int step = 1;
        double delayMs = 70;
        for (;;) {
            if (view)
                view->advance();
            co_await scope->waitMs(qint64(delayMs));
            // Tested after the wait, so the last face stays up for its own delay. A cancelled roll
            // skips finishRoll(), which leaves the rolling flag to the roll that replaced it.
            if (step == 14) {
                if (!scope->isCancelled()) {
                    const OvikSkin worn = OvikSkin::wearRandom(CompanionProgress::shared().ownedSkinIds(), *random);
                    if (view)
                        view->finishRoll(worn.id);
                }
                co_return;
            }
            // The growth follows the wait, so step 9 still waits 70 ms and sets 94.5 for step 10.
            if (step > 8)
                delayMs *= 1.35;
            if (scope->isCancelled())
                co_return;
            ++step;
        }
    }
};

WardrobeController::WardrobeController(QObject* parent)
    : QObject(parent)
    , m_wearing(OvikSkin::current().id)
    , m_clock(&CompanionClock::shared())
    , m_random(&CompanionRandom::shared())
{
}

WardrobeController::~WardrobeController() = default;

QVariantMap WardrobeController::rollSkin() const
{
    // The face counter is not reset between rolls, hence the modulo: with 5 skins, face 7 shows
    // index 2.
    const QList<OvikSkin>& all = OvikSkin::all();
    return all.at(m_rollFace % all.size()).toVariant();
}

void WardrobeController::wear(const QString& skinId)
{
    if (!CompanionProgress::shared().owns(skinId))
        return;
    const auto skin = OvikSkin::withId(skinId);
    if (!skin)
        return;
    skin->wear();
    m_wearing = skin->id;
    emit wearingChanged();
}

void WardrobeController::roll()
{
    if (m_roll)
        m_roll->cancel();
    m_rolling = true;
    emit rollingChanged();
    m_roll = TaskScope::make(*m_clock);
    // Runs at once up to its first wait, so the first face change comes before roll() returns.
    WardrobeRoll::run(QPointer<WardrobeController>(this), m_roll, m_random);
}

void WardrobeController::advance()
{
    ++m_rollFace;
    emit rollFaceChanged();
}

void WardrobeController::finishRoll(const QString& worn)
{
    m_wearing = worn;
    emit wearingChanged();
    m_rolling = false;
    emit rollingChanged();
}

} // namespace ovik
