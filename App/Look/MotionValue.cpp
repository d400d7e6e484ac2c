/*
 * Moves one number over time and notifies listeners of each change. A write through `set` first
 * ends whatever motion is running, then jumps, plays legs on `m_animation`, or subscribes to one
 * shared timer if the motion is endless or marked ambient. Legs chain through the animation's
 * finished signal, while the timer's motions are worked out afresh from elapsed time at each tick.
 * All of these ways store the number through `assign`.
 */
#include "App/Look/MotionValue.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <vector>

namespace ovik {

namespace {

// The shared clock of the forever motions: one precise timer that runs while
// any such motion does.
class AmbientClock {
public:
    static AmbientClock& shared()
    {
        static AmbientClock clock;
        return clock;
    }
    void add(MotionValue* value, std::function<void()> onTick)
    {
        m_subscribers.push_back({QPointer<MotionValue>(value), std::move(onTick)});
        if (!m_timer) {
            m_timer = new QTimer();
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(1000 / MotionValue::ambientFps);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { tick(); });
        }
        if (!m_timer->isActive())
            m_timer->start();
    }
    void remove(MotionValue* value)
    {
        // Entries whose value has been destroyed go too, so they cannot keep the timer running.
        std::erase_if(m_subscribers, [value](const Subscriber& s) { return s.value == value || !s.value; });
        if (m_subscribers.empty() && m_timer)
            m_timer->stop();
    }

private:
    struct Subscriber {
        QPointer<MotionValue> value;
        std::function<void()> tick;
    };
    void tick()
    {
        // A tick may add or remove subscribers (a finished motion unsubscribes itself), so the
        // loop walks a copy.
        const std::vector<Subscriber> now = m_subscribers;
        for (const Subscriber& s : now)
            if (s.value)
                s.tick();
    }
    std::vector<Subscriber> m_subscribers;
    QTimer* m_timer = nullptr;  // lives as long as the process
};

} // namespace

QVariant MotionAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const qreal a = from.toReal();
    const qreal b = to.toReal();
    qreal eased;
    // The spring is computed in seconds, so progress 0.5 of a 0.8 s play asks for its position at
    // 0.4 s. The end is exactly 1, because a settled spring may still be slightly off its target.
    if (m_motion.kind == Motion::Kind::spring)
        eased = progress >= 1.0 ? 1.0 : SpringMath::position(m_motion.response, m_motion.dampingFraction, progress * m_playSeconds);
    else
        eased = m_motion.progress(progress);
    return a + (b - a) * eased;
}

MotionValue::MotionValue(QObject* parent) : QObject(parent)
{
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { assign(v.toReal()); });
    connect(&m_animation, &QVariantAnimation::finished, this, &MotionValue::legFinished);
}

void MotionValue::assign(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}

void MotionValue::setValue(qreal value)
{
    m_animation.stop();
    stopAmbient();
    m_playsLeft = 0;
    assign(value);
}

void MotionValue::set(qreal target, const QVariantMap& motion, const QVariant& origin)
{
    set(target, Motion::fromVariant(motion), origin.isValid() ? std::optional<qreal>(origin.toReal()) : std::nullopt);
}

void MotionValue::set(qreal target, const Motion& motion, std::optional<qreal> origin)
{
    m_animation.stop();
    stopAmbient();
    // Zero or less means there is nothing to play, and `ambientTick` later divides by this length.
    const int ms = motion.playMs();
    if (!motion.animates() || ms <= 0) {
        m_playsLeft = 0;
        assign(target);
        return;
    }
    m_animation.setMotion(motion, ms);
    m_animation.setDuration(ms);
    m_home = origin.value_or(m_value);
    m_goal = target;
    m_reverses = motion.autoreverses;
    m_outbound = true;
    // Counts the legs still to come after the first: 3 plays leave 2.
    m_playsLeft = motion.plays < 0 ? -1 : motion.plays - 1;
    if (motion.plays < 0 || motion.ambient) {
        m_ambient = true;
        m_ambientMotion = motion;
        m_ambientPlaySeconds = ms / 1000.0;
        // A reversing repeat leaves from where the value is; one that does
        // not starts every play from its origin.
        m_ambientStart = motion.autoreverses || motion.plays == 1 ? m_value : m_home;
        m_ambientElapsed.start();
        if (!m_paused)
            AmbientClock::shared().add(this, [this] { ambientTick(); });
        // Shows the starting position at once instead of a timer interval later, even while
        // paused.
        ambientTick();
        return;
    }
    // A repeat that does not reverse starts every play from its origin.
    startLeg(motion.plays != 1 && !motion.autoreverses ? m_home : m_value, target);
}

void MotionValue::startLeg(qreal from, qreal to)
{
    m_animation.setStartValue(from);
    m_animation.setEndValue(to);
    m_animation.start();
}

void MotionValue::legFinished()
{
    if (m_playsLeft == 0)
        return;
    if (m_playsLeft > 0)
        --m_playsLeft;
    // With 3 reversing plays between 0 and 1 the legs run 0 to 1, 1 to 0, 0 to 1; with 2 the value
    // ends back at `m_home`.
    if (m_reverses)
        m_outbound = !m_outbound;
    if (m_outbound)
        startLeg(m_home, m_goal);
    else
        startLeg(m_goal, m_home);
}

void MotionValue::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged();
    if (!m_ambient)
        return;
    if (paused) {
        AmbientClock::shared().remove(this);
    } else {
        // Subscribe before ticking: a counted motion whose time ran out during the pause ends in
        // that tick, which must find the subscription to remove it.
        AmbientClock::shared().add(this, [this] { ambientTick(); });
        ambientTick();
    }
}

void MotionValue::stopAmbient()
{
    if (!m_ambient)
        return;
    m_ambient = false;
    AmbientClock::shared().remove(this);
}

void MotionValue::ambientTick()
{
    // Elapsed time, not a count of ticks, sets the position, so late or missed ticks do not slow
    // the motion. At 1.2 s with plays of 0.5 s this is 2.4: play 2 (counted from 0), fraction 0.4.
    double plays = double(m_ambientElapsed.elapsed()) / 1000.0 / m_ambientPlaySeconds;
    const int total = m_ambientMotion.plays;
    const bool done = total > 0 && plays >= total;
    if (done)
        plays = total - 1 + 1.0;  // the end of the last play
    auto play = qint64(std::floor(plays));
    double fraction = plays - double(play);
    // After 3 plays the floor would give play 3, an odd one that runs backwards when reversing;
    // the end belongs to play 2 at fraction 1.
    if (done) {
        play = total - 1;
        fraction = 1.0;
    }
    const auto eased = [this](double f) {
        if (f >= 1.0)
            return 1.0;
        if (m_ambientMotion.kind == Motion::Kind::spring)
            return SpringMath::position(m_ambientMotion.response, m_ambientMotion.dampingFraction, f * m_ambientPlaySeconds);
        return m_ambientMotion.progress(f);
    };
    qreal from = m_home;
    qreal to = m_goal;
    // Only the first play leaves from `m_ambientStart`; later ones run between `m_home` and
    // `m_goal`.
    if (play == 0) {
        from = m_ambientStart;
    } else if (m_ambientMotion.autoreverses && play % 2 == 1) {
        from = m_goal;
        to = m_home;
    }
    assign(from + (to - from) * eased(fraction));
    if (done)
        stopAmbient();
}

MotionValue::~MotionValue()
{
    stopAmbient();
}

void SpringValue::setTarget(qreal target)
{
    // `m_started` lets a first target of 0 through, although it equals the initial `m_target`.
    if (m_started && target == m_target)
        return;
    m_target = target;
    emit targetChanged();
    if (!m_started) {
        m_started = true;
        setValue(target);
        return;
    }
    set(target, Motion::spring(m_response, m_dampingFraction));
}

} // namespace ovik
