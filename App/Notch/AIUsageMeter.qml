import QtQuick
import QtQuick.Layouts
import Ovik

// The AI usage meter: "AI Usage" with the refresh state, then one pill per
// provider (two placeholders until the first load ends, then three).
ColumnLayout {
    id: meter
    objectName: "aiUsageMeter"

    property var items: []
    property string status
    function pick(ko, en) { return OvikLanguage.pick(ko, en) }

    implicitHeight: 62
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        OvikSymbol { symbol: "gauge.medium"; pointSize: Theme.captionSize; color: Qt.rgba(1, 1, 1, 0.82) }
        Text {
            textFormat: Text.PlainText
            text: meter.pick("AI 사용량", "AI Usage")
            color: Qt.rgba(1, 1, 1, 0.82)
            font.family: Theme.fontFamily; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Text {
            textFormat: Text.PlainText
            objectName: "usageStatus"
            text: meter.status
            color: Theme.textTertiary
            font.family: Theme.fontFamily; font.pixelSize: Theme.caption2Size
        }
    }
    // The pills share the row in equal parts. They are placed by their own
    // bindings, not by a layout: a layout whose repeated items were just
    // replaced keeps the old ones until its next polish, and the panel's
    // column asking its size in between (as it grows) read freed items and
    // left the new pills piled at the row's start.
    Item {
        id: pillRow
        objectName: "usagePills"
        Layout.fillWidth: true
        readonly property real gap: 8
        implicitHeight: childrenRect.height
        Repeater {
            id: pills
            model: meter.items
            UsagePill {
                required property var modelData
                required property int index
                width: Math.max(0, (pillRow.width - pillRow.gap * (pills.count - 1)) / Math.max(1, pills.count))
                x: index * (width + pillRow.gap)
                item: modelData
            }
        }
    }
}
