import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// A switch bound to one stored setting of the controller.
Switch {
    id: control

    required property var controller
    required property string key

    Layout.fillWidth: true
    checked: controller.values[key] === true
    onToggled: {
        controller.set(key, checked)
        checked = Qt.binding(() => controller.values[key] === true)
    }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        wrapMode: Text.WordWrap
        color: control.enabled ? Theme.textPrimary : Theme.textTertiary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        verticalAlignment: Text.AlignVCenter
    }
}
