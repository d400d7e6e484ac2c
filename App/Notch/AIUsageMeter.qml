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
    RowLayout {
        objectName: "usagePills"
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: meter.items
            UsagePill {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                item: modelData
            }
        }
    }
}
