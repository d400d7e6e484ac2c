import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 8: the linked outside accounts, the connector key (always: a kept
// key that Composio refuses is changed or removed here, where its error
// points), one-click linking and the way to the full connectors screen.
SettingsSection {
    id: section

    required property var controller
    signal openAll()

    readonly property color connectedColor: Qt.rgba(0.32, 0.86, 0.45, 1)
    readonly property var hub: controller.connectorHub

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }

    header: tr("커넥터", "Connectors")
    footer: hub.lastError.length > 0
            ? hub.lastError
            : Object.keys(hub.accounts).length
              + tr("개 연결됨 · 연결하면 Gmail·캘린더·Slack 등의 맥락을 OVIK가 미리 알고 있습니다. 애플 건강과 Obsidian은 전체 화면에서 연결해요.",
                   " connected · linking these lets OVIK already know your mail, calendar and Slack context. Apple Health and Obsidian are on the full screen.")

    Component.onCompleted: controller.refreshConnectors()

    // A field left for another control of the program, not for another
    // program's window (which gives the keyboard back as it was).
    function leftInsideTheWindow() { return Window.window !== null && Window.window.active }

    ColumnLayout {
        objectName: "composioKeyBlock"
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            objectName: "composioMissing"
            visible: !section.controller.connectorsConfigured
            spacing: 6
            OvikSymbol { symbol: "exclamationmark.triangle.fill"; pointSize: 13; color: Theme.systemOrange }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: section.tr("Composio 키가 없어 커넥터를 연결할 수 없어요", "No Composio key, so connectors can't be linked")
                color: Theme.systemOrange
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
            }
        }
        SettingsCaption {
            visible: !section.controller.connectorsConfigured
            text: section.tr("아래에 키와 사용자 ID를 넣으면 바로 연결할 수 있어요. ~/.ovik/connections.json 에 있으면 자동으로 읽어옵니다.",
                             "Paste a key and user id below to link them. OVIK also reads them from ~/.ovik/connections.json automatically.")
        }
        // Whose key and user id these are: the account this launch runs with.
        SettingsCaption {
            objectName: "composioAccount"
            text: section.tr("지금 쓰는 계정 “%1”의 키와 사용자 ID예요.", "Key and user id of the account in use, “%1”.")
                      .arg(section.controller.currentAccount.displayName || "")
        }
        // The key in use, and how it is changed.
        SettingsCaption {
            objectName: "composioKeptLine"
            visible: text.length > 0
            text: section.controller.composioKeptLine
        }
        SettingsCaption {
            objectName: "composioNotKept"
            visible: !section.controller.keysKept
            text: AppServices.keyStoreNotice
            color: Theme.systemOrange
        }
        TextField {
            id: composioKeyField
            objectName: "composioKeyField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: section.controller.composioKeyKept
                             ? section.tr("새 Composio API 키", "New Composio API key")
                             : section.tr("Composio API 키", "Composio API key")
            // Its button, and the line under it that says why a key was not
            // kept, stay in view with it.
            readonly property Item keepInView: composioErrorLine.visible ? composioErrorLine : composioSave
            text: section.controller.composioKey
            onTextEdited: section.controller.composioKey = text
            onAccepted: section.controller.saveComposio()
            onActiveFocusChanged: if (!activeFocus && section.leftInsideTheWindow()) section.controller.leaveKeyField("composio")
        }
        // What is not a Composio key is kept by neither the field nor the
        // key ring; a kept one that is not says it stays unused.
        SettingsCaption {
            objectName: "composioKeyRefusal"
            visible: text.length > 0
            text: section.controller.composioKeyRefusal
            color: Theme.systemOrange
        }
        TextField {
            id: composioUserField
            objectName: "composioUserField"
            Layout.fillWidth: true
            // Left empty, the user id already kept stays.
            placeholderText: section.controller.storedComposioUserId.length > 0
                             ? section.tr("Composio 사용자 ID (저장됨: ", "Composio user id (kept: ")
                               + section.controller.storedComposioUserId + ")"
                             : section.tr("Composio 사용자 ID", "Composio user id")
            readonly property Item keepInView: composioSave
            text: section.controller.composioUserId
            onTextEdited: section.controller.composioUserId = text
            onAccepted: section.controller.saveComposio()
            onActiveFocusChanged: if (!activeFocus && section.leftInsideTheWindow()) section.controller.leaveKeyField("composio")
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                id: composioSave
                objectName: "composioSaveButton"
                // A click leaves the keyboard in its field: the press saves.
                focusPolicy: Qt.TabFocus
                text: section.tr("키 저장하고 새로고침", "Save and refresh")
                enabled: { section.controller.composioKey; section.controller.composioUserId; section.controller.storedComposioUserId; return section.controller.canSaveComposio() }
                onClicked: section.controller.saveComposio()
            }
            DestructiveButton {
                objectName: "composioRemoveButton"
                visible: section.controller.composioKeyKept
                text: section.tr("키 지우기", "Remove key")
                onClicked: removeDialog.open()
            }
        }
        SettingsCaption {
            id: composioErrorLine
            objectName: "composioError"
            visible: text.length > 0
            text: section.controller.composioError
            color: Theme.systemOrange
        }
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "composioRemoveDialog"
        title: section.tr("Composio 키를 지울까요?", "Remove the Composio key?")
        messageName: "composioRemoveMessage"
        message: section.tr("이 계정의 Composio 키를 키 보관함에서 지워요. 새 키를 저장할 때까지 연결된 앱을 쓸 수 없어요.",
                            "The account's Composio key is taken out of the key ring. Linked apps can't be used until a new key is saved.")
        confirmName: "composioRemoveConfirm"
        confirmText: section.tr("키 지우기", "Remove key")
        cancelName: "composioRemoveCancel"
        onAccepted: section.controller.removeComposioKey()
    }

    Repeater {
        model: section.controller.connectorCatalog
        delegate: RowLayout {
            id: row
            required property var modelData
            readonly property bool connected: section.hub.accounts[modelData.slug] !== undefined
            objectName: "connectorRow_" + modelData.slug
            Layout.fillWidth: true
            spacing: 10
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 18
                OvikSymbol {
                    anchors.centerIn: parent
                    symbol: row.modelData.symbol
                    pointSize: 15
                    color: row.connected ? section.connectedColor : Theme.textSecondary
                }
            }
            ColumnLayout {
                spacing: 1
                Text {
                    textFormat: Text.PlainText
                    text: row.modelData.displayName
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                }
                Text {
                    textFormat: Text.PlainText
                    text: row.connected ? section.tr("연결됨", "Connected") : section.tr("미연결", "Not connected")
                    color: row.connected ? section.connectedColor : Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.caption2Size
                }
            }
            Item { Layout.fillWidth: true }
            OvikSymbol {
                visible: row.connected
                symbol: "checkmark.circle.fill"
                pointSize: 16
                color: section.connectedColor
            }
            Button {
                objectName: "connectButton"
                visible: !row.connected
                text: section.tr("연결", "Connect")
                enabled: section.controller.connectorsConfigured && section.controller.connectingSlug !== row.modelData.slug
                onClicked: section.controller.connectService(row.modelData.slug)
            }
        }
    }

    SettingsLink {
        objectName: "allConnectorsLink"
        visible: AppServices.hasView("Connectors/ConnectorsView.qml")
        symbol: "app.connected.to.app.below.fill"
        text: section.tr("커넥터 전체 화면 (가져오기·Obsidian·membase)", "All connectors (import, Obsidian, membase)")
        onClicked: section.openAll()
    }
}
