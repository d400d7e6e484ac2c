import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// A button that copies the text its closure gives at the press and shows for
// 1.6 s whether it copied ("Copied", green) or found only blank text
// ("Nothing to copy", orange). Every press clears its own feedback 1.6 s
// later, so the feedback ends 1.6 s after the earliest press still pending.
OvikPressStyle {
    id: button
    objectName: "copyButton"

    property var copyText: function() { return "" }
    property string title
    property string doneTitle
    property string emptyTitle
    property string symbolName
    property bool compact: false
    // Set by chips that draw their own capsule around the content.
    property bool chipLook: false

    property bool justCopied: false
    property bool wasEmpty: false
    // Press times (ms, monotonic) whose reset is still due.
    property var pendingResets: []
    property int feedbackMs: 1600

    readonly property string shownTitle: wasEmpty ? emptyTitle : (justCopied ? doneTitle : title)
    readonly property string shownSymbol: wasEmpty ? "xmark.circle" : (justCopied ? "checkmark" : symbolName)
    readonly property color shownColor: wasEmpty ? Theme.systemOrange : (justCopied ? Theme.systemGreen : Theme.accent)

    ToolTip.visible: hovered
    ToolTip.text: OvikLanguage.pick("회의록을 마크다운으로 복사합니다", "Copy the note as markdown")
    Accessible.name: justCopied ? doneTitle : title

    function press() {
        var copied = OvikClipboard.copy(button.copyText())
        button.justCopied = copied
        button.wasEmpty = !copied
        var list = button.pendingResets.slice()
        list.push(Date.now() + button.feedbackMs)
        button.pendingResets = list
        if (!resetTimer.running)
            scheduleReset()
    }
    // Back to the title at once, with no feedback still due (the page shows
    // another recording).
    function reset() {
        resetTimer.stop()
        button.pendingResets = []
        button.justCopied = false
        button.wasEmpty = false
    }
    function scheduleReset() {
        if (button.pendingResets.length === 0)
            return
        resetTimer.interval = Math.max(0, button.pendingResets[0] - Date.now())
        resetTimer.restart()
    }
    onClicked: press()

    Timer {
        id: resetTimer
        objectName: "copyResetTimer"
        repeat: false
        onTriggered: {
            button.justCopied = false
            button.wasEmpty = false
            var list = button.pendingResets.slice()
            list.shift()
            button.pendingResets = list
            button.scheduleReset()
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth + (button.chipLook ? 24 : 0)
        implicitHeight: row.implicitHeight + (button.chipLook ? 12 : 0)
        Rectangle {
            anchors.fill: parent
            visible: button.chipLook
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 6
            OvikSymbol {
                objectName: "copySymbol"
                symbol: button.shownSymbol
                pointSize: button.compact ? Theme.captionSize : Theme.calloutSize
                color: button.chipLook ? Qt.rgba(1, 1, 1, 0.9) : button.shownColor
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            Text {
                id: copyTitle
                textFormat: Text.PlainText
                objectName: "copyTitle"
                visible: !button.compact
                // As wide as its title or its "copied" feedback, whichever
                // is wider, so that a copy's feedback coming and going moves
                // nothing around the button. (The rarer "nothing to copy"
                // may widen it: reserving room for that too would wrap the
                // row at the window's minimum size.)
                Layout.preferredWidth: Math.ceil(Math.max(titleWidth.advanceWidth, doneWidth.advanceWidth,
                                                          button.wasEmpty ? emptyWidth.advanceWidth : 0))
                horizontalAlignment: Text.AlignHCenter
                text: button.shownTitle
                color: button.chipLook ? (button.wasEmpty ? Theme.systemOrange : (button.justCopied ? Theme.systemGreen
                                                                                                    : Qt.rgba(1, 1, 1, 0.9)))
                                       : button.shownColor
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
                TextMetrics { id: titleWidth; font: copyTitle.font; text: button.title }
                TextMetrics { id: doneWidth; font: copyTitle.font; text: button.doneTitle }
                TextMetrics { id: emptyWidth; font: copyTitle.font; text: button.emptyTitle }
            }
        }
    }
}
