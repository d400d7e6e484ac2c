import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Recording

// The participants window ("참석자" / "Participants"): asks who attends a
// detected meeting before it is recorded. Titled, closable, kept on top,
// neither minimised nor resized: it takes the size of its content. Closing
// it only hides it; the hub opens it again for the next meeting.
Window {
    id: window
    objectName: "participantsWindow"
    title: OvikLanguage.pick("참석자", "Participants")
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowStaysOnTopHint
    visible: false
    color: Theme.background

    width: content.implicitWidth
    height: content.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    ParticipantPrepView {
        id: content
        anchors.fill: parent
        prep: ParticipantPrepService.prep
        meetingLabel: ParticipantPrepService.meetingLabel
        ownerName: ParticipantPrepService.ownerName
        focus: true
        onStart: ParticipantPrepService.start()
        onCancel: ParticipantPrepService.cancel()
    }

    Connections {
        target: ParticipantPrepService
        function onOpenRequested() {
            const area = window.screen
            window.x = area.virtualX + Math.round((area.width - window.width) / 2)
            window.y = area.virtualY + Math.round((area.height - window.height) / 2)
            window.show()
            window.raise()
            window.requestActivate()
        }
        function onCloseRequested() {
            window.close()
        }
    }
}
