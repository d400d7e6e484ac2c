import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// A score card: icon and title, the score out of 100 (or "—"), a caption.
Rectangle {
    id: tile
    property string title
    property var score: null
    property string caption
    property color tint: "white"
    property string systemImage
    readonly property bool hasScore: VitalsStyle.hasValue(score)

    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.06)
    border.color: Qt.rgba(1, 1, 1, 0.06)
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            spacing: 4
            OvikSymbol { symbol: tile.systemImage; pointSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.55) }
            Label {
                textFormat: Text.PlainText
                text: tile.title
                font.pixelSize: Theme.captionSize; font.bold: true; color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
        RowLayout {
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: "tileScore"
                text: tile.hasScore ? String(tile.score) : "—"
                font.pixelSize: 30; font.bold: true
                color: tile.hasScore ? tile.tint : Qt.rgba(1, 1, 1, 0.35)
            }
            Label {
                textFormat: Text.PlainText
                objectName: "tileOutOf"
                visible: tile.hasScore
                Layout.alignment: Qt.AlignBaseline
                text: "/100"
                font.pixelSize: Theme.caption2Size; font.weight: Font.DemiBold; color: Theme.textTertiary
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "tileCaption"
            Layout.fillWidth: true
            text: tile.caption
            font.pixelSize: Theme.caption2Size; color: Qt.rgba(1, 1, 1, 0.62)
            wrapMode: Text.Wrap; maximumLineCount: 2
        }
    }
}
