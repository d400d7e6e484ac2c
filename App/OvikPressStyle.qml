import QtQuick
import QtQuick.Templates as T

// The shared button style: a plain button whose content (its label with the
// backgrounds drawn inside it) shrinks to 0.97 about its centre while it is
// pressed, easing out over 0.12 s. Put the label in contentItem.
T.AbstractButton {
    id: control
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    background: null

    scale: control.down ? 0.97 : 1.0
    transformOrigin: Item.Center
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
}
