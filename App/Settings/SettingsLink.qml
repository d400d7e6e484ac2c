import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// A row of the form that opens a screen (with a chevron) or runs an action.
ItemDelegate {
    id: link

    property string symbol: ""
    property bool chevron: true

    Layout.fillWidth: true
    // Reached with Tab like the form's other controls (a delegate takes no
    // focus of its own); a click leaves the keyboard where it was.
    focusPolicy: Qt.TabFocus
    padding: 6
    background: Rectangle { radius: 8; color: link.down || link.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent" }
    contentItem: RowLayout {
        spacing: 10
        OvikSymbol { symbol: link.symbol; pointSize: 15 }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: link.text
            wrapMode: Text.WordWrap
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
        }
        Text {
            textFormat: Text.PlainText
            visible: link.chevron
            text: "›"
            color: Theme.textTertiary
            font.pixelSize: Theme.headlineSize
        }
    }
}
