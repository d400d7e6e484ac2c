import QtQuick
import Ovik

// The keyboard focus ring, made by the program's style as a child of the item
// that holds the focus: a 2-point light-blue line with a dark inner line just
// inside the item's edge, following its corner radius. Shown whenever a
// control that Tab reaches holds the keyboard (by Tab, by a shortcut, given
// back by a closing popup or by its view), since Space and Return would press
// it; while an editable field has focus at all; and on anything else while
// its focus came from the keyboard.
Rectangle {
    id: ring
    objectName: "focusRing"

    property Item target

    function radiusOf(item) {
        return item && item.radius !== undefined && item.radius > 0 ? item.radius : 0
    }
    readonly property bool editable: target !== null && target.readOnly === false
    readonly property bool tabStop: target !== null && target.focusPolicy !== undefined
                                    && (target.focusPolicy & Qt.TabFocus) === Qt.TabFocus
    // Only on the item that holds the keyboard itself: a focus scope (a
    // form's scroll view, a list) has active focus too while something in
    // it holds the keyboard, and would ring all of itself around it.
    readonly property bool shown: target !== null && target.activeFocus && target.enabled
                                  && target.Window.activeFocusItem === target
                                  && (target.visualFocus === true || editable || tabStop)

    anchors.fill: parent
    z: 100000
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    radius: Math.min(Math.max(4, radiusOf(target ? target.background : null), radiusOf(target ? target.contentItem : null)),
                     height / 2)
    antialiasing: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        color: "transparent"
        border.width: 1
        border.color: Theme.focusRingInner
        radius: Math.max(0, ring.radius - 2)
        antialiasing: true
    }
}
