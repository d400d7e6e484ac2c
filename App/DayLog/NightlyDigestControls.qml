import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.DayLog

// The daily digest's manual run for the settings window: the button, kept
// off while a run is going, and the last result line under it.
ColumnLayout {
    id: controls
    objectName: "nightlyDigestControls"
    spacing: 6

    Button {
        objectName: "nightlyDigestRunNow"
        text: OvikLanguage.pick("지금 정리하기", "Run it now")
        enabled: !NightlyDigest.isRunning
        onClicked: NightlyDigest.runNowFromSettings()
    }
    Text {
        textFormat: Text.PlainText
        objectName: "nightlyDigestResult"
        Layout.fillWidth: true
        visible: NightlyDigest.lastResult !== undefined && NightlyDigest.lastResult !== null
        text: visible ? NightlyDigest.lastResult : ""
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
    }
}
