import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Todos
import Ovik.Companion

// The home window's right rail: the autonomy level, a quick add, the to-dos
// that need the user, the companion's suggestions (folded), what was handled
// lately and the replies that wait for approval. Built with no arguments; it
// lists the hub's store.
Rectangle {
    id: rail
    objectName: "companionTodoRail"

    property alias draft: field.text
    property bool showProcessed: true
    property bool showSuggestions: false
    readonly property bool canAdd: draft.trim().length > 0
    readonly property string replyRowView: "Inbound/ReplyApprovalRow.qml"

    implicitWidth: 300
    color: Qt.rgba(1, 1, 1, 0.03)

    // The handled rows tell how long ago each was updated: the time they
    // tell it at moves on while they show.
    property date now: new Date()
    Timer {
        interval: 1000
        repeat: true
        running: rail.visible && rail.showProcessed && lists.handled.length > 0
        onTriggered: rail.now = new Date()
        onRunningChanged: if (running) rail.now = new Date()
    }

    TodoLists {
        id: lists
        objectName: "todoLists"
        column: false
    }

    function add() {
        if (!canAdd)
            return
        const text = draft
        draft = ""
        lists.add(text)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            OvikSymbol { symbol: "checklist"; pointSize: 16 }
            Label {
                textFormat: Text.PlainText
                objectName: "railTitle"
                text: OvikLanguage.pick("투두", "To-dos")
                color: Theme.textPrimary
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                objectName: "levelLabel"
                text: TodoActions.levelTitle(lists.levelRaw)
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideLeft
                Layout.maximumWidth: rail.width * 0.55
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: field
                objectName: "quickAddField"
                Layout.fillWidth: true
                placeholderText: OvikLanguage.pick("빠르게 맡길 일…", "Something to hand off…")
                onAccepted: rail.add()
            }
            OvikPressStyle {
                objectName: "quickAddButton"
                enabled: rail.canAdd
                contentItem: OvikSymbol {
                    symbol: "plus.circle.fill"
                    pointSize: 20
                    color: rail.canAdd ? OvikSkins.current.hi : Qt.rgba(1, 1, 1, 0.25)
                }
                onClicked: rail.add()
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 14

                // Needs you
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        objectName: "needsYouRepeater"
                        model: lists.mine
                        delegate: TodoTaskRow {
                            Layout.fillWidth: true
                            task: modelData
                            level: lists.levelRaw
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "nothingNeedsYou"
                        Layout.fillWidth: true
                        visible: lists.mine.length === 0
                        text: OvikLanguage.pick("확인할 일이 없어요 ✨", "Nothing needs you right now ✨")
                        color: Theme.textTertiary
                        padding: 10
                        background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.04) }
                    }
                }

                // Suggestions
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: lists.suggestions.length > 0
                    spacing: 6
                    OvikPressStyle {
                        objectName: "suggestionsButton"
                        Layout.fillWidth: true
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
                                symbol: rail.showSuggestions ? "chevron.down" : "chevron.right"
                                pointSize: 10
                                color: Theme.textSecondary
                            }
                        }
                        onClicked: rail.showSuggestions = !rail.showSuggestions
                    }
                    Repeater {
                        objectName: "suggestionsRepeater"
                        model: rail.showSuggestions ? lists.suggestions : []
                        delegate: TodoTaskRow {
                            Layout.fillWidth: true
                            task: modelData
                            level: lists.levelRaw
                        }
                    }
                }

                // Handled for you
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    OvikPressStyle {
                        objectName: "handledButton"
                        Layout.fillWidth: true
                        contentItem: RowLayout {
                            spacing: 6
                            OvikSymbol { symbol: "checkmark.seal.fill"; pointSize: 12; color: Theme.systemGreen }
                            Label {
                                textFormat: Text.PlainText
                                text: OvikLanguage.pick("자동 처리됨", "Handled for you")
                                color: Theme.systemGreen
                                font.pixelSize: Theme.captionSize
                                font.bold: true
                            }
                            Item { Layout.fillWidth: true }
                            OvikSymbol {
                                symbol: rail.showProcessed ? "chevron.down" : "chevron.right"
                                pointSize: 10
                                color: Theme.systemGreen
                            }
                        }
                        onClicked: rail.showProcessed = !rail.showProcessed
                    }
                    Repeater {
                        objectName: "handledRepeater"
                        model: rail.showProcessed ? lists.handled : []
                        delegate: HandledTodoRow {
                            Layout.fillWidth: true
                            task: modelData
                            now: rail.now
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "nothingHandled"
                        Layout.fillWidth: true
                        visible: rail.showProcessed && lists.handled.length === 0
                        text: OvikLanguage.pick("아직 자동 처리 내역이 없어요.", "Nothing handled for you yet.")
                        color: Theme.textTertiary
                        padding: 10
                        background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.04) }
                    }
                }

                // Replies waiting
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        spacing: 6
                        OvikSymbol { symbol: "bubble.left.and.text.bubble.right"; pointSize: 12; color: OvikSkins.current.hi }
                        Label {
                            textFormat: Text.PlainText
                            text: OvikLanguage.pick("답장 대기", "Replies waiting")
                            color: OvikSkins.current.hi
                            font.pixelSize: Theme.captionSize
                            font.bold: true
                        }
                    }
                    Repeater {
                        objectName: "repliesRepeater"
                        model: AppServices.hasView(rail.replyRowView) ? lists.proposals : []
                        delegate: Loader {
                            Layout.fillWidth: true
                            required property var modelData
                            source: AppServices.viewUrl(rail.replyRowView)
                            onLoaded: item.proposal = modelData
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "noReplies"
                        Layout.fillWidth: true
                        visible: lists.proposals.length === 0
                        text: OvikLanguage.pick("승인을 기다리는 답장이 없어요.", "No replies waiting on your approval.")
                        color: Theme.textTertiary
                        padding: 10
                        wrapMode: Text.Wrap
                        background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.04) }
                    }
                }
            }
        }
    }
}
