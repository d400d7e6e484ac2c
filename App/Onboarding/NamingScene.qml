import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovik
import Ovik.Companion
import Ovik.Onboarding

// Naming: the suggested names, a field for the companion's name and one for
// the user's, the companion's first words and "Name it".
Item {
    id: naming
    objectName: "namingScene"
    property HatchOnboardingController story

    readonly property color mid: story ? story.skinMid : Theme.ovikOrange
    readonly property string name: story ? story.companionName : ""
    // The keyboard starts in the name field; Return there names it.
    function firstControl() { return nameField }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 720)
        spacing: 22

        OvikFace {
            objectName: "namingFace"
            Layout.alignment: Qt.AlignHCenter
            mood: naming.name.length > 0 ? "happy" : "idle"
            size: 120
            halo: true
            skinOverride: naming.story ? naming.story.skin : null
            alive: true
            followsPointer: false
            interactive: false
            activities: false
        }
        Text {
            textFormat: Text.PlainText
            objectName: "namingTitle"
            Layout.alignment: Qt.AlignHCenter
            text: OvikLanguage.pick("이름을 지어주세요", "Give it a name")
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        Row {
            objectName: "nameChips"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Repeater {
                model: naming.story ? naming.story.nameCandidates : []
                OvikPressStyle {
                    id: chip
                    required property string modelData
                    readonly property bool chosen: modelData === naming.name
                    objectName: "nameChip_" + modelData
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 7
                    bottomPadding: 7
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: chip.modelData
                        color: chip.chosen ? Theme.textOn(naming.mid) : "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.DemiBold
                    }
                    background: Rectangle {
                        objectName: "chipFill"
                        radius: height / 2
                        color: chip.chosen ? naming.mid : Qt.rgba(1, 1, 1, 0.08)
                    }
                    onClicked: naming.story.companionName = modelData
                }
            }
        }
        TextField {
            id: nameField
            objectName: "nameField"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 360
            Layout.maximumWidth: 360
            text: naming.name
            onTextEdited: naming.story.companionName = text
            placeholderText: OvikLanguage.pick("또는 직접 지어주기", "…or type your own")
            placeholderTextColor: Theme.textTertiary
            horizontalAlignment: TextInput.AlignHCenter
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.DemiBold
            topPadding: 10
            bottomPadding: 10
            leftPadding: 16
            rightPadding: 16
            background: Rectangle { radius: 14; color: Qt.rgba(1, 1, 1, 0.06) }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "ownerCaption"
                Layout.alignment: Qt.AlignHCenter
                text: OvikLanguage.pick("그리고 당신은요?", "And you are?")
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
            }
            TextField {
                objectName: "ownerField"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                text: naming.story ? naming.story.ownerName : ""
                onTextEdited: naming.story.ownerName = text
                placeholderText: OvikLanguage.pick("당신의 이름", "Your name")
                placeholderTextColor: Theme.textTertiary
                horizontalAlignment: TextInput.AlignHCenter
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                topPadding: 8
                bottomPadding: 8
                leftPadding: 14
                rightPadding: 14
                background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.05) }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "namingGreeting"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            visible: naming.story && naming.story.greeting.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: naming.story && naming.story.greeting.length > 0 ? "“" + naming.story.greeting + "”" : ""
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            font.italic: true
        }
        CapsuleButton {
            objectName: "nameItButton"
            Layout.alignment: Qt.AlignHCenter
            label: OvikLanguage.pick("이름 붙이기", "Name it")
            fill: naming.mid
            enabled: naming.story && naming.story.canNameIt
            onClicked: naming.story.nameIt()
        }
    }
}
