import QtQuick
import QtQuick.Layouts
import Ovik

// A caption line of the settings form.
Text {
    textFormat: Text.PlainText
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    color: Theme.textSecondary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.captionSize
}
