/*
 * Turns motion settings into the plain data a QML animation reads. For a spring, stepResponse
 * gives position and velocity at a moment, settlingTime decides how long the curve lasts, and
 * SpringCurve::make samples the response over that time into Bézier segments, kept in a cache
 * shared by all callers under a mutex. Timing curves need none of this and take fixed control
 * points. Motion::toVariant joins both paths into one map, and the Springs functions hand such
 * maps to QML.
 */
#include "App/Motion.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovik {

namespace {

constexpr double kSettleTolerance = 0.001;
constexpr int kSegments = 32;

struct Step {
    double x;  // position, 0 at the start, 1 at the target
    double v;  // velocity, per second
};

// Solves the spring in closed form, so any t can be asked for directly and in any order. With
// damping 1 and t equal to response, w0 * t is 2π, the decay is about 0.00187 and x about 0.986.
Step stepResponse(double response, double zeta, double t)
{
    const double w0 = 2.0 * std::numbers::pi / std::max(response, 1e-6);
    zeta = std::max(zeta, 0.0);
    if (t <= 0)
        return {0, 0};
    // The narrow band around 1 goes to the critical formula below, since wd here and r2 - r1
    // further down approach zero there and both are divisors.
    if (zeta < 1.0 - 1e-9) {
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * w0 * t);
        const double x = 1.0 - decay * (std::cos(wd * t) + (zeta * w0 / wd) * std::sin(wd * t));
        const double v = decay * (w0 * w0 / wd) * std::sin(wd * t);
        return {x, v};
    }
    if (zeta <= 1.0 + 1e-9) {
        const double decay = std::exp(-w0 * t);
        return {1.0 - decay * (1.0 + w0 * t), w0 * w0 * t * decay};
    }
    const double root = std::sqrt(zeta * zeta - 1.0);
    // Both roots are negative; r1 is the slower one and governs how long the tail lasts.
    const double r1 = -w0 * (zeta - root);
    const double r2 = -w0 * (zeta + root);
    const double e1 = std::exp(r1 * t);
    const double e2 = std::exp(r2 * t);
    const double x = 1.0 - (r2 * e1 - r1 * e2) / (r2 - r1);
    const double v = -(r1 * r2) * (e1 - e2) / (r2 - r1);
    return {x, v};
}

QString seconds(double s)
{
    return QString::number(s, 'g', 6);
}

} // namespace

Motion Motion::spring(double response, double dampingFraction)
{
    Motion m;
    m.kind = Kind::spring;
    m.response = response;
    m.dampingFraction = dampingFraction;
    return m;
}

Motion Motion::curve(Kind kind, double seconds)
{
    Motion m;
    m.kind = kind;
    m.duration = seconds;
    return m;
}

Motion Motion::repeatForever(bool reversing) const
{
    Motion m = *this;
    m.plays = -1;
    m.autoreverses = reversing;
    return m;
}

// A count below 1 becomes 1, so a negative count can't turn into the -1 that means forever.
Motion Motion::repeatCount(int count, bool reversing) const
{
    Motion m = *this;
    m.plays = std::max(count, 1);
    m.autoreverses = reversing;
    return m;
}

double SpringCurve::position(double response, double dampingFraction, double seconds)
{
    return stepResponse(response, dampingFraction, seconds).x;
}

double SpringCurve::settlingTime(double response, double dampingFraction)
{
    // Walk forward until the motion stays inside the tolerance: for an
    // underdamped spring the decay envelope bounds it, otherwise the
    // distance to the target only shrinks once it is inside.
    const double w0 = 2.0 * std::numbers::pi / std::max(response, 1e-6);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta > 0 && zeta < 1.0 - 1e-9) {
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        // The peak of cos + k·sin is sqrt(1 + k²), so the distance to the target never exceeds
        // amplitude * exp(-zeta * w0 * t). Solving that for the tolerance gives the time: response
        // 0.5 and damping 0.7 give an amplitude near 1.400 and about 0.824 s.
        const double amplitude = std::sqrt(1.0 + (zeta * w0 / wd) * (zeta * w0 / wd));
        return std::log(amplitude / kSettleTolerance) / (zeta * w0);
    }
    if (zeta <= 0)
        return 10.0;  // never settles; cut off
    double t = 0;
    const double dt = response / 200.0;
    while (t < 10.0 && 1.0 - stepResponse(response, zeta, t).x > kSettleTolerance)
        t += dt;
    return t;
}

// The lock is not held while the curve is computed. Two threads that miss on the same key both
// compute it and insert equal results, which does no harm. Keys match on the exact doubles.
SpringCurve SpringCurve::make(double response, double dampingFraction)
{
    static QMutex mutex;
    static QHash<QPair<double, double>, SpringCurve> cache;
    const QPair<double, double> key(response, dampingFraction);
    {
        QMutexLocker lock(&mutex);
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    }

    SpringCurve curve;
    const double total = std::max(settlingTime(response, dampingFraction), 0.001);
    curve.durationMs = std::max(1, int(std::lround(total * 1000.0)));
    // Cubic Hermite segments through the sampled response, written as
    // Bézier control points in normalised time.
    const double h = 1.0 / kSegments;
    Step previous = stepResponse(response, dampingFraction, 0);
    for (int i = 1; i <= kSegments; ++i) {
        const double tau0 = (i - 1) * h;
        const double tau1 = i * h;
        Step next = stepResponse(response, dampingFraction, tau1 * total);
        // An easing spline has to end at 1, 1. The last sample is only near the target, so it is
        // replaced by the target at rest.
        if (i == kSegments)
            next = {1.0, 0.0};
        // Velocities are per second while the curve runs over 0 to 1, so they are scaled by the
        // total time. Without this the segments would meet at the right points with wrong
        // tangents.
        const double slope0 = previous.v * total;
        const double slope1 = next.v * total;
        // A Hermite segment becomes a Bézier one by placing the inner points a third of the way
        // along each end tangent. The first segment covers 0 to 1/32, with its inner points at
        // 1/96 and 2/96. Neighbours share position and slope, so the joints are smooth.
        curve.bezier << tau0 + h / 3.0 << previous.x + slope0 * h / 3.0
                     << tau1 - h / 3.0 << next.x - slope1 * h / 3.0
                     << tau1 << next.x;
        previous = next;
    }

    QMutexLocker lock(&mutex);
    cache.insert(key, curve);
    return curve;
}

QList<qreal> timingCurveBezier(Motion::Kind kind)
{
    switch (kind) {
    case Motion::Kind::easeIn:
        return {0.42, 0.0, 1.0, 1.0, 1.0, 1.0};
    case Motion::Kind::easeOut:
        return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0};
    case Motion::Kind::easeInOut:
        return {0.42, 0.0, 0.58, 1.0, 1.0, 1.0};
    default:
        return {};
    }
}

QVariantMap Motion::toVariant() const
{
    QVariantMap map;
    QString name;
    QList<qreal> easing;
    int ms = 0;
    switch (kind) {
    case Kind::none:
        name = QStringLiteral("none");
        break;
    case Kind::spring: {
        name = QStringLiteral("spring");
        const SpringCurve curve = SpringCurve::make(response, dampingFraction);
        ms = curve.durationMs;
        easing = curve.bezier;
        break;
    }
    case Kind::easeIn:
        name = QStringLiteral("easeIn");
        break;
    case Kind::easeOut:
        name = QStringLiteral("easeOut");
        break;
    case Kind::easeInOut:
        name = QStringLiteral("easeInOut");
        break;
    case Kind::linear:
        name = QStringLiteral("linear");
        break;
    }
    // Springs already have their settling time and curve. A timing curve is rounded to
    // milliseconds, 0.35 s to 350, and a negative duration becomes 0.
    if (kind != Kind::none && kind != Kind::spring) {
        ms = std::max(0, int(std::lround(duration * 1000.0)));
        easing = timingCurveBezier(kind);
    }
    map.insert(QStringLiteral("kind"), name);
    map.insert(QStringLiteral("duration"), ms);
    map.insert(QStringLiteral("easing"), QVariant::fromValue(easing));
    map.insert(QStringLiteral("plays"), plays);
    map.insert(QStringLiteral("autoreverses"), autoreverses);
    return map;
}

// A single play adds nothing to the text; only forever or a count above 1 is written out.
QString Motion::describe() const
{
    QString text;
    switch (kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::spring:
        text = QStringLiteral("spring(%1, %2)").arg(seconds(response), seconds(dampingFraction));
        break;
    case Kind::easeIn:
        text = QStringLiteral("easeIn(%1)").arg(seconds(duration));
        break;
    case Kind::easeOut:
        text = QStringLiteral("easeOut(%1)").arg(seconds(duration));
        break;
    case Kind::easeInOut:
        text = QStringLiteral("easeInOut(%1)").arg(seconds(duration));
        break;
    case Kind::linear:
        text = QStringLiteral("linear(%1)").arg(seconds(duration));
        break;
    }
    if (plays < 0)
        text += QStringLiteral(" forever");
    else if (plays > 1)
        text += QStringLiteral(" x%1").arg(plays);
    if (autoreverses)
        text += QStringLiteral(" reversing");
    return text;
}

QVariantMap Springs::curve(double response, double dampingFraction)
{
    const SpringCurve c = SpringCurve::make(response, dampingFraction);
    return {{QStringLiteral("duration"), c.durationMs}, {QStringLiteral("points"), QVariant::fromValue(c.bezier)}};
}

QVariantMap Springs::spring(double response, double dampingFraction)
{
    return Motion::spring(response, dampingFraction).toVariant();
}

QVariantMap Springs::easeIn(double seconds)
{
    return Motion::easeIn(seconds).toVariant();
}

QVariantMap Springs::easeOut(double seconds)
{
    return Motion::easeOut(seconds).toVariant();
}

QVariantMap Springs::easeInOut(double seconds)
{
    return Motion::easeInOut(seconds).toVariant();
}

QVariantMap Springs::linear(double seconds)
{
    return Motion::linear(seconds).toVariant();
}

} // namespace ovik
