import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Recording

// The participants card of a meeting page: who took part, a popover that
// names a speaker, and the attendees of the calendar event that overlapped
// the recording. It stores nothing; saves go out through its two signals.
Rectangle {
    id: card
    objectName: "participantsCard"

    // Each entry {name, email (null when none), isSegmentSpeaker}.
    property alias participants: cardState.participants
    property alias speakerNames: cardState.speakerNames
    property alias sessionStart: cardState.sessionStart
    property alias sessionEnd: cardState.sessionEnd
    readonly property ParticipantsCardController controller: cardState
    readonly property alias popup: popup

    signal saveSpeaker(string oldName, string newName, var email)
    signal addParticipantOnly(string name, string email)

    // The page shows another recording: the card starts afresh.
    function reset() { cardState.reset() }

    ParticipantsCardController {
        id: cardState
        onSaveSpeaker: (oldName, newName, email) => card.saveSpeaker(oldName, newName, email)
        onAddParticipantOnly: (name, email) => card.addParticipantOnly(name, email)
    }

    function nameColor(name) {
        return Theme.ovikNameColors[cardState.paletteIndexOf(name)]
    }

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.1 * 0.4)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        // The title and the calendar button share a line where both fit
        // (the button at its end); on a narrow page the button goes below
        // the title rather than past the card's edge.
        GridLayout {
            objectName: "cardHeader"
            Layout.fillWidth: true
            readonly property bool oneLine: card.width - column.anchors.leftMargin - column.anchors.rightMargin
                                            >= titleRow.implicitWidth + columnSpacing + pullAttendees.idleWidth
            columns: oneLine ? 2 : 1
            columnSpacing: 10
            rowSpacing: 8
            RowLayout {
                id: titleRow
                Layout.fillWidth: true
                spacing: 10
                OvikSymbol {
                    symbol: "person.2.fill"
                    color: Theme.textPrimary
                    pointSize: Theme.headlineSize
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "cardTitle"
                    text: OvikLanguage.pick("참가자", "Participants")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
            }
            DesktopButton {
                id: pullAttendees
                objectName: "pullAttendeesButton"
                // Its width with its label, kept while a fetch shows the
                // spinner alone, so that nothing moves meanwhile.
                property real idleWidth: 0
                onImplicitWidthChanged: if (!cardState.isFetching) idleWidth = implicitWidth
                Component.onCompleted: idleWidth = implicitWidth
                Layout.preferredWidth: idleWidth
                enabled: !cardState.isFetching
                text: cardState.isFetching ? "" : OvikLanguage.pick("캘린더에서 참석자 가져오기", "Pull attendees from your calendar")
                icon.source: cardState.isFetching ? "" : SymbolIcons.url("calendar.badge.person.crop")
                onClicked: cardState.startPullAttendees()
                BusyIndicator {
                    objectName: "fetchSpinner"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    visible: cardState.isFetching
                    running: visible
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "noSpeakers"
            visible: cardState.participants.length === 0
            text: OvikLanguage.pick("아직 화자가 없어요", "No speakers yet")
            color: Theme.textSecondary
            font.pixelSize: Theme.calloutSize
        }

        Flickable {
            objectName: "participantRow"
            visible: cardState.participants.length > 0
            Layout.fillWidth: true
            implicitHeight: participantChips.implicitHeight
            contentWidth: participantChips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: participantChips
                spacing: 8
                Repeater {
                    model: cardState.participants
                    delegate: OvikPressStyle {
                        objectName: "participantChip"
                        required property var modelData
                        required property int index
                        onClicked: cardState.openParticipant(index)
                        contentItem: Rectangle {
                            implicitWidth: chipRow.implicitWidth + 20
                            implicitHeight: chipRow.implicitHeight + 12
                            radius: height / 2
                            color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.75)
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.1)
                            RowLayout {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 7
                                Rectangle {
                                    objectName: "nameDot"
                                    Layout.preferredWidth: 8
                                    Layout.preferredHeight: 8
                                    radius: 4
                                    color: card.nameColor(modelData.name)
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "chipName"
                                    text: modelData.name
                                    color: Theme.textPrimary
                                    font.pixelSize: Theme.captionSize
                                    font.weight: Font.DemiBold
                                }
                                OvikSymbol {
                                    objectName: "envelope"
                                    visible: modelData.hasEmail
                                    symbol: "envelope.fill"
                                    color: Theme.textSecondary
                                    pointSize: Theme.caption2Size
                                }
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "suggestionSection"
            visible: cardState.hasSuggestedEvent
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "suggestedEventTitle"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: cardState.suggestedEventTitle
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
            }
            Flickable {
                Layout.fillWidth: true
                implicitHeight: attendeeChips.implicitHeight
                contentWidth: attendeeChips.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: attendeeChips
                    spacing: 8
                    Repeater {
                        model: cardState.suggestedAttendees
                        delegate: OvikPressStyle {
                            objectName: "attendeeChip"
                            required property var modelData
                            required property int index
                            onClicked: cardState.openAttendee(index)
                            contentItem: Rectangle {
                                implicitWidth: attendeeRow.implicitWidth + 20
                                implicitHeight: attendeeRow.implicitHeight + 12
                                radius: height / 2
                                color: Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.08)
                                RowLayout {
                                    id: attendeeRow
                                    anchors.centerIn: parent
                                    spacing: 7
                                    OvikSymbol {
                                        symbol: "plus.circle.fill"
                                        color: Theme.systemGreen
                                        pointSize: Theme.captionSize
                                    }
                                    ColumnLayout {
                                        spacing: 1
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: "attendeeLabel"
                                            text: modelData.label
                                            color: Theme.textPrimary
                                            font.pixelSize: Theme.captionSize
                                            font.weight: Font.DemiBold
                                        }
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: "attendeeEmail"
                                            text: modelData.email
                                            color: Theme.textSecondary
                                            font.pixelSize: Theme.caption2Size
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "calendarError"
            visible: cardState.hasCalendarError
            Layout.fillWidth: true
            text: cardState.calendarError
            color: Theme.systemOrange
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }
    }

    Popup {
        id: popup
        objectName: "speakerPopup"
        // Inside the window, holding the keyboard so that Escape closes it.
        margins: 8
        focus: true
        parent: card
        width: Math.max(320, card.width)
        padding: 12
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        visible: cardState.hasEditRequest
        onClosed: if (cardState.hasEditRequest) cardState.cancelEdit()
        background: Rectangle { radius: 10; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }

        contentItem: Item {
            implicitWidth: editor.count > 0 ? editor.itemAt(0).implicitWidth : 320
            implicitHeight: editor.count > 0 ? editor.itemAt(0).implicitHeight : 0
            Repeater {
                id: editor
                // A new editor (with a fresh copy) for every request.
                model: cardState.hasEditRequest ? [cardState.editRequest] : []
                delegate: SpeakerAssignmentPopover {
                    required property var modelData
                    width: parent ? parent.width : implicitWidth
                    request: modelData
                    speakerNames: cardState.speakerNames
                    onCancel: cardState.cancelEdit()
                    onSave: (edited) => cardState.saveFromView(edited)
                }
            }
        }
    }
}
