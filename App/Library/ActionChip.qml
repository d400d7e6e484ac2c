import QtQuick
import QtQuick.Layouts
import Ovik

// The look of the meeting page's chips: a white capsule at 8 % behind a
// symbol and a title in the callout font, semibold.
OvikPressStyle {
    id: chip
    objectName: "actionChip"

    property string title
    property string symbolName
    property color fill: Qt.rgba(1, 1, 1, 0.08)
    property color foreground: Qt.rgba(1, 1, 1, 0.9)

    opacity: enabled ? 1 : 0.4
    contentItem: Rectangle {
        implicitWidth: chipRow.implicitWidth + 24
        implicitHeight: chipRow.implicitHeight + 12
        radius: height / 2
        color: chip.fill
        RowLayout {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            OvikSymbol {
                visible: chip.symbolName.length > 0
                symbol: chip.symbolName
                pointSize: Theme.calloutSize
                color: chip.foreground
            }
            Text {
                textFormat: Text.PlainText
                objectName: "chipTitle"
                text: chip.title
                color: chip.foreground
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
            }
        }
    }
}
