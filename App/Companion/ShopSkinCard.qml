import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Ovik
import Ovik.Companion

// One skin in the shop: the companion wearing it, its name and flavour, and
// a badge with its price, "WEAR", "WEARING" or, for a moment after a failed
// purchase, "NOT ENOUGH COINS".
OvikPressStyle {
    id: card

    property var skin: ({})
    property int price: 0
    property bool owned: false
    property bool wearing: false
    property bool short_: false
    property var badge: ({})

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.05)
        }
        // The worn card's outline, glowing along its stroke.
        Rectangle {
            id: outline
            objectName: "wornOutline"
            anchors.fill: parent
            visible: card.wearing
            radius: 18
            color: "transparent"
            border.width: 2
            border.color: card.skin.mid
        }
        DropShadow {
            anchors.fill: outline
            source: outline
            visible: outline.visible && GraphicsInfo.api !== GraphicsInfo.Software
            transparentBorder: true
            radius: 6
            samples: 13
            color: CompanionStyle.withAlpha(card.skin.mid, 0.6)
            cached: true
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: 84
            OvikFace {
                objectName: "cardFace"
                anchors.centerIn: parent
                mood: card.wearing ? "happy" : "idle"
                size: 76
                halo: false
                alive: true
                skinOverride: card.owned ? card.skin : CompanionStyle.desaturated(card.skin, 0.35)
                opacity: card.owned ? 1 : 0.7
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: card.skin.name
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadlineSize
            font.bold: true
            color: "white"
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: card.availableWidth - 8
            text: card.skin.flavor
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.fontFamily
            font.pixelSize: Theme.caption2Size
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        Rectangle {
            objectName: "badge"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 14
            implicitWidth: badgeRow.implicitWidth + 20
            implicitHeight: badgeRow.implicitHeight + 8
            radius: height / 2
            color: card.badge.fill === "mid" ? card.skin.mid
                 : card.badge.fill === "orange" ? CompanionStyle.withAlpha(Theme.systemOrange, 0.8)
                 : Qt.rgba(1, 1, 1, 0.1)
            readonly property color textColor: card.badge.textColor !== "white" ? CompanionStyle.coinGold
                                             : card.badge.fill === "mid" ? Theme.textOn(card.skin.mid) : "white"
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 3
                CoinGlyph {
                    visible: card.badge.kind === "price"
                    pointSize: Theme.caption2Size
                    color: parent.parent.textColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "badgeText"
                    text: card.badge.text || ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.caption2Size
                    font.weight: Font.Black
                    color: parent.parent.textColor
                }
            }
        }
    }
}
