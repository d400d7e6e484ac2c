import QtQuick
import Ovik

// A row of `count` progress dots: the current one wide, the ones reached
// in the orange, the rest faint.
Row {
    id: dots
    property int count: 3
    property int index: 0

    spacing: 8

    Repeater {
        model: Math.max(dots.count, 0)
        Rectangle {
            objectName: "stepDot" + index
            required property int index
            height: 8
            width: index === dots.index ? 26 : 8
            radius: 4
            color: index <= dots.index ? Theme.ovikOrange : Qt.rgba(1, 1, 1, 0.15)
            Behavior on width { SpringAnimation { spring: 5; damping: 1; epsilon: 0.25 } }
        }
    }
}
