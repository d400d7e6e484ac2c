import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Relay

// The relay part of a recording's playback bar: the send button under the
// player (audio here), the download button beside the other-device notice
// (audio on the device that made it), and the transfer status line last.
ColumnLayout {
    id: controls
    objectName: "audioRelayControls"

    property var session
    // Whether the bar shows its player (channel files with audio are here).
    property bool showsPlayer: false
    // Whether the audio can be fetched from the relay: the recording was
    // made on another device and its audio is not here.
    property bool offersDownload: !showsPlayer
    property var relay: AudioRelay

    readonly property string uid: session ? session.directoryName : ""
    readonly property var activity: relay && uid !== "" && relay.activity[uid] ? relay.activity[uid] : ({ state: "idle", text: "" })
    readonly property bool isBusy: activity.state === "working"

    spacing: 8

    Button {
        objectName: "sendAudioButton"
        visible: controls.showsPlayer
        enabled: !controls.isBusy
        flat: true
        icon.source: SymbolIcons.url("arrow.up.to.line.compact")
        text: OvikLanguage.pick("다른 기기로 오디오 보내기", "Send audio to my other devices")
        font.pixelSize: Theme.captionSize
        onClicked: controls.relay.startUpload(controls.session)
    }

    Button {
        objectName: "downloadAudioButton"
        visible: controls.offersDownload
        enabled: !controls.isBusy
        font.pixelSize: Theme.captionSize
        font.weight: Font.DemiBold
        text: controls.isBusy ? "" : OvikLanguage.pick("가져오기", "Download")
        BusyIndicator {
            objectName: "downloadBusy"
            anchors.centerIn: parent
            width: 16
            height: 16
            running: controls.isBusy
            visible: controls.isBusy
        }
        onClicked: controls.relay.startDownload(controls.session)
    }

    RowLayout {
        objectName: "relayStatus"
        visible: controls.activity.state === "working" || controls.activity.state === "done"
                 || controls.activity.state === "failed"
        spacing: 5
        OvikSymbol {
            objectName: "relayStatusIcon"
            symbol: controls.activity.state === "done" ? "checkmark.circle.fill"
                    : controls.activity.state === "failed" ? "exclamationmark.triangle.fill"
                    : "arrow.triangle.2.circlepath"
            pointSize: 11
            // The status text's colour: the symbols themselves are dark.
            color: controls.activity.state === "done" ? "#34c759"
                   : controls.activity.state === "failed" ? "#ff9500" : Theme.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            objectName: "relayStatusText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: controls.activity.text
            font.pixelSize: Theme.caption2Size
            color: controls.activity.state === "done" ? "#34c759"
                   : controls.activity.state === "failed" ? "#ff9500" : Theme.textSecondary
        }
    }
}
