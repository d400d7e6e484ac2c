import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Onboarding

// The end of the story: the companion greets the user, proposes a first
// quest, and the start button hands over to the home window.
Item {
    id: done
    objectName: "doneScene"
    property HatchOnboardingController story

    readonly property color mid: story ? story.skinMid : Theme.ovikOrange
    readonly property var quest: story ? story.firstQuest() : ({ symbol: "", text: "" })

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 720)
        spacing: 20

        OvikFace {
            objectName: "doneFace"
            Layout.alignment: Qt.AlignHCenter
            mood: "happy"
            size: 170
            halo: true
            skinOverride: done.story ? done.story.skin : null
            alive: true
            followsPointer: false
            interactive: true
            activities: false
        }
        Text {
            textFormat: Text.PlainText
            objectName: "doneGreeting"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 560
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: done.story ? done.story.greeting : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title2Size
            font.weight: Font.DemiBold
        }
        Rectangle {
            objectName: "questCard"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            Layout.preferredWidth: 420
            implicitHeight: questColumn.implicitHeight + 32
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
            border.color: Qt.rgba(done.mid.r, done.mid.g, done.mid.b, 0.4)
            ColumnLayout {
                id: questColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "questHeading"
                    text: OvikLanguage.pick("첫 퀘스트", "FIRST QUEST")
                    // The skin's colour lifted a little: small text on the
                    // dark card reads in every skin.
                    color: Qt.tint(done.mid, Qt.rgba(1, 1, 1, 0.25))
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.Black
                    font.letterSpacing: 2
                }
                RowLayout {
                    spacing: 8
                    OvikSymbol {
                        objectName: "questSymbol"
                        symbol: done.quest.symbol
                        pointSize: Theme.headlineSize
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "questText"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: done.quest.text
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
        CapsuleButton {
            objectName: "startButton"
            Layout.alignment: Qt.AlignHCenter
            label: done.story ? OvikLanguage.pick(OvikLanguage.withParticle(done.story.companionName, "과") + " 시작하기",
                                                  "Start with " + done.story.companionName) : ""
            fill: done.mid
            horizontal: 30
            vertical: 13
            glow: 12
            glowOpacity: 0.55
            onClicked: done.story.finish()
        }
    }
}
