import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Home

// "New project": names a project for one conversation. Assign files the
// conversation under the trimmed name (a blank name changes nothing); both
// buttons close the dialog and empty the field.
Popup {
    id: dialog

    property HomeController controller
    // The conversation being named; the dialog is open while it is set.
    property string conversationId: ""
    property alias projectName: field.text

    function ask(id) {
        field.text = ""
        conversationId = id
        open()
        field.forceActiveFocus()
    }
    function assign() {
        if (conversationId !== "")
            controller.assignProject(field.text, conversationId)
        close()
    }

    modal: true
    width: 320
    padding: 18
    onClosed: {
        conversationId = ""
        field.text = ""
    }
    background: Rectangle { radius: 14; color: Theme.surface; border.color: Qt.rgba(1, 1, 1, 0.1) }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            textFormat: Text.PlainText
            text: OvikLanguage.pick("새 프로젝트", "New project")
            color: "white"
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
        }
        TextField {
            id: field
            objectName: "projectNameField"
            Layout.fillWidth: true
            placeholderText: OvikLanguage.pick("프로젝트 이름", "Project name")
            onAccepted: dialog.assign()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "cancelButton"
                text: OvikLanguage.pick("취소", "Cancel")
                onClicked: dialog.close()
            }
            Button {
                objectName: "assignButton"
                highlighted: true
                text: OvikLanguage.pick("지정", "Assign")
                onClicked: dialog.assign()
            }
        }
    }
}
