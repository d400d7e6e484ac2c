#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// How one change of a view value is animated: not at all, a spring given as
// (response, damping fraction), or a timing curve of a fixed duration,
// optionally repeated (a number of plays, or forever) and reversing on every
// other play. Controllers hand these to the views with the values they write;
// MotionValue turns them into animations on Qt Quick's clock. This is the one
// place where springs become animations: every spring of the program goes
// through `Motion::spring` and `MotionValue`.
struct Motion {
    enum class Kind { none, spring, easeIn, easeOut, easeInOut, linear };

    Kind kind = Kind::none;
    double duration = 0;         // seconds; timing curves
    double response = 0;         // seconds; springs
    double dampingFraction = 0;  // springs
    int plays = 1;               // -1: forever
    bool autoreverses = false;
    // A motion of the face's idle life rather than an answer to the user:
    // it may run at the lower frame rate of the ambient clock (MotionValue).
    bool ambient = false;

    static Motion none() { return {}; }
    static Motion spring(double response, double dampingFraction);
    static Motion easeIn(double seconds) { return curve(Kind::easeIn, seconds); }
    static Motion easeOut(double seconds) { return curve(Kind::easeOut, seconds); }
    static Motion easeInOut(double seconds) { return curve(Kind::easeInOut, seconds); }
    static Motion linear(double seconds) { return curve(Kind::linear, seconds); }

    Motion repeatForever(bool reversing) const;
    Motion repeatCount(int count, bool reversing) const;
    Motion atAmbientRate() const;

    bool animates() const { return kind != Kind::none; }
    friend bool operator==(const Motion&, const Motion&) = default;

    // How long one play lasts, in milliseconds: a timing curve's duration, a
    // spring's settling time (until it stays within 0.5 % of its target).
    int playMs() const;
    // The eased position (0 at the start, 1 at the target; a spring may
    // overshoot) at a fraction 0 … 1 of one play.
    double progress(double fraction) const;

    // {kind, seconds, response, dampingFraction, plays, autoreverses, ambient}, the
    // form the views hand to MotionValue.
    QVariantMap toVariant() const;
    static Motion fromVariant(const QVariantMap& map);
    // "spring(0.35, 0.7)", "easeInOut(0.45) x3 reversing", "none" (tests and logs).
    QString describe() const;

private:
    static Motion curve(Kind kind, double seconds);
};

// A spring's step response: unit mass, stiffness (2π / response)², damping
// 4π × fraction / response, starting at rest.
namespace SpringMath {
// Position of the normalised step response (0 → 1) at `seconds`.
double position(double response, double dampingFraction, double seconds);
double settlingTime(double response, double dampingFraction);
} // namespace SpringMath

// The motions for QML (what a view passes to MotionValue.set).
class Springs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QVariantMap spring(double response, double dampingFraction);
    Q_INVOKABLE static QVariantMap easeIn(double seconds);
    Q_INVOKABLE static QVariantMap easeOut(double seconds);
    Q_INVOKABLE static QVariantMap easeInOut(double seconds);
    Q_INVOKABLE static QVariantMap linear(double seconds);
};

} // namespace ovik
