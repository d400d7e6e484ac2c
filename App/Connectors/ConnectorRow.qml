import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// One Composio connector: a tick box (or the linked mark), its symbol, name
// and status line, and its Connect button or, once linked, its import button
// and the Connected pill. It holds no state; the screen does the work.
Rectangle {
    id: row

    property var connector: ({ slug: "", displayName: "", symbol: "" })
    property string accountId  // empty when not linked
    property bool isSelected: false
    property bool isPending: false
    property bool isConnecting: false
    property bool isPulling: false
    signal select()
    signal connectRequested()
    signal pullRequested()

    readonly property bool linked: accountId.length > 0
    readonly property string statusText: linked
        ? OvikLanguage.pick("연결됨 ✓ · ", "Connected ✓ · ") + accountId.slice(-8)
        : isPending ? OvikLanguage.pick("연결 대기 중…", "Waiting to connect…")
                    : OvikLanguage.pick("미연결", "Not connected")
    readonly property string importText: connector.slug === "SLACK"
        ? OvikLanguage.pick("Slack 대화 가져오기", "Import Slack threads")
        : OvikLanguage.pick("가져오기", "Import")

    objectName: "connectorRow_" + connector.slug
    implicitHeight: line.implicitHeight + 24
    radius: 14
    color: ConnectorStyle.cardMaterial

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        OvikPressStyle {
            objectName: "tickBox"
            visible: !row.linked
            enabled: !row.isPending
            onClicked: row.select()
            contentItem: OvikSymbol {
                symbol: row.isSelected ? "checkmark.square.fill" : "square"
                pointSize: 18
                color: row.isSelected ? ConnectorStyle.connectedGreen : Theme.textSecondary
            }
        }
        OvikSymbol {
            objectName: "linkedMark"
            visible: row.linked
            symbol: "checkmark.circle.fill"
            pointSize: 18
            color: ConnectorStyle.connectedGreen
        }

        OvikSymbol {
            symbol: row.connector.symbol
            pointSize: 20
            color: row.linked ? ConnectorStyle.connectedGreen : Theme.textSecondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                text: row.connector.displayName
                color: "white"
                font.weight: Font.DemiBold
                font.pixelSize: Theme.bodySize
            }
            Label {
                textFormat: Text.PlainText
                objectName: "statusLine"
                Layout.fillWidth: true
                text: row.statusText
                color: row.linked ? ConnectorStyle.connectedGreen : Theme.textSecondary
                font.pixelSize: Theme.caption2Size
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        Item { implicitWidth: 8 }

        BusyIndicator {
            objectName: "pendingSpinner"
            visible: !row.linked && row.isPending
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }

        OvikPressStyle {
            objectName: "connectButton"
            visible: !row.linked && !row.isPending
            enabled: !row.isConnecting
            onClicked: row.connectRequested()
            contentItem: Item {
                implicitWidth: row.isConnecting ? 16 : pill.implicitWidth
                implicitHeight: pill.implicitHeight
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: row.isConnecting
                    running: visible
                    width: 16
                    height: 16
                }
                Rectangle {
                    id: pill
                    visible: !row.isConnecting
                    implicitWidth: connectLabel.implicitWidth + 20
                    implicitHeight: connectLabel.implicitHeight + 8
                    radius: height / 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: ConnectorStyle.accentOrange
                    Label {
                        textFormat: Text.PlainText
                        id: connectLabel
                        anchors.centerIn: parent
                        text: OvikLanguage.pick("연결", "Connect")
                        color: ConnectorStyle.accentOrange
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.Bold
                    }
                }
            }
        }

        CardButton {
            objectName: "importButton"
            visible: row.linked
            symbol: "arrow.down.circle"
            label: row.importText
            busy: row.isPulling
            enabled: !row.isPulling
            onClicked: row.pullRequested()
        }

        Rectangle {
            objectName: "connectedPill"
            visible: row.linked
            implicitWidth: connectedLabel.implicitWidth + 16
            implicitHeight: connectedLabel.implicitHeight + 6
            radius: height / 2
            color: ConnectorStyle.connectedGreen
            Label {
                textFormat: Text.PlainText
                id: connectedLabel
                anchors.centerIn: parent
                text: OvikLanguage.pick("연결됨", "Connected")
                color: "black"
                font.pixelSize: Theme.captionSize
                font.weight: Font.Bold
            }
        }
    }

    // The swipe action of a linked row, offered here from the context menu.
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: row.linked
        onTapped: importMenu.popup()
    }
    Menu {
        id: importMenu
        objectName: "importMenu"
        MenuItem {
            objectName: "importMenuItem"
            text: row.importText
            icon.source: SymbolIcons.url("arrow.down.circle")
            onTriggered: row.pullRequested()
        }
    }
}
