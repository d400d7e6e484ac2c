import QtQuick
import QtQuick.Layouts
import Ovik

// One answer of the interview: symbol, title and an optional sample line,
// filled orange while it is the chosen answer.
OvikPressStyle {
    id: chip
    property string title
    property string subtitle
    property string symbol
    property bool selected: false

    readonly property color textColor: selected ? "black" : "white"

    contentItem: RowLayout {
        spacing: 14
        OvikSymbol {
            objectName: "chipSymbol"
            Layout.preferredWidth: 28
            symbol: chip.symbol
            pointSize: Theme.title3Size
            color: chip.selected ? "black" : Qt.rgba(1, 1, 1, 0.85)
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "chipTitle"
                Layout.fillWidth: true
                text: chip.title
                color: chip.textColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "chipSubtitle"
                Layout.fillWidth: true
                visible: chip.subtitle.length > 0
                text: chip.subtitle
                color: chip.selected ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                wrapMode: Text.WordWrap
            }
        }
    }
    leftPadding: 18
    rightPadding: 18
    topPadding: 14
    bottomPadding: 14
    background: Rectangle {
        radius: 16
        color: chip.selected ? Theme.ovikOrange : Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, chip.selected ? 0 : 0.1)
    }
}
