import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik

// One row of the live transcript: who spoke (the microphone in blue, the
// other side in orange) and the words, faint while they may still change.
RowLayout {
    id: row
    objectName: "liveSegmentRow"

    // {segmentId, channel, text, isVolatile}
    required property var segment
    readonly property bool fromMicrophone: segment.channel === "microphone"

    spacing: 10

    OvikSymbol {
        objectName: "segmentIcon"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 3
        Layout.preferredWidth: 18
        symbol: row.fromMicrophone ? "person.fill" : "person.2.fill"
        pointSize: Theme.captionSize
        color: row.fromMicrophone ? Theme.ovikSky : Theme.systemOrange
    }

    Label {
        textFormat: Text.PlainText
        objectName: "segmentText"
        Layout.fillWidth: true
        text: row.segment.text
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        opacity: row.segment.isVolatile ? 0.45 : 1.0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
    }
}
