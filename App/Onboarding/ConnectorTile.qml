import QtQuick
import QtQuick.Controls
import Ovik

// One app of the quick connect: its tick (or spinner), symbol, name and
// status line.
OvikPressStyle {
    id: tile
    property var connector: ({ slug: "", displayName: "", symbol: "" })
    property string state_: "idle"   // idle, selected, pending, connected
    property color tint: Theme.ovikOrange

    objectName: "tile_" + connector.slug
    padding: 12

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 12
            Item {
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                OvikSymbol {
                    objectName: "tileMark"
                    anchors.centerIn: parent
                    visible: tile.state_ !== "pending"
                    symbol: tile.state_ === "idle" ? "square"
                          : (tile.state_ === "connected" ? "checkmark.circle.fill" : "checkmark.square.fill")
                    pointSize: Theme.title3Size
                    color: tile.state_ === "idle" ? Qt.rgba(1, 1, 1, 0.4) : tile.tint
                }
                BusyIndicator {
                    objectName: "tileSpinner"
                    anchors.fill: parent
                    visible: tile.state_ === "pending"
                    running: visible
                }
            }
            OvikSymbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: tile.connector.symbol
                pointSize: Theme.headlineSize
                color: Qt.rgba(1, 1, 1, 0.8)
            }
            Column {
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    text: tile.connector.displayName
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tileStatus"
                    text: tile.state_ === "pending" ? OvikLanguage.pick("연결 중…", "Connecting…")
                        : (tile.state_ === "connected" ? OvikLanguage.pick("연결됨", "Connected") : " ")
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
            }
        }
    }
    background: Rectangle {
        radius: 14
        color: Qt.rgba(1, 1, 1, tile.state_ === "idle" ? 0.04 : 0.07)
        border.width: 1
        border.color: tile.state_ === "idle" ? Qt.rgba(1, 1, 1, 0.08)
                                             : Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.6)
    }
}
