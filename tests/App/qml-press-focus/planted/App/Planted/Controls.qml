import QtQuick
import QtQuick.Controls

// Each line the check must report ends in "finding"; every other line is
// one it must leave alone.
Item {
    id: page
    property Item field: null

    function giveTheKeyboard() {
        chip.forceActiveFocus()
    }
    function typeInto() {
        keyField.forceActiveFocus()
    }

    Button {
        id: sendButton
        focusPolicy: Qt.StrongFocus // finding
        onClicked: sendButton.forceActiveFocus() // finding
    }
    AbstractButton {
        id: chip
        focusPolicy: Qt.ClickFocus | Qt.TabFocus // finding
        onPressed: { // finding
            page.field = null
            forceActiveFocus(Qt.MouseFocusReason)
        }
    }
    ItemDelegate {
        focusPolicy: Qt.TabFocus
        onClicked: (mouse) => giveTheKeyboard() // finding
    }
    Rectangle {
        id: row
        MouseArea {
            anchors.fill: parent
            onClicked: row.focus = true // finding
            onDoubleClicked: forceActiveFocus() // finding
        }
        TapHandler {
            onTapped: list.forceActiveFocus() // finding
        }
    }
    ListView { id: list }
    Button {
        id: mailButton
        onClicked: { // finding
            if (!chip.activeFocus)
                chip.forceActiveFocus()
        }
        onPressed: if (chip.activeFocus === false) chip.forceActiveFocus() // finding
    }
    Connections {
        target: mailButton
        function onClicked() { // finding
            chip.forceActiveFocus()
        }
        function onReleased(mouse) { // finding
            giveTheKeyboard()
        }
        function onPressAndHold() {
            nameField.forceActiveFocus()
        }
    }
    // Left alone: text inputs, the keyboard passed on by its holder, focus
    // given outside pointer handlers.
    TextField {
        id: nameField
        focusPolicy: Qt.StrongFocus
    }
    KeyField { id: keyField }
    Button {
        text: "Rename"
        onClicked: nameField.forceActiveFocus()
        onPressAndHold: typeInto()
        onReleased: {
            if (activeFocus)
                list.forceActiveFocus()
        }
        Keys.onSpacePressed: chip.forceActiveFocus()
        Component.onCompleted: chip.forceActiveFocus()
        // onClicked: chip.forceActiveFocus() in a comment
        property string note: "onClicked: chip.forceActiveFocus()"
    }
    ComboBox { focusPolicy: Qt.WheelFocus; editable: true }
}
