import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// The question before an action that cannot be undone: the message, "Cancel"
// and the destructive button. Cancel holds the focus (with its ring) when the
// dialog opens, so Return, Space and Escape all cancel; only a deliberate
// press confirms. `accepted` means confirmed.
Dialog {
    id: dialog

    property string message
    property string confirmText
    property string cancelText: OvikLanguage.pick("취소", "Cancel")
    property string messageName: "confirmMessage"
    property string confirmName: "confirmButton"
    property string cancelName: "cancelButton"
    readonly property alias cancelButton: cancel
    readonly property alias confirmButton: confirm

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(420, parent ? parent.width - 32 : 420)

    // Opened again, Cancel may still hold the focus it had: the reason is
    // set as well, so that its ring shows every time.
    onOpened: {
        cancel.forceActiveFocus(Qt.TabFocusReason)
        cancel.focusReason = Qt.TabFocusReason
    }

    contentItem: Label {
        textFormat: Text.PlainText
        objectName: dialog.messageName
        visible: text.length > 0
        text: dialog.message
        wrapMode: Text.WordWrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
    }

    footer: DialogButtonBox {
        Button {
            id: cancel
            objectName: dialog.cancelName
            text: dialog.cancelText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Keys.onReturnPressed: dialog.reject()
            Keys.onEnterPressed: dialog.reject()
        }
        DestructiveButton {
            id: confirm
            objectName: dialog.confirmName
            text: dialog.confirmText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Keys.onReturnPressed: dialog.accept()
            Keys.onEnterPressed: dialog.accept()
        }
    }
}
