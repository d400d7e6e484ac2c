import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Chat

// The question of a tool step that acts outside the program (a browser
// agent's task, a link to open), under its pill: the question, what exactly
// would be done, in full, and "Run" / "Cancel". Nothing happens until the
// user presses Run; Cancel tells the assistant the user said no. Neither
// button has the keyboard by default, so a stray Return runs nothing.
Rectangle {
    id: card
    objectName: "toolConsentCard"

    // "question\nwhat would be done"
    property string confirmation: ""
    property string consentId: ""
    readonly property int cut: confirmation.indexOf("\n")
    readonly property string question: cut < 0 ? confirmation : confirmation.slice(0, cut)
    readonly property string subject: cut < 0 ? "" : confirmation.slice(cut + 1)

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.06)
    border.color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.55)
    border.width: 1

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 8

        Text {
            textFormat: Text.PlainText
            objectName: "consentQuestion"
            Layout.fillWidth: true
            text: card.question
            color: "white"
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "consentSubject"
            Layout.fillWidth: true
            text: card.subject
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.85)
            wrapMode: Text.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: Theme.captionSize
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "consentCancelButton"
                text: OvikLanguage.pick("취소", "Cancel")
                onClicked: ChatViewSupport.answerConsent(card.consentId, false)
            }
            Button {
                id: runButton
                objectName: "consentRunButton"
                text: OvikLanguage.pick("실행", "Run")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: runButton.text
                    color: "black"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 72
                    implicitHeight: 30
                    radius: 8
                    color: runButton.down ? Qt.darker(Theme.systemGreen, 1.2) : Theme.systemGreen
                    border.color: "white"
                    border.width: runButton.visualFocus ? 2 : 0
                }
                onClicked: ChatViewSupport.answerConsent(card.consentId, true)
            }
        }
    }
}
