import QtQuick
import QtQuick.Controls
import Ovik
import Ovik.Onboarding

// The first-run story: a parcel arrives, three questions, the hatch and the
// reveal, naming, powers, quick connect and done. The story's state and
// steps are the controller's; this view draws the night, the scene on show,
// the confetti and the skip button. Return presses the scene's default
// action. `finished` follows the done scene's start button.
FocusScope {
    id: view
    objectName: "hatchOnboardingView"

    signal finished()

    readonly property alias story: hatchStory
    readonly property color night: Qt.rgba(0.03, 0.05, 0.09, 1)

    implicitWidth: 900
    implicitHeight: 640
    focus: true

    HatchOnboardingController {
        id: hatchStory
        objectName: "hatchController"
        onFinished: view.finished()
    }

    Component.onCompleted: {
        hatchStory.restoreProgress()
        forceActiveFocus()
    }

    // The scene's default action, as its Return key.
    function defaultAction() {
        switch (hatchStory.scene) {
        case "arrival": hatchStory.openBox(); break
        case "reveal": hatchStory.chooseThisOne(); break
        case "naming": hatchStory.nameIt(); break
        case "powers": hatchStory.leavePowers(); break
        case "done": hatchStory.finish(); break
        }
    }
    Keys.onReturnPressed: defaultAction()
    Keys.onEnterPressed: defaultAction()

    Rectangle {
        anchors.fill: parent
        color: view.night
    }

    NightStage {
        objectName: "nightStage"
        anchors.fill: parent
        accent: hatchStory.tint
    }

    Loader {
        id: scene
        objectName: "sceneLoader"
        anchors.fill: parent
        readonly property string name: hatchStory.scene
        sourceComponent: {
            switch (name) {
            case "arrival": return arrivalScene
            case "interview": return interviewScene
            case "hatch": return hatchScene
            case "reveal": return revealScene
            case "naming": return namingScene
            case "powers": return powersScene
            case "connect": return connectScene
            case "done": return doneScene
            }
            return arrivalScene
        }
        // Each new scene fades in; arrival and done also grow into place.
        onLoaded: {
            item.opacity = 0
            item.scale = name === "arrival" ? 0.98 : (name === "done" ? 0.96 : 1)
            enter.target = item
            enter.restart()
        }
    }
    ParallelAnimation {
        id: enter
        property Item target
        NumberAnimation { target: enter.target; property: "opacity"; to: 1; duration: 450; easing.type: Easing.OutCubic }
        NumberAnimation { target: enter.target; property: "scale"; to: 1; duration: 550; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
    }

    Component { id: arrivalScene; ArrivalScene { story: hatchStory } }
    Component { id: interviewScene; InterviewScene { story: hatchStory } }
    Component { id: hatchScene; HatchScene { story: hatchStory } }
    Component { id: revealScene; RevealScene { story: hatchStory } }
    Component { id: namingScene; NamingScene { story: hatchStory } }
    Component { id: powersScene; PowersScene { story: hatchStory } }
    Component {
        id: connectScene
        ConnectorQuickConnect {
            companionName: hatchStory.companionName
            tint: hatchStory.skinMid
            onNext: hatchStory.connectDone()
        }
    }
    Component { id: doneScene; DoneScene { story: hatchStory } }

    ConfettiBurst {
        objectName: "confetti"
        anchors.fill: parent
        visible: hatchStory.confetti
        start: hatchStory.confettiStartMs
        tint: hatchStory.skinMid
        secondary: hatchStory.rarityTint
    }

    // The skip button, in every scene but done.
    Button {
        objectName: "skipButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 18
        visible: hatchStory.scene !== "done"
        flat: true
        focusPolicy: Qt.NoFocus
        text: OvikLanguage.pick("건너뛰기", "Skip")
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: Qt.rgba(1, 1, 1, 0.35)
        }
        background: Item {}
        onClicked: hatchStory.skip()
    }
}
