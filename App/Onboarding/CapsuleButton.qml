import QtQuick
import Ovik

// A button whose label sits on a capsule of the given colour, with an
// optional glow of that colour. The label is white or ink, whichever reads
// better on the fill.
OvikPressStyle {
    id: button
    property string label
    property color fill: Theme.ovikOrange
    property color textColor: Theme.textOn(fill)
    property real horizontal: 28
    property real vertical: 12
    property real glow: 0          // shadow radius; 0: none
    property real glowOpacity: 0.5

    leftPadding: horizontal
    rightPadding: horizontal
    topPadding: vertical
    bottomPadding: vertical
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "capsuleLabel"
        text: button.label
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.fontFamily
        font.pixelSize: Theme.headlineSize
        font.weight: Font.DemiBold
    }
    background: Item {
        Rectangle {
            visible: button.glow > 0
            anchors.fill: parent
            anchors.margins: -button.glow / 3
            radius: height / 2
            color: Qt.rgba(button.fill.r, button.fill.g, button.fill.b, button.glowOpacity * 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.fill
        }
    }
}
