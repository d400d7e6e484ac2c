import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Chat

// The content of the stand-alone chat window: one conversation for the day
// ("window-" and today's day key), restored from the chat log when the view
// first comes on screen, a "New chat" button that starts a fresh one, the
// messages as compact bubbles and an input row. Leaving (the window closes
// and unloads this view, or "New chat") asks the conversation for its
// memories.
Rectangle {
    id: view
    objectName: "chatWindowView"

    property bool restored: false
    readonly property ChatSession chat: handle.session

    implicitWidth: 440
    implicitHeight: 520
    color: Qt.rgba(0.03, 0.05, 0.09, 1)

    ChatSessionHandle {
        id: handle
        conversationId: ChatViewSupport.windowConversationId()
    }

    function restoreIfNeeded() {
        if (restored)
            return
        restored = true
        view.chat.restoreFromLog()
    }
    // The fresh conversation takes the keyboard in its input, so that typing
    // goes on there after the press.
    function startNewChat() {
        view.chat.extractMemoriesIfNeeded()
        handle.startNew()
        input.forceActiveFocus()
    }
    function saveAsNote(text) {
        ChatViewSupport.saveFromWindow(text)
    }

    Component.onCompleted: restoreIfNeeded()
    Component.onDestruction: handle.session.extractMemoriesIfNeeded()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18
            Layout.topMargin: 12; Layout.bottomMargin: 12
            spacing: 10
            Item {
                Layout.preferredWidth: 34; Layout.preferredHeight: 34
                OvikFace {
                    id: headerFace
                    objectName: "headerFace"
                    anchors.centerIn: parent
                    width: 30; height: 30
                    size: 30
                    mood: view.chat.isThinking ? "thinking" : "idle"
                    alive: true
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "companionName"
                text: ChatViewSupport.companionName()
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            OvikPressStyle {
                objectName: "newChatButton"
                onClicked: view.startNewChat()
                contentItem: RowLayout {
                    spacing: 4
                    OvikSymbol { symbol: "plus.bubble"; pointSize: 12; color: Qt.rgba(1, 1, 1, 0.7) }
                    Text {
                        textFormat: Text.PlainText
                        text: OvikLanguage.pick("새 대화", "New chat")
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        // Messages.
        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 8; bottomMargin: 8
            leftMargin: 18; rightMargin: 18
            model: view.chat.messageModel
            ScrollBar.vertical: ScrollBar {}
            delegate: ChatBubbleView {
                // The row's "message" role fills the bubble's own property (a required
                // property of that name would hide it from the bubble).
                required property var model
                message: model.message
                width: list.width - 36
                compact: true
                showFace: true
                saveNoteHandler: view.saveAsNote
            }
            // Follows the part count of the last message (not on first display).
            property int followed: view.chat.lastPartCount
            onFollowedChanged: Qt.callLater(() => list.positionViewAtEnd())

            ColumnLayout {
                objectName: "emptyState"
                visible: view.chat.messageCount === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: 60
                spacing: 8
                OvikFace {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 90; Layout.preferredHeight: 90
                    size: 90
                    mood: "happy"
                    halo: true
                    alive: true
                    interactive: true
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "emptyText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: list.width - 36
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: OvikLanguage.pick("무엇이든 말해보세요 — 회의 요약, 오늘 할 일, 기억 찾기.",
                                            "Ask anything — meeting notes, today's to-dos, a memory.")
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                }
            }
        }

        // Input row.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 14; Layout.rightMargin: 14; Layout.bottomMargin: 14
            implicitHeight: inputRow.implicitHeight + 20
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.06)
            RowLayout {
                id: inputRow
                anchors.fill: parent
                anchors.leftMargin: 14; anchors.rightMargin: 14
                anchors.topMargin: 10; anchors.bottomMargin: 10
                spacing: 10
                ChatInputField {
                    id: input
                    objectName: "chatInput"
                    Layout.fillWidth: true
                    maxLines: 6
                    focus: true
                    placeholderText: OvikLanguage.pick("무엇을 도와드릴까요?", "What would you like to do?")
                    text: view.chat.draftText
                    onTextChanged: if (view.chat.draftText !== text) view.chat.draftText = text
                    onSubmitted: view.chat.send()
                }
                OvikPressStyle {
                    id: sendButton
                    objectName: "sendButton"
                    enabled: view.chat.draftText.replace(/^[ \t]+|[ \t]+$/g, "").length > 0 && !view.chat.isThinking
                    onClicked: view.chat.send()
                    contentItem: OvikSymbol {
                        symbol: "arrow.up.circle.fill"
                        pointSize: 26
                        color: view.chat.draftText.length > 0 ? headerFace.skin.mid : Qt.rgba(1, 1, 1, 0.25)
                    }
                }
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Return"
        enabled: sendButton.enabled
        onActivated: view.chat.send()
    }
}
