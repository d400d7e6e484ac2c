import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library
import Ovik.Memory

// The card of the selected thought: its kind and date, its full text and
// source, the insights woven through it, up to eight linked thoughts, and
// Copy and Forget (none for a meeting). Escape closes it.
Item {
    id: panel
    property BrainController controller
    readonly property var node: controller ? controller.detail : ({})
    readonly property color violet: Qt.rgba(155 / 255, 123 / 255, 1, 1)
    property bool confirmDelete: false
    onConfirmDeleteChanged: confirmDelete ? confirm.open() : confirm.close()

    implicitWidth: 320 + 32
    implicitHeight: card.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 16
        implicitHeight: column.implicitHeight + 32
        radius: 20
        color: Qt.rgba(0.08, 0.09, 0.15, 0.96)
        border.width: 1
        border.color: node.color !== undefined ? Qt.rgba(node.color.r, node.color.g, node.color.b, 0.45) : "transparent"

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ThoughtShapeIcon { kind: node.kind || "user"; size: 26; face: true }
                ColumnLayout {
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        objectName: "detailKind"
                        text: node.kindLabel || ""
                        color: node.color || "white"
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.Bold
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: node.date || ""
                        color: Qt.rgba(1, 1, 1, 0.45)
                        font.pixelSize: Theme.caption2Size
                    }
                }
                Item { Layout.fillWidth: true }
                OvikPressStyle {
                    objectName: "detailClose"
                    onClicked: panel.controller.closeDetail()
                    contentItem: OvikSymbol { symbol: "xmark.circle.fill"; pointSize: 16; color: Qt.rgba(1, 1, 1, 0.4) }
                }
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(body.implicitHeight, 360)
                contentWidth: availableWidth
                ColumnLayout {
                    id: body
                    width: parent.width
                    spacing: 12
                    TextEdit {
                        objectName: "detailText"
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: Text.Wrap
                        text: node.text || ""
                        color: Qt.rgba(1, 1, 1, 0.92)
                        font.pixelSize: Theme.calloutSize
                    }
                    RowLayout {
                        visible: (node.sourceLine || "") !== ""
                        spacing: 4
                        OvikSymbol { symbol: "arrow.turn.down.right"; pointSize: 11; color: Qt.rgba(1, 1, 1, 0.5) }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "detailSource"
                            text: node.sourceLine || ""
                            color: Qt.rgba(1, 1, 1, 0.5)
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    ColumnLayout {
                        objectName: "detailInsights"
                        visible: (node.insights || []).length > 0
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("엮인 인사이트", "Woven insights")
                            color: panel.violet
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.Bold
                        }
                        Repeater {
                            model: node.insights || []
                            RowLayout {
                                spacing: 6
                                OvikSymbol { Layout.alignment: Qt.AlignTop; Layout.topMargin: 3; symbol: "sparkle"; pointSize: 10; color: panel.violet }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: modelData
                                    color: Qt.rgba(1, 1, 1, 0.85)
                                    font.pixelSize: Theme.captionSize
                                }
                            }
                        }
                    }
                    ColumnLayout {
                        visible: (node.linkedHeading || "") !== ""
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            objectName: "detailLinkedHeading"
                            text: node.linkedHeading || ""
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.Bold
                        }
                        Repeater {
                            objectName: "detailLinkedRows"
                            model: node.linked || []
                            OvikPressStyle {
                                objectName: "linkedRow"
                                Layout.fillWidth: true
                                onClicked: panel.controller.selectNode(modelData.id)
                                background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.05) }
                                leftPadding: 8; rightPadding: 8; topPadding: 6; bottomPadding: 6
                                contentItem: RowLayout {
                                    spacing: 8
                                    ThoughtShapeIcon { kind: modelData.kind; size: 12 }
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        text: modelData.label
                                        color: Qt.rgba(1, 1, 1, 0.85)
                                        font.pixelSize: Theme.captionSize
                                    }
                                    OvikSymbol { symbol: "chevron.right"; pointSize: 10; color: Qt.rgba(1, 1, 1, 0.3) }
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                CopyButton {
                    objectName: "detailCopy"
                    title: OvikLanguage.pick("복사", "Copy")
                    doneTitle: OvikLanguage.pick("복사했어요", "Copied")
                    emptyTitle: OvikLanguage.pick("복사할 내용이 없어요", "Nothing to copy")
                    symbolName: "doc.on.doc"
                    copyText: function() { return panel.node.text || "" }
                }
                Item { Layout.fillWidth: true }
                OvikPressStyle {
                    objectName: "detailForget"
                    visible: node.canForget === true
                    onClicked: panel.confirmDelete = true
                    contentItem: RowLayout {
                        spacing: 4
                        OvikSymbol { symbol: "trash"; pointSize: 12; color: Theme.destructive }
                        Text {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("잊기", "Forget")
                            color: Theme.destructive
                            font.pixelSize: Theme.captionSize
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }

    // Escape closes the card, and only the card: the page or the sheet it
    // stands in stays (an open confirmation takes Escape first).
    Shortcut {
        objectName: "detailEscape"
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        enabled: panel.visible && panel.controller !== null
        onActivated: panel.controller.closeDetail()
    }

    ConfirmDialog {
        id: confirm
        objectName: "forgetDialog"
        title: OvikLanguage.pick("이 기억을 지울까요?", "Forget this memory?")
        confirmName: "forgetConfirm"
        confirmText: OvikLanguage.pick("잊기", "Forget")
        cancelName: "forgetCancel"
        onClosed: panel.confirmDelete = false
        onAccepted: panel.controller.forgetSelected()
    }
}
