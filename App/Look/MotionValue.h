#pragma once

#include "App/Look/Motion.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovik {

// The animation of one play of a motion (its eased path from a start value
// to an end value, on Qt's animation clock).
class MotionAnimation : public QVariantAnimation {
public:
    using QVariantAnimation::QVariantAnimation;
    // The motion and the length of one play (a spring's settling time,
    // worked out once rather than on every frame).
    void setMotion(const Motion& motion, int playMs)
    {
        m_motion = motion;
        m_playSeconds = playMs / 1000.0;
    }

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    Motion m_motion;
    double m_playSeconds = 0;
};

// A number for the views that follows the values a controller writes,
// animated as each write's motion says (Motion.h): a plain write jumps,
// springs and timing curves move from the current value, and repeats run a
// number of plays or forever. A repeat runs between `origin` (by default the
// value at the time of the write) and the target, reversing on every other
// play when asked.
//
// Motions that repeat forever (a breathing bob, a pulsing ring) are slow and
// never end; they advance on one shared clock of `ambientFps` frames a
// second, so that every such motion on screen moves in the same frames and
// costs a third of the drawing of the display's full rate. Every other motion runs
// on Qt Quick's animation clock at the full rate.
//
// A paused value takes no frames of that clock: its forever motion holds
// still (a view whose window nobody sees pauses its values) and goes on
// where its time says once the pause ends. Plain writes and other motions
// still apply.
class MotionValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)

public:
    explicit MotionValue(QObject* parent = nullptr);
    ~MotionValue() override;

    qreal value() const { return m_value; }
    // A plain write: stops any animation.
    void setValue(qreal value);

    // `motion` as Motion::toVariant gives it (Springs.spring(…) in QML); an
    // empty map is a plain write.
    Q_INVOKABLE void set(qreal target, const QVariantMap& motion, const QVariant& origin = QVariant());
    void set(qreal target, const Motion& motion, std::optional<qreal> origin = std::nullopt);

    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running || m_ambient; }

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    static constexpr int ambientFps = 20;

signals:
    void valueChanged();
    void pausedChanged();

private:
    void assign(qreal value);
    void startLeg(qreal from, qreal to);
    void legFinished();
    void stopAmbient();
    void ambientTick();

    qreal m_value = 0;
    MotionAnimation m_animation;
    int m_playsLeft = 0;  // -1: forever
    bool m_reverses = false;
    bool m_outbound = true;
    qreal m_home = 0;
    qreal m_goal = 0;
    // A forever motion on the shared clock (subscribed while not paused).
    bool m_ambient = false;
    bool m_paused = false;
    Motion m_ambientMotion;
    qreal m_ambientStart = 0;
    double m_ambientPlaySeconds = 1;
    QElapsedTimer m_ambientElapsed;
};

// A number that follows `target` with a spring, as a view's transition does:
// the first target is taken as it is, every later one is sprung to.
//   SpringValue { id: fade; target: shown ? 1 : 0; response: 0.35; dampingFraction: 0.7 }
class SpringValue : public MotionValue {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal response MEMBER m_response NOTIFY motionChanged)
    Q_PROPERTY(qreal dampingFraction MEMBER m_dampingFraction NOTIFY motionChanged)

public:
    using MotionValue::MotionValue;

    qreal target() const { return m_target; }
    void setTarget(qreal target);

signals:
    void targetChanged();
    void motionChanged();

private:
    qreal m_target = 0;
    qreal m_response = 0.55;
    qreal m_dampingFraction = 0.825;
    bool m_started = false;
};

} // namespace ovik
