import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Home

// A tooltip of the floating orb, in a small window of its own: a tooltip
// inside the orb's window would be cut off by the window's shape. Opens a
// moment after the pointer rests on a control, under it (above it near the
// screen's bottom), and never off the screen.
Window {
    id: tip
    objectName: "orbTooltip"

    // The orb's window and the control the pointer rests on (null: none).
    property Window host: null
    property FloatingCompanionController controller: null
    property Item anchorItem: null
    property string text: ""
    readonly property bool wanted: anchorItem !== null && text.length > 0

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: Math.ceil(label.implicitWidth) + 16
    height: Math.ceil(label.implicitHeight) + 10

    function place() {
        if (!host || !anchorItem || !controller)
            return
        const r = anchorItem.mapToItem(null, 0, 0, anchorItem.width, anchorItem.height)
        const s = host.screen
        const screen = s ? Qt.rect(s.virtualX, s.virtualY, s.width, s.height) : Qt.rect(0, 0, 0, 0)
        const origin = controller.tooltipOrigin(
                           Qt.rect(host.x + r.x, host.y + r.y, r.width, r.height), Qt.size(width, height), screen)
        x = Math.round(origin.x)
        y = Math.round(origin.y)
    }

    onWantedChanged: {
        if (wanted) {
            delay.restart()
        } else {
            delay.stop()
            visible = false
        }
    }
    onTextChanged: if (visible) place()
    // Without a compositor only the rounded card shows.
    onVisibleChanged: if (visible) OvikWindowShape.cutToRoundedRect(tip, 6)
    onWidthChanged: if (visible) OvikWindowShape.cutToRoundedRect(tip, 6)
    onHeightChanged: if (visible) OvikWindowShape.cutToRoundedRect(tip, 6)
    Timer {
        id: delay
        interval: 600
        onTriggered: {
            tip.place()
            tip.visible = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.ovikInk
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "orbTooltipText"
            anchors.centerIn: parent
            text: tip.text
            color: "white"
            font.pixelSize: Theme.captionSize
        }
    }
}
