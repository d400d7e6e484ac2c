import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Ovik
import Ovik.Companion

// One skin in the wardrobe: its face, name, flavour and a tag. Tapping it
// wears the skin when it is owned.
OvikPressStyle {
    id: card

    property var skin: ({})
    property bool isWorn: false
    property bool owned: true
    signal wearRequested()

    onClicked: card.wearRequested()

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
            visible: card.isWorn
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

        // A skin not owned yet shows its face dimmed; its texts stay
        // readable.
        Item {
            objectName: "skinFace"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: 84
            opacity: card.owned ? 1 : 0.45
            OvikFace {
                anchors.centerIn: parent
                mood: card.isWorn ? "happy" : "idle"
                size: 76
                halo: false
                alive: true
                skinOverride: card.skin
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
            text: card.skin.flavor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.caption2Size
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        Rectangle {
            objectName: "tag"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 14
            implicitWidth: tagText.implicitWidth + 20
            implicitHeight: tagText.implicitHeight + 6
            radius: height / 2
            color: card.isWorn ? card.skin.mid : Qt.rgba(1, 1, 1, 0.1)
            Text {
                textFormat: Text.PlainText
                id: tagText
                objectName: "tagText"
                anchors.centerIn: parent
                text: card.isWorn ? OvikLanguage.pick("착용 중", "WEARING") : OvikLanguage.pick("착용하기", "WEAR")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.caption2Size
                font.weight: Font.Black
                color: card.isWorn ? Theme.textOn(card.skin.mid) : "white"
            }
        }
    }
}
