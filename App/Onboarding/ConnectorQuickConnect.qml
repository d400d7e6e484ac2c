import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Ovik
import Ovik.Onboarding

// One press connects several apps: the ticked apps' sign-in pages open in
// the browser one after another, then the view watches until they show up
// as connected. The last tile picks the local Obsidian vault. "Later" /
// "Next" moves the story on, with or without connecting; a batch under way
// goes on by itself.
Item {
    id: quick
    objectName: "quickConnect"
    property string companionName
    property color tint: Theme.ovikOrange
    signal next()

    readonly property alias controller: controller
    readonly property int count: controller.toConnect.length

    QuickConnectController {
        id: controller
        objectName: "quickConnectController"
    }
    Component.onCompleted: controller.prepare()

    FolderDialog {
        id: vaultPicker
        objectName: "vaultPicker"
        acceptLabel: OvikLanguage.pick("이 볼트 사용", "Use this vault")
        onAccepted: controller.pickVault(selectedFolder)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        spacing: 18

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "connectTitle"
                Layout.alignment: Qt.AlignHCenter
                text: OvikLanguage.pick(OvikLanguage.withParticle(quick.companionName, "이") + " 볼 수 있는 세계", "The world " + quick.companionName + " can see")
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "connectSubtitle"
                Layout.alignment: Qt.AlignHCenter
                text: OvikLanguage.pick("체크하고 한 번만 누르면 순서대로 연결 창이 열려요. 일일이 안 해도 돼요.",
                                        "Check what you want and press once — the sign-in windows open in turn. No one-by-one.")
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "notConfiguredNotice"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 560
            visible: !controller.isConfigured
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // With a key of its own kept, the Brain step asks for no invite
            // code: the connectors then need a Composio key, which Settings
            // takes.
            text: controller.brainKeyKept
                  ? OvikLanguage.pick("여기서 앱을 연결하려면 Composio 키가 필요해요. 설정을 마친 뒤 설정 › 커넥터에서 키를 넣으면 거기서 연결할 수 있어요.",
                                      "Linking apps here needs a Composio key. Once you're set up, add one in Settings › Connectors and link your apps there.")
                  : OvikLanguage.pick("먼저 Brain 단계에서 초대 코드를 넣어주세요 — 그러면 여기서 바로 연결할 수 있어요.",
                                      "Enter your invite code in the Brain step first — then these connect right here.")
            color: Theme.systemOrange
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
        }
        GridLayout {
            objectName: "tileGrid"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 720
            Layout.preferredWidth: 720
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            enabled: controller.isConfigured
            opacity: controller.isConfigured ? 1 : 0.5

            Repeater {
                model: controller.connectors
                ConnectorTile {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    connector: modelData
                    // Re-read whenever the sets or the accounts change.
                    state_: { controller.pending; controller.toConnect; return controller.tileState(modelData.slug) }
                    tint: quick.tint
                    onClicked: controller.toggle(modelData.slug)
                }
            }
            OvikPressStyle {
                id: obsidian
                objectName: "obsidianTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                padding: 12
                readonly property bool picked: controller.obsidianPath.length > 0
                contentItem: RowLayout {
                    spacing: 12
                    OvikSymbol {
                        symbol: obsidian.picked ? "checkmark.circle.fill" : "folder"
                        pointSize: Theme.title3Size
                        color: obsidian.picked ? quick.tint : Qt.rgba(1, 1, 1, 0.7)
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            text: "Obsidian"
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.subheadlineSize
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "obsidianCaption"
                            text: obsidian.picked ? controller.obsidianName
                                                  : OvikLanguage.pick("볼트 폴더 고르기 (로컬)", "Pick a vault folder (local)")
                            color: Qt.rgba(1, 1, 1, 0.5)
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
                background: Rectangle {
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.05)
                    border.width: 1
                    border.color: obsidian.picked ? Qt.rgba(quick.tint.r, quick.tint.g, quick.tint.b, 0.6)
                                                  : Qt.rgba(1, 1, 1, 0.08)
                }
                onClicked: vaultPicker.open()
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "connectError"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 720
            visible: text.length > 0
            wrapMode: Text.WordWrap
            text: controller.error
            color: Theme.systemOrange
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 26
            spacing: 12
            OvikPressStyle {
                id: connectButton
                objectName: "connectButton"
                enabled: quick.count > 0 && !controller.isConnecting && controller.isConfigured
                opacity: enabled ? 1 : 0.45
                leftPadding: 24
                rightPadding: 24
                topPadding: 12
                bottomPadding: 12
                contentItem: RowLayout {
                    spacing: 8
                    BusyIndicator {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        visible: controller.isConnecting
                        running: visible
                    }
                    OvikSymbol {
                        visible: !controller.isConnecting
                        symbol: "link.badge.plus"
                        pointSize: Theme.headlineSize
                        color: Theme.textOn(quick.tint)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "connectLabel"
                        text: OvikLanguage.pick("선택한 " + quick.count + "개 한 번에 연결", "Connect " + quick.count + " at once")
                        color: Theme.textOn(quick.tint)
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle { radius: height / 2; color: quick.tint }
                onClicked: controller.connectSelected()
            }
            OvikPressStyle {
                id: nextButton
                objectName: "laterButton"
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                readonly property string label: controller.pending.length > 0 || quick.count > 0
                                                ? OvikLanguage.pick("나중에 할게요", "Later")
                                                : OvikLanguage.pick("다음", "Next")
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "laterLabel"
                    text: nextButton.label
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadlineSize
                }
                background: Item {}
                onClicked: quick.next()
            }
        }
    }
}
