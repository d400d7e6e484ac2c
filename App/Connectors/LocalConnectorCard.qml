import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// The card of a connector that is not a Composio account: its symbol, title,
// status, detail lines, result line and trailing controls.
Rectangle {
    id: card

    property string symbol
    property string title
    property string status
    property color statusColor: Theme.textSecondary
    property string resultText
    // The lines under the status and the trailing controls.
    default property alias detail: detailColumn.data
    property Component actions

    // The standard orange when the result reports a failure or a need (the
    // two Korean words), else secondary.
    readonly property color resultColor: resultText.indexOf("필요") >= 0 || resultText.indexOf("실패") >= 0
                                         ? Theme.systemOrange : Theme.textSecondary

    implicitHeight: line.implicitHeight + 24
    radius: 14
    color: ConnectorStyle.cardMaterial

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        OvikSymbol {
            Layout.alignment: Qt.AlignTop
            symbol: card.symbol
            pointSize: 20
            color: card.statusColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: "cardTitle"
                text: card.title
                color: "white"
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodySize
            }
            Label {
                textFormat: Text.PlainText
                objectName: "cardStatus"
                text: card.status
                color: card.statusColor
                font.pixelSize: Theme.captionSize
            }
            ColumnLayout {
                id: detailColumn
                Layout.fillWidth: true
                spacing: 2
            }
            Label {
                textFormat: Text.PlainText
                objectName: "cardResult"
                Layout.fillWidth: true
                visible: card.resultText.length > 0
                text: card.resultText
                color: card.resultColor
                font.pixelSize: Theme.captionSize
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }

        Item { implicitWidth: 8 }

        Loader {
            objectName: "cardActions"
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            sourceComponent: card.actions
        }
    }
}
