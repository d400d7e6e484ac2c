import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Notch
import Ovik.Library

// The dashboard's left column: the compact briefing card, the "Chat" header
// with "New chat", and the newest 40 stored chat turns of every
// conversation, scrolled to the newest.
ColumnLayout {
    id: column
    objectName: "chatLogColumn"

    property NotchAgent agent
    // {text, isUser} maps, oldest first; the stored turns unless given.
    property var turns: log.entries
    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    NotchChatLog { id: log }
    spacing: 8

    NamedView {
        objectName: "briefingCard"
        Layout.fillWidth: true
        Layout.topMargin: 6
        viewPath: "Inbound/BriefingCard.qml"
        properties: ({ compact: true })
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.rightMargin: 8
        OvikSymbol { symbol: "bubble.left.and.text.bubble.right"; pointSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.6) }
        Text {
            textFormat: Text.PlainText
            text: column.pick("대화", "Chat")
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize
        }
        Item { Layout.fillWidth: true }
        OvikPressStyle {
            objectName: "newChatButton"
            onClicked: if (column.agent) column.agent.startNewChat()
            contentItem: Row {
                spacing: 4
                OvikSymbol { anchors.verticalCenter: parent.verticalCenter; symbol: "plus.bubble"; pointSize: Theme.captionSize; color: Qt.rgba(0.13, 0.55, 0.95, 1) }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: column.pick("새 대화", "New chat")
                    color: Qt.rgba(0.13, 0.55, 0.95, 1)
                    font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
                }
            }
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "turnList"
            anchors.fill: parent
            anchors.rightMargin: 8
            clip: true
            spacing: 8
            model: column.turns
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // Opened at the newest turn, and kept there while the turns
            // take their heights (a rendered reply grows once laid out) and
            // while the column takes its size, until the user scrolls away;
            // a new turn brings the newest back.
            property bool followsNewest: true
            function showNewest() {
                if (followsNewest && count > 0)
                    positionViewAtEnd()
            }
            onMovementEnded: followsNewest = atYEnd
            onCountChanged: {
                followsNewest = true
                Qt.callLater(list.showNewest)
            }
            onContentHeightChanged: if (followsNewest) Qt.callLater(list.showNewest)
            onHeightChanged: if (followsNewest) Qt.callLater(list.showNewest)
            Component.onCompleted: Qt.callLater(list.showNewest)
            delegate: Item {
                id: turn
                required property var modelData
                readonly property bool isUser: modelData.isUser
                readonly property font turnFont: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.captionSize })
                width: list.width
                height: bubble.height
                // The bubble's width follows the turn's text as one line.
                Text {
                    textFormat: Text.PlainText
                    id: measure
                    visible: false
                    text: turn.modelData.text
                    font: turn.turnFont
                }
                Rectangle {
                    id: bubble
                    objectName: "turnBubble"
                    readonly property bool isUser: turn.isUser
                    anchors.right: isUser ? parent.right : undefined
                    anchors.left: isUser ? undefined : parent.left
                    width: Math.min(measure.implicitWidth + 20, 300, list.width - 30)
                    height: (turn.isUser ? turnText.implicitHeight : turnMarkdown.implicitHeight) + 12
                    radius: 10
                    color: isUser ? Theme.fillUnderWhite(Theme.ovikSky) : Qt.rgba(1, 1, 1, 0.08)
                    // The user's words as typed; the assistant's Markdown
                    // rendered, as every chat surface shows it.
                    Text {
                        id: turnText
                        objectName: "turnText"
                        visible: turn.isUser
                        x: 10; y: 6
                        width: parent.width - 20
                        text: turn.isUser ? turn.modelData.text : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font: turn.turnFont
                        wrapMode: Text.Wrap
                    }
                    MarkdownText {
                        id: turnMarkdown
                        objectName: "turnMarkdown"
                        visible: !turn.isUser
                        x: 10; y: 6
                        width: parent.width - 20
                        markdown: turn.isUser ? "" : turn.modelData.text
                        font: turn.turnFont
                        tint: Theme.ovikOrange
                        opacity: 0.85
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "emptyChatText"
            anchors.centerIn: parent
            visible: column.turns.length === 0
            horizontalAlignment: Text.AlignHCenter
            text: column.pick("아직 대화가 없어요.\n스크린샷을 노치에 끌어다 놓거나,\n새 대화를 시작해 보세요.",
                              "No conversations yet.\nDrag a screenshot onto the notch,\nor start a new chat.")
            color: Theme.textTertiary
            font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize
        }
    }
}
