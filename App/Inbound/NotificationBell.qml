import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Inbound

// The toolbar's bell: how many proposals and drafted replies wait for the
// user, and a popover where the proposals are answered, the inbox is read
// again and a pasted mail can be tried.
Item {
    id: bell
    objectName: "notificationBell"

    readonly property alias lists: lists
    readonly property alias popup: popover
    readonly property int waiting: lists.waitingCount
    readonly property color accent: Qt.rgba(1.0, 0.478, 0.102, 1)
    property string pasted: ""
    property bool showPaste: false

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    InboundLists { id: lists }

    OvikPressStyle {
        id: button
        objectName: "bellButton"
        padding: 6
        contentItem: OvikSymbol {
            objectName: "bellIcon"
            symbol: bell.waiting > 0 ? "bell.badge.fill" : "bell"
            pointSize: 16
            color: bell.waiting > 0 ? bell.accent : Qt.rgba(1, 1, 1, 0.8)
        }
        ToolTip.visible: hovered
        ToolTip.text: OvikLanguage.pick("확인할 제안", "Things waiting on you")
        onClicked: popover.opened ? popover.close() : popover.open()

        Rectangle {
            objectName: "bellBadge"
            visible: bell.waiting > 0
            x: parent.width - width + 8
            y: -6
            width: badgeText.implicitWidth + 8
            height: badgeText.implicitHeight + 2
            radius: height / 2
            color: bell.accent
            Text {
                textFormat: Text.PlainText
                id: badgeText
                objectName: "bellBadgeText"
                anchors.centerIn: parent
                text: String(bell.waiting)
                color: "black"
                font.pixelSize: 9
                font.weight: Font.Black
            }
        }
    }

    Popup {
        id: popover
        objectName: "bellPopover"
        // Inside the window, holding the keyboard so that Escape closes it.
        margins: 8
        focus: true
        y: button.height + 6
        x: button.width - width
        width: 420
        padding: 16
        background: Rectangle { radius: 14; color: Qt.rgba(0.1, 0.11, 0.16, 0.98); border.color: Qt.rgba(1, 1, 1, 0.1) }

        contentItem: ColumnLayout {
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Label {
                    textFormat: Text.PlainText
                    text: OvikLanguage.pick("확인할 것", "Waiting on you")
                    color: "white"
                    font.pixelSize: Theme.headlineSize
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "bellSpinner"
                    visible: ProposalEngine.isWorking
                    running: visible
                    implicitWidth: 16; implicitHeight: 16
                }
                OvikPressStyle {
                    objectName: "rereadButton"
                    contentItem: RowLayout {
                        spacing: 4
                        OvikSymbol { symbol: "arrow.clockwise"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                        Label {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("메일 다시 읽기", "Re-read inbox")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    onClicked: AmbientOps.harvestNow()
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "bellEmpty"
                Layout.fillWidth: true
                visible: lists.proposals.length === 0 && lists.replyCount === 0
                text: OvikLanguage.pick("지금은 물어볼 게 없어요. 메일이 오면 일정·마감을 읽어서 여기서 물어볼게요.",
                                        "Nothing to ask right now. When mail arrives, dates and deadlines show up here.")
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                padding: 12
                font.pixelSize: Theme.calloutSize
                background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.04) }
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(listColumn.implicitHeight, 420)
                visible: lists.proposals.length > 0 || lists.replyCount > 0
                clip: true
                contentWidth: availableWidth
                ColumnLayout {
                    id: listColumn
                    width: popover.availableWidth
                    spacing: 10
                    Repeater {
                        objectName: "bellCards"
                        model: lists.proposals
                        delegate: ProposalCard {
                            required property var modelData
                            Layout.fillWidth: true
                            proposal: modelData
                            compact: false
                        }
                    }
                    Rectangle {
                        objectName: "repliesRow"
                        visible: lists.replyCount > 0
                        Layout.fillWidth: true
                        implicitHeight: repliesLine.implicitHeight + 24
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.04)
                        RowLayout {
                            id: repliesLine
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            OvikSymbol { symbol: "bubble.left.and.text.bubble.right"; pointSize: 14; color: bell.accent }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "repliesText"
                                Layout.fillWidth: true
                                text: OvikLanguage.pick("답장 대기 " + lists.replyCount + "건 — 오른쪽 할 일 레일에서 승인",
                                                        lists.replyCount + " replies waiting — approve in the right rail")
                                color: "white"
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.calloutSize
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                OvikPressStyle {
                    objectName: "pasteDisclosure"
                    contentItem: RowLayout {
                        spacing: 4
                        OvikSymbol { symbol: "doc.on.clipboard"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                        Label {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("메일이나 메시지 붙여넣어 시험", "Paste a mail or message to try")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.DemiBold
                        }
                    }
                    onClicked: bell.showPaste = !bell.showPaste
                }
                ColumnLayout {
                    objectName: "pasteSection"
                    visible: bell.showPaste
                    Layout.fillWidth: true
                    spacing: 8
                    TextArea {
                        objectName: "pasteEditor"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 110
                        text: bell.pasted
                        onTextChanged: bell.pasted = text
                        wrapMode: TextEdit.Wrap
                        color: "white"
                        padding: 6
                        font.pixelSize: Theme.calloutSize
                        background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.05) }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            textFormat: Text.PlainText
                            objectName: "pasteError"
                            visible: ProposalEngine.lastError !== ""
                            Layout.fillWidth: true
                            text: ProposalEngine.lastError
                            color: "orange"
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: Theme.captionSize
                        }
                        Item { Layout.fillWidth: true; visible: ProposalEngine.lastError === "" }
                        Button {
                            objectName: "proposeButton"
                            text: OvikLanguage.pick("읽고 제안하기", "Read and propose")
                            enabled: bell.pasted.replace(/^[ \t]+|[ \t]+$/g, "") !== "" && !ProposalEngine.isWorking
                            onClicked: {
                                const text = bell.pasted
                                bell.pasted = ""
                                ProposalEngine.pasteNow(text)
                            }
                        }
                    }
                }
            }
        }
    }
}
