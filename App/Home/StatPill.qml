import QtQuick
import QtQuick.Layouts
import Ovik

// A counter of the stage: a symbol and a short text on a capsule.
Rectangle {
    id: pill

    property string symbol
    property string text

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.08)

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        OvikSymbol { symbol: pill.symbol; pointSize: 12; color: Qt.rgba(1, 1, 1, 0.84) }
        Text {
            textFormat: Text.PlainText
            objectName: "pillText"
            text: pill.text
            color: Qt.rgba(1, 1, 1, 0.84)
            font.pixelSize: Theme.captionSize
            font.weight: Font.Bold
        }
    }
}
