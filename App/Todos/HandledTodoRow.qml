import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Todos

// A to-do the companion handled, in the rail: folded, its symbol, title and
// how long ago it was last updated; unfolded, its result as selectable text.
Rectangle {
    id: handled
    objectName: "handledTodoRow"

    property QtObject task: null
    property bool expanded: false
    // The time the age is told at; the rail moves it on.
    property date now: new Date()
    readonly property bool failed: task ? TodoActions.stateOf(task.stateRaw) === "failed" : false
    readonly property bool hasResult: task ? task.resultMarkdown !== null && task.resultMarkdown !== undefined : false

    implicitHeight: column.implicitHeight + 12
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.04)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        OvikPressStyle {
            objectName: "handledHeader"
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 6
                OvikSymbol {
                    symbol: handled.failed ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                    pointSize: 12
                    color: handled.failed ? Theme.systemOrange : Theme.systemGreen
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "handledTitle"
                    Layout.fillWidth: true
                    text: handled.task ? handled.task.title : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.captionSize
                    elide: Text.ElideRight
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "handledAgo"
                    text: handled.task ? TodoActions.ago(handled.task.updatedAt, handled.now) : ""
                    color: Theme.textTertiary
                    font.pixelSize: Theme.caption2Size
                }
            }
            onClicked: handled.expanded = !handled.expanded
        }

        TextEdit {
            objectName: "handledResult"
            Layout.fillWidth: true
            visible: handled.expanded
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.caption2Size
            text: handled.hasResult ? handled.task.resultMarkdown
                                    : OvikLanguage.pick("결과 내용이 비어 있어요.", "The result came back empty.")
        }
    }
}
