import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Onboarding

// Waking the companion's four abilities; every card woken is one point.
Item {
    id: powers
    objectName: "powersScene"
    property HatchOnboardingController story

    readonly property color mid: story ? story.skinMid : Theme.ovikOrange
    readonly property int xp: story ? story.xp : 0
    // The keyboard starts on the scene itself, so that Return is "The rest
    // later" as in every scene; the first Tab reaches the brain's field.
    function firstControl() { return powers }

    // After a card's control hid itself with the keyboard on it (a key was
    // kept, the card woke), the keyboard goes on, with its ring, to the
    // first control of the next card that offers one it may land on (a
    // field, or a Wake that grants nothing), or to the bottom button. A Wake
    // that asks for a permission is reached by Tab only, so that the next
    // Return never grants one unasked.
    function handOnKeyboard(index) {
        for (let i = index + 1; i < cards.count; ++i) {
            const next = cards.itemAt(i)
            const entry = next ? next.keyboardEntry() : null
            if (entry) {
                entry.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        nextButton.forceActiveFocus(Qt.TabFocusReason)
    }

    // The scene goes on ("The rest later", "Next", Return, Escape, Skip):
    // every card keeps what its field holds. Whether it may go on: not
    // while a field holds typed text that was not kept; the first such
    // field takes the keyboard and says why.
    function keepTypedKeys() {
        let first = null
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i)
            if (card && !card.keepTypedKey() && !first)
                first = card
        }
        if (first)
            first.showUnkeptKey()
        return first === null
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        spacing: 18

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 720
            Layout.preferredWidth: 720
            Layout.topMargin: 28
            spacing: 14
            OvikFace {
                objectName: "powersFace"
                mood: powers.xp < 4 ? "thinking" : "happy"
                size: 64
                halo: false
                skinOverride: powers.story ? powers.story.skin : null
                alive: true
                followsPointer: false
                interactive: false
                activities: false
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    objectName: "powersTitle"
                    Layout.fillWidth: true
                    text: powers.story ? OvikLanguage.pick(powers.story.companionName + "의 능력을 깨워요",
                                                           "Wake " + powers.story.companionName + "'s abilities") : ""
                    color: "white"
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.Bold
                }
                LevelBar {
                    objectName: "levelBar"
                    xp: powers.xp
                    max: 4
                    tint: powers.mid
                }
            }
        }

        ScrollView {
            objectName: "powersScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(parent.width, 720)
                x: (parent.width - width) / 2
                spacing: 12
                Item { implicitHeight: 4 }
                Repeater {
                    id: cards
                    model: ["brain", "ears", "eyes", "wiki"]
                    PowerCard {
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        power: modelData
                        tint: powers.mid
                        onUnlocked: powers.story.powerUnlocked()
                        onKeyboardLeft: powers.handOnKeyboard(index)
                    }
                }
                Item { implicitHeight: 4 }
            }
        }

        CapsuleButton {
            id: nextButton
            objectName: "powersNextButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
            label: powers.xp < 4 ? OvikLanguage.pick("나머지는 나중에", "The rest later") : OvikLanguage.pick("다음", "Next")
            fill: powers.mid
            onClicked: if (powers.keepTypedKeys()) powers.story.leavePowers()
        }
    }
}
