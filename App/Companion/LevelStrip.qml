import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Companion

// The companion's level (XP / 120 + 1), the bar towards the next level and
// the coin balance.
RowLayout {
    id: strip
    property var progress: CompanionProgress

    spacing: 10

    Text {
        textFormat: Text.PlainText
        objectName: "levelText"
        text: "Lv." + strip.progress.level
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        font.weight: Font.Black
        color: Theme.ovikOrange
    }

    Rectangle {
        objectName: "levelBar"
        Layout.preferredWidth: 160
        Layout.preferredHeight: 8
        radius: 4
        color: Qt.rgba(1, 1, 1, 0.1)
        Rectangle {
            objectName: "levelFill"
            height: parent.height
            width: parent.width * strip.progress.levelXp / 120
            radius: 4
            color: Theme.ovikOrange
            visible: width > 0
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "levelXpText"
        text: strip.progress.levelXp + "/120 XP"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
        color: Qt.rgba(1, 1, 1, 0.5)
    }

    Row {
        spacing: 3
        CoinGlyph {
            pointSize: Theme.captionSize
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            objectName: "coinsText"
            text: strip.progress.coins
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            font.bold: true
            color: CompanionStyle.coinGold
        }
    }
}
