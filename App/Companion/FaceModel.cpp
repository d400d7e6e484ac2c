/*
 * Turns the face's state into values that can be drawn or stored, and keeps no state of its own. A
 * mood and a micro-act go through eyeStyle() to a style number, and eyeLook() turns that number
 * into a frame and paint settings; the path functions give outlines inside a rectangle. Two string
 * tables carry the raw names in both directions, so toRaw(), fromRaw() and allCases() depend on
 * the tables keeping the order of the enums.
 */
#include "App/Companion/FaceModel.h"

#include "Core/OvikLanguageResolver.h"

#include <algorithm>

namespace ovik {

namespace Face {

namespace {
// Indexed by enum value, so each entry must stand at its enumerator's position: Mood::happy is 4
// and reads the fifth entry. A new enumerator needs its entry here, or toRaw() would read past the
// end.
constexpr const char* kMoods[] = {"idle", "listening", "thinking", "working", "happy", "solm"};
constexpr const char* kActivities[] = {"snack", "tv", "code", "music", "stretch"};
} // namespace

// A payload field that the kind does not use is ignored: two glances of equal amount match
// whatever activity they hold.
bool MicroAct::operator==(const MicroAct& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::glance)
        return amount == other.amount;
    if (kind == Kind::activity)
        return activity == other.activity;
    return true;
}

QString MicroAct::describe() const
{
    switch (kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::happy:
        return QStringLiteral("happy");
    case Kind::doze:
        return QStringLiteral("doze");
    case Kind::glance:
        return QStringLiteral("glance(%1)").arg(amount);
    case Kind::activity:
        return QStringLiteral("activity(%1)").arg(toRaw(activity));
    }
    return {};
}

QString label(Activity activity)
{
    switch (activity) {
    case Activity::snack:
        return OvikLanguageResolver::pick(QStringLiteral("간식 먹는 중"), QStringLiteral("Having a snack"));
    case Activity::tv:
        return OvikLanguageResolver::pick(QStringLiteral("잠깐 TV 보는 중"), QStringLiteral("Watching a little TV"));
    case Activity::code:
        return OvikLanguageResolver::pick(QStringLiteral("코드 두드리는 중"), QStringLiteral("Tapping out some code"));
    case Activity::music:
        return OvikLanguageResolver::pick(QStringLiteral("음악 듣는 중"), QStringLiteral("Listening to music"));
    case Activity::stretch:
        return OvikLanguageResolver::pick(QStringLiteral("스트레칭 중"), QStringLiteral("Stretching"));
    }
    return {};
}

// The mood outranks the act: any mood but idle settles the style alone, so working with a doze act
// still gives 2. The act counts when the mood is idle.
int eyeStyle(Mood mood, const MicroAct& act)
{
    switch (mood) {
    case Mood::listening:
    case Mood::happy:
        return 1;
    case Mood::thinking:
    case Mood::working:
        return 2;
    case Mood::solm:
        return 3;
    case Mood::idle:
        break;
    }
    switch (act.kind) {
    case MicroAct::Kind::none:
    case MicroAct::Kind::glance:
        return 0;
    case MicroAct::Kind::happy:
        return 1;
    case MicroAct::Kind::doze:
        return 4;
    case MicroAct::Kind::activity:
        switch (act.activity) {
        case Activity::snack:
        case Activity::music:
            return 1;
        case Activity::tv:
        case Activity::code:
            return 2;
        case Activity::stretch:
            return 4;
        }
    }
    return 0;
}

Metrics Metrics::forSize(double size)
{
    const double u = size / 100.0;
    Metrics m;
    m.unit = u;
    // The floors take over on small faces: at size 60, u is 0.6 and 2u is 1.2, so the bob stays at
    // 1.6. From size 80 up it grows with the face.
    m.bobAmplitude = std::max(2 * u, 1.6);
    m.orbitDot = std::max(4.5 * u, 3.0);
    m.badgeFont = std::max(26 * u, 9.0);
    m.badgeShadow = std::max(4 * u, 2.0);
    m.badgeBob = std::max(1.5 * u, 1.2);
    m.eyeStepX = std::max(3.2 * u, 2.4);
    m.eyeStepY = std::max(2.4 * u, 1.6);
    m.codeSign = std::max(7 * u, 6.0);
    m.noteHigh = std::max(11 * u, 8.0);
    m.noteLow = std::max(9 * u, 7.0);
    m.sparkle = std::max(8 * u, 6.0);
    m.happyLift = std::max(0.05 * size, 3.0);
    m.hopLift = std::max(0.03 * size, 2.0);
    m.tapLift = std::max(0.08 * size, 4.0);
    m.keyLift = std::max(0.015 * size, 1.0);
    return m;
}

QPainterPath happyArcEye(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    // The control point lies above the rectangle, yet the curve reaches just halfway to it: with
    // top 0 and height 10 it sits at -2 and the arch peaks at y = 4.
    path.quadTo(QPointF(r.center().x(), r.top() - 0.2 * r.height()), QPointF(r.right(), r.bottom()));
    return path;
}

QPainterPath domeEye(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    // Each half has its control point in an upper corner, so both meet at the top centre with a
    // level tangent and leave no peak there.
    path.quadTo(QPointF(r.left(), r.top()), QPointF(r.center().x(), r.top()));
    path.quadTo(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    path.closeSubpath();
    return path;
}

QPolygonF hornCorners(const QRectF& r)
{
    // In a 100 by 100 rectangle the corners are (0, 44), (100, 0) and (71, 100).
    return QPolygonF{QPointF(r.left(), r.top() + 0.44 * r.height()), QPointF(r.right(), r.top()),
                     QPointF(r.left() + 0.71 * r.width(), r.bottom())};
}

QPainterPath hornShape(const QRectF& r)
{
    QPainterPath path;
    path.addPolygon(hornCorners(r));
    // addPolygon() leaves the subpath open; without this a stroke would lack the edge from the
    // last corner to the first.
    path.closeSubpath();
    return path;
}

// Takes the numbers that eyeStyle() returns; 0 and any unknown number get the open eye. With w =
// 20 and u = 1, style 1 gives a frame of 16.4 by 8 and a line of 3.6.
EyeLook eyeLook(int style, double w, double u)
{
    switch (style) {
    case 1:
        return {QSizeF(0.82 * w, 8 * u), true, 3.6 * u, false, false};
    case 2:
        return {QSizeF(w, 6.5 * u), false, 0, false, false};
    case 3:
        return {QSizeF(0.82 * w, 6.5 * u), true, 3.4 * u, true, true};
    case 4:
        return {QSizeF(0.82 * w, 6 * u), true, 3.4 * u, true, false};
    default:
        return {QSizeF(w, 14 * u), false, 0, false, false};
    }
}

} // namespace Face

QString toRaw(Face::Mood mood)
{
    return QString::fromLatin1(Face::kMoods[int(mood)]);
}

QString toRaw(Face::Activity activity)
{
    return QString::fromLatin1(Face::kActivities[int(activity)]);
}

template <>
std::optional<Face::Mood> fromRaw<Face::Mood>(const QString& raw)
{
    // The match is exact and case-sensitive: "happy" is found at index 4 and becomes Mood(4),
    // while "Happy" or an empty string gives nullopt.
    for (int i = 0; i < int(std::size(Face::kMoods)); ++i)
        if (raw == QLatin1String(Face::kMoods[i]))
            return Face::Mood(i);
    return std::nullopt;
}

template <>
std::optional<Face::Activity> fromRaw<Face::Activity>(const QString& raw)
{
    for (int i = 0; i < int(std::size(Face::kActivities)); ++i)
        if (raw == QLatin1String(Face::kActivities[i]))
            return Face::Activity(i);
    return std::nullopt;
}

template <>
QList<Face::Mood> allCases<Face::Mood>()
{
    QList<Face::Mood> all;
    // The table's length sets how many cases are listed, in declaration order.
    for (int i = 0; i < int(std::size(Face::kMoods)); ++i)
        all.append(Face::Mood(i));
    return all;
}

template <>
QList<Face::Activity> allCases<Face::Activity>()
{
    QList<Face::Activity> all;
    for (int i = 0; i < int(std::size(Face::kActivities)); ++i)
        all.append(Face::Activity(i));
    return all;
}

} // namespace ovik
