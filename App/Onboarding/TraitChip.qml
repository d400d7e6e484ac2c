import QtQuick
import Ovik

// One trait of the hatched companion, on a tinted capsule.
Rectangle {
    id: chip
    property string text
    property color tint: Theme.ovikOrange

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.35)

    Text {
        textFormat: Text.PlainText
        id: label
        objectName: "traitText"
        anchors.centerIn: parent
        text: chip.text
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.subheadlineSize
        font.weight: Font.DemiBold
    }
}
