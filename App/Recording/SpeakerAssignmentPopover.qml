import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Edits one speaker assignment: the name and e-mail, and for a calendar
// attendee the transcript speaker to link it to. It edits its own copy of
// the request, taken when it is built.
Item {
    id: popover
    objectName: "speakerAssignmentPopover"

    // The request as the card gives it (SpeakerEditRequest's map form).
    required property var request
    property var speakerNames: []

    signal cancel()
    signal save(var request)

    readonly property bool isSuggestion: request.kind === "suggestion"
    property string name: request.name
    property string email: request.email
    property var selectedSpeakerName: request.selectedSpeakerName
    readonly property bool canSave: name.trim().length > 0

    function edited() {
        var copy = Object.assign({}, popover.request)
        copy.name = popover.name
        copy.email = popover.email
        copy.selectedSpeakerName = popover.selectedSpeakerName
        return copy
    }
    function trySave() {
        if (popover.canSave)
            popover.save(popover.edited())
    }

    implicitWidth: Math.max(320, column.implicitWidth)
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 12

        Text {
            textFormat: Text.PlainText
            objectName: "popoverTitle"
            text: OvikLanguage.pick("화자 지정", "Assign speaker")
            color: Theme.textPrimary
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
        }

        RowLayout {
            visible: popover.isSuggestion
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: OvikLanguage.pick("연결할 화자", "Link to speaker")
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
            }
            ComboBox {
                id: speakerPicker
                objectName: "speakerPicker"
                Layout.fillWidth: true
                model: [OvikLanguage.pick("참가자만 추가", "Add as participant only")].concat(popover.speakerNames)
                currentIndex: {
                    if (popover.selectedSpeakerName === null || popover.selectedSpeakerName === undefined)
                        return 0
                    var i = popover.speakerNames.indexOf(popover.selectedSpeakerName)
                    return i < 0 ? 0 : i + 1
                }
                onActivated: (index) => popover.selectedSpeakerName = index === 0 ? null : popover.speakerNames[index - 1]
                // The speakers' names come from the meeting: each as itself.
                delegate: PlainComboRow {
                    required property var modelData
                    combo: speakerPicker
                    text: modelData
                }
            }
        }

        TextField {
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: OvikLanguage.pick("이름", "Name")
            text: popover.name
            onTextEdited: popover.name = text
            onAccepted: popover.trySave()
        }
        TextField {
            objectName: "emailField"
            Layout.fillWidth: true
            placeholderText: OvikLanguage.pick("이메일", "Email")
            text: popover.email
            onTextEdited: popover.email = text
            onAccepted: popover.trySave()
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                text: OvikLanguage.pick("취소", "Cancel")
                onClicked: popover.cancel()
            }
            Button {
                objectName: "saveButton"
                text: OvikLanguage.pick("저장", "Save")
                highlighted: true
                enabled: popover.canSave
                onClicked: popover.trySave()
            }
        }
    }
}
