import QtQuick
import QtQuick.Layouts
import Ovik
import Ovik.Onboarding

// The egg hatches: compress, crack, burst.
Item {
    id: hatch
    objectName: "hatchScene"
    property HatchOnboardingController story

    readonly property string phase: story ? story.hatchPhase : "compress"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 30

        CoreEggView {
            objectName: "hatchingEgg"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 190
            Layout.preferredHeight: 235
            phase: hatch.phase
            tint: hatch.story ? hatch.story.skinMid : Theme.ovikOrange
        }
        Text {
            textFormat: Text.PlainText
            id: line
            objectName: "hatchLine"
            Layout.alignment: Qt.AlignHCenter
            text: hatch.phase === "compress" ? OvikLanguage.pick("무언가 움직여요…", "Something's moving…")
                                             : OvikLanguage.pick("깨어나고 있어요!", "It's waking up!")
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title3Size
            font.weight: Font.DemiBold
            onTextChanged: fade.restart()
            NumberAnimation { id: fade; target: line; property: "opacity"; from: 0; to: 1; duration: 300 }
        }
    }
}
