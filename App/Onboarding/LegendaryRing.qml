import QtQuick
import QtQuick.Shapes
import Ovik

// A ring that turns once every six seconds behind a legendary companion.
Item {
    id: ring
    property color tint: "#FFD37A"

    implicitWidth: 300
    implicitHeight: 300

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.smooth: true
        RotationAnimation on rotation {
            from: 0; to: 360; duration: 6000; loops: Animation.Infinite
            running: ring.visible
        }
        ShapePath {
            strokeWidth: 3
            fillColor: "transparent"
            strokeColor: "transparent"
            fillGradient: ConicalGradient {
                centerX: ring.width / 2; centerY: ring.height / 2; angle: 0
                GradientStop { position: 0.0; color: ring.tint }
                GradientStop { position: 0.25; color: Qt.rgba(1, 1, 1, 0.1) }
                GradientStop { position: 0.5; color: Qt.rgba(ring.tint.r, ring.tint.g, ring.tint.b, 0.6) }
                GradientStop { position: 0.75; color: "white" }
                GradientStop { position: 1.0; color: ring.tint }
            }
            // The band between two circles, 3 points wide, inside the bounds.
            PathAngleArc { centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.width / 2; radiusY: ring.height / 2; startAngle: 0; sweepAngle: 360 }
            PathAngleArc { centerX: ring.width / 2; centerY: ring.height / 2; moveToStart: true
                radiusX: ring.width / 2 - 3; radiusY: ring.height / 2 - 3; startAngle: 0; sweepAngle: -360 }
        }
    }
}
