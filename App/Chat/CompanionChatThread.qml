import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Chat

// The home section's view of one conversation: a back button, the messages
// as wide bubbles with the companion's face and the save-as-note action, and
// an input bar bound to the conversation's draft.
Item {
    id: thread
    objectName: "companionChatThread"

    property ChatSession chat
    signal back()

    function saveAsNote(text) {
        ChatViewSupport.saveFromHome(text)
    }
    // Gives the input the keyboard (the thread has just replaced the field
    // the user was typing in).
    function takeKeyboard() {
        input.forceActiveFocus()
    }

    // Only to know the worn skin's colours.
    OvikFace { id: skinSource; visible: false; alive: false; size: 1 }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22; Layout.rightMargin: 22
            Layout.topMargin: 14; Layout.bottomMargin: 14
            OvikPressStyle {
                objectName: "backHomeButton"
                onClicked: thread.back()
                contentItem: RowLayout {
                    spacing: 4
                    OvikSymbol { symbol: "chevron.left"; pointSize: 13 }
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("홈으로", "Back home")
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.DemiBold
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }

        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 12; bottomMargin: 12
            model: thread.chat ? thread.chat.messageModel : null
            ScrollBar.vertical: ScrollBar {}
            delegate: ChatBubbleView {
                // The row's "message" role fills the bubble's own property (a required
                // property of that name would hide it from the bubble).
                required property var model
                message: model.message
                width: list.width
                compact: false
                showFace: true
                saveNoteHandler: thread.saveAsNote
            }
            property int followedParts: thread.chat ? thread.chat.lastPartCount : -1
            property string followedId: thread.chat ? thread.chat.lastMessageId : ""
            onFollowedPartsChanged: Qt.callLater(() => list.positionViewAtEnd())
            onFollowedIdChanged: Qt.callLater(() => list.positionViewAtEnd())
        }

        // The chat input: its text lives in the conversation's draft.
        RowLayout {
            id: inputBar
            Layout.fillWidth: true
            Layout.leftMargin: 24; Layout.rightMargin: 24
            Layout.topMargin: 18; Layout.bottomMargin: 18
            spacing: 10
            readonly property bool canSend: thread.chat !== null && thread.chat.draftText.trim().length > 0
                                            && !thread.chat.isThinking
            function submit() {
                if (canSend)
                    thread.chat.send()
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: input.implicitHeight + 22
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.08)
                ChatInputField {
                    id: input
                    objectName: "chatInput"
                    anchors.fill: parent
                    anchors.leftMargin: 14; anchors.rightMargin: 14
                    anchors.topMargin: 11; anchors.bottomMargin: 11
                    maxLines: 4
                    placeholderText: OvikLanguage.pick("메시지 입력…", "Type a message…")
                    text: thread.chat ? thread.chat.draftText : ""
                    onTextChanged: if (thread.chat && thread.chat.draftText !== text) thread.chat.draftText = text
                    onSubmitted: inputBar.submit()
                }
            }
            OvikPressStyle {
                objectName: "sendButton"
                enabled: inputBar.canSend
                onClicked: inputBar.submit()
                contentItem: OvikSymbol {
                    symbol: "arrow.up.circle.fill"
                    pointSize: 28
                    color: inputBar.canSend ? skinSource.skin.hi : Qt.rgba(1, 1, 1, 0.25)
                }
            }
            Shortcut {
                sequence: "Ctrl+Return"
                onActivated: inputBar.submit()
            }
        }
    }
}
