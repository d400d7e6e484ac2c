import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Recording

// The participants window's content: who attends the meeting about to be
// recorded. Names are typed, pulled from the calendar or read from the
// meeting window; start and cancel are the window's to handle.
Item {
    id: view
    objectName: "participantPrepView"

    required property ParticipantPrep prep
    // The detected meeting application's label; empty when there is none.
    property string meetingLabel: ""
    property string ownerName: ""

    signal start()
    signal cancel()

    // At least 420 wide, wider only when a row of buttons needs it; the
    // texts wrap within that.
    implicitWidth: Math.max(420, pullRow.implicitWidth + 40, actionRow.implicitWidth + 40)
    implicitHeight: content.implicitHeight + 40

    readonly property string title: meetingLabel.length > 0
        ? meetingLabel + OvikLanguage.pick(" 회의 — 누가 있나요?", " meeting — who's here?")
        : OvikLanguage.pick("누가 있나요?", "Who's here?")

    function startRecording() {
        view.prep.commitDraft()
        view.start()
    }

    // Return starts the recording, except in the name field, where it
    // commits the typed names (the field passes the key on after that).
    Keys.onReturnPressed: if (!nameField.activeFocus) view.startRecording()
    Keys.onEnterPressed: if (!nameField.activeFocus) view.startRecording()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                textFormat: Text.PlainText
                objectName: "prepTitle"
                Layout.fillWidth: true
                text: view.title
                color: Theme.textPrimary
                font.pixelSize: Theme.title3Size
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "prepExplanation"
                Layout.fillWidth: true
                text: OvikLanguage.pick("이름을 넣어두면 전사에서 정확히 표기되고, 회의록에 참석자로 남고, 회의록을 바로 보낼 수 있어요.",
                                        "Names entered here are spelled correctly in the transcript, recorded as attendees, and become who the minutes go to.")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.WordWrap
            }
            RowLayout {
                objectName: "eventTitleRow"
                visible: view.prep.hasCalendarEventTitle
                spacing: 4
                OvikSymbol {
                    symbol: "calendar"
                    color: Theme.textSecondary
                    pointSize: Theme.captionSize
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "eventTitle"
                    text: view.prep.calendarEventTitle
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
            }
        }

        ParticipantChips {
            Layout.fillWidth: true
            visible: view.prep.participantCount > 0
            participants: view.prep.participants
            onRemove: (id) => view.prep.remove(id)
        }

        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            focus: true
            placeholderText: OvikLanguage.pick("이름 입력 후 return (쉼표로 여러 명)",
                                               "Type a name and press return (commas for several)")
            text: view.prep.draft
            onTextEdited: view.prep.draft = text
            onAccepted: view.prep.commitDraft()
        }

        RowLayout {
            id: pullRow
            objectName: "pullRow"
            spacing: 8
            enabled: !view.prep.isPulling

            Button {
                objectName: "fromCalendarButton"
                text: OvikLanguage.pick("캘린더에서", "From calendar")
                icon.source: SymbolIcons.url("calendar.badge.plus")
                onClicked: view.prep.startPullFromCalendar(view.ownerName)
            }
            Button {
                objectName: "fromScreenButton"
                text: OvikLanguage.pick("회의 화면에서", "From meeting screen")
                icon.source: SymbolIcons.url("person.2.badge.gearshape")
                onClicked: view.prep.startPullFromScreen(view.ownerName)
            }
            BusyIndicator {
                objectName: "pullSpinner"
                visible: view.prep.isPulling
                running: visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "statusText"
            Layout.fillWidth: true
            visible: view.prep.hasStatus
            text: view.prep.status
            color: Theme.systemOrange
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }

        RowLayout {
            id: actionRow
            Layout.fillWidth: true

            Button {
                objectName: "skipButton"
                text: OvikLanguage.pick("건너뛰고 녹음", "Skip and record")
                onClicked: view.startRecording()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                text: OvikLanguage.pick("취소", "Cancel")
                onClicked: view.cancel()
            }
            Button {
                objectName: "startButton"
                text: OvikLanguage.pick("녹음 시작", "Start recording")
                highlighted: true
                onClicked: view.startRecording()
            }
        }
    }
}
