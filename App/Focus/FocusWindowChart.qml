import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Twenty-four bars, one per hour, of the hourly focus map (windows: a list of
// {hour, score, label}), with the hour to mark and an axis of four marks.
ColumnLayout {
    id: chart
    property var windows: []
    property var highlightHour: null
    readonly property real barHeight: 74
    spacing: 6

    function windowOf(hour) {
        for (let i = 0; i < windows.length; ++i)
            if (windows[i].hour === hour)
                return windows[i]
        return null
    }
    function hasHighlight(hour) {
        return highlightHour !== null && highlightHour !== undefined && highlightHour === hour
    }

    Row {
        id: bars
        Layout.fillWidth: true
        Layout.preferredHeight: chart.barHeight
        spacing: 2
        Repeater {
            model: 24
            delegate: Item {
                id: column
                required property int index
                readonly property var window: chart.windowOf(index)
                readonly property int percent: window ? Math.trunc(window.score * 100) : 0
                objectName: "bar_" + index
                width: (bars.width - 2 * 23) / 24
                height: chart.barHeight
                Accessible.name: window
                    ? window.label + OvikLanguage.pick(" 몰입 강도 " + percent + "퍼센트", ", focus intensity " + percent + " percent")
                    : index + OvikLanguage.pick("시 기록 없음", ":00, nothing recorded")
                Rectangle {
                    objectName: "fill"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    radius: 2
                    height: column.window ? Math.max(chart.barHeight * column.window.score, 3) : 3
                    color: column.window ? VitalsStyle.scoreColor(column.percent) : Qt.rgba(1, 1, 1, 0.05)
                    opacity: column.window ? (chart.hasHighlight(column.index) ? 1.0 : 0.72) : 1.0
                }
                Rectangle {
                    objectName: "dot"
                    visible: chart.hasHighlight(column.index)
                    width: 4; height: 4; radius: 2
                    color: VitalsStyle.teal
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: -2 - 6
                }
            }
        }
    }
    Row {
        Layout.fillWidth: true
        Repeater {
            model: [0, 6, 12, 18]
            delegate: Label {
                textFormat: Text.PlainText
                required property int modelData
                width: bars.width / 4
                text: modelData + OvikLanguage.pick("시", ":00")
                font.pixelSize: 9; font.weight: Font.DemiBold; color: Theme.textTertiary
            }
        }
    }
}
