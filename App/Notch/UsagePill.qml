import QtQuick
import QtQuick.Layouts
import Ovik

// One provider of the AI usage meter: its dot and name with the connection,
// the tokens of the last seven days, and what is known of the rest.
Rectangle {
    id: pill
    objectName: "usagePill"

    property var item: ({})

    implicitWidth: lines.implicitWidth + 20
    implicitHeight: lines.implicitHeight + 16
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.08)
    border.color: Qt.rgba(1, 1, 1, 0.06)
    border.width: 1

    ColumnLayout {
        id: lines
        anchors.fill: parent
        anchors.leftMargin: 10; anchors.rightMargin: 10; anchors.topMargin: 8; anchors.bottomMargin: 8
        spacing: 5
        RowLayout {
            spacing: 6
            Rectangle { objectName: "usageDot"; implicitWidth: 6; implicitHeight: 6; radius: 3; color: pill.item.tint !== undefined ? pill.item.tint : "white" }
            Text {
                textFormat: Text.PlainText
                objectName: "usageName"
                text: pill.item.name || ""
                color: "white"
                font.family: Theme.fontFamily; font.pixelSize: Theme.caption2Size; font.bold: true
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            Text {
                textFormat: Text.PlainText
                objectName: "usageConnection"
                text: pill.item.connectionLabel || ""
                color: Qt.rgba(1, 1, 1, 0.54)
                font.family: Theme.fontFamily; font.pixelSize: 9; font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "usageWeekly"
            Layout.fillWidth: true
            text: pill.item.weeklyLabel || ""
            color: Qt.rgba(1, 1, 1, 0.9)
            font.family: Theme.fontFamily; font.pixelSize: Theme.caption2Size
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "usageRemaining"
            Layout.fillWidth: true
            text: pill.item.remainingLabel || ""
            color: Qt.rgba(1, 1, 1, 0.46)
            font.family: Theme.fontFamily; font.pixelSize: 9; font.weight: Font.Medium
            elide: Text.ElideRight
        }
    }
}
