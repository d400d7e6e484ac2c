#pragma once

#include "Core/RawEnum.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <optional>

namespace ovik {

// The companion face's moods, micro-acts and activities, and the pure
// geometry of its parts (lengths in points, as multiples of the face unit
// u = size / 100, some with a floor).
namespace Face {

enum class Mood { idle, listening, thinking, working, happy, solm };
enum class Activity { snack, tv, code, music, stretch };

struct MicroAct {
    enum class Kind { none, glance, activity, happy, doze };
    Kind kind = Kind::none;
    double amount = 0;                     // glance: −1 left … +1 right
    Activity activity = Activity::snack;  // activity

    static MicroAct none() { return {}; }
    static MicroAct glance(double amount) { return {Kind::glance, amount, Activity::snack}; }
    static MicroAct acting(Activity activity) { return {Kind::activity, 0, activity}; }
    static MicroAct happy() { return {Kind::happy, 0, Activity::snack}; }
    static MicroAct doze() { return {Kind::doze, 0, Activity::snack}; }

    // Same case; for a glance the same amount, for an activity the same one.
    bool operator==(const MicroAct& other) const;
    // "none", "happy", "doze", "glance(-1)", "activity(tv)"
    QString describe() const;
};

// The caption shown while an activity runs, in the current language.
QString label(Activity activity);

// 0 open, 1 happy arcs, 2 low domes, 3 focus arcs, 4 closed arcs.
int eyeStyle(Mood mood, const MicroAct& act);

// Whole-face measures for a face of `size` points.
struct Metrics {
    double unit = 1;
    double bobAmplitude = 2;     // max(2u, 1.6)
    double orbitDot = 4.5;       // max(4.5u, 3)
    double badgeFont = 26;       // max(26u, 9)
    double badgeShadow = 4;      // max(4u, 2)
    double badgeBob = 1.5;       // max(1.5u, 1.2)
    double eyeStepX = 3.2;       // max(3.2u, 2.4)
    double eyeStepY = 2.4;       // max(2.4u, 1.6)
    double codeSign = 7;         // max(7u, 6)
    double noteHigh = 11;        // "♪": max(11u, 8)
    double noteLow = 9;          // "♫": max(9u, 7)
    double sparkle = 8;          // max(8u, 6)
    double happyLift = 5;        // max(0.05 size, 3)
    double hopLift = 3;          // max(0.03 size, 2)
    double tapLift = 8;          // max(0.08 size, 4)
    double keyLift = 1.5;        // max(0.015 size, 1)

    static Metrics forSize(double size);
};

// The three custom shapes, in a rectangle (y grows downwards).
QPainterPath happyArcEye(const QRectF& r);  // open arch
QPainterPath domeEye(const QRectF& r);      // closed, flat bottom
QPainterPath hornShape(const QRectF& r);    // closed triangle
QPolygonF hornCorners(const QRectF& r);

// An eye of width w at unit u in a style: its frame, and how it is painted.
struct EyeLook {
    QSizeF frame;
    bool stroked = false;      // arcs are stroked, domes filled
    double lineWidth = 0;
    bool flipped = false;      // turned upside down about its centre
    bool lavender = false;     // focus arcs: lavender, not the eye gradient
};
EyeLook eyeLook(int style, double w, double u);

} // namespace Face

QString toRaw(Face::Mood mood);
QString toRaw(Face::Activity activity);
template <>
std::optional<Face::Mood> fromRaw<Face::Mood>(const QString& raw);
template <>
std::optional<Face::Activity> fromRaw<Face::Activity>(const QString& raw);
template <>
QList<Face::Mood> allCases<Face::Mood>();
template <>
QList<Face::Activity> allCases<Face::Activity>();

} // namespace ovik
