import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Onboarding

// Who came out: the face, its rarity, archetype, traits and skin; up to
// three re-rolls, and "This one".
Item {
    id: reveal
    objectName: "revealScene"
    property HatchOnboardingController story

    readonly property color mid: story ? story.skinMid : Theme.ovikOrange
    readonly property int rerollsLeft: story ? story.rerollsLeft : 0
    // The keyboard starts on "This one".
    function firstControl() { return thisOne }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 720)
        spacing: 18

        Item {
            id: companion
            objectName: "revealCompanion"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 300
            Layout.preferredHeight: 300
            scale: 0.6
            opacity: 0
            Component.onCompleted: { scale = 1; opacity = 1 }
            Behavior on scale { SpringAnimation { spring: 3; damping: 0.5; epsilon: 0.002 } }
            Behavior on opacity { NumberAnimation { duration: 350 } }

            LegendaryRing {
                objectName: "legendaryRing"
                anchors.centerIn: parent
                width: 300
                height: 300
                visible: reveal.story && reveal.story.rarity === "legendary"
                tint: reveal.story ? reveal.story.rarityTint : "white"
            }
            Rectangle {
                anchors.centerIn: parent
                width: 260
                height: 260
                radius: 130
                color: Qt.rgba(reveal.mid.r, reveal.mid.g, reveal.mid.b, 0.14)
            }
            OvikFace {
                objectName: "revealFace"
                anchors.centerIn: parent
                mood: "happy"
                size: 190
                halo: true
                skinOverride: reveal.story ? reveal.story.skin : null
                alive: true
                followsPointer: false
                interactive: true
                activities: false
            }
        }
        RarityBanner {
            objectName: "rarityBanner"
            Layout.alignment: Qt.AlignHCenter
            rarity: reveal.story && reveal.story.hasSpec ? reveal.story.rarity : "common"
            tint: reveal.story ? reveal.story.rarityTint : "#9AA4B2"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "archetype"
            Layout.alignment: Qt.AlignHCenter
            text: reveal.story ? reveal.story.archetype : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 30
            font.weight: Font.Black
        }
        Row {
            objectName: "traits"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Repeater {
                model: reveal.story ? reveal.story.traits : []
                TraitChip {
                    required property string modelData
                    text: modelData
                    tint: reveal.mid
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "skinLine"
            Layout.alignment: Qt.AlignHCenter
            text: reveal.story ? reveal.story.skinLine : ""
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadlineSize
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            spacing: 12

            OvikPressStyle {
                id: rerollButton
                objectName: "rerollButton"
                readonly property bool some: reveal.rerollsLeft > 0
                readonly property string label: OvikLanguage.pick("다시 뽑기 ", "Re-roll ") + reveal.rerollsLeft + "/3"
                enabled: some
                leftPadding: 18
                rightPadding: 18
                topPadding: 11
                bottomPadding: 11
                contentItem: Row {
                    spacing: 6
                    OvikSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "dice.fill"
                        pointSize: Theme.subheadlineSize
                        color: Qt.rgba(1, 1, 1, rerollButton.some ? 1 : 0.4)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rerollLabel"
                        text: rerollButton.label
                        color: Qt.rgba(1, 1, 1, rerollButton.some ? 1 : 0.4)
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, rerollButton.some ? 0.10 : 0.04)
                }
                onClicked: reveal.story.reroll()
            }
            CapsuleButton {
                id: thisOne
                objectName: "thisOneButton"
                label: OvikLanguage.pick("이 아이로 할래요", "This one")
                fill: reveal.mid
                horizontal: 26
                vertical: 11
                glow: 10
                onClicked: reveal.story.chooseThisOne()
            }
        }
    }
}
