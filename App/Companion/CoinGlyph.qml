import QtQuick
import Ovik.Companion

// The coin symbol, in coin gold, at a point size.
Item {
    id: coin
    property real pointSize: 12
    property color color: CompanionStyle.coinGold
    implicitWidth: pointSize
    implicitHeight: pointSize

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: coin.color
        antialiasing: true
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width * 0.62
        height: width
        radius: width / 2
        color: "transparent"
        border.width: Math.max(1, parent.width * 0.1)
        border.color: Qt.rgba(0, 0, 0, 0.28)
        antialiasing: true
    }
}
