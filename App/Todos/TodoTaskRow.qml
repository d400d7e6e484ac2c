import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Todos
import Ovik.Companion

// One to-do in a to-do list with every control that acts on it: complete,
// delete (under the pointer), Toss (hand it to the companion) and the marker
// that says a to-do is the user's to do. It follows its to-do: any change,
// from here, the task engine, the relay or the sweep, redraws it.
Rectangle {
    id: row
    objectName: "todoTaskRow"

    property QtObject task: null
    // The level the list was drawn under (0 to 4).
    property int level: 1
    property bool hovering: false

    readonly property string stateRaw: task ? TodoActions.stateOf(task.stateRaw) : "open"
    readonly property bool isDone: stateRaw === "done"
    readonly property bool offersToss: task ? TodoActions.offersToss(task.actionKindRaw, task.stateRaw, level) : false
    readonly property bool showsNeedsYou: task ? TodoActions.showsNeedsYou(task.actionKindRaw, task.stateRaw,
                                                                         task.autonomyRationale, level) : false
    // The due label counts days from today: a row that stays on screen
    // across midnight reads it again on the new day.
    property date today: new Date()
    readonly property var due: task ? TodoActions.dueLabel(task.dueAt, today) : ({})
    readonly property string urgency: task ? TodoActions.urgencyTag(task.urgencyRaw) : "SOON"
    readonly property bool urgent: urgency === "NOW" || urgency === "TODAY"
    readonly property bool hasDue: due.text !== undefined
    readonly property color skinHi: OvikSkins.current.hi
    readonly property bool hasResult: task ? task.resultMarkdown !== null && task.resultMarkdown !== undefined : false

    implicitHeight: content.implicitHeight + 16
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.05)

    Timer {
        interval: 20000
        repeat: true
        running: row.task !== null && row.task.dueAt !== null && row.task.dueAt !== undefined
        onTriggered: {
            const now = new Date()
            if (now.toDateString() !== row.today.toDateString())
                row.today = now
        }
        onRunningChanged: if (running) row.today = new Date()
    }

    HoverHandler {
        id: hover
        onHoveredChanged: row.hovering = hovered
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        OvikPressStyle {
            objectName: "completeButton"
            Layout.alignment: Qt.AlignTop
            contentItem: OvikSymbol {
                symbol: row.isDone ? "checkmark.circle.fill" : "circle"
                pointSize: 16
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            onClicked: TodoActions.complete(row.task)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            Label {
                textFormat: Text.PlainText
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: row.task ? row.task.title : ""
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                font.strikeout: row.isDone
                wrapMode: Text.Wrap
            }

            RowLayout {
                objectName: "metaLine"
                visible: row.hasDue || row.urgent
                spacing: 6

                Label {
                    textFormat: Text.PlainText
                    objectName: "urgencyTag"
                    visible: row.urgent
                    text: row.urgency
                    color: row.skinHi
                    font.pixelSize: Theme.caption2Size
                    font.bold: true
                    leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(row.skinHi.r, row.skinHi.g, row.skinHi.b, 0.22)
                    }
                }

                Rectangle {
                    objectName: "dueChip"
                    visible: row.hasDue
                    readonly property color tone: row.hasDue ? row.due.color : "transparent"
                    implicitWidth: dueRow.implicitWidth + 10
                    implicitHeight: dueRow.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.18)
                    RowLayout {
                        id: dueRow
                        anchors.centerIn: parent
                        spacing: 3
                        OvikSymbol { symbol: "calendar"; pointSize: 10; color: parent.parent.tone }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "dueLabel"
                            text: row.hasDue ? row.due.text : ""
                            color: parent.parent.tone
                            font.pixelSize: Theme.caption2Size
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "rationaleLabel"
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.task ? row.task.autonomyRationale : ""
                color: Theme.textTertiary
                font.pixelSize: Theme.caption2Size
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
            }

            RowLayout {
                objectName: "runningLine"
                visible: row.stateRaw === "running"
                spacing: 6
                Item {
                    implicitWidth: 20
                    implicitHeight: 20
                    Loader {
                        anchors.fill: parent
                        active: parent.parent.visible
                        sourceComponent: OvikFace {
                            mood: "working"
                            size: 18
                            halo: false
                            alive: true
                            followsPointer: false
                            interactive: false
                            activities: false
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "runningLabel"
                    text: OvikLanguage.pick("OVIK가 하고 있어요…", "OVIK is on it…")
                    color: row.skinHi
                    font.pixelSize: Theme.caption2Size
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "statusLabel"
                Layout.fillWidth: true
                visible: (row.stateRaw === "done" && row.hasResult) || row.stateRaw === "failed"
                text: row.stateRaw === "failed"
                      ? (row.hasResult ? row.task.resultMarkdown : OvikLanguage.pick("실패", "Failed"))
                      : (row.hasResult ? row.task.resultMarkdown : "")
                color: row.stateRaw === "failed" ? Theme.systemOrange : Theme.textTertiary
                font.pixelSize: Theme.caption2Size
                maximumLineCount: row.stateRaw === "failed" ? 100000 : 3
                elide: row.stateRaw === "failed" ? Text.ElideNone : Text.ElideRight
                wrapMode: Text.Wrap
            }
        }

        OvikPressStyle {
            objectName: "deleteButton"
            Layout.alignment: Qt.AlignTop
            visible: opacity > 0
            opacity: row.hovering ? 1 : 0
            scale: row.hovering ? (down ? 0.97 : 1) : 0.8
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            ToolTip.visible: hovered
            ToolTip.text: OvikLanguage.pick("삭제 — 맡기지도 않고, 다시 돌아오지도 않아요",
                                            "Delete — won't be tossed, won't come back")
            contentItem: Rectangle {
                implicitWidth: 22
                implicitHeight: 22
                radius: 5
                color: Qt.rgba(1, 1, 1, 0.08)
                OvikSymbol { anchors.centerIn: parent; symbol: "trash"; pointSize: 12; color: Qt.rgba(1, 1, 1, 0.7) }
            }
            onClicked: TodoActions.trash(row.task)
        }

        OvikPressStyle {
            objectName: "tossButton"
            Layout.alignment: Qt.AlignTop
            visible: row.offersToss
            ToolTip.visible: hovered
            ToolTip.text: OvikLanguage.pick("OVIK가 대신 할 수 있어요: ", "OVIK can run this: ")
                          + (row.task ? row.task.autonomyRationale : "")
            contentItem: Label {
                textFormat: Text.PlainText
                text: "Toss"
                color: "white"
                font.pixelSize: Theme.captionSize
                font.bold: true
                leftPadding: 10; rightPadding: 10; topPadding: 3; bottomPadding: 3
                background: Rectangle { radius: height / 2; color: Theme.fillUnderWhite(Theme.ovikSky) }
            }
            onClicked: TodoActions.toss(row.task)
        }

        OvikSymbol {
            objectName: "needsYouMarker"
            Layout.alignment: Qt.AlignTop
            visible: row.showsNeedsYou
            symbol: "person.fill"
            pointSize: 14
            color: Qt.rgba(1, 1, 1, 0.5)
            HoverHandler { id: markerHover }
            ToolTip.visible: markerHover.hovered
            ToolTip.text: OvikLanguage.pick("이건 직접 하셔야 해요", "This one needs you")
        }
    }
}
