import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// A message over the home window's content: the warning sign, the text (two
// lines at most unless told), an action on an orange capsule when it has a
// title, and a close button, on black with an orange outline. It slides in
// from the top with a fade.
Item {
    id: banner

    property string message
    property bool shown: false
    property color textColor: "white"
    property int maximumLineCount: 2
    property string actionTitle
    signal closed()
    signal actionTriggered()

    implicitHeight: shown ? row.implicitHeight + 24 : 0
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 300 } }
    Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    clip: true

    Rectangle {
        width: parent.width
        height: row.implicitHeight + 24
        y: banner.shown ? 0 : -height
        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.85)
        border.width: 1
        border.color: Qt.rgba(1, 0.58, 0, 0.5)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 10
            OvikSymbol { symbol: "exclamationmark.triangle.fill"; pointSize: 16; color: "orange" }
            Text {
                textFormat: Text.PlainText
                objectName: "bannerText"
                Layout.fillWidth: true
                text: banner.message
                color: banner.textColor
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.WordWrap
                maximumLineCount: banner.maximumLineCount
                elide: Text.ElideRight
            }
            OvikPressStyle {
                objectName: "bannerAction"
                visible: banner.actionTitle.length > 0
                onClicked: banner.actionTriggered()
                leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5
                background: Rectangle { radius: height / 2; color: "orange" }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: banner.actionTitle
                    color: "black"
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.Bold
                }
            }
            OvikPressStyle {
                objectName: "bannerClose"
                onClicked: banner.closed()
                contentItem: OvikSymbol { symbol: "xmark"; pointSize: 12; color: Qt.rgba(1, 1, 1, 0.6) }
            }
        }
    }
}
