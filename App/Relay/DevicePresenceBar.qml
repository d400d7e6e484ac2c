import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Relay

// Which of the user's devices run OVIK, what the most recently seen other
// one is doing, and how the relay sync fares. Reads only; redrawn when the
// heartbeats or the sync state change.
ColumnLayout {
    id: strip
    objectName: "devicePresenceBar"

    property bool compact: false
    // The heartbeat list and the sync state (the shared objects unless a
    // caller hands others).
    property var presence: DevicePresence
    property var relay: RelaySync

    // The current time of the last drawing; the "synced … ago" line counts on.
    property date now: new Date()
    readonly property var devices: presence ? presence.devices : []
    readonly property var chips: { OvikLanguage.generation; return DevicePresence.chipsOf(devices, now) }
    readonly property bool showsHint: DevicePresence.showsHint(devices)
    readonly property var activeLine: { OvikLanguage.generation; return DevicePresence.activeLineOf(devices, now) }
    readonly property var syncLine: {
        OvikLanguage.generation
        return relay ? DevicePresence.syncLineOf(relay.lastError, relay.lastSyncAt, now, compact) : ({})
    }

    onDevicesChanged: now = new Date()
    Connections {
        target: strip.relay
        ignoreUnknownSignals: true
        function onLastErrorChanged() { strip.now = new Date() }
        function onLastSyncAtChanged() { strip.now = new Date() }
    }
    // Only the live "synced … ago" duration moves on its own.
    Timer {
        interval: 1000
        repeat: true
        running: strip.visible && strip.syncLine.kind === "synced"
        onTriggered: strip.now = new Date()
    }

    spacing: 6

    RowLayout {
        objectName: "deviceRow"
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: strip.chips
            delegate: Rectangle {
                id: chip
                objectName: "chip_" + modelData.device
                readonly property bool live: modelData.live
                readonly property string label: modelData.label
                readonly property string tooltip: modelData.tooltip
                readonly property string icon: modelData.icon
                readonly property color tint: live ? Qt.rgba(1, 1, 1, 0.78) : Qt.rgba(1, 1, 1, 0.38)
                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: chipRow.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.06)

                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        objectName: "dot"
                        width: 5
                        height: 5
                        radius: 2.5
                        color: chip.live ? Qt.rgba(0.32, 0.86, 0.45, 1) : Qt.rgba(1, 1, 1, 0.22)
                    }
                    // Drawn in the label's colour: the symbols themselves are
                    // dark and would vanish on the dark sidebar.
                    OvikSymbol {
                        objectName: "icon"
                        symbol: chip.icon
                        pointSize: strip.compact ? 9 : 10
                        color: chip.tint
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "label"
                        text: chip.label
                        color: chip.tint
                        font.family: Theme.fontFamily
                        font.pixelSize: strip.compact ? 10 : 11
                        font.weight: Font.DemiBold
                    }
                }
                HoverHandler { id: hover }
                ToolTip.visible: hover.hovered
                ToolTip.text: chip.tooltip
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "hint"
            visible: strip.showsHint
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: { OvikLanguage.generation; return DevicePresence.hintText() }
            color: Theme.textTertiary
            font.family: Theme.fontFamily
            font.pixelSize: strip.compact ? 10 : 11
        }

        Item { Layout.fillWidth: !strip.showsHint }
    }

    RowLayout {
        objectName: "activeLine"
        visible: strip.activeLine.text !== undefined
        spacing: 5
        OvikSymbol {
            visible: !!strip.activeLine.icon
            symbol: strip.activeLine.icon || ""
            pointSize: 9
            color: Qt.rgba(0.32, 0.91, 0.90, 1)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "activeText"
            text: strip.activeLine.text || ""
            color: Qt.rgba(0.32, 0.91, 0.90, 1)
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    RowLayout {
        objectName: "syncLine"
        visible: strip.syncLine.text !== undefined
        Layout.fillWidth: true
        spacing: 4
        OvikSymbol {
            objectName: "syncIcon"
            visible: strip.syncLine.kind === "failure"
            symbol: "exclamationmark.triangle"
            pointSize: 10
            color: "#ff9500"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "syncText"
            Layout.fillWidth: true
            text: strip.syncLine.text || ""
            color: strip.syncLine.kind === "failure" ? "#ff9500" : Qt.rgba(1, 1, 1, 0.28)
            font.family: Theme.fontFamily
            font.pixelSize: 10
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
