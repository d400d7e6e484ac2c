import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Ovik
import Ovik.Connectors

// The connectors screen: link outside accounts through Composio, see which
// are linked, pull their recent items into memory, and reach the vault and
// membase connectors. The controller holds the state and the hub; the tasks
// it starts outlive the screen.
Rectangle {
    id: view
    objectName: "connectorsView"
    color: ConnectorStyle.screenBackground

    readonly property ConnectorsController controller: ConnectorsController {}
    readonly property string title: OvikLanguage.pick("커넥터", "Connectors")

    Component.onCompleted: controller.appear()

    function pick(korean, english) { return OvikLanguage.pick(korean, english) }

    // Gives the sync button the keyboard focus, so Space syncs at once.
    function focusSync() { syncButton.forceActiveFocus() }

    FolderDialog {
        id: vaultPicker
        objectName: "vaultPicker"
        onAccepted: view.controller.handleVaultSelection(selectedFolder)
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 18

            // Title and the refresh button (the list's refresh request).
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                Label {
                    textFormat: Text.PlainText
                    objectName: "screenTitle"
                    Layout.fillWidth: true
                    text: view.title
                    color: "white"
                    font.pixelSize: Theme.title2Size
                    font.weight: Font.Bold
                }
                CardButton {
                    objectName: "refreshButton"
                    symbol: "arrow.trianglehead.2.clockwise"
                    label: view.pick("새로고침", "Refresh")
                    onClicked: view.controller.reloadConnections()
                }
            }

            // The hero card.
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: hero.implicitHeight + 28
                radius: 14
                color: ConnectorStyle.cardMaterial

                ColumnLayout {
                    id: hero
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 8

                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: view.pick("OVIK가 이미 알고 있어야 할 컨텍스트를 연결합니다.",
                                        "Connect the context OVIK should already have.")
                        color: "white"
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.bodySize
                        wrapMode: Text.Wrap
                    }
                    OvikPressStyle {
                        id: syncButton
                        objectName: "syncButton"
                        enabled: !view.controller.syncing
                        onClicked: view.controller.syncContext()
                        contentItem: Rectangle {
                            implicitWidth: syncRow.implicitWidth + 28
                            implicitHeight: syncRow.implicitHeight + 12
                            radius: height / 2
                            color: ConnectorStyle.accentOrange
                            border.width: syncButton.activeFocus ? 2 : 0
                            border.color: "white"
                            RowLayout {
                                id: syncRow
                                anchors.centerIn: parent
                                spacing: 6
                                BusyIndicator {
                                    visible: view.controller.syncing
                                    running: visible
                                    Layout.preferredWidth: 14
                                    Layout.preferredHeight: 14
                                }
                                OvikSymbol {
                                    visible: !view.controller.syncing
                                    symbol: "arrow.triangle.2.circlepath"
                                    pointSize: 14
                                    color: "black"
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "syncLabel"
                                    text: view.controller.syncing ? view.pick("동기화 중…", "Syncing…")
                                                                  : view.pick("컨텍스트 동기화", "Sync context")
                                    color: "black"
                                    font.pixelSize: Theme.bodySize
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "pullSummary"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: view.controller.lastPullSummary
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.Wrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "countLine"
                        Layout.fillWidth: true
                        text: view.controller.connectedCount
                              + view.pick("개 연결됨 · 가져온 항목은 메모리 사실로 저장됩니다",
                                          " connected · what comes in is saved as memory facts")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2Size
                        wrapMode: Text.Wrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "errorLine"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: view.controller.errorLine
                        color: Theme.systemOrange
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.Wrap
                    }
                }
            }

            // The Body section: the Apple Health card of the vitals feature,
            // once that feature is part of the program.
            ColumnLayout {
                objectName: "bodySection"
                readonly property string cardView: "Focus/AppleHealthConnectorRow.qml"
                visible: AppServices.hasView(cardView)
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 8
                Label {
                    textFormat: Text.PlainText
                    text: view.pick("몸", "Body")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
                Loader {
                    Layout.fillWidth: true
                    active: parent.visible
                    source: active ? AppServices.viewUrl(parent.cardView) : ""
                }
            }

            // Composio connectors.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 8

                Label {
                    textFormat: Text.PlainText
                    text: view.pick("Composio 커넥터", "Composio connectors")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }

                RowLayout {
                    Layout.fillWidth: true
                    OvikPressStyle {
                        objectName: "selectAllButton"
                        enabled: view.controller.hasUnconnected
                        onClicked: view.controller.toggleSelectAll()
                        contentItem: RowLayout {
                            spacing: 6
                            OvikSymbol {
                                objectName: "selectAllSymbol"
                                symbol: view.controller.allUnconnectedSelected ? "checkmark.square.fill" : "square"
                                pointSize: 16
                                color: view.controller.allUnconnectedSelected ? ConnectorStyle.connectedGreen
                                                                              : Theme.textSecondary
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: view.pick("모두 선택", "Select all")
                                color: "white"
                                font.pixelSize: Theme.captionSize
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    OvikPressStyle {
                        id: connectSelected
                        objectName: "connectSelectedButton"
                        enabled: view.controller.connectTargets.length > 0 && !view.controller.batchConnecting
                        opacity: enabled ? 1 : 0.5
                        onClicked: view.controller.connectSelected()
                        contentItem: Rectangle {
                            implicitWidth: connectRow.implicitWidth + 24
                            implicitHeight: connectRow.implicitHeight + 10
                            radius: height / 2
                            color: ConnectorStyle.accentOrange
                            RowLayout {
                                id: connectRow
                                anchors.centerIn: parent
                                spacing: 6
                                BusyIndicator {
                                    visible: view.controller.batchConnecting
                                    running: visible
                                    Layout.preferredWidth: 14
                                    Layout.preferredHeight: 14
                                }
                                OvikSymbol {
                                    visible: !view.controller.batchConnecting
                                    symbol: "link.badge.plus"
                                    pointSize: 14
                                    color: "black"
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "connectSelectedLabel"
                                    text: view.pick("선택 항목 연결 (", "Connect selected (")
                                          + view.controller.connectTargets.length + ")"
                                    color: "black"
                                    font.pixelSize: Theme.captionSize
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }

                Repeater {
                    objectName: "connectorRows"
                    model: view.controller.connectors
                    delegate: ConnectorRow {
                        required property var modelData
                        Layout.fillWidth: true
                        connector: modelData
                        accountId: view.controller.accounts[modelData.slug] || ""
                        isSelected: view.controller.selectedSlugs.indexOf(modelData.slug) >= 0
                        isPending: view.controller.pendingSlugs.indexOf(modelData.slug) >= 0 && !linked
                        isConnecting: view.controller.connectingSlug === modelData.slug
                        isPulling: view.controller.pullingSlug === modelData.slug
                        onSelect: view.controller.toggleSelection(modelData.slug)
                        onConnectRequested: view.controller.connect(modelData.slug)
                        onPullRequested: view.controller.pull(modelData.slug)
                    }
                }
            }

            // Other connectors.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 8

                Label {
                    textFormat: Text.PlainText
                    text: view.pick("기타 커넥터", "Other connectors")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
                ObsidianConnectorRow {
                    Layout.fillWidth: true
                    vaultPath: view.controller.vaultPath
                    vaultUsable: view.controller.vaultUsable
                    isExporting: view.controller.exportingObsidian
                    isImporting: view.controller.importingObsidian
                    resultText: view.controller.obsidianResult
                    onChooseFolder: vaultPicker.open()
                    onExportMemory: view.controller.exportObsidian()
                    onImportNotes: view.controller.importObsidian()
                }
                MembaseConnectorRow {
                    Layout.fillWidth: true
                    isImporting: view.controller.importingMembase
                    resultText: view.controller.membaseResult
                    endpoint: view.controller.membaseEndpoint
                    onImportMemory: view.controller.importMembase()
                    onEndpointEdited: text => view.controller.setMembaseEndpoint(text)
                }
            }

            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                text: view.pick("Composio 계정으로 OAuth 커넥터를 관리합니다. 연결된 항목은 OVIK 메모리로 컨텍스트를 가져올 수 있습니다.",
                                "Manage OAuth connectors through your Composio account. Anything connected can pull context into OVIK's memory.")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
            }
        }
    }
}
