import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Ovik
import Ovik.Companion

// The wardrobe: the companion in its worn skin on a stage, the dice that
// rolls a random owned skin, and one card per skin. Owned skins are worn by
// a tap; the others are bought in the shop.
Rectangle {
    id: view

    readonly property string title: OvikLanguage.pick("스킨", "Skins")
    readonly property alias controller: wardrobe

    color: Theme.ovikInk

    WardrobeController { id: wardrobe }

    // Re-read on every skin change: the stage circle, the dice and the face.
    readonly property var worn: (OvikSkins.tick, OvikSkins.current)

    ScrollView {
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: parent.width
            spacing: 18

            Item { Layout.preferredHeight: 0 }

            // The stage.
            Item {
                objectName: "stage"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 220
                Layout.preferredHeight: 230
                Rectangle {
                    anchors.centerIn: parent
                    width: 220
                    height: 220
                    radius: 110
                    color: CompanionStyle.withAlpha(view.worn.mid, 0.12)
                }
                OvikFace {
                    id: stageFace
                    objectName: "stageFace"
                    anchors.centerIn: parent
                    mood: "happy"
                    size: 150
                    halo: true
                    alive: true
                    skinOverride: wardrobe.rolling ? wardrobe.rollSkin : null
                    opacity: 0.3 + 0.7 * arrival.value
                    scale: 0.92 + 0.08 * arrival.value
                }
                // Each advance of the roll brings a new face: it fades in and
                // grows from 0.92.
                MotionValue { id: arrival; value: 1 }
                Connections {
                    target: wardrobe
                    function onRollFaceChanged() {
                        arrival.value = 0
                        arrival.set(1, Springs.spring(0.14, 1.0))
                    }
                }
            }

            // The dice.
            OvikPressStyle {
                id: dice
                objectName: "diceButton"
                Layout.alignment: Qt.AlignHCenter
                onClicked: wardrobe.roll()
                background: Item {
                    RectangularGlow {
                        anchors.fill: parent
                        visible: GraphicsInfo.api !== GraphicsInfo.Software
                        glowRadius: 8
                        cornerRadius: height / 2 + glowRadius
                        color: CompanionStyle.withAlpha(view.worn.mid, 0.5)
                        cached: true
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: view.worn.mid
                    }
                }
                contentItem: Row {
                    spacing: 6
                    leftPadding: 22
                    rightPadding: 22
                    topPadding: 10
                    bottomPadding: 10
                    OvikSymbol {
                        symbol: "dice.fill"
                        color: Theme.textOn(view.worn.mid)
                        pointSize: Theme.headlineSize
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "diceText"
                        text: wardrobe.rolling ? OvikLanguage.pick("돌리는 중…", "Rolling…")
                                               : OvikLanguage.pick("주사위 굴리기", "Roll the dice")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                        color: Theme.textOn(view.worn.mid)
                    }
                }
            }

            // The cards.
            GridLayout {
                id: grid
                objectName: "cardGrid"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 18
                columns: CompanionStyle.columns(view.width - 32, 150, 14)
                columnSpacing: 14
                rowSpacing: 14
                Repeater {
                    model: OvikSkins.all
                    delegate: SkinCard {
                        required property var modelData
                        objectName: "skinCard_" + modelData.id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 150
                        skin: modelData
                        isWorn: modelData.id === wardrobe.wearing
                        owned: (CompanionProgress.ownedSkinIds, CompanionProgress.owns(modelData.id))
                        onWearRequested: wardrobe.wear(modelData.id)
                    }
                }
            }
        }
    }
}
