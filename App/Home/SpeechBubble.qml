import QtQuick
import QtQuick.Shapes
import Ovik
import Ovik.Companion

// A dark rounded bubble around its content, outlined in the worn skin's
// middle tone, with a tail on its left edge pointing at the face. No drop
// shadow: the orb's window is cut to what it draws, so a soft shadow around
// the bubble would not show.
Item {
    id: bubble

    default property alias content: holder.data
    readonly property color fill: Qt.rgba(0.08, 0.09, 0.15, 0.97)

    implicitWidth: holder.childrenRect.width + 32
    implicitHeight: holder.childrenRect.height + 32

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: bubble.fill
        border.width: 1
        border.color: Qt.rgba(OvikSkins.current.mid.r, OvikSkins.current.mid.g, OvikSkins.current.mid.b, 0.45)
    }
    // The tail: a triangle whose base is its right edge and whose tip points
    // left.
    Shape {
        objectName: "bubbleTail"
        x: -11
        y: (bubble.height - 20) / 2
        width: 12
        height: 20
        ShapePath {
            fillColor: bubble.fill
            strokeColor: "transparent"
            startX: 12; startY: 0
            PathLine { x: 0; y: 10 }
            PathLine { x: 12; y: 20 }
            PathLine { x: 12; y: 0 }
        }
    }
    Item {
        id: holder
        x: 16
        y: 16
        width: bubble.width - 32
        height: bubble.height - 32
    }
}
