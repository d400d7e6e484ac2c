import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 7: whether each permission the program needs is granted, and why
// it is needed. The permission coach's rows (its guide button and the
// restart line after a grant) come from the shared permission coach.
SettingsSection {
    id: section

    required property var controller

    readonly property color grantedColor: Qt.rgba(0.32, 0.86, 0.45, 1)
    readonly property var texts: ({
        screenRecording: {
            reason: OvikLanguage.pick("하루 스냅샷, 노치에 떨어뜨린 화면 읽기, 회의 참석자 이름 인식에 필요해요.",
                                      "Needed for day snapshots, reading a screen you drop on the notch, and picking up participant names in a call.")
        },
        accessibility: {
            reason: OvikLanguage.pick("전역 단축키(기본은 오른쪽 Super 키 두 번)로 화면을 잡아 바로 대화하려면 필요해요.",
                                      "Needed for the global hotkey (double-tap right Super by default) that grabs the screen and starts a chat.")
        },
        microphone: {
            reason: OvikLanguage.pick("회의와 음성 메모를 녹음하려면 필요해요.", "Needed to record meetings and voice notes.")
        }
    })

    header: OvikLanguage.pick("권한", "Permissions")
    footer: OvikLanguage.pick("OVIK가 해당 설정 창을 열고, 그 위에 아이콘을 띄워줘요 — 목록으로 끌어다 놓으면 끝입니다. 목록의 + 를 눌러 앱을 찾아야 하는 단계를 건너뜁니다.",
                              "OVIK opens the right Settings pane and floats its icon over it — drop it in the list and you're done. It skips the part where you have to hunt for the app behind the + button.")

    Connections {
        target: MacPermissionCoach
        function onGrantedJustNowChanged() { section.controller.refreshPermissions() }
    }

    Repeater {
        model: section.controller.permissions
        delegate: ColumnLayout {
            id: row
            required property var modelData
            objectName: "permissionRow_" + modelData.id
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            spacing: 6
            RowLayout {
                spacing: 10
                OvikSymbol {
                    symbol: row.modelData.granted ? "checkmark.circle.fill" : "exclamationmark.circle"
                    pointSize: 18
                    color: row.modelData.granted ? section.grantedColor : Theme.systemOrange
                }
                ColumnLayout {
                    spacing: 1
                    Text {
                        text: MacPermissionCoach.titleOf(row.modelData.id)
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                    Text {
                        objectName: "permissionState"
                        text: row.modelData.granted ? OvikLanguage.pick("허용됨", "Allowed") : OvikLanguage.pick("허용 안 됨", "Not allowed")
                        color: row.modelData.granted ? section.grantedColor : Theme.systemOrange
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.caption2Size
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "guideButton"
                    visible: !row.modelData.granted
                    highlighted: true
                    text: row.modelData.id === "microphone" ? OvikLanguage.pick("설정 열기", "Open Settings")
                                                            : OvikLanguage.pick("끌어다 놓기로 허용", "Allow by drag")
                    onClicked: MacPermissionCoach.guideRaw(row.modelData.id)
                }
            }
            SettingsCaption { text: section.texts[row.modelData.id].reason }
            RowLayout {
                objectName: "restartLine"
                visible: MacPermissionCoach.grantedJustNow === row.modelData.id && row.modelData.id !== "microphone"
                spacing: 8
                Text {
                    text: OvikLanguage.pick("허용됐어요. 이 권한은 다시 시작해야 완전히 적용돼요.",
                                            "Allowed. This one only fully takes effect after a restart.")
                    color: section.grantedColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
                Button {
                    objectName: "restartButton"
                    text: OvikLanguage.pick("다시 시작", "Restart")
                    onClicked: MacPermissionCoach.relaunch()
                }
            }
        }
    }
}
