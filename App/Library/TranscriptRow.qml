import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// One transcript segment: the speaker's dot and name (a press opens the
// speaker popover, which renames the speaker everywhere), the time, a "Live"
// badge for a segment the final pass has not made, and the text.
Item {
    id: row
    objectName: "transcriptRow"

    property string label
    property color color: Theme.textSecondary
    property string email
    property string startText
    property bool isFinal: true
    property string text
    property var speakerNames: []
    property bool hoveringSpeaker: false

    signal saveSpeaker(string oldName, string newName, var email)

    readonly property string popoverView: "Recording/SpeakerAssignmentPopover.qml"

    function openPopover() {
        popup.request = {id: Qt.md5(Math.random() + row.label), kind: "existing", oldName: row.label,
                         attendeeEmail: "", attendeeName: "", name: row.label, email: row.email,
                         selectedSpeakerName: row.label}
        popup.open()
    }
    function closePopover() { popup.close() }
    function saveEdited(edited) {
        var mail = (edited.email || "").trim()
        row.saveSpeaker(row.label, edited.name, mail.length > 0 ? mail : null)
        popup.close()
    }

    implicitHeight: column.implicitHeight
    // A row that comes to show another speaker (the list reuses its rows)
    // closes a popover opened for the one before: its save would rename
    // the speaker shown now.
    onLabelChanged: popup.close()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2
        RowLayout {
            spacing: 6
            Rectangle {
                objectName: "speakerDot"
                implicitWidth: 8; implicitHeight: 8; radius: 4
                color: row.color
            }
            OvikPressStyle {
                id: speakerButton
                objectName: "speakerButton"
                onClicked: row.openPopover()
                onHoveredChanged: row.hoveringSpeaker = hovered
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "speakerName"
                    text: row.label
                    color: row.color
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                    font.underline: row.hoveringSpeaker
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "startTime"
                text: row.startText
                color: Theme.textTertiary
                font.pixelSize: Theme.caption2Size
            }
            Rectangle {
                objectName: "liveBadge"
                visible: !row.isFinal
                implicitWidth: liveText.implicitWidth + 10
                implicitHeight: liveText.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.1)
                Text {
                    textFormat: Text.PlainText
                    id: liveText
                    anchors.centerIn: parent
                    text: OvikLanguage.pick("실시간", "Live")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.caption2Size
                }
            }
        }
        TextEdit {
            objectName: "segmentText"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: row.text
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
        }
    }

    Popup {
        id: popup
        objectName: "speakerPopup"
        property var request: ({})
        parent: speakerButton
        y: speakerButton.height + 4
        width: 340
        padding: 12
        // Kept inside the window (moved up or left where the space below or
        // to the right is short), and holding the keyboard so that Escape
        // closes it.
        margins: 8
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 10; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }
        contentItem: Loader {
            id: editorLoader
            active: popup.visible && AppServices.hasView(row.popoverView)
            onActiveChanged: if (active) setSource(AppServices.viewUrl(row.popoverView),
                                                   {request: popup.request, speakerNames: row.speakerNames})
            Connections {
                target: editorLoader.item
                ignoreUnknownSignals: true
                function onCancel() { popup.close() }
                function onSave(edited) { row.saveEdited(edited) }
            }
        }
    }
}
