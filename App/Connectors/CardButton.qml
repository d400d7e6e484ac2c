import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// A small text button with a symbol of the connector cards: a mini spinner
// stands in for the symbol while `busy`.
OvikPressStyle {
    id: button
    property string symbol
    property string label
    property bool busy: false
    property color tint: Theme.textSecondary

    contentItem: RowLayout {
        spacing: 4
        BusyIndicator {
            visible: button.busy
            running: button.busy
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        OvikSymbol {
            visible: !button.busy
            symbol: button.symbol
            pointSize: 13
            color: button.tint
        }
        Label {
            textFormat: Text.PlainText
            text: button.label
            color: button.tint
            font.pixelSize: Theme.captionSize
            font.weight: Font.Bold
        }
    }
}
