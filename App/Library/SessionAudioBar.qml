import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Plays a recording's channel files together, or says why its audio is not
// here: cleared by the retention rule, or recorded on another device.
Rectangle {
    id: bar
    objectName: "sessionAudioBar"

    property var session
    readonly property SessionPlayback playback: player
    // The channel files present now (evaluated on every render and press).
    readonly property var files: session ? player.audioFilesOf(session) : []
    readonly property int assetCount: session ? session.audioAssets.length : 0
    readonly property bool showsRetention: assetCount === 0 && session && session.duration > 0
    readonly property bool showsPlayer: !showsRetention && files.length > 0
    // Where the transfer buttons and status line of the relay go.
    default property alias extras: extrasColumn.data

    SessionPlayback { id: player }
    // The total shows the files' length from the start, not only after the
    // first play.
    onFilesChanged: player.preview(files)
    Component.onCompleted: player.preview(files)
    Component.onDestruction: player.stop()

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.1 * 0.4)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            objectName: "retentionNotice"
            Layout.fillWidth: true
            visible: bar.showsRetention
            spacing: 10
            OvikSymbol { symbol: "internaldrive"; pointSize: Theme.headlineSize; color: Theme.textSecondary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "retentionTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("오디오는 보관 기간이 지나 정리됐어요", "Audio was cleared after its retention period")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.Medium
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("전사와 회의록은 그대로 남아 있어요. 보관 기간은 설정 › 저장 공간에서 바꿀 수 있어요.",
                                            "The transcript and notes are kept. Change the retention period in Settings › Storage.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.caption2Size
                }
            }
        }

        RowLayout {
            objectName: "player"
            visible: bar.showsPlayer
            Layout.fillWidth: true
            spacing: 12
            OvikPressStyle {
                objectName: "playButton"
                onClicked: player.toggle(player.audioFilesOf(bar.session))
                contentItem: OvikSymbol {
                    objectName: "playSymbol"
                    symbol: player.isPlaying ? "pause.circle.fill" : "play.circle.fill"
                    pointSize: 34
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Slider {
                    objectName: "positionSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: player.progress
                    onMoved: player.seek(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "currentTime"
                        text: player.currentTimeText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2Size
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "totalTime"
                        text: player.durationText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2Size
                    }
                }
            }
        }

        RowLayout {
            objectName: "otherDeviceNotice"
            Layout.fillWidth: true
            visible: !bar.showsRetention && !bar.showsPlayer
            spacing: 10
            OvikSymbol { symbol: "waveform.slash"; pointSize: Theme.headlineSize; color: Theme.textSecondary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "otherDeviceTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("녹음이 다른 기기에 있어요", "Recording lives on another device")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.Medium
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: OvikLanguage.pick("브레인을 통해 가져오면 여기서 다시 들을 수 있어요.",
                                            "Pull it through your brain to re-listen here.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.caption2Size
                }
            }
        }

        ColumnLayout {
            id: extrasColumn
            objectName: "transferArea"
            Layout.fillWidth: true
            visible: children.length > 0
        }
    }
}
