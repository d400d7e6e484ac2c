#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// How one change of a view value is animated: not at all, a spring given as
// (response, damping fraction), or a timing curve of a fixed duration,
// optionally repeated (a number of plays, or forever) and reversing on every
// other play. Controllers hand these to the views with the values they write;
// MotionValue.qml (and OvikSpringAnimation.qml for declarative transitions)
// turn them into Qt Quick animations, springs through `springCurve`.
struct Motion {
    enum class Kind { none, spring, easeIn, easeOut, easeInOut, linear };

    Kind kind = Kind::none;
    double duration = 0;         // seconds; timing curves
    double response = 0;         // seconds; springs
    double dampingFraction = 0;  // springs
    int plays = 1;               // -1: forever
    bool autoreverses = false;

    static Motion none() { return {}; }
    static Motion spring(double response, double dampingFraction);
    static Motion easeIn(double seconds) { return curve(Kind::easeIn, seconds); }
    static Motion easeOut(double seconds) { return curve(Kind::easeOut, seconds); }
    static Motion easeInOut(double seconds) { return curve(Kind::easeInOut, seconds); }
    static Motion linear(double seconds) { return curve(Kind::linear, seconds); }

    Motion repeatForever(bool reversing) const;
    Motion repeatCount(int count, bool reversing) const;

    bool animates() const { return kind != Kind::none; }
    friend bool operator==(const Motion&, const Motion&) = default;

    // {kind, duration (ms), easing: bezier points, plays, autoreverses}, the
    // form MotionValue.qml reads. A spring's duration is its settling time.
    QVariantMap toVariant() const;
    // "spring(0.35, 0.7)", "easeInOut(0.45) x3 reversing", "none" (tests and logs).
    QString describe() const;

private:
    static Motion curve(Kind kind, double seconds);
};

// A spring's step response as a Qt easing curve: the time it takes to settle
// within 0.1 % of its target for good, and the curve over that time as cubic
// Bézier segments (the list an easing of type Easing.BezierSpline takes:
// c1x, c1y, c2x, c2y, endx, endy per segment, ending at 1, 1). Values above 1
// are the overshoot of an underdamped spring. Physics: unit mass, stiffness
// (2π / response)², damping 4π × fraction / response, starting at rest.
struct SpringCurve {
    int durationMs = 0;
    QList<qreal> bezier;

    static SpringCurve make(double response, double dampingFraction);
    // Position of the normalised step response (0 → 1) at `seconds`.
    static double position(double response, double dampingFraction, double seconds);
    static double settlingTime(double response, double dampingFraction);
};

// The easing of a timing curve, as cubic Bézier points (easeIn, easeOut,
// easeInOut); empty for linear.
QList<qreal> timingCurveBezier(Motion::Kind kind);

// The helper for QML: springs as {duration, points}, motions by parts.
class Springs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QVariantMap curve(double response, double dampingFraction);
    Q_INVOKABLE static QVariantMap spring(double response, double dampingFraction);
    Q_INVOKABLE static QVariantMap easeIn(double seconds);
    Q_INVOKABLE static QVariantMap easeOut(double seconds);
    Q_INVOKABLE static QVariantMap easeInOut(double seconds);
    Q_INVOKABLE static QVariantMap linear(double seconds);
};

} // namespace ovik
