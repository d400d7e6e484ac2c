/*
 * Drives the companion face: it holds the animated values and publishes each change together with
 * the motion to use. Inputs such as mood, look and size feed applyMotion() and updateGaze(), while
 * two coroutine loops add blinks and random micro-acts between start() and stop(). Pointer and tap
 * reactions run in a second task scope that stop() leaves alone. Loops and reactions share m_act,
 * so whoever sets an act late in a sequence must check who owns it. Cancelling a scope runs its
 * waiting coroutines to their end, so their closing writes still happen.
 */
#include "App/Companion/OvikFaceController.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionClock.h"
#include "App/Companion/CompanionRandom.h"
#include "App/Companion/OvikSkin.h"
#include "App/Look/ReduceMotion.h"

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

// The motions of the idle life (blinks, micro-acts, activities) run at the
// ambient frame rate; answers to the pointer and taps at the full one.
Motion idle(const Motion& motion)
{
    return motion.atAmbientRate();
}

} // namespace

OvikFaceController::OvikFaceController(QObject* parent)
    : QObject(parent)
    , m_reduceMotion(ReduceMotion::shared().enabled())
    , m_clock(&CompanionClock::shared())
    , m_random(&CompanionRandom::shared())
{
    connect(&ReduceMotion::shared(), &ReduceMotion::enabledChanged, this, [this] {
        // The shared setting is followed until setReduceMotion() has been called once; from then
        // on the explicit choice stands.
        if (!m_reduceMotionSet && m_reduceMotion != ReduceMotion::shared().enabled()) {
            m_reduceMotion = ReduceMotion::shared().enabled();
            emit reduceMotionChanged();
            if (m_running)
                applyMotion();
        }
    });
    connect(&AppServices::shared(), &AppServices::notificationPosted, this, [this](const QString& name) {
        if (name != OvikSkin::changedNotification())
            return;
        // A counter rather than a flag, so every skin change gives listeners a new value and a cue
        // to read wornSkin() again.
        ++m_skinTick;
        emitWrite(QStringLiteral("skinTick"), m_skinTick, Motion::none());
        emit skinTickChanged();
    });
}

OvikFaceController::~OvikFaceController()
{
    // Whatever is still waiting runs its remaining steps now, while every
    // member is alive; nobody hears of it any more.
    m_observer = nullptr;
    m_activityObserver = nullptr;
    blockSignals(true);
    // Signals are blocked and the observers cleared before this, because cancelling makes the
    // coroutines write their remaining values. The two scopes are separate, so each needs its own
    // cancel.
    stop();
    if (m_handlers)
        m_handlers->cancel();
}

void OvikFaceController::classBegin()
{
    // Holds start() back until componentComplete(), so the loops first run with the initial
    // property values in place.
    m_completed = false;
}

void OvikFaceController::componentComplete()
{
    m_completed = true;
    start();
}

// Inputs ---------------------------------------------------------------------

void OvikFaceController::setMood(Mood mood)
{
    if (mood == m_mood)
        return;
    // The style is derived from the mood, so it has to be read before the mood changes. Going from
    // thinking to working keeps style 2 and emits no eyeStyleChanged().
    const int style = eyeStyle();
    m_mood = mood;
    emit moodChanged();
    if (eyeStyle() != style)
        emit eyeStyleChanged();
    // While stopped nothing is written; start() applies the current mood later.
    if (m_running)
        applyMotion();
}

void OvikFaceController::setMoodRaw(const QString& raw)
{
    setMood(fromRaw<Mood>(raw).value_or(Mood::idle));
}

void OvikFaceController::setSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit sizeChanged();
}

void OvikFaceController::setLook(QPointF look)
{
    if (look == m_look)
        return;
    m_look = look;
    emit lookChanged();
    // The look may be hidden by a hover or a glance; updateGaze() then writes just what changes in
    // the resulting gaze.
    updateGaze(Motion::easeOut(0.5));
}

void OvikFaceController::setAlive(bool on)
{
    if (on == m_alive)
        return;
    // microActLoop() reads this once as it begins, so a change during a run takes hold at the next
    // start().
    m_alive = on;
    emit inputsChanged();
}

void OvikFaceController::setFollowsPointer(bool on)
{
    if (on == m_followsPointer)
        return;
    m_followsPointer = on;
    emit inputsChanged();
}

void OvikFaceController::setInteractive(bool on)
{
    if (on == m_interactive)
        return;
    m_interactive = on;
    emit inputsChanged();
}

void OvikFaceController::setActivities(bool on)
{
    if (on == m_activities)
        return;
    // Read at every pick, so a change counts from the next micro-act, without a restart.
    m_activities = on;
    emit inputsChanged();
}

void OvikFaceController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (shown)
        start();
    else
        stop();
}

void OvikFaceController::setReduceMotion(bool on)
{
    // Set before the equality test, so that passing the current value still ends the following of
    // the shared setting.
    m_reduceMotionSet = true;
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit reduceMotionChanged();
    if (m_running)
        applyMotion();
}

// Derived --------------------------------------------------------------------

QPointF OvikFaceController::gaze() const
{
    // The pointer wins over a glance, and a glance over the look. A glance keeps some of the
    // look's height: amount -1 with a look y of 0.5 gives (-1, 0.15).
    if (m_hoverLook)
        return *m_hoverLook;
    if (m_act.kind == MicroAct::Kind::glance)
        return QPointF(m_act.amount, 0.3 * m_look.y());
    return m_look;
}

QString OvikFaceController::activityRaw() const
{
    return m_act.kind == MicroAct::Kind::activity ? toRaw(m_act.activity) : QString();
}

QString OvikFaceController::activityLabel() const
{
    return m_act.kind == MicroAct::Kind::activity ? Face::label(m_act.activity) : QString();
}

// Leaves out happyLift, hopLift, tapLift and keyLift, which this class applies itself through
// writeHop().
QVariantMap OvikFaceController::metricsMap() const
{
    const Face::Metrics m = Face::Metrics::forSize(m_size);
    return {
        {QStringLiteral("unit"), m.unit},
        {QStringLiteral("bobAmplitude"), m.bobAmplitude},
        {QStringLiteral("orbitDot"), m.orbitDot},
        {QStringLiteral("badgeFont"), m.badgeFont},
        {QStringLiteral("badgeShadow"), m.badgeShadow},
        {QStringLiteral("badgeBob"), m.badgeBob},
        {QStringLiteral("eyeStepX"), m.eyeStepX},
        {QStringLiteral("eyeStepY"), m.eyeStepY},
        {QStringLiteral("codeSign"), m.codeSign},
        {QStringLiteral("noteHigh"), m.noteHigh},
        {QStringLiteral("noteLow"), m.noteLow},
        {QStringLiteral("sparkle"), m.sparkle},
    };
}

QVariantMap OvikFaceController::wornSkin() const
{
    return OvikSkin::current().toVariant();
}

// Tests the circle inscribed in the square face, edge included. At size 100 the point (50, 0) is
// inside, while the corner (0, 0) gives 5000 against 2500 and is outside.
bool OvikFaceController::contains(const QPointF& point) const
{
    const double r = m_size / 2.0;
    const double dx = point.x() - r;
    const double dy = point.y() - r;
    return dx * dx + dy * dy <= r * r;
}

// Writes ---------------------------------------------------------------------

void OvikFaceController::emitWrite(const QString& field, const QVariant& value, const Motion& motion)
{
    if (m_observer)
        m_observer(field, value, motion);
    emit wrote(field, value, motion.toVariant());
}

void OvikFaceController::writeBlink(double value, const Motion& motion)
{
    m_blink = value;
    emitWrite(QStringLiteral("blink"), value, motion);
}

void OvikFaceController::writeBob(bool value, const Motion& motion)
{
    m_bob = value;
    emitWrite(QStringLiteral("bob"), value, motion);
}

void OvikFaceController::writeOrbit(bool value, const Motion& motion)
{
    m_orbit = value;
    emitWrite(QStringLiteral("orbit"), value, motion);
}

void OvikFaceController::writePulse(bool value, const Motion& motion)
{
    m_pulse = value;
    emitWrite(QStringLiteral("pulse"), value, motion);
}

// Acts affect both the eye style and the gaze. The old style is taken before the act is stored,
// and the gaze is worked out after it, or a glance would not move the eyes.
void OvikFaceController::writeAct(const MicroAct& act)
{
    const int style = eyeStyle();
    m_act = act;
    emitWrite(QStringLiteral("act"), act.describe(), Motion::none());
    emit actChanged();
    if (eyeStyle() != style)
        emit eyeStyleChanged();
    // The eyes ease to a new gaze over 0.45 s whenever the act changes.
    updateGaze(Motion::easeInOut(0.45).atAmbientRate());
}

void OvikFaceController::writeHop(double value, const Motion& motion)
{
    m_hop = value;
    emitWrite(QStringLiteral("hop"), value, motion);
}

void OvikFaceController::writeTilt(double value, const Motion& motion)
{
    m_tilt = value;
    emitWrite(QStringLiteral("tilt"), value, motion);
}

void OvikFaceController::writeSquish(double value, const Motion& motion)
{
    m_squish = value;
    emitWrite(QStringLiteral("squish"), value, motion);
}

void OvikFaceController::writeHoverLook(std::optional<QPointF> value, const Motion& motion)
{
    m_hoverLook = value;
    // An invalid QVariant stands for no hover, which keeps it apart from a hover at the centre,
    // (0, 0).
    emitWrite(QStringLiteral("hoverLook"), value ? QVariant(*value) : QVariant(), motion);
    updateGaze(motion);
}

void OvikFaceController::writePropPhase(double value, const Motion& motion)
{
    m_propPhase = value;
    emitWrite(QStringLiteral("propPhase"), value, motion);
}

void OvikFaceController::writePropBeat(bool value, const Motion& motion)
{
    m_propBeat = value;
    emitWrite(QStringLiteral("propBeat"), value, motion);
}

// m_gaze holds the last published gaze. Comparing with it drops writes that would not move the
// eyes, such as a new look during a hover.
void OvikFaceController::updateGaze(const Motion& motion)
{
    const QPointF next = gaze();
    if (next == m_gaze)
        return;
    m_gaze = next;
    emitWrite(QStringLiteral("gaze"), next, motion);
}

// Lifetime -------------------------------------------------------------------

void OvikFaceController::start()
{
    // Called from both componentComplete() and setShown(), in either order; the last of the three
    // conditions to be met starts the run, and a second call does nothing.
    if (!m_completed || !m_shown || m_running)
        return;
    m_running = true;
    m_loops = TaskScope::make(*m_clock);
    applyMotion();
    // A QCoro task runs at once up to its first wait and goes on after its handle is dropped. Each
    // loop holds the scope through its shared pointer.
    blinkLoop(m_loops);
    m_microActsRunning = m_alive && !m_reduceMotion;
    microActLoop(m_loops);
}

void OvikFaceController::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // The scope is moved out and m_running cleared before cancelling, because cancelling runs
    // coroutine steps whose listeners may call start() or stop() again. A new run then gets its
    // own scope.
    const std::shared_ptr<TaskScope> loops = std::move(m_loops);
    loops->cancel();
}

bool OvikFaceController::isNight() const
{
    const int hour = m_clock->localHour();
    // Night wraps past midnight, hence the "or": 23 and 6 count as night, 7 does not.
    return hour >= 23 || hour < 7;
}

void OvikFaceController::reportActivity(std::optional<Activity> activity)
{
    if (m_activityObserver)
        m_activityObserver(activity);
    // An empty string reports that the activity has ended.
    emit activityEvent(activity ? toRaw(*activity) : QString());
}

// Motion of the mood ---------------------------------------------------------

void OvikFaceController::applyMotion()
{
    // Reduced motion puts all three values to rest at once and starts no repeating motion,
    // whatever the mood.
    if (m_reduceMotion) {
        writeBob(false, Motion::none());
        writeOrbit(false, Motion::none());
        writePulse(false, Motion::none());
        return;
    }
    if (m_mood == Mood::idle || m_mood == Mood::solm)
        writeBob(false, Motion::easeInOut(0.6));
    else
        writeBob(true, Motion::easeInOut(m_mood == Mood::working ? 0.5 : 2.6).repeatForever(true));

    if (m_mood == Mood::thinking || m_mood == Mood::working) {
        // The value may already be true from the mood before. Dropping it to false without motion
        // makes the next write a real change, so the orbit restarts with the new duration.
        writeOrbit(false, Motion::none());
        writeOrbit(true, Motion::linear(m_mood == Mood::working ? 1.1 : 2.6).repeatForever(false));
    } else {
        writeOrbit(false, Motion::none());
    }

    if (m_mood == Mood::listening)
        writePulse(true, Motion::easeInOut(1.5).repeatForever(true));
    else
        writePulse(false, Motion::none());
}

// Loops ----------------------------------------------------------------------

QCoro::Task<> OvikFaceController::blinkLoop(std::shared_ptr<TaskScope> scope)
{
    while (!scope->isCancelled()) {
        co_await scope->wait(m_random->uniform(2.4, 5.0));
        // The mood is read after the pause because it may have changed meanwhile. Once the eyes
        // close, the opening write follows whatever the mood, so a cancelled blink still ends at
        // 1.
        if (m_mood == Mood::idle) {
            writeBlink(0.08, idle(Motion::easeIn(0.07)));
            co_await scope->wait(0.11);
            writeBlink(1, idle(Motion::easeOut(0.12)));
        }
    }
}

QCoro::Task<> OvikFaceController::microActLoop(std::shared_ptr<TaskScope> scope)
{
    if (!m_alive || m_reduceMotion)
        co_return;
    // Fixed for the whole run. An interactive, pointer-following or large face pauses 2.8 to 6.5
    // seconds between acts, others 5 to 13.
    const bool lively = m_interactive || m_followsPointer || m_size >= 100;
    for (;;) {
        // Tested between rounds, so a round under way runs to its closing writes instead of
        // leaving the face mid-act.
        if (scope->isCancelled())
            co_return;
        co_await scope->wait(lively ? m_random->uniform(2.8, 6.5) : m_random->uniform(5, 13));
        switch (m_mood) {
        case Mood::solm:
            writePulse(true, idle(Motion::easeInOut(1.4)));
            co_await scope->wait(1.5);
            writePulse(false, idle(Motion::easeInOut(1.4)));
            break;
        case Mood::idle:
            // A greeting or tap reaction may hold the act at this moment; the round is then
            // skipped and the loop waits again.
            if (m_act.kind == MicroAct::Kind::none)
                co_await pickAndPerform(scope);
            break;
        default:
            break;
        }
    }
}

// Draws in stages: an activity if allowed, then at night an extra chance to doze, then one of nine
// slots. Awaiting the chosen act keeps the loop from starting another meanwhile.
QCoro::Task<> OvikFaceController::pickAndPerform(std::shared_ptr<TaskScope> scope)
{
    const bool night = isNight();
    if (m_activities && m_random->oneOf(3) == 0) {
        // The 5 must match the number of Activity enumerators, since the draw is cast straight to
        // the enum.
        const auto activity = Activity(m_random->oneOf(5));
        co_await performActivity(activity, night, scope);
        co_return;
    }
    if (night && m_random->oneOf(3) == 0) {
        co_await doze(scope, true);
        co_return;
    }
    // Glance holds two of the nine slots and each other act one; 8 falls to the default, the hop.
    switch (m_random->oneOf(9)) {
    case 0:
    case 1:
        co_await glance(scope);
        break;
    case 2:
        co_await doubleBlink(scope);
        break;
    case 3:
        co_await beam(scope);
        break;
    case 4:
        co_await doze(scope, night);
        break;
    case 5:
        co_await sway(scope);
        break;
    case 6:
        co_await tiltHead(scope);
        break;
    case 7:
        co_await lookAround(scope);
        break;
    default:
        co_await hopOnce(scope);
        break;
    }
}

// Micro-acts -----------------------------------------------------------------

QCoro::Task<> OvikFaceController::glance(std::shared_ptr<TaskScope> scope)
{
    writeAct(MicroAct::glance(m_random->sign()));
    // Draws from 0 to 700 make the pause 900 to 1600 ms.
    co_await scope->waitMs(900 + m_random->oneOf(701));
    writeAct(MicroAct::none());
}

QCoro::Task<> OvikFaceController::doubleBlink(std::shared_ptr<TaskScope> scope)
{
    for (int i = 0; i < 2; ++i) {
        writeBlink(0.08, idle(Motion::easeIn(0.06)));
        // The pause outlasts the 0.06 s closing, so the eyes are shut before they reopen. Both
        // blinks together take 0.42 s.
        co_await scope->wait(0.09);
        writeBlink(1, idle(Motion::easeOut(0.1)));
        co_await scope->wait(0.12);
    }
}

QCoro::Task<> OvikFaceController::beam(std::shared_ptr<TaskScope> scope)
{
    writeAct(MicroAct::happy());
    // Negative because y grows downwards: at size 100 the face rises by 5. The smile stays 0.88 s
    // in all, well after the landing has begun.
    writeHop(-Face::Metrics::forSize(m_size).happyLift, idle(Motion::spring(0.22, 0.4)));
    co_await scope->wait(0.18);
    writeHop(0, idle(Motion::spring(0.4, 0.45)));
    co_await scope->wait(0.7);
    writeAct(MicroAct::none());
}

QCoro::Task<> OvikFaceController::doze(std::shared_ptr<TaskScope> scope, bool night)
{
    writeAct(MicroAct::doze());
    // At night the head sinks further and the doze lasts longer.
    writeTilt(night ? 5 : 2, idle(Motion::easeInOut(1.2)));
    co_await scope->wait(night ? m_random->uniform(3.0, 5.5) : m_random->uniform(1.8, 3.0));
    writeTilt(0, idle(Motion::spring(0.5, 0.6)));
    writeAct(MicroAct::none());
}

QCoro::Task<> OvikFaceController::sway(std::shared_ptr<TaskScope> scope)
{
    writeBob(true, idle(Motion::easeInOut(1.3)).repeatCount(3, true));
    // Three repeats of 1.3 s make 3.9 s, so the bob settles as the last one ends. Changing the one
    // means changing the other.
    co_await scope->wait(3.9);
    writeBob(false, idle(Motion::easeInOut(0.8)));
}

QCoro::Task<> OvikFaceController::tiltHead(std::shared_ptr<TaskScope> scope)
{
    writeTilt(7.0 * m_random->sign(), idle(Motion::spring(0.4, 0.65)));
    co_await scope->waitMs(900 + m_random->oneOf(601));
    writeTilt(0, idle(Motion::spring(0.5, 0.6)));
}

QCoro::Task<> OvikFaceController::lookAround(std::shared_ptr<TaskScope> scope)
{
    writeAct(MicroAct::glance(-1));
    co_await scope->wait(0.65);
    // Goes straight from left to right with no neutral act between, so the eyes sweep across
    // without stopping at the look.
    writeAct(MicroAct::glance(1));
    co_await scope->wait(0.65);
    writeAct(MicroAct::none());
}

QCoro::Task<> OvikFaceController::hopOnce(std::shared_ptr<TaskScope> scope)
{
    writeHop(-Face::Metrics::forSize(m_size).hopLift, idle(Motion::spring(0.2, 0.45)));
    co_await scope->wait(0.16);
    writeHop(0, idle(Motion::spring(0.35, 0.5)));
}

// Activities -----------------------------------------------------------------

QCoro::Task<> OvikFaceController::performActivity(Activity activity, bool night, std::shared_ptr<TaskScope> scope)
{
    // The act is set before the report, so a listener that asks for activityRaw() or
    // activityLabel() gets the running one.
    writeAct(MicroAct::acting(activity));
    reportActivity(activity);

    int beats = 0;
    switch (activity) {
    case Activity::snack:
        beats = 4;
        break;
    case Activity::tv:
        beats = night ? 3 : 5;
        break;
    case Activity::code:
        beats = 6;
        break;
    case Activity::music:
        beats = 5;
        break;
    case Activity::stretch:
        beats = 2;
        break;
    }
    for (int beat = 0; beat < beats; ++beat) {
        // A tap replaces the act with happy. The beats then end at the next check, and the
        // settling below still runs.
        if (m_act.kind != MicroAct::Kind::activity)
            break;
        co_await activityBeat(activity, scope);
    }

    const Motion settle = idle(Motion::spring(0.4, 0.7));
    // Returns the values the beats move to rest, since a beat may leave them off centre: tv and
    // music end tilted.
    writeTilt(0, settle);
    writeHop(0, settle);
    writeSquish(1, settle);
    writeBob(false, settle);
    writePropPhase(0, settle);
    // If a tap has taken over the act, it is left for tapReaction() to clear. The end is reported
    // either way, so every start has its matching end.
    if (m_act.kind == MicroAct::Kind::activity)
        writeAct(MicroAct::none());
    reportActivity(std::nullopt);
}

// One beat of an activity. m_propBeat carries over from beat to beat and makes successive beats
// alternate. The waits add up to 0.96 s for snack, 0.9 for tv, 0.84 for code, 0.44 for music and
// 1.8 for stretch.
QCoro::Task<> OvikFaceController::activityBeat(Activity activity, std::shared_ptr<TaskScope> scope)
{
    switch (activity) {
    case Activity::snack:
        writePropPhase(1, idle(Motion::easeInOut(0.28)));
        co_await scope->wait(0.3);
        writeSquish(0.92, idle(Motion::spring(0.16, 0.5)));
        co_await scope->wait(0.14);
        writeSquish(1, idle(Motion::spring(0.3, 0.5)));
        writePropPhase(0, idle(Motion::spring(0.3, 0.5)));
        co_await scope->wait(0.52);
        break;
    case Activity::tv: {
        const Motion m = idle(Motion::easeInOut(0.5));
        writePropBeat(!m_propBeat, m);
        // Uses the value just toggled: starting from false, the first beat tilts to 3 and the next
        // to -2.
        writeTilt(m_propBeat ? 3 : -2, m);
        co_await scope->wait(0.9);
        break;
    }
    case Activity::code: {
        const double lift = Face::Metrics::forSize(m_size).keyLift;
        // Four taps toggle the beat an even number of times, so it ends as it began.
        for (int tap = 0; tap < 4; ++tap) {
            writePropBeat(!m_propBeat, idle(Motion::easeOut(0.06)));
            writeHop(-lift, idle(Motion::easeOut(0.06)));
            co_await scope->wait(0.07);
            writeHop(0, idle(Motion::easeIn(0.08)));
            co_await scope->wait(0.06);
        }
        co_await scope->wait(0.32);
        break;
    }
    case Activity::music: {
        const Motion m = idle(Motion::easeInOut(0.42));
        writePropBeat(!m_propBeat, m);
        writeTilt(m_propBeat ? 6 : -6, m);
        writeBob(m_propBeat, m);
        co_await scope->wait(0.44);
        break;
    }
    case Activity::stretch: {
        const Motion m = idle(Motion::easeInOut(0.7));
        writeSquish(1.14, m);
        // Here the toggle comes after the lean, so from false the first stretch leans to -4 and
        // the second to 4.
        writeTilt(m_propBeat ? 4 : -4, m);
        co_await scope->wait(1.1);
        writeSquish(1, idle(Motion::spring(0.6, 0.65)));
        writeTilt(0, idle(Motion::spring(0.6, 0.65)));
        writePropBeat(!m_propBeat, Motion::none());
        co_await scope->wait(0.7);
        break;
    }
    }
}

// Pointer and taps -----------------------------------------------------------

void OvikFaceController::handleHover(bool active, const QPointF& point)
{
    if (!m_interactive && !m_followsPointer)
        return;
    if (!active) {
        writeHoverLook(std::nullopt, Motion::easeOut(0.6));
        return;
    }
    // An empty m_hoverLook means the pointer has just entered, so the greeting plays once per
    // visit. The test must come before writeHoverLook() below fills it.
    if (!m_hoverLook && m_act.kind == MicroAct::Kind::none && m_mood == Mood::idle && !m_reduceMotion) {
        if (!m_handlers)
            m_handlers = TaskScope::make(*m_clock);
        greeting(m_handlers);
    }
    const double half = m_size / 2.0;
    // Keeps the division below from a zero size.
    if (half <= 0)
        return;
    // Maps the point to -1 to 1 from the centre and clamps points outside. At size 100, (75, 20)
    // becomes (0.5, -0.6).
    const QPointF n(std::clamp((point.x() - half) / half, -1.0, 1.0), std::clamp((point.y() - half) / half, -1.0, 1.0));
    // Skips moves under 0.05 on both axes, 2.5 points at size 100, so small pointer jitter does
    // not restart the easing.
    if (m_hoverLook && std::fabs(n.x() - m_hoverLook->x()) < 0.05 && std::fabs(n.y() - m_hoverLook->y()) < 0.05)
        return;
    writeHoverLook(n, Motion::easeOut(0.35));
}

QCoro::Task<> OvikFaceController::greeting(std::shared_ptr<TaskScope> scope)
{
    writeAct(MicroAct::happy());
    co_await scope->wait(0.75);
    // A micro-act may have replaced the smile during the wait; clearing without this test would
    // cut that act short.
    if (m_act.kind == MicroAct::Kind::happy)
        writeAct(MicroAct::none());
}

void OvikFaceController::handleTap()
{
    // Taps during a smile are dropped, so two reactions do not overlap.
    if (!m_interactive || m_act.kind == MicroAct::Kind::happy)
        return;
    // Made on first use and kept until the destructor, so a reaction goes on even if the face is
    // hidden.
    if (!m_handlers)
        m_handlers = TaskScope::make(*m_clock);
    tapReaction(m_handlers);
}

QCoro::Task<> OvikFaceController::tapReaction(std::shared_ptr<TaskScope> scope)
{
    // With reduced motion the tap is answered by the expression alone, held for 1.2 s without
    // squash or hop.
    if (m_reduceMotion) {
        writeAct(MicroAct::happy());
        co_await scope->wait(1.2);
        if (m_act.kind == MicroAct::Kind::happy)
            writeAct(MicroAct::none());
        co_return;
    }
    writeAct(MicroAct::happy());
    // Squashes first, then springs up by 8 at size 100 and lands. These motions skip idle()
    // because answers to taps run at the full frame rate. The smile lasts 1.46 s in all.
    writeSquish(0.86, Motion::spring(0.14, 0.6));
    co_await scope->wait(0.12);
    const Motion bounce = Motion::spring(0.3, 0.35);
    writeSquish(1, bounce);
    writeHop(-Face::Metrics::forSize(m_size).tapLift, bounce);
    co_await scope->wait(0.24);
    writeHop(0, Motion::spring(0.45, 0.45));
    co_await scope->wait(1.1);
    if (m_act.kind == MicroAct::Kind::happy)
        writeAct(MicroAct::none());
}

} // namespace ovik
