import QtQuick
import Ovik

// The rarity of the hatched companion: four stars, as many filled as the
// rarity's rank, and its name, on a tinted capsule.
Rectangle {
    id: banner
    property string rarity: "common"   // common, rare, epic, legendary
    property color tint: "#9AA4B2"

    readonly property int rank: ["common", "rare", "epic", "legendary"].indexOf(rarity)
    readonly property string rarityName: {
        switch (rarity) {
        case "rare": return OvikLanguage.pick("레어", "RARE")
        case "epic": return OvikLanguage.pick("에픽", "EPIC")
        case "legendary": return OvikLanguage.pick("레전더리", "LEGENDARY")
        default: return OvikLanguage.pick("커먼", "COMMON")
        }
    }
    readonly property bool legendary: rarity === "legendary"

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 14
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)

    // The glow: stronger and wider for a legendary companion.
    Rectangle {
        objectName: "bannerGlow"
        readonly property real glowRadius: banner.legendary ? 14 : 4
        readonly property real glowOpacity: banner.legendary ? 0.7 : 0.25
        z: -1
        anchors.fill: parent
        anchors.margins: -glowRadius / 2
        radius: height / 2
        color: "transparent"
        border.width: glowRadius
        border.color: Qt.rgba(banner.tint.r, banner.tint.g, banner.tint.b, glowOpacity * 0.4)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: 4
            OvikSymbol {
                required property int index
                objectName: "star" + index
                readonly property bool filled: index <= banner.rank
                anchors.verticalCenter: parent.verticalCenter
                symbol: filled ? "star.fill" : "star"
                pointSize: 13
                color: filled ? banner.tint : Qt.rgba(1, 1, 1, 0.2)
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rarityName"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 4
            text: banner.rarityName
            color: banner.tint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            font.weight: Font.Black
            font.letterSpacing: 2.5
        }
    }
}
