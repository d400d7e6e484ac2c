import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Library

// One card of a meeting's notes: a titled label and the Markdown body.
Rectangle {
    id: card
    objectName: "noteCard"

    property string title
    property string icon
    property string markdown

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.1 * 0.4)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        RowLayout {
            spacing: 8
            OvikSymbol {
                symbol: card.icon
                pointSize: Theme.headlineSize
                color: Theme.textPrimary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noteCardTitle"
                text: card.title
                color: Theme.textPrimary
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
            }
        }
        MarkdownText {
            Layout.fillWidth: true
            markdown: card.markdown
            tint: Theme.ovikOrange
        }
    }
}
