#pragma once

#include "App/Companion/FaceModel.h"
#include "App/Look/Motion.h"

#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class CompanionClock;
class CompanionRandom;
class TaskScope;

// The life of one companion face: its view state (eye openness, the phases
// of the breathing bob, the orbiting dot and the ring's pulse, the micro-act
// in progress, the body's hop, tilt and squish, the gaze towards the pointer,
// the props' phase and beat), the loops that move it while the face is shown
// (the motion of each mood, blinking, idle micro-acts and activities), and
// the reactions to the pointer, taps and skin changes.
//
// Every change is a write of one field with the motion that animates it;
// `wrote` hands each write to the view (OvikFace.qml), which animates its
// drawing accordingly. Time and chance come from a CompanionClock and a
// CompanionRandom, so the timelines can be checked as tables.
class OvikFaceController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Inputs, set by the face's embedding view.
    Q_PROPERTY(QString mood READ moodRaw WRITE setMoodRaw NOTIFY moodChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QPointF look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(bool alive READ alive WRITE setAlive NOTIFY inputsChanged)
    Q_PROPERTY(bool followsPointer READ followsPointer WRITE setFollowsPointer NOTIFY inputsChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY inputsChanged)
    Q_PROPERTY(bool activities READ activities WRITE setActivities NOTIFY inputsChanged)
    // The loops run while the face is shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // From the program's reduce-motion flag; tests may set it.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    // Derived, for the drawing.
    Q_PROPERTY(int eyeStyle READ eyeStyle NOTIFY eyeStyleChanged)
    Q_PROPERTY(QString act READ actRaw NOTIFY actChanged)
    Q_PROPERTY(QString activity READ activityRaw NOTIFY actChanged)
    Q_PROPERTY(QString activityLabel READ activityLabel NOTIFY actChanged)
    Q_PROPERTY(QVariantMap metrics READ metricsMap NOTIFY sizeChanged)
    Q_PROPERTY(int skinTick READ skinTick NOTIFY skinTickChanged)
    Q_PROPERTY(QVariantMap wornSkin READ wornSkin NOTIFY skinTickChanged)

public:
    using Mood = Face::Mood;
    using Activity = Face::Activity;
    using MicroAct = Face::MicroAct;

    explicit OvikFaceController(QObject* parent = nullptr);
    ~OvikFaceController() override;

    // Replace the sources of time and chance (before the face is shown).
    void setClock(CompanionClock& clock) { m_clock = &clock; }
    void setRandom(CompanionRandom& random) { m_random = &random; }

    // One write: the field's name, its new value and how it is animated.
    // Fields: blink, bob, orbit, pulse, act, hop, tilt, squish, hoverLook,
    // propPhase, propBeat, skinTick, and the derived gaze.
    using WriteObserver = std::function<void(const QString& field, const QVariant& value, const Motion& motion)>;
    void setWriteObserver(WriteObserver observer) { m_observer = std::move(observer); }
    // Told the activity when one begins and nothing when it ends.
    void setActivityObserver(std::function<void(std::optional<Activity>)> observer) { m_activityObserver = std::move(observer); }

    Mood mood() const { return m_mood; }
    QString moodRaw() const { return toRaw(m_mood); }
    void setMood(Mood mood);
    void setMoodRaw(const QString& raw);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QPointF look() const { return m_look; }
    void setLook(QPointF look);
    bool alive() const { return m_alive; }
    void setAlive(bool on);
    bool followsPointer() const { return m_followsPointer; }
    void setFollowsPointer(bool on);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool on);
    bool activities() const { return m_activities; }
    void setActivities(bool on);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);

    // The view state.
    double blink() const { return m_blink; }
    bool bob() const { return m_bob; }
    bool orbit() const { return m_orbit; }
    bool pulse() const { return m_pulse; }
    MicroAct act() const { return m_act; }
    double hop() const { return m_hop; }
    double tilt() const { return m_tilt; }
    double squish() const { return m_squish; }
    std::optional<QPointF> hoverLook() const { return m_hoverLook; }
    double propPhase() const { return m_propPhase; }
    bool propBeat() const { return m_propBeat; }
    int skinTick() const { return m_skinTick; }
    // Where the eyes look, −1 … 1 per axis of a full step.
    QPointF gaze() const;

    int eyeStyle() const { return Face::eyeStyle(m_mood, m_act); }
    QString actRaw() const { return m_act.describe(); }
    QString activityRaw() const;
    QString activityLabel() const;
    QVariantMap metricsMap() const;
    QVariantMap wornSkin() const;

    // Whether a point of the face's square (size × size, from its top-left
    // corner) lies on the face: the circle inscribed in it.
    Q_INVOKABLE bool contains(const QPointF& point) const;

    // The motion of the current mood (run when shown and on every change of
    // mood).
    void applyMotion();
    // The pointer over the face: active at a point of the face's square, or
    // gone.
    Q_INVOKABLE void handleHover(bool active, const QPointF& point);
    Q_INVOKABLE void handleTap();
    // Whether a micro-act loop was started the last time the face was shown.
    bool microActsRunning() const { return m_microActsRunning; }

    void classBegin() override;
    void componentComplete() override;

signals:
    void moodChanged();
    void sizeChanged();
    void lookChanged();
    void inputsChanged();
    void shownChanged();
    void reduceMotionChanged();
    void eyeStyleChanged();
    void actChanged();
    void skinTickChanged();
    // Each write of the view state, with its motion as Motion::toVariant.
    void wrote(const QString& field, const QVariant& value, const QVariantMap& motion);
    // An activity began (its raw name) or ended ("").
    void activityEvent(const QString& activity);

private:
    // Writes, each with its motion.
    void writeBlink(double value, const Motion& motion);
    void writeBob(bool value, const Motion& motion);
    void writeOrbit(bool value, const Motion& motion);
    void writePulse(bool value, const Motion& motion);
    void writeAct(const MicroAct& act);
    void writeHop(double value, const Motion& motion);
    void writeTilt(double value, const Motion& motion);
    void writeSquish(double value, const Motion& motion);
    void writeHoverLook(std::optional<QPointF> value, const Motion& motion);
    void writePropPhase(double value, const Motion& motion);
    void writePropBeat(bool value, const Motion& motion);
    void emitWrite(const QString& field, const QVariant& value, const Motion& motion);
    void updateGaze(const Motion& motion);

    void start();
    void stop();
    bool isNight() const;
    void reportActivity(std::optional<Activity> activity);

    // The loops and acts. Each runs on a scope that the face cancels when it
    // goes away, which runs every pending step at once; the face waits for
    // that before it is destroyed, so the tasks never outlive it.
    QCoro::Task<> blinkLoop(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> microActLoop(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> pickAndPerform(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> glance(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> doubleBlink(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> beam(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> doze(std::shared_ptr<TaskScope> scope, bool night);
    QCoro::Task<> sway(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> tiltHead(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> lookAround(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> hopOnce(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> performActivity(Activity activity, bool night, std::shared_ptr<TaskScope> scope);
    QCoro::Task<> activityBeat(Activity activity, std::shared_ptr<TaskScope> scope);
    QCoro::Task<> tapReaction(std::shared_ptr<TaskScope> scope);
    QCoro::Task<> greeting(std::shared_ptr<TaskScope> scope);

    // Inputs.
    Mood m_mood = Mood::idle;
    qreal m_size = 100;
    QPointF m_look;
    bool m_alive = true;
    bool m_followsPointer = false;
    bool m_interactive = false;
    bool m_activities = false;
    bool m_shown = false;
    bool m_reduceMotion = false;
    bool m_reduceMotionSet = false;

    // View state.
    double m_blink = 1;
    bool m_bob = false;
    bool m_orbit = false;
    bool m_pulse = false;
    MicroAct m_act;
    double m_hop = 0;
    double m_tilt = 0;
    double m_squish = 1;
    std::optional<QPointF> m_hoverLook;
    double m_propPhase = 0;
    bool m_propBeat = false;
    int m_skinTick = 0;
    QPointF m_gaze;

    CompanionClock* m_clock;
    CompanionRandom* m_random;
    std::shared_ptr<TaskScope> m_loops;     // blink and micro-act loops: while shown
    std::shared_ptr<TaskScope> m_handlers;  // taps and greetings: while the face exists
    bool m_completed = true;
    bool m_running = false;
    bool m_microActsRunning = false;
    WriteObserver m_observer;
    std::function<void(std::optional<Activity>)> m_activityObserver;
};

} // namespace ovik
