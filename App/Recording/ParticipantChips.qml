import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Recording

// The collected participants as removable chips that wrap into rows.
FlowRow {
    id: chips
    objectName: "participantChips"
    spacing: 6

    // Each entry {id, name, email, origin, tooltip}.
    property var participants: []
    signal remove(string id)

    Repeater {
        model: chips.participants
        delegate: Rectangle {
            id: chip
            objectName: "participantChip"
            required property var modelData
            readonly property string participantId: modelData.id
            readonly property string originSymbol: modelData.origin === "calendar" ? "calendar"
                                                 : modelData.origin === "screen" ? "display" : "keyboard"
            implicitWidth: chipRow.implicitWidth + 18
            implicitHeight: chipRow.implicitHeight + 10
            radius: height / 2
            color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.14)

            HoverHandler { id: hover }
            ToolTip.visible: hover.hovered
            ToolTip.text: modelData.tooltip

            RowLayout {
                id: chipRow
                anchors.centerIn: parent
                spacing: 5

                OvikSymbol {
                    objectName: "originSymbol"
                    symbol: chip.originSymbol
                    color: Theme.textSecondary
                    pointSize: 9
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "chipName"
                    text: chip.modelData.name
                    color: Theme.textPrimary
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.Medium
                }
                AbstractButton {
                    objectName: "removeButton"
                    implicitWidth: 12
                    implicitHeight: 12
                    contentItem: OvikSymbol {
                        symbol: "xmark"
                        color: Theme.textSecondary
                        pointSize: 8
                    }
                    onClicked: chips.remove(chip.participantId)
                }
            }
        }
    }
}
