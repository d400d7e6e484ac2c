import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Library

// Plays a recording's channel files together, or says why its audio is not
// here: cleared by the retention rule, recorded on another device, never
// captured, or gone from its folder.
Rectangle {
    id: bar
    objectName: "sessionAudioBar"

    property var session
    readonly property SessionPlayback playback: player
    // The channel files present now (evaluated on every render and press,
    // and again when the recording's assets change: a download ends).
    readonly property int assetCount: session ? session.audioAssets.length : 0
    readonly property var files: session && assetCount >= 0 ? player.audioFilesOf(session) : []
    // What the bar shows first (SessionPlayback::barState), read again with
    // the files and the janitor's mark.
    readonly property string barState: stateOf(session, files, session ? session.audioClearedAt : null)
    readonly property bool showsRetention: barState === "retention"
    readonly property bool showsPlayer: barState === "player"
    readonly property bool showsOtherDevice: barState === "otherDevice"
    readonly property bool showsNoAudio: barState === "noAudio" || barState === "missing"
    // Download is offered only for audio made on another device, while some
    // of it is not here (read again with the bar's state and the files).
    readonly property bool offersDownload: !!session && barState !== "" && assetCount >= 0 && player.offersDownload(session)
    // Where the transfer buttons and status line of the relay go.
    default property alias extras: extrasColumn.data

    function stateOf(recording) {
        return recording ? player.barState(recording) : "noAudio"
    }

    SessionPlayback { id: player }
    // The total shows the files' length from the start, not only after the
    // first play.
    onFilesChanged: player.preview(files)
    Component.onCompleted: player.preview(files)
    Component.onDestruction: player.stop()
    // Another recording on the same page: what played stops, and the bar
    // starts again on the new recording's own files (read here, not from
    // `files`, which may not have followed the session yet).
    onSessionChanged: player.reset(session ? player.audioFilesOf(session) : [])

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
                    objectName: "retentionDetail"
                    text: bar.session && bar.showsRetention && OvikLanguage.choice !== ""
                          ? player.keptText(bar.session) : ""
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
            visible: bar.showsOtherDevice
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

        RowLayout {
            objectName: "noAudioNotice"
            Layout.fillWidth: true
            visible: bar.showsNoAudio
            spacing: 10
            OvikSymbol { symbol: "waveform.slash"; pointSize: Theme.headlineSize; color: Theme.textSecondary }
            Text {
                textFormat: Text.PlainText
                objectName: "noAudioTitle"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: bar.barState === "missing"
                      ? OvikLanguage.pick("이 녹음의 오디오 파일이 이 컴퓨터에 없어요", "This recording's audio files aren't on this computer")
                      : OvikLanguage.pick("이 녹음에는 소리가 담기지 않았어요", "This recording captured no audio")
                color: Theme.textPrimary
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.Medium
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
