import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Edits one action item's text, due date and assignee on its own copy;
// nothing is written until Save.
ColumnLayout {
    id: editor
    objectName: "actionItemEditor"

    // {id, index, text, hasDue, due, assigneeName}
    required property var draft
    signal cancel()
    signal save(var draft)

    property string text: draft.text
    property bool hasDue: draft.hasDue
    property date due: draft.due
    property string assigneeName: draft.assigneeName
    readonly property bool canSave: text.trim().length > 0

    function edited() {
        return {text: editor.text, hasDue: editor.hasDue, due: editor.due, assigneeName: editor.assigneeName}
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
            objectName: "editorDate"
            text: Qt.formatDate(editor.due, "yyyy-MM-dd")
            inputMask: "9999-99-99"
            onEditingFinished: {
                var parts = text.split("-")
                var day = new Date(editor.due)
                day.setFullYear(parseInt(parts[0]), parseInt(parts[1]) - 1, parseInt(parts[2]))
                if (!isNaN(day.getTime()))
                    editor.due = day
            }
        }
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
