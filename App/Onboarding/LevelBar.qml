import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Onboarding

// The onboarding's level: "Lv.1" until the bar is full, then "Lv.2".
RowLayout {
    id: bar
    property int xp: 0
    property int max: 4
    property color tint: Theme.ovikOrange

    spacing: 10
    Layout.maximumWidth: 360

    Text {
        textFormat: Text.PlainText
        objectName: "levelText"
        text: bar.xp < bar.max ? "Lv.1" : "Lv.2"
        color: bar.tint
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        font.weight: Font.Black
    }
    Item {
        id: track
        Layout.fillWidth: true
        Layout.preferredWidth: 240
        implicitHeight: 8
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        Rectangle {
            objectName: "levelFill"
            height: parent.height
            width: HatchStageMath.levelFill(bar.xp, bar.max, track.width)
            radius: 4
            color: bar.tint
            Behavior on width { SpringAnimation { spring: 4; damping: 0.6; epsilon: 0.25 } }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "levelCount"
        text: bar.xp + "/" + bar.max + " XP"
        color: Qt.rgba(1, 1, 1, 0.5)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
    }
}
