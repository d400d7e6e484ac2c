import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// The permission coach's floating panel: a close button and what the user
// does to allow the permission. Frameless, above other windows, never
// taking the focus; the coach places it and closes it.
Window {
    id: panel
    objectName: "permissionPanel"

    property string permission
    property string headline
    signal closeRequested()

    title: "OVIK Permission"
    width: 460
    height: 190
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    // Without a compositor only the rounded card shows.
    onVisibleChanged: if (visible) OvikWindowShape.cutToRoundedRect(panel, 16)
    onWidthChanged: if (visible) OvikWindowShape.cutToRoundedRect(panel, 16)
    onHeightChanged: if (visible) OvikWindowShape.cutToRoundedRect(panel, 16)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.82)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 10

            OvikPressStyle {
                objectName: "permissionPanelClose"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                onClicked: panel.closeRequested()
                contentItem: Item {
                    OvikSymbol {
                        anchors.centerIn: parent
                        symbol: "xmark"
                        pointSize: 11
                        color: Qt.rgba(1, 1, 1, 0.55)
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "permissionPanelHeadline"
                Layout.fillWidth: true
                text: panel.headline
                color: "white"
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                wrapMode: Text.WordWrap
            }
        }
    }
}
