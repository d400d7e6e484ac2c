import QtQuick
import QtQuick.Controls

// A button that Return and Enter press as Space does while it has the
// keyboard, as a desktop's buttons are pressed.
Button {
    id: control

    function pressFromKeyboard(event) {
        event.accepted = enabled
        if (enabled)
            clicked()
    }
    Keys.onReturnPressed: (event) => pressFromKeyboard(event)
    Keys.onEnterPressed: (event) => pressFromKeyboard(event)
}
