import QtQuick
import QtQuick.Templates as T

// The pressed-button look of nearly every button: the content shrinks to
// 0.97 of its size about its centre while pressed and eases back over
// 0.12 s on release. Give it a contentItem (and a background, if any); it
// takes the content's size.
// Return and Enter press it as Space does while it has the keyboard, as a
// desktop button does. Tab gives it the keyboard; a click does not (a
// button clicked would keep it unseen, and a later blank or Return would
// press it again).
T.AbstractButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    function pressFromKeyboard(event) {
        event.accepted = enabled
        if (!enabled)
            return
        if (checkable)
            toggle()
        clicked()
    }
    Keys.onReturnPressed: (event) => pressFromKeyboard(event)
    Keys.onEnterPressed: (event) => pressFromKeyboard(event)

    scale: down ? 0.97 : 1
    transformOrigin: Item.Center
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
}
