import QtQuick
import QtQuick.Shapes

// The notch's outline: with `topFlat` a flat top edge and bottom corners
// rounded by a fixed 14 points whatever the size (the panel hangs from the
// top of the screen); otherwise a capsule. Filled opaque black.
Item {
    id: outline
    property bool topFlat: true
    property color fillColor: "black"

    Shape {
        anchors.fill: parent
        visible: outline.topFlat
        ShapePath {
            fillColor: outline.fillColor
            strokeWidth: -1
            startX: 0; startY: 0
            PathLine { x: outline.width; y: 0 }
            PathLine { x: outline.width; y: outline.height - 14 }
            PathQuad { x: outline.width - 14; y: outline.height; controlX: outline.width; controlY: outline.height }
            PathLine { x: 14; y: outline.height }
            PathQuad { x: 0; y: outline.height - 14; controlX: 0; controlY: outline.height }
            PathLine { x: 0; y: 0 }
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: !outline.topFlat
        radius: height / 2
        color: outline.fillColor
    }
}
