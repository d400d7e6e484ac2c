import QtQuick
import QtQuick.Shapes
import Ovik

// The round score ring: a track, and an arc from 12 o'clock over the score's
// share of the circle in its band colour, with a glow that breathes while the
// score is a live focus score (unless motion is reduced). Without a score a
// dashed circle stands in. Sized by its caller.
Item {
    id: ring

    property var score: null
    property bool isLive: false
    property real lineWidth: 6
    property real trackOpacity: 0.15
    property bool reduceMotion: ReduceMotion.enabled

    readonly property bool hasScore: VitalsStyle.hasValue(score)
    readonly property color ringColor: VitalsStyle.scoreColor(score)
    readonly property real targetFraction: hasScore ? Math.min(Math.max(score / 100, 0.02), 1) : 0
    property real fraction: targetFraction
    Behavior on fraction { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }

    // 0: quiet glow (0.35, radius 6); 1: full glow (0.75, radius 14).
    property real glow: 0
    readonly property bool breathing: isLive && !reduceMotion
    readonly property real glowOpacity: 0.35 + 0.4 * (breathing ? glow : 0)
    readonly property real glowRadius: 6 + 8 * (breathing ? glow : 0)

    readonly property real radius: Math.max(0, Math.min(width, height) / 2 - lineWidth / 2)

    SequentialAnimation on glow {
        running: ring.breathing && ring.hasScore
        loops: Animation.Infinite
        NumberAnimation { to: 1; duration: 1600; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0; duration: 1600; easing.type: Easing.InOutQuad }
    }
    onBreathingChanged: if (!breathing) glow = 0

    Shape {
        anchors.fill: parent

        // Track.
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, ring.trackOpacity)
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: 0; sweepAngle: 360
            }
        }
        // No score: a dashed circle.
        ShapePath {
            strokeColor: ring.hasScore ? "transparent" : Qt.rgba(1, 1, 1, 0.2)
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            strokeStyle: ShapePath.DashLine
            dashPattern: [3 / Math.max(ring.lineWidth, 0.1), 7 / Math.max(ring.lineWidth, 0.1)]
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: 0; sweepAngle: 360
            }
        }
        // The glow under the arc.
        ShapePath {
            strokeColor: ring.hasScore ? Qt.rgba(ring.ringColor.r, ring.ringColor.g, ring.ringColor.b,
                                                 ring.glowOpacity * 0.45) : "transparent"
            strokeWidth: ring.lineWidth + ring.glowRadius
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: -90; sweepAngle: 360 * ring.fraction
            }
        }
        // The arc.
        ShapePath {
            strokeColor: ring.hasScore ? ring.ringColor : "transparent"
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: -90; sweepAngle: 360 * ring.fraction
            }
        }
    }
}
