import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// The action items of a meeting grouped by assignee: the user's items become
// to-dos (and, when due, calendar events) one by one or all at once; every
// item opens the editor.
Rectangle {
    id: card
    objectName: "actionItemsCard"

    property alias note: cardModel.note
    property alias session: cardModel.session
    readonly property ActionItemsCardModel model: cardModel

    ActionItemsCardModel { id: cardModel }

    function nameColor(index) { return Theme.ovikNameColors[index] }

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.1 * 0.4)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            spacing: 8
            OvikSymbol { symbol: "flag.fill"; pointSize: Theme.headlineSize; color: Theme.textPrimary }
            Text {
                textFormat: Text.PlainText
                objectName: "actionItemsTitle"
                text: OvikLanguage.pick("액션 아이템", "Action Items")
                color: Theme.textPrimary
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
            }
        }

        Repeater {
            model: cardModel.groups
            delegate: ColumnLayout {
                id: group
                objectName: "actionGroup"
                required property var modelData
                Layout.fillWidth: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 7
                    Rectangle {
                        objectName: "groupDot"
                        implicitWidth: 8; implicitHeight: 8; radius: 4
                        color: card.nameColor(group.modelData.colorIndex)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "groupName"
                        // A long name (it comes from the notes) gives way
                        // with an ellipsis, its count beside it; one that
                        // fits is drawn whole. Whole pixels: a layout rounds
                        // a width down, which would cut a name that has room.
                        Layout.fillWidth: true
                        Layout.preferredWidth: Math.ceil(implicitWidth)
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        elide: Text.ElideRight
                        text: group.modelData.name
                        color: Theme.textPrimary
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        implicitWidth: countText.implicitWidth + 12
                        implicitHeight: countText.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            textFormat: Text.PlainText
                            id: countText
                            objectName: "groupCount"
                            anchors.centerIn: parent
                            text: group.modelData.count
                            color: Theme.textSecondary
                            font.pixelSize: Theme.caption2Size
                        }
                    }
                }

                Rectangle {
                    objectName: "addAllBanner"
                    visible: group.modelData.showBanner
                    Layout.fillWidth: true
                    implicitHeight: bannerRow.implicitHeight + 14
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.1 * 0.35)
                    RowLayout {
                        id: bannerRow
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("데드라인과 투두를 추가할까요?", "Want deadlines and to-dos for these?")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                        Button {
                            objectName: "addAllButton"
                            flat: true
                            text: OvikLanguage.pick("모두 추가", "Add all")
                            enabled: group.modelData.bannerEnabled
                            onClicked: cardModel.addAll(group.modelData.pending)
                        }
                    }
                }

                Repeater {
                    model: group.modelData.entries
                    delegate: ColumnLayout {
                        id: entry
                        objectName: "actionEntry"
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Item {
                                implicitWidth: 14
                                implicitHeight: Theme.bodySize
                                OvikSymbol {
                                    objectName: "entryFlag"
                                    anchors.centerIn: parent
                                    symbol: "flag.fill"
                                    pointSize: Theme.captionSize
                                    color: card.nameColor(entry.modelData.flagColorIndex)
                                }
                            }
                            TextEdit {
                                objectName: "entryText"
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                text: entry.modelData.text
                                color: Theme.textPrimary
                                font.pixelSize: Theme.bodySize
                            }
                            Rectangle {
                                objectName: "dueChip"
                                visible: entry.modelData.hasDue
                                implicitWidth: dueRow.implicitWidth + 14
                                implicitHeight: dueRow.implicitHeight + 6
                                radius: height / 2
                                color: Qt.rgba(1, 1, 1, 0.1 * 0.6)
                                RowLayout {
                                    id: dueRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    OvikSymbol { symbol: "calendar"; pointSize: Theme.captionSize; color: Theme.textSecondary }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "dueText"
                                        text: entry.modelData.dueText
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                }
                            }
                            Button {
                                objectName: "addButton"
                                visible: entry.modelData.showAdd
                                flat: true
                                font.pixelSize: Theme.captionSize
                                text: OvikLanguage.pick("추가", "Add")
                                enabled: entry.modelData.addEnabled
                                onClicked: cardModel.startLink(entry.modelData.index)
                            }
                            OvikPressStyle {
                                objectName: "editButton"
                                Accessible.name: OvikLanguage.pick("액션 아이템 편집", "Edit action item")
                                onClicked: cardModel.beginEdit(entry.modelData.index)
                                contentItem: OvikSymbol {
                                    symbol: "pencil.circle"
                                    pointSize: Theme.bodySize
                                    color: Theme.textTertiary
                                }
                            }
                        }
                        RowLayout {
                            objectName: "addedLabel"
                            visible: entry.modelData.hasTodo
                            spacing: 4
                            OvikSymbol { symbol: "checkmark.circle.fill"; pointSize: Theme.caption2Size; color: Theme.textSecondary }
                            Text {
                                textFormat: Text.PlainText
                                text: OvikLanguage.pick("투두 등록됨", "Added to your to-dos")
                                color: Theme.textSecondary
                                font.pixelSize: Theme.caption2Size
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "calendarError"
                            visible: entry.modelData.calendarError.length > 0
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: entry.modelData.calendarError
                            color: Theme.systemOrange
                            font.pixelSize: Theme.caption2Size
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: editorPopup
        objectName: "editorPopup"
        // Inside the window, holding the keyboard so that Escape closes it.
        margins: 8
        focus: true
        parent: card
        width: Math.max(300, Math.min(card.width, 420))
        padding: 12
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        visible: cardModel.isEditing
        onClosed: if (cardModel.isEditing) cardModel.cancelEdit()
        background: Rectangle { radius: 10; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }
        contentItem: Item {
            implicitWidth: editors.count > 0 ? editors.itemAt(0).implicitWidth : 300
            implicitHeight: editors.count > 0 ? editors.itemAt(0).implicitHeight : 0
            Repeater {
                id: editors
                // A fresh editor for every opening.
                model: cardModel.isEditing ? [cardModel.editing] : []
                delegate: ActionItemEditor {
                    required property var modelData
                    width: parent ? parent.width : implicitWidth
                    draft: modelData
                    onCancel: cardModel.cancelEdit()
                    onSave: (edited) => cardModel.applyEditFromView(edited)
                }
            }
        }
    }
}
