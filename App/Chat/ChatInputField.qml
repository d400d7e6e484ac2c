import QtQuick
import QtQuick.Controls
import Ovik

// The growing text field of the chat surfaces: Return submits, Shift+Return
// starts a new line; it grows from one line up to `maxLines`.
TextArea {
    id: field
    property int maxLines: 4
    signal submitted()

    readonly property real lineHeight: fontMetrics.lineSpacing
    implicitHeight: Math.min(Math.max(contentHeight, lineHeight), lineHeight * maxLines) + topPadding + bottomPadding
    wrapMode: TextEdit.Wrap
    color: "white"
    placeholderTextColor: Theme.textTertiary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    background: null
    Keys.onReturnPressed: (event) => {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false
            return
        }
        field.submitted()
    }
    Keys.onEnterPressed: (event) => field.submitted()
    FontMetrics { id: fontMetrics; font: field.font }
}
