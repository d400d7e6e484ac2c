import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Settings

// The storage screen: what recordings, day-log snapshots and logs take on
// disk, how long recording audio is kept, and "Clean now".
ScrollView {
    id: screen
    objectName: "storageSettingsView"

    readonly property string title: OvikLanguage.pick("저장 공간", "Storage")
    property int retention: StorageJanitor.storedRetentionDays()
    property string trimmedNotice: ""

    function tr(korean, english) { return OvikLanguage.pick(korean, english) }
    function bytes(count) { return StorageJanitor.formatBytes(count) }

    contentWidth: availableWidth
    background: Rectangle { color: Theme.ovikInk }
    Component.onCompleted: {
        StorageJanitor.setContainerFromHub()
        StorageJanitor.refreshNow()
    }

    Connections {
        target: StorageJanitor
        function onPurged(count) {
            screen.trimmedNotice = screen.tr(count + "개 회의의 오디오를 정리했어요.", "Cleared audio for " + count + " meetings.")
        }
    }

    ColumnLayout {
        width: screen.availableWidth - 28
        x: 14
        spacing: 18

        Item { Layout.preferredHeight: 4 }

        SettingsSection {
            header: screen.tr("사용 중", "In use")
            Repeater {
                model: [
                    { id: "audio", title: screen.tr("녹음 오디오", "Recording audio"),
                      subtitle: screen.tr(StorageJanitor.audioSessions + "개 회의", StorageJanitor.audioSessions + " meetings"),
                      value: StorageJanitor.audioBytes },
                    { id: "dayLog", title: screen.tr("하루 기록 스냅샷", "Day log snapshots"),
                      subtitle: screen.tr("14일 보관", "kept 14 days"), value: StorageJanitor.dayLogBytes },
                    { id: "logs", title: screen.tr("로그", "Logs"),
                      subtitle: screen.tr("1MB 넘으면 자동 정리", "trimmed past 1 MB"), value: StorageJanitor.logBytes }
                ]
                delegate: RowLayout {
                    required property var modelData
                    objectName: "usageRow_" + modelData.id
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.title
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "usageSubtitle"
                            text: modelData.subtitle
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "usageValue"
                        text: screen.bytes(modelData.value)
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                }
            }
        }

        SettingsSection {
            header: screen.tr("보관 규칙", "Retention")
            footer: screen.tr("보관 기간이 지나면 오디오 파일만 지워지고, 전사·요약·결정·액션 아이템은 그대로 남아요. 새 녹음은 음성용 40kbps로 저장돼 예전의 절반 이하 크기예요.",
                              "After the retention period only the audio file is removed; transcript, summary, decisions and action items stay. New recordings use speech-grade 40 kbps, under half the old size.")
            SettingsPicker {
                objectName: "retentionPicker"
                title: screen.tr("녹음 오디오 보관", "Keep recording audio")
                choices: [
                    { label: screen.tr("7일", "7 days"), value: 7 },
                    { label: screen.tr("30일", "30 days"), value: 30 },
                    { label: screen.tr("90일", "90 days"), value: 90 },
                    { label: screen.tr("계속 보관", "Forever"), value: 0 }
                ]
                current: screen.retention
                onPicked: (value) => {
                    if (value === screen.retention)
                        return
                    screen.retention = value
                    StorageJanitor.setRetentionDays(value)
                    StorageJanitor.refreshNow()
                }
            }
            RowLayout {
                objectName: "purgeableRow"
                Layout.fillWidth: true
                visible: StorageJanitor.purgeableSessions > 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "purgeableText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: screen.tr("지금 정리하면 " + StorageJanitor.purgeableSessions + "개 회의의 오디오 "
                                    + screen.bytes(StorageJanitor.purgeableBytes) + "가 비워져요.",
                                    "Cleaning now frees " + screen.bytes(StorageJanitor.purgeableBytes)
                                    + " of audio across " + StorageJanitor.purgeableSessions + " meetings.")
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                }
                Button {
                    objectName: "cleanNowButton"
                    text: screen.tr("지금 정리", "Clean now")
                    enabled: !StorageJanitor.isWorking
                    onClicked: StorageJanitor.purgeNow()
                }
            }
            SettingsCaption {
                objectName: "trimmedNotice"
                visible: screen.trimmedNotice.length > 0
                text: screen.trimmedNotice
                color: Qt.rgba(0.32, 0.86, 0.45, 1)
            }
        }
    }
}
