import QtQuick
import QtQuick.Shapes
import Ovik
import Ovik.Companion

// One eye of the notch: the open dome (flat bottom, rounded top) filled with
// the eye gradient or a colour, or the happy arc stroked (flipped: asleep).
// `openness` scales the open dome's height towards its bottom edge.
Item {
    id: eye
    // "dome", "happy" or "sleep"
    property string kind: "dome"
    property color fill: "transparent"      // a solid dome instead of the gradient
    property color stroke: "transparent"    // the arc's colour instead of the gradient
    property real lineWidth: 2.5
    property real openness: 1
    property color glow: "transparent"

    readonly property color eyeTop: Qt.rgba(1, 0.965, 0.925, 1)
    readonly property color eyeBottom: Qt.rgba(1, 0.89, 0.788, 1)

    Shape {
        anchors.fill: parent
        visible: eye.kind === "dome"
        transform: Scale { origin.y: eye.height; yScale: eye.openness }
        ShapePath {
            strokeWidth: -1
            // A path whose fill colour is transparent is not filled at all,
            // gradient or not: the gradient's dome keeps an opaque colour.
            fillColor: eye.fill.a > 0 ? eye.fill : eye.eyeTop
            fillGradient: eye.fill.a > 0 ? null : domeGradient
            startX: 0; startY: eye.height
            PathLine { x: 0; y: eye.width / 2 }
            PathArc { x: eye.width; y: eye.width / 2; radiusX: eye.width / 2; radiusY: eye.width / 2 }
            PathLine { x: eye.width; y: eye.height }
            PathLine { x: 0; y: eye.height }
        }
    }
    LinearGradient {
        id: domeGradient
        x1: 0; y1: 0; x2: 0; y2: eye.height
        GradientStop { position: 0; color: eye.eyeTop }
        GradientStop { position: 1; color: eye.eyeBottom }
    }
    Shape {
        anchors.fill: parent
        visible: eye.kind !== "dome"
        transform: Scale { origin.y: eye.height / 2; yScale: eye.kind === "sleep" ? -1 : 1 }
        ShapePath {
            strokeWidth: eye.lineWidth
            strokeColor: eye.stroke.a > 0 ? eye.stroke : eye.eyeTop
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            startX: 0; startY: eye.height
            PathQuad { x: eye.width; y: eye.height; controlX: eye.width / 2; controlY: -0.4 * eye.height }
        }
    }
}
