import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Chat

// The chat surface inside the notch panel: a header (the companion's eyes,
// "OVIK", a spinner while thinking, a close button), the messages, a row
// offering the browser task the assistant proposed, and an input row. It
// drives the session the notch hands in and keeps nothing of its own.
Item {
    id: panel
    objectName: "chatPanel"

    property ChatSession chat
    signal closeRequested()

    implicitWidth: 360
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 14; anchors.rightMargin: 14; anchors.bottomMargin: 12
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8; Layout.bottomMargin: 8
            spacing: 8
            Row {
                spacing: 5
                Rectangle { width: 8; height: 4; radius: 2; color: "white" }
                Rectangle { width: 8; height: 4; radius: 2; color: "white" }
            }
            Text {
                textFormat: Text.PlainText
                text: "OVIK"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                font.bold: true
            }
            BusyIndicator {
                objectName: "panelSpinner"
                visible: panel.chat && panel.chat.isThinking
                running: visible
                implicitWidth: 14; implicitHeight: 14
            }
            Item { Layout.fillWidth: true }
            OvikPressStyle {
                objectName: "panelCloseButton"
                onClicked: panel.closeRequested()
                contentItem: Rectangle {
                    implicitWidth: 24; implicitHeight: 24
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.1)
                    OvikSymbol { anchors.centerIn: parent; symbol: "xmark"; pointSize: 11; color: Qt.rgba(1, 1, 1, 0.7) }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.1) }

        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            topMargin: 8; bottomMargin: 8
            model: panel.chat ? panel.chat.messageModel : null
            ScrollBar.vertical: ScrollBar {}
            delegate: MessageBubble {
                // The row's "message" role fills the bubble's own property (a required
                // property of that name would hide it from the bubble).
                required property var model
                message: model.message
                width: list.width
            }
            property var followed: panel.chat ? panel.chat.lastPartText : undefined
            onFollowedChanged: Qt.callLater(() => list.positionViewAtEnd())
        }

        Rectangle {
            objectName: "proposalRow"
            visible: panel.chat && panel.chat.hasProposedBrowserTask && !panel.chat.codexRunning
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            implicitHeight: visible ? proposal.implicitHeight + 20 : 0
            radius: 10
            color: Qt.rgba(0.204, 0.78, 0.349, 0.12)
            RowLayout {
                id: proposal
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                OvikSymbol { symbol: "globe"; pointSize: 14; color: Theme.systemGreen }
                Text {
                    textFormat: Text.PlainText
                    objectName: "proposalText"
                    Layout.fillWidth: true
                    text: panel.chat ? panel.chat.proposedBrowserTask : ""
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
                Button {
                    objectName: "runInBrowserButton"
                    text: OvikLanguage.pick("브라우저에서 실행", "Run in browser")
                    palette.button: Theme.systemGreen
                    onClicked: panel.chat.runProposedBrowserTask()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: input.implicitHeight + 16
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.08)
                ChatInputField {
                    id: input
                    objectName: "chatInput"
                    anchors.fill: parent
                    anchors.leftMargin: 12; anchors.rightMargin: 12
                    anchors.topMargin: 8; anchors.bottomMargin: 8
                    maxLines: 4
                    focus: true
                    placeholderText: OvikLanguage.pick("OVIK에게 물어보기…", "Ask OVIK…")
                    text: panel.chat ? panel.chat.draftText : ""
                    onTextChanged: if (panel.chat && panel.chat.draftText !== text) panel.chat.draftText = text
                    onSubmitted: panel.chat.send()
                    Component.onCompleted: forceActiveFocus()
                }
            }
            OvikPressStyle {
                objectName: "sendButton"
                enabled: panel.chat && panel.chat.draftText.length > 0 && !panel.chat.isThinking
                onClicked: panel.chat.send()
                contentItem: OvikSymbol {
                    symbol: "arrow.up.circle.fill"
                    pointSize: 24
                    color: panel.chat && panel.chat.draftText.length > 0 ? Theme.ovikSky : Qt.rgba(1, 1, 1, 0.3)
                }
            }
        }
    }
}
