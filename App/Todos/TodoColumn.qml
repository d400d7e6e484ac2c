import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Todos

// The to-do column of the notch dashboard: the autonomy level, an add field
// and a list of the replies that wait for approval, the user's to-dos, the
// companion's suggestions (folded) and the three done to-dos updated last.
// Built with no arguments; the dashboard gives it its width.
Item {
    id: column
    objectName: "todoColumn"

    property alias draft: field.text
    property bool showSuggestions: false
    readonly property string replyRowView: "Inbound/ReplyApprovalRow.qml"
    readonly property bool isEmpty: lists.mine.length === 0 && lists.suggestions.length === 0
                                    && lists.proposals.length === 0 && lists.completed.length === 0

    implicitWidth: 340

    TodoLists {
        id: lists
        objectName: "todoLists"
        column: true
    }

    function add() {
        if (draft.length === 0 || draft.trim().length === 0)
            return
        const text = draft
        draft = ""
        lists.add(text)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 5
            OvikSymbol { symbol: "checklist"; pointSize: 12; color: Theme.textSecondary }
            Label {
                textFormat: Text.PlainText
                objectName: "columnTitle"
                text: OvikLanguage.pick("할 일", "Tasks")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                objectName: "levelLabel"
                text: TodoActions.levelTitle(lists.levelRaw)
                color: Theme.textTertiary
                font.pixelSize: Theme.caption2Size
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: field
                objectName: "addField"
                Layout.fillWidth: true
                placeholderText: OvikLanguage.pick("할 일 추가…", "Add a task…")
                onAccepted: column.add()
                background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.06) }
            }
            OvikPressStyle {
                objectName: "addButton"
                enabled: column.draft.length > 0
                contentItem: OvikSymbol {
                    symbol: "plus.circle.fill"
                    pointSize: 18
                    color: column.draft.length > 0 ? Theme.ovikSky : Qt.rgba(1, 1, 1, 0.3)
                }
                onClicked: column.add()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                textFormat: Text.PlainText
                objectName: "emptyHint"
                anchors.centerIn: parent
                visible: column.isEmpty
                horizontalAlignment: Text.AlignHCenter
                text: OvikLanguage.pick("할 일을 적어보세요 —\nOVIK가 혼자 할 수 있는 일엔\nToss 버튼이 붙어요.",
                                        "Add a task —\nanything OVIK can handle itself\ngets a Toss button.")
                color: Theme.textTertiary
                font.pixelSize: Theme.captionSize
            }

            ScrollView {
                anchors.fill: parent
                visible: !column.isEmpty
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    Repeater {
                        objectName: "repliesRepeater"
                        model: AppServices.hasView(column.replyRowView) ? lists.proposals : []
                        delegate: Loader {
                            Layout.fillWidth: true
                            required property var modelData
                            source: AppServices.viewUrl(column.replyRowView)
                            onLoaded: item.proposal = modelData
                        }
                    }

                    Repeater {
                        objectName: "mainRepeater"
                        model: lists.mine
                        delegate: TodoTaskRow {
                            Layout.fillWidth: true
                            task: modelData
                            level: lists.levelRaw
                        }
                    }

                    OvikPressStyle {
                        objectName: "suggestionsButton"
                        Layout.fillWidth: true
                        visible: lists.suggestions.length > 0
                        contentItem: RowLayout {
                            spacing: 6
                            OvikSymbol { symbol: "sparkles"; pointSize: 12; color: Theme.textSecondary }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "suggestionsLabel"
                                text: TodoActions.suggestionsLabel(lists.suggestions.length)
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                                font.bold: true
                            }
                            Item { Layout.fillWidth: true }
                            OvikSymbol {
                                symbol: column.showSuggestions ? "chevron.down" : "chevron.right"
                                pointSize: 10
                                color: Theme.textSecondary
                            }
                        }
                        onClicked: column.showSuggestions = !column.showSuggestions
                    }

                    Repeater {
                        objectName: "suggestionsRepeater"
                        model: column.showSuggestions ? lists.suggestions : []
                        delegate: TodoTaskRow {
                            Layout.fillWidth: true
                            task: modelData
                            level: lists.levelRaw
                        }
                    }

                    RowLayout {
                        objectName: "completedHeader"
                        visible: lists.completed.length > 0
                        spacing: 5
                        OvikSymbol { symbol: "checkmark.seal.fill"; pointSize: 12; color: Theme.systemGreen }
                        Label {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("완료", "Completed")
                            color: Theme.systemGreen
                            font.pixelSize: Theme.captionSize
                            font.bold: true
                        }
                    }

                    Repeater {
                        objectName: "completedRepeater"
                        model: lists.completed
                        delegate: Rectangle {
                            objectName: "completedCard"
                            required property var modelData
                            readonly property bool hasResult: modelData.resultMarkdown !== null
                                                              && modelData.resultMarkdown !== undefined
                                                              && modelData.resultMarkdown.length > 0
                            Layout.fillWidth: true
                            implicitHeight: card.implicitHeight + 12
                            radius: 8
                            color: Qt.rgba(1, 1, 1, 0.04)
                            ColumnLayout {
                                id: card
                                anchors.fill: parent
                                anchors.margins: 6
                                spacing: 2
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "completedTitle"
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "completedResult"
                                    Layout.fillWidth: true
                                    visible: parent.parent.hasResult
                                    text: parent.parent.hasResult ? modelData.resultMarkdown : ""
                                    color: Theme.textTertiary
                                    font.pixelSize: Theme.caption2Size
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
