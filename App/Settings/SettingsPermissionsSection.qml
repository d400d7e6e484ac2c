import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// Section 7: whether each permission the program needs is allowed on this
// computer, why it is needed, and what the program can do about a missing
// one here. Linux asks nobody: the microphone and accessibility follow what
// the machine offers (the button opens the desktop's own settings where it
// has them), and the program's own screen pictures wait for the "Allow"
// pressed here or on the eyes card, kept as a setting.
SettingsSection {
    id: section

    required property var controller

    readonly property color grantedColor: Qt.rgba(0.32, 0.86, 0.45, 1)
    readonly property var texts: ({
        screenRecording: {
            reason: OvikLanguage.pick("하루 스냅샷과 회의 참석자 이름 인식처럼 OVIK가 스스로 화면을 찍을 때 필요해요. 노치에서 직접 화면 이야기를 시작하면 그때 한 장만 찍어요.",
                                      "Needed when OVIK takes pictures of the screen on its own: day snapshots and picking up participant names in a call. A chat about the screen that you start from the notch takes its one picture when you ask.")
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
    footer: OvikLanguage.pick("이 컴퓨터에는 권한을 묻는 시스템 창이 없어요. 마이크는 소리 서버에 입력 장치가 있으면, 접근성은 보조 기술 버스(AT-SPI)가 켜져 있으면 쓸 수 있어요. 화면은 여기나 눈 카드에서 ‘허용’을 누르기 전에는 OVIK가 스스로 찍지 않아요.",
                              "This computer has no system prompts for permissions. The microphone works when the sound server has an input, accessibility when the assistive-technology bus (AT-SPI) is on. OVIK takes no picture of the screen on its own until you press “Allow” here or on the Eyes card.")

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
                        textFormat: Text.PlainText
                        text: MacPermissionCoach.titleOf(row.modelData.id)
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "permissionState"
                        text: row.modelData.granted ? OvikLanguage.pick("허용됨", "Allowed") : OvikLanguage.pick("허용 안 됨", "Not allowed")
                        color: row.modelData.granted ? section.grantedColor : Theme.systemOrange
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.caption2Size
                    }
                }
                Item { Layout.fillWidth: true }
                // The program's own screen pictures: the user's yes, and
                // its withdrawal.
                Button {
                    objectName: "screenCaptureAllowButton"
                    visible: row.modelData.id === "screenRecording" && !row.modelData.allowedByUser
                    highlighted: true
                    text: OvikLanguage.pick("허용", "Allow")
                    Accessible.name: OvikLanguage.pick("화면 기록 허용", "Allow Screen Recording")
                    onClicked: section.controller.setScreenCaptureAllowed(true)
                }
                Button {
                    objectName: "screenCaptureTurnOffButton"
                    visible: row.modelData.id === "screenRecording" && row.modelData.allowedByUser
                    text: OvikLanguage.pick("허용 끄기", "Turn off")
                    Accessible.name: OvikLanguage.pick("화면 기록 허용 끄기", "Turn off Screen Recording")
                    onClicked: section.controller.setScreenCaptureAllowed(false)
                }
                // The desktop's own settings, where it has them.
                Button {
                    objectName: "openSettingsButton_" + row.modelData.id
                    visible: row.modelData.id !== "screenRecording" && !row.modelData.granted
                             && row.modelData.canOpenSettings
                    highlighted: true
                    text: OvikLanguage.pick("설정 열기", "Open Settings")
                    onClicked: MacPermissionCoach.openSettingsRaw(row.modelData.id)
                }
            }
            SettingsCaption { text: section.texts[row.modelData.id].reason }
            // What to check on this computer while it is missing.
            SettingsCaption {
                objectName: "permissionInstruction"
                visible: !row.modelData.granted && (row.modelData.id !== "screenRecording" || row.modelData.allowedByUser)
                text: row.modelData.instruction
                color: Theme.systemOrange
            }
            RowLayout {
                objectName: "restartLine"
                visible: MacPermissionCoach.grantedJustNow === row.modelData.id && row.modelData.id === "accessibility"
                spacing: 8
                Text {
                    textFormat: Text.PlainText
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
