/*
 * Describes animations as Motion values and computes how far along they are at a given moment.
 * playMs gives the length of one play and progress maps a fraction of that play to a position,
 * using the spring formulas for springs and Bézier curves for the eased kinds. Repeats, reversing
 * and the ambient flag are only carried along here, through toVariant and fromVariant; neither
 * playMs nor progress takes them into account. Springs builds the same values directly as variant
 * maps.
 */
#include "App/Look/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovik {

namespace {

// 0.5 % of a move: a tenth of a point on the largest hop, invisible.
constexpr double kSettleTolerance = 0.005;

struct Step {
    double x;  // position, 0 at the start, 1 at the target
    double v;  // velocity, per second
};

// Closed-form motion of a damped spring released at rest at 0 and pulled towards 1, so any instant
// can be computed without stepping through the earlier ones. `response` is the period in seconds
// the spring would have without damping; `zeta` below 1 overshoots, 1 and above does not.
Step stepResponse(double response, double zeta, double t)
{
    // The lower limit keeps a response of zero from dividing by zero.
    const double w0 = 2.0 * std::numbers::pi / std::max(response, 1e-6);
    zeta = std::max(zeta, 0.0);
    if (t <= 0)
        return {0, 0};
    // The narrow band around 1 gets its own formula below, because wd here and r2 - r1 in the last
    // case both approach zero there and are divided by.
    if (zeta < 1.0 - 1e-9) {
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * w0 * t);
        return {1.0 - decay * (std::cos(wd * t) + (zeta * w0 / wd) * std::sin(wd * t)),
                decay * (w0 * w0 / wd) * std::sin(wd * t)};
    }
    if (zeta <= 1.0 + 1e-9) {
        const double decay = std::exp(-w0 * t);
        return {1.0 - decay * (1.0 + w0 * t), w0 * w0 * t * decay};
    }
    const double root = std::sqrt(zeta * zeta - 1.0);
    // Both rates are negative, so both terms die out; r1 is the slower one and sets how long the
    // approach takes.
    const double r1 = -w0 * (zeta - root);
    const double r2 = -w0 * (zeta + root);
    const double e1 = std::exp(r1 * t);
    const double e2 = std::exp(r2 * t);
    return {1.0 - (r2 * e1 - r1 * e2) / (r2 - r1), -(r1 * r2) * (e1 - e2) / (r2 - r1)};
}

// The timing curves as cubic Bézier curves from (0, 0) to (1, 1).
struct Bezier {
    double x1, y1, x2, y2;
};

Bezier bezierOf(Motion::Kind kind)
{
    switch (kind) {
    case Motion::Kind::easeIn:
        return {0.42, 0.0, 1.0, 1.0};
    case Motion::Kind::easeOut:
        return {0.0, 0.0, 0.58, 1.0};
    case Motion::Kind::easeInOut:
        return {0.42, 0.0, 0.58, 1.0};
    default:
        // Control points at thirds make x(s) = y(s) = s, a straight line.
        return {1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3};
    }
}

// One coordinate of the curve at parameter s. The start point is 0 and drops out; the end point is
// 1 and leaves the bare s * s * s.
double cubic(double a, double b, double s)
{
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

// y at x on the curve: x(s) is monotonic, found by bisection.
double bezierAt(const Bezier& c, double x)
{
    double lo = 0;
    double hi = 1;
    // Forty halvings narrow s to about 1e-12. For easeInOut at x = 0.5 this finds s = 0.5, where y
    // is 0.375 + 0.125 = 0.5.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (cubic(c.x1, c.x2, mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return cubic(c.y1, c.y2, (lo + hi) / 2);
}

QString seconds(double s)
{
    return QString::number(s, 'g', 6);
}

// Indexed by the integer value of Motion::Kind, and fromVariant casts the index back, so the order
// must match the enum.
const char* kKinds[] = {"none", "spring", "easeIn", "easeOut", "easeInOut", "linear"};

} // namespace

double SpringMath::position(double response, double dampingFraction, double seconds)
{
    return stepResponse(response, dampingFraction, seconds).x;
}

// Seconds until the spring stays within kSettleTolerance of its target; playMs uses this as the
// length of a spring's play.
double SpringMath::settlingTime(double response, double dampingFraction)
{
    const double w0 = 2.0 * std::numbers::pi / std::max(response, 1e-6);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta <= 0)
        return 10.0;  // never settles; cut off
    if (zeta < 1.0 - 1e-9) {
        // The decay envelope bounds the swing.
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        const double amplitude = std::sqrt(1.0 + (zeta * w0 / wd) * (zeta * w0 / wd));
        // Solves amplitude * exp(-zeta * w0 * t) = tolerance for t. For response 0.5 and damping
        // 0.8, w0 is 12.57 and amplitude 1.667, so t = ln(333.3) / 10.05, about 0.578 s.
        return std::log(amplitude / kSettleTolerance) / (zeta * w0);
    }
    // Without overshoot the distance only shrinks.
    double t = 0;
    const double dt = response / 400.0;
    while (t < 10.0 && 1.0 - stepResponse(response, zeta, t).x > kSettleTolerance)
        t += dt;
    return t;
}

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
    // A negative count stands for endless play, which is how describe reads it.
    m.plays = -1;
    m.autoreverses = reversing;
    return m;
}

Motion Motion::repeatCount(int count, bool reversing) const
{
    Motion m = *this;
    // Zero or a negative count becomes a single play, so it cannot be mistaken for the endless -1.
    m.plays = std::max(count, 1);
    m.autoreverses = reversing;
    return m;
}

Motion Motion::atAmbientRate() const
{
    Motion m = *this;
    m.ambient = true;
    return m;
}

// Length of one play in one direction. A spring ignores `duration` and takes its settling time, at
// least 1 ms; a curve may be 0 ms long.
int Motion::playMs() const
{
    switch (kind) {
    case Kind::none:
        return 0;
    case Kind::spring:
        return std::max(1, int(std::lround(SpringMath::settlingTime(response, dampingFraction) * 1000.0)));
    default:
        return std::max(0, int(std::lround(duration * 1000.0)));
    }
}

// `fraction` is the share of playMs that has passed, and for a spring it is turned back into
// seconds. The result can exceed 1 on the way: a spring with damping 0.8 peaks near 1.015 before
// it settles.
double Motion::progress(double fraction) const
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    switch (kind) {
    case Kind::none:
        return 1;
    case Kind::spring:
        // The last instant lands exactly on the target.
        return fraction >= 1.0 ? 1.0 : SpringMath::position(response, dampingFraction, fraction * playMs() / 1000.0);
    case Kind::linear:
        return fraction;
    default:
        return bezierAt(bezierOf(kind), fraction);
    }
}

QVariantMap Motion::toVariant() const
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kKinds[int(kind)])},
            {QStringLiteral("seconds"), duration},
            {QStringLiteral("response"), response},
            {QStringLiteral("dampingFraction"), dampingFraction},
            {QStringLiteral("plays"), plays},
            {QStringLiteral("autoreverses"), autoreverses},
            {QStringLiteral("ambient"), ambient}};
}

// Reads the keys toVariant writes, so the two must change together. An unknown kind name leaves
// the kind of a new Motion in place.
Motion Motion::fromVariant(const QVariantMap& map)
{
    Motion m;
    const QString kind = map.value(QStringLiteral("kind")).toString();
    for (int i = 0; i < int(std::size(kKinds)); ++i)
        if (kind == QLatin1String(kKinds[i]))
            m.kind = Kind(i);
    m.duration = map.value(QStringLiteral("seconds")).toDouble();
    m.response = map.value(QStringLiteral("response")).toDouble();
    m.dampingFraction = map.value(QStringLiteral("dampingFraction")).toDouble();
    // A missing count means one play; toInt on an absent value would give 0. The other absent
    // fields do become 0 or false.
    m.plays = map.value(QStringLiteral("plays"), 1).toInt();
    m.autoreverses = map.value(QStringLiteral("autoreverses")).toBool();
    m.ambient = map.value(QStringLiteral("ambient")).toBool();
    return m;
}

// A spring of 0.5 and 0.8 repeated forever with reversing reads "spring(0.5, 0.8) forever
// reversing". A single play adds no count, and the ambient flag is not shown.
QString Motion::describe() const
{
    QString text;
    switch (kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::spring:
        text = QStringLiteral("spring(%1, %2)").arg(seconds(response), seconds(dampingFraction));
        break;
    default:
        text = QStringLiteral("%1(%2)").arg(QString::fromLatin1(kKinds[int(kind)]), seconds(duration));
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

// These helpers return the map form of a Motion, which Motion::fromVariant turns back into a
// value.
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
