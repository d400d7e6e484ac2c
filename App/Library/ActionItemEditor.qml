import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Edits one action item's text, due date and assignee on its own copy;
// nothing is written until Save.
ColumnLayout {
    id: editor
    objectName: "actionItemEditor"

    // {id, index, text, hasDue, due, assigneeName, dueSetAside}
    required property var draft
    signal cancel()
    signal save(var draft)

    property string text: draft.text
    property bool hasDue: draft.hasDue
    property date due: draft.due
    property string assigneeName: draft.assigneeName
    // The day the date field holds, at the due date's time of day; null
    // while it holds no day of the calendar (a month 13 or 00, 30 February,
    // a date not typed out).
    readonly property var typedDue: dayOf(dateField.text)
    // The years a due date may fall in (as the card's model keeps them):
    // the year 0 or 9999 is a day of the calendar but no day anything is due.
    readonly property int firstYear: 1900
    readonly property int lastYear: 2199
    readonly property bool yearRefused: typedDue !== null
                                        && (typedDue.getFullYear() < firstYear || typedDue.getFullYear() > lastYear)
    readonly property bool dateRefused: hasDue && (typedDue === null || yearRefused)
    readonly property bool canSave: text.trim().length > 0 && !dateRefused

    function edited() {
        return {text: editor.text, hasDue: editor.hasDue, due: editor.hasDue ? editor.typedDue : editor.due,
                assigneeName: editor.assigneeName}
    }
    // JavaScript's Date would roll an impossible day over into another
    // (2026-13-45 into February 2027): only a day that comes back as typed
    // is one.
    function dayOf(text) {
        const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text)
        if (!parts)
            return null
        const year = parseInt(parts[1], 10), month = parseInt(parts[2], 10) - 1, date = parseInt(parts[3], 10)
        const day = new Date(editor.due)
        day.setFullYear(year, month, date)
        if (isNaN(day.getTime()) || day.getFullYear() !== year || day.getMonth() !== month || day.getDate() !== date)
            return null
        return day
    }

    spacing: 12

    TextArea {
        objectName: "editorText"
        Layout.fillWidth: true
        Layout.minimumWidth: 300
        placeholderText: OvikLanguage.pick("액션 아이템", "Action item")
        text: editor.text
        wrapMode: TextEdit.Wrap
        onTextChanged: editor.text = text
    }
    Switch {
        objectName: "editorDueToggle"
        text: OvikLanguage.pick("마감일", "Due date")
        checked: editor.hasDue
        onToggled: editor.hasDue = checked
    }
    RowLayout {
        objectName: "editorDatePicker"
        visible: editor.hasDue
        spacing: 6
        Label {
            textFormat: Text.PlainText
            text: OvikLanguage.pick("날짜", "Date")
            color: Theme.textSecondary
        }
        TextField {
            id: dateField
            objectName: "editorDate"
            text: Qt.formatDate(editor.due, "yyyy-MM-dd")
            inputMask: "9999-99-99"
        }
    }
    // Told once the date is typed out, or the field is left.
    Text {
        objectName: "editorDateRefusal"
        Layout.fillWidth: true
        visible: editor.dateRefused && (dateField.acceptableInput || !dateField.activeFocus)
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: editor.yearRefused
              ? OvikLanguage.pick("마감일은 " + editor.firstYear + "년부터 " + editor.lastYear + "년 사이로 정해 주세요.",
                                  "Choose a due date between the years " + editor.firstYear + " and " + editor.lastYear + ".")
              : OvikLanguage.pick("달력에 없는 날짜예요. 연-월-일로 써 주세요 (예: 2026-03-14).",
                                  "That's not a day on the calendar. Write it as year-month-day, like 2026-03-14.")
        color: Theme.systemOrange
        font.pixelSize: Theme.captionSize
    }
    // The item's stored due date was no usable day: the editor starts
    // without it, and says what a save does.
    Text {
        objectName: "editorDueSetAside"
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        visible: editor.draft.dueSetAside === true && !editor.hasDue
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: OvikLanguage.pick("저장된 마감일이 쓸 수 없는 날짜라 꺼 두었어요. 저장하면 지워지고, 마감일을 켜면 새 날짜를 고를 수 있어요.",
                                "The saved due date wasn't a usable date, so it's off here: saving removes it, or turn on Due date to choose a new one.")
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
    }
    TextField {
        objectName: "editorAssignee"
        Layout.fillWidth: true
        placeholderText: OvikLanguage.pick("담당자", "Assignee")
        text: editor.assigneeName
        onTextChanged: editor.assigneeName = text
    }
    RowLayout {
        Item { Layout.fillWidth: true }
        Button {
            objectName: "editorCancel"
            text: OvikLanguage.pick("취소", "Cancel")
            onClicked: editor.cancel()
        }
        Button {
            objectName: "editorSave"
            text: OvikLanguage.pick("저장", "Save")
            highlighted: true
            enabled: editor.canSave
            onClicked: editor.save(editor.edited())
        }
    }
    Keys.onReturnPressed: if (editor.canSave) editor.save(editor.edited())
}
