import QtQuick
import Ovik

// A number animation that moves like a spring of the given response (the
// period of its undamped swing, in seconds) and damping fraction (1: no
// overshoot), starting at rest. Used in transitions and behaviours, as in
//   Behavior on scale { OvikSpringAnimation { response: 0.35; dampingFraction: 0.6 } }
NumberAnimation {
    property real response: 0.55
    property real dampingFraction: 0.825
    readonly property var curve: Springs.curve(response, dampingFraction)

    duration: curve.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: curve.points
}
