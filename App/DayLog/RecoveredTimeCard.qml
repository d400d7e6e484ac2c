import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// What the program did during this week's SOLM time: the minutes with the
// trend against last week, what it absorbed, what needed the user, the loops
// closed, the share it handled and the deepest day; an invitation while the
// week holds nothing. The host hands in the card's content (finished texts
// from the week's focus ledger) and the accent colour.
Rectangle {
    id: card
    objectName: "recoveredTimeCard"

    property var content: ({})
    property color accent: Qt.rgba(0.32, 0.91, 0.90, 1)
    readonly property bool empty: content.invitation !== undefined

    function tint(name) {
        switch (name) {
        case "accent": return card.accent
        case "orange": return Theme.systemOrange
        case "bright": return Qt.rgba(1, 1, 1, 0.75)
        default: return Qt.rgba(1, 1, 1, 0.6)
        }
    }

    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.05)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.05)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 6
            OvikSymbol { symbol: "shield.lefthalf.filled"; pointSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.5) }
            Label {
                textFormat: Text.PlainText
                objectName: "recoveredHeader"
                text: card.content.header || ""
                font.pixelSize: Theme.captionSize
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }

        Label {
            textFormat: Text.PlainText
            objectName: "recoveredInvitation"
            visible: card.empty
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.content.invitation || ""
            font.pixelSize: Theme.captionSize
            color: Qt.rgba(1, 1, 1, 0.55)
        }

        // This week's minutes, the words and the trend against last week.
        RowLayout {
            visible: !card.empty
            Layout.fillWidth: true
            spacing: 8
            Label {
                textFormat: Text.PlainText
                objectName: "recoveredHeadline"
                Layout.alignment: Qt.AlignBaseline
                text: card.content.headline || ""
                font.pixelSize: 28
                font.bold: true
                color: card.accent
            }
            Label {
                textFormat: Text.PlainText
                objectName: "recoveredHeadlineWords"
                Layout.alignment: Qt.AlignBaseline
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: card.content.headlineWords || ""
                font.pixelSize: Theme.captionSize
                color: Qt.rgba(1, 1, 1, 0.5)
            }
            Rectangle {
                id: pill
                objectName: "recoveredTrend"
                readonly property color pillColor: card.content.trendUp ? card.accent : Theme.systemOrange
                visible: card.content.trend !== undefined
                implicitWidth: pillRow.implicitWidth + 14
                implicitHeight: pillRow.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(pillColor.r, pillColor.g, pillColor.b, 0.14)
                RowLayout {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 3
                    OvikSymbol {
                        objectName: "recoveredTrendArrow"
                        symbol: card.content.trendUp ? "arrow.up.right" : "arrow.down.right"
                        pointSize: 9
                        color: pill.pillColor
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "recoveredTrendText"
                        text: card.content.trend || ""
                        font.pixelSize: 10
                        font.bold: true
                        color: pill.pillColor
                    }
                }
                HoverHandler { id: pillHover }
                ToolTip.visible: pillHover.hovered
                ToolTip.text: OvikLanguage.pick("지난주 대비", "vs. last week")
            }
        }

        // Absorbed, needed you and (when any) loops closed.
        RowLayout {
            visible: !card.empty
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            Repeater {
                model: card.content.stats || []
                delegate: ColumnLayout {
                    required property var modelData
                    objectName: "recoveredStat"
                    spacing: 1
                    Label {
                        textFormat: Text.PlainText
                        objectName: "recoveredStatValue"
                        Layout.alignment: Qt.AlignHCenter
                        text: String(modelData.value)
                        font.pixelSize: 17
                        font.bold: true
                        color: card.tint(modelData.tint)
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "recoveredStatLabel"
                        Layout.alignment: Qt.AlignHCenter
                        text: modelData.label
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                }
            }
        }

        Label {
            textFormat: Text.PlainText
            objectName: "recoveredShare"
            visible: !card.empty && card.content.share !== undefined
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.content.share || ""
            font.pixelSize: Theme.captionSize
            color: Qt.rgba(1, 1, 1, 0.62)
        }
        Label {
            textFormat: Text.PlainText
            objectName: "recoveredDeepestDay"
            visible: !card.empty && card.content.deepestDay !== undefined
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.content.deepestDay || ""
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.32)
        }
    }
}
