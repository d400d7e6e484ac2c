import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Ovik

// The orb's context menu as a small popup window: open chat, start or stop
// recording, and hide the orb. It closes on Escape, on a press outside it
// (the orb's controller holds the pointer and the keyboard while it shows)
// and when another window takes the focus from it.
Window {
    id: menu
    objectName: "orbMenu"

    property bool busy: false
    signal openChatChosen()
    signal recordingChosen()
    signal hideChosen()

    function openAt(x, y) {
        menu.x = x
        menu.y = y
        menu.show()
    }

    onActiveChanged: if (!active && visible) menu.close()

    Shortcut {
        objectName: "orbMenuEscape"
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        onActivated: menu.close()
    }

    flags: Qt.Popup | Qt.FramelessWindowHint
    color: Theme.surface
    width: column.implicitWidth + 12
    height: column.implicitHeight + 12

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 6
        spacing: 2

        component Entry: ItemDelegate {
            Layout.fillWidth: true
            implicitHeight: 30
            font.pixelSize: Theme.bodySize
        }
        Entry {
            objectName: "menuOpenChat"
            text: OvikLanguage.pick("채팅 열기", "Open chat")
            onClicked: { menu.close(); menu.openChatChosen() }
        }
        Entry {
            objectName: "menuRecording"
            text: menu.busy ? OvikLanguage.pick("녹음 정지", "Stop recording") : OvikLanguage.pick("녹음 시작", "Start recording")
            onClicked: { menu.close(); menu.recordingChosen() }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(1, 1, 1, 0.12) }
        Entry {
            objectName: "menuHide"
            text: OvikLanguage.pick("숨기기 (설정에서 다시 켤 수 있어요)", "Hide (turn back on in Settings)")
            onClicked: { menu.close(); menu.hideChosen() }
        }
    }
}
