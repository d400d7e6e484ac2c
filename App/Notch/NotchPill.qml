import QtQuick
import Ovik

// A pill button of the notch: an optional symbol and a title in white, on
// the accent blue when primary, else on faint white, in a capsule.
OvikPressStyle {
    id: pill
    property string symbolName
    property string title
    property bool primary: false

    contentItem: Rectangle {
        implicitWidth: row.implicitWidth + 22
        implicitHeight: row.implicitHeight + 12
        radius: height / 2
        color: pill.primary ? Qt.rgba(0.13, 0.55, 0.95, 1) : Qt.rgba(1, 1, 1, 0.14)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            OvikSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.symbolName.length > 0
                symbol: pill.symbolName; pointSize: 10; color: "white"
            }
            Text {
                textFormat: Text.PlainText
                objectName: "pillTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.title
                color: "white"
                font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
            }
        }
    }
}
